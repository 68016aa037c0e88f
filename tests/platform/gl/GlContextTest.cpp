// The EGL contexts and the offscreen target, on Mesa (surfaceless, and on a
// window of a real X server).
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"

#include "support/XSession.h"

#include <GL/glcorearb.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would clash with it.
#include <X11/Xlib.h>


#include <cstring>
#include <string>

namespace {

// A 64 x 48 window at the top-left, mapped.
Window mappedWindow(Display* dpy) {
    const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 64, 48, 0, 0, 0);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    return win;
}

// Draws a quad over the top half of clip space (y from 0 to 1) in red.
void drawTopHalf() {
    const char* vs = "#version 430 core\n"
                     "void main() { vec2 c = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
                     "  gl_Position = vec4(c.x * 2.0 - 1.0, c.y, 0.0, 1.0); }\n";
    const char* fs = "#version 430 core\nout vec4 o; void main() { o = vec4(1, 0, 0, 1); }\n";
    GLuint p = glCreateProgram();
    for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        glDeleteShader(s);
    }
    glLinkProgram(p);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(p);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(p);
}

TEST(GlContext, HeadlessGivesA43CoreContextWithVertexStorageBuffers) {
    std::string why;
    auto gl = GlContext::headless(&why);
    ASSERT_TRUE(gl) << why;
    EXPECT_TRUE(gl->isHeadless());
    GLint major = 0, minor = 0, blocks = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, &blocks);
    EXPECT_GE(major * 10 + minor, 43) << gl->version();
    EXPECT_GE(blocks, 2);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
}

TEST(OffscreenTarget, ReadsBackTopRowFirstAsBgra) {
    auto gl = GlContext::headless();
    ASSERT_TRUE(gl);
    auto t = OffscreenTarget::create(8, 6);
    ASSERT_TRUE(t);
    t->clear(0, 0, 1, 1);
    drawTopHalf();
    const auto px = t->readBGRA();
    ASSERT_EQ(px.size(), 8u * 6 * 4);
    // Row 0 is the top of clip space: red; the last row is the cleared blue.
    EXPECT_EQ((std::vector<int>{px[2], px[1], px[0], px[3]}), (std::vector<int>{255, 0, 0, 255}));
    const size_t last = (5 * 8) * 4;
    EXPECT_EQ((std::vector<int>{px[last + 2], px[last + 1], px[last]}), (std::vector<int>{0, 0, 255}));

    // An uploaded picture reads back as it was given.
    std::vector<uint8_t> pic(8 * 6 * 4);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = uint8_t(i * 7);
    t->upload(pic.data());
    EXPECT_EQ(t->readBGRA(), pic);
    // Eight bits a channel, in whatever order the driver keeps them.
    glBindTexture(GL_TEXTURE_2D, t->texture());
    for (GLenum channel : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE}) {
        GLint bits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &bits);
        EXPECT_EQ(bits, 8) << std::hex << channel;
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    EXPECT_FALSE(OffscreenTarget::create(0, 4));
    EXPECT_FALSE(OffscreenTarget::create(4, 1 << 20));
}

TEST(GlContext, DrawsIntoAnX11Window) {
    orvane::test::XSession x({.width = 320, .height = 240, .windowManager = false});
    ASSERT_TRUE(x.ok()) << x.error();
    Display* dpy = XOpenDisplay(x.display().c_str());
    ASSERT_TRUE(dpy) << x.display();
    const Window win = mappedWindow(dpy);
    {
        std::string why;
        auto gl = GlContext::forX11Window(dpy, win, &why);
        ASSERT_TRUE(gl) << why;
        EXPECT_FALSE(gl->isHeadless());
        gl->setSwapInterval(0);
        bindWindowFramebuffer(64, 48);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawTopHalf();
        uint8_t top[4] = {}, bottom[4] = {};
        glReadPixels(10, 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);  // window rows are bottom-first
        glReadPixels(10, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
        EXPECT_EQ(top[0], 255);
        EXPECT_EQ(bottom[2], 255);
        EXPECT_TRUE(gl->swapBuffers());
    }
    EXPECT_FALSE(GlContext::forX11Window(nullptr, win));
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
}

// A window's context asked to make its surface later draws into framebuffer objects
// without one (nothing to swap), and into the window once the surface is made.
TEST(GlContext, AWindowSurfaceMadeLaterIsMadeOnlyWhenAsked) {
    orvane::test::XSession x({.width = 320, .height = 240, .windowManager = false});
    ASSERT_TRUE(x.ok()) << x.error();
    Display* dpy = XOpenDisplay(x.display().c_str());
    ASSERT_TRUE(dpy) << x.display();
    const Window win = mappedWindow(dpy);
    {
        std::string why;
        auto gl = GlContext::forX11Window(dpy, win, &why, GlContext::Surface::later);
        ASSERT_TRUE(gl) << why;
        EXPECT_FALSE(gl->isHeadless());
        EXPECT_FALSE(gl->hasWindowSurface());
        gl->setSwapInterval(0);
        EXPECT_FALSE(gl->swapBuffers()) << "no surface to show";
        auto t = OffscreenTarget::create(8, 6);
        ASSERT_TRUE(t);
        t->clear(0, 0, 1, 1);
        drawTopHalf();
        const auto px = t->readBGRA();
        EXPECT_EQ((std::vector<int>{px[2], px[1], px[0], px[3]}), (std::vector<int>{255, 0, 0, 255}));

        ASSERT_TRUE(gl->makeWindowSurface(&why)) << why;
        EXPECT_TRUE(gl->hasWindowSurface());
        bindWindowFramebuffer(64, 48);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawTopHalf();
        uint8_t top[4] = {}, bottom[4] = {};
        glReadPixels(10, 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
        glReadPixels(10, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
        EXPECT_EQ(top[0], 255);
        EXPECT_EQ(bottom[2], 255);
        EXPECT_TRUE(gl->swapBuffers());
    }
    auto headless = GlContext::headless();
    ASSERT_TRUE(headless);
    EXPECT_FALSE(headless->makeWindowSurface());
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
}

}  // namespace
