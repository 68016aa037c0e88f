/*
 * Builds an OpenGL 4.3 or later core context through EGL, with no surface or on an X11 window.
 * Both factories go through open(), which initialises the display, and finish(), which creates the
 * context, makes it current and reads back what the driver gave. A step that fails leaves its
 * reason in the caller's string, and the half-built object is dropped, so the destructor has to
 * cope with handles that were not set. A window's surface can also come later, through
 * makeWindowSurface().
 */
#include "platform/gl/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

// Must stand before the include: glcorearb.h declares the functions themselves, and not just their
// pointer types, only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>

namespace {

void say(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// Matches whole names in a space-separated list, since one name may begin another. Looking for
// EGL_KHR_image in "EGL_KHR_image_base EGL_KHR_image", the first hit is followed by '_' and is
// passed over; the second has a space before it and the end after it, so it counts. A null list,
// which eglQueryString returns on failure, holds nothing.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == ' ' || p[n] == '\0';
        if (startOk && endOk) return true;
    }
    return false;
}

// Asks for 4.3 core; Mesa hands back its highest core version (4.5 on llvmpipe).
EGLContext makeCoreContext(EGLDisplay dpy, EGLConfig config) {
    const EGLint attrs[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    return eglCreateContext(dpy, config, EGL_NO_CONTEXT, attrs);
}

}  // namespace

// A context object on an initialised display with desktop OpenGL bound, or null.
std::unique_ptr<GlContext> GlContext::open(void* display, const char* platform, std::string* why) {
    EGLDisplay dpy = display;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
        say(why, std::string("EGL ") + platform + " display did not initialise");
        return nullptr;
    }
    std::unique_ptr<GlContext> gl(new GlContext);
    gl->display_ = dpy;
    // EGL starts each thread on OpenGL ES, so without this the later eglCreateContext would not be
    // asking for desktop GL. The binding is per thread.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        say(why, "EGL cannot bind desktop OpenGL");
        return nullptr;
    }
    return gl;
}

std::unique_ptr<GlContext> GlContext::headless(std::string* why) {
    // Asked without a display, EGL lists its client extensions, which tell whether the surfaceless
    // platform can be requested at all.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExts, "EGL_MESA_platform_surfaceless")) {
        say(why, "EGL has no surfaceless platform");
        return nullptr;
    }
    std::unique_ptr<GlContext> gl = open(
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), "surfaceless", why);
    if (!gl) return nullptr;
    EGLDisplay dpy = gl->display_;
    // Surfaceless configs are pbuffer-only; a config-less context avoids the question.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    // Without this extension a context needs a real config, so the first pbuffer config that can
    // render OpenGL is taken. With it, config stays EGL_NO_CONFIG_KHR.
    if (!hasExtension(eglQueryString(dpy, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_NONE};
        EGLint n = 0;
        if (!eglChooseConfig(dpy, want, &config, 1, &n) || n < 1) {
            say(why, "EGL offers no OpenGL config");
            return nullptr;
        }
    }
    if (!gl->finish(config, why)) return nullptr;
    return gl;
}

std::unique_ptr<GlContext> GlContext::forX11Window(void* xDisplay, unsigned long window, std::string* why,
                                                   Surface surface) {
    if (!xDisplay || window == 0) {
        say(why, "no X display or window");
        return nullptr;
    }
    std::unique_ptr<GlContext> gl = open(eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, xDisplay, nullptr), "X11", why);
    if (!gl) return nullptr;
    EGLDisplay dpy = gl->display_;
    // EGL treats the colour sizes as minimums, not exact values.
    const EGLint want[] = {
        EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, want, &config, 1, &n) || n < 1) {
        say(why, "EGL offers no RGBA8888 window config");
        return nullptr;
    }
    // Both fields have to be set before createSurface(), which reads them.
    gl->window_ = window;
    gl->config_ = config;
    // Without a surface the context draws only into framebuffer objects.
    const bool surfaceless = hasExtension(eglQueryString(dpy, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    // The surface comes before finish(), because the makeCurrent() in there binds whatever
    // surface_ holds. A caller asking for Surface::later still gets one here if EGL cannot go
    // without.
    if ((surface == Surface::now || !surfaceless) && !gl->createSurface(why)) return nullptr;
    if (!gl->finish(config, why)) return nullptr;
    return gl;
}

bool GlContext::createSurface(std::string* why) {
    EGLNativeWindowType native = static_cast<EGLNativeWindowType>(window_);
    surface_ = eglCreateWindowSurface(display_, config_, native, nullptr);
    if (surface_ == EGL_NO_SURFACE) {
        surface_ = nullptr;
        say(why, "EGL cannot make a surface on the window");
        return false;
    }
    return true;
}

bool GlContext::makeWindowSurface(std::string* why) {
    // An existing surface is reused, so repeated calls only make the context current again.
    if (surface_) return makeCurrent();
    if (!window_) {
        say(why, "a headless context has no window");
        return false;
    }
    if (!createSurface(why)) return false;
    if (!makeCurrent()) {
        say(why, "the OpenGL context cannot be made current on the window");
        return false;
    }
    // eglSwapInterval acts on the surface bound to the current context, so the interval kept by
    // setSwapInterval() can only be applied after makeCurrent().
    if (swapInterval_ >= 0) eglSwapInterval(display_, swapInterval_);
    return true;
}

// Makes the 4.3 core context on the chosen config, makes it current and checks it.
bool GlContext::finish(void* config, std::string* why) {
    context_ = makeCoreContext(display_, config);
    if (context_ == EGL_NO_CONTEXT) {
        context_ = nullptr;
        say(why, "no OpenGL 4.3 core context");
        return false;
    }
    if (!makeCurrent()) {
        say(why, "the OpenGL context cannot be made current");
        return false;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Compares the pair in order: 4.2 is refused, 4.3 passes, and 5.0 passes although its minor
    // number is below 3.
    if (major < 4 || (major == 4 && minor < 3)) {
        say(why, "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " is below 4.3");
        return false;
    }
    // glGetString may return null, which a std::string must not be built from.
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    version_ = v ? v : "";
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    renderer_ = r ? r : "";
    clipControl_ = glOffers(4, 5, "GL_ARB_clip_control");
    return true;
}

// Unbinds first, because EGL puts off destroying a context or surface while it is current. The
// calling thread is left with no current context, so one that uses another context must make that
// one current again.
GlContext::~GlContext() {
    if (!display_) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    if (surface_) eglDestroySurface(display_, surface_);
    // The display stays initialised: other contexts of this process may share it.
}

// With no surface yet, both the draw and read surfaces are EGL_NO_SURFACE, which EGL accepts only
// when the context can work surfaceless.
bool GlContext::makeCurrent() {
    return eglMakeCurrent(display_, surface_ ? surface_ : EGL_NO_SURFACE, surface_ ? surface_ : EGL_NO_SURFACE,
                          context_) == EGL_TRUE;
}

bool GlContext::swapBuffers() {
    if (!surface_) return window_ == 0;
    return eglSwapBuffers(display_, surface_) == EGL_TRUE;
}

// With a surface the interval goes straight to EGL, which applies it to the current context's
// surface, so this context should be current. Before the surface exists it is only remembered.
void GlContext::setSwapInterval(int interval) {
    if (surface_) eglSwapInterval(display_, interval);
    else if (window_) swapInterval_ = interval;
}

bool GlContext::isSoftware() const {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer_.find(name) != std::string::npos) return true;
    return false;
}

bool glOffers(int major, int minor, const char* extension) {
    GLint have = 0, haveMinor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &have);
    glGetIntegerv(GL_MINOR_VERSION, &haveMinor);
    if (have > major || (have == major && haveMinor >= minor)) return true;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, extension) == 0) return true;
    }
    return false;
}
