// A current OpenGL 4.3+ core context, made through EGL.
//
// Two kinds give the same context to the renderer: a headless one on Mesa's
// surfaceless platform (films, icons, tests; it draws only into framebuffer
// objects) and one on an X11 window (the overlays; it draws into the window and
// swaps). GL functions are called directly through GLVND, no loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class GlContext {
public:
    // A context with no surface, for offscreen targets. Null when EGL, the
    // surfaceless platform or a 4.3 core context is missing; `why` says which.
    static std::unique_ptr<GlContext> headless(std::string* why = nullptr);

    // A context drawing into an existing X11 window. `xDisplay` is the Xlib
    // Display* that owns `window`. The window should carry a 32-bit ARGB visual
    // when the overlay is to be see-through (EGL offers no such config itself; the
    // RGBA8888 config composites correctly on it).
    // `later`: the window's surface (a back buffer the size of the window) is made
    // only by makeWindowSurface(), for a caller that draws into framebuffer objects
    // and shows its frames by other means; until then the context is current
    // without one. Where EGL cannot make a context current without a surface, it is
    // made at once all the same.
    enum class Surface { now, later };
    static std::unique_ptr<GlContext> forX11Window(void* xDisplay, unsigned long window,
                                                   std::string* why = nullptr, Surface surface = Surface::now);

    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool makeCurrent();
    // Makes the window's surface, if it is not yet, and makes the context current on
    // it. False (with `why`) when it cannot be made or the context is headless.
    bool makeWindowSurface(std::string* why = nullptr);
    bool hasWindowSurface() const { return surface_ != nullptr; }
    // Presents the window surface; a no-op for a headless context, false for a
    // window's context without its surface.
    bool swapBuffers();
    // 0 = do not wait for vertical blank. Ignored by headless contexts.
    void setSwapInterval(int interval);

    bool isHeadless() const { return window_ == 0; }
    // "4.5 (Core Profile) Mesa ..." as the driver reports it.
    const std::string& version() const { return version_; }
    // The driver's name for the renderer ("llvmpipe (LLVM 15.0.6, 256 bits)", ...).
    const std::string& renderer() const { return renderer_; }
    // Whether GL is drawn by the CPU (Mesa's llvmpipe, softpipe or swrast).
    bool isSoftware() const;
    // True when glClipControl is available (GL 4.5 or ARB_clip_control).
    bool hasClipControl() const { return clipControl_; }

private:
    GlContext() = default;
    static std::unique_ptr<GlContext> open(void* display, const char* platform, std::string* why);
    bool finish(void* config, std::string* why);
    bool createSurface(std::string* why);

    void* display_ = nullptr;  // EGLDisplay
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface, null when headless or not made yet
    void* config_ = nullptr;   // EGLConfig of the window's context
    unsigned long window_ = 0;
    int swapInterval_ = -1;    // asked for before the surface was made; -1 none
    std::string version_;
    std::string renderer_;
    bool clipControl_ = false;
};

// Whether the current context offers a feature: its version is at least
// major.minor, where the feature became core, or it lists `extension`.
bool glOffers(int major, int minor, const char* extension);
