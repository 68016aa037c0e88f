// The see-through windows the snow is drawn in, one per screen, on an Xlib
// connection of their own (EGL wants an Xlib Display).
//
// Each window is override-redirect: the window manager neither frames, moves,
// clamps to the work area nor focuses it, and it stays out of the client list,
// taskbars and pagers. It sits just above the top-most ordinary window (normal
// windows, dialogs, panels, the desktop), and below what opens over them: menus,
// tooltips, notifications and every other override-redirect window stay uncovered.
// When another window is mapped or restacked, the display notices (restackNeeded)
// and the owner stacks the overlays again. The EWMH hints a managed window would need
// (above, sticky, skip taskbar and pager, no input) are set all the same, so tools
// that read them see what the window is.
//
// The visual is 32-bit ARGB (made with its own colormap: EGL offers no such config,
// and its RGBA8888 window surface composites correctly on it). Without a
// compositing manager such a window is an opaque sheet, so the caller checks
// compositorRunning() first. Clicks pass through by an empty X input shape (XFixes)
// unless the window is told to take them.
#pragma once

#include "platform/overlay/ShmPresenter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GlContext;

// A rectangle in root-window pixels.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(const PixelRect& o) const {
        return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class OverlayDisplay {
public:
    // Connects to `display` (null: $DISPLAY). Null on failure; `why` says why.
    static std::unique_ptr<OverlayDisplay> open(const char* display = nullptr, std::string* why = nullptr);
    ~OverlayDisplay();
    OverlayDisplay(const OverlayDisplay&) = delete;
    OverlayDisplay& operator=(const OverlayDisplay&) = delete;

    void* xlib() const { return dpy_; }  // Display*
    int fd() const;
    unsigned long root() const { return root_; }

    // Whether a compositing manager owns _NET_WM_CM_S<screen>.
    bool compositorRunning();
    // Set by drain() when that selection changed hands (a compositor started, ended
    // or was replaced); watched from open() on. Cleared by the caller.
    bool compositorChanged = false;

    // Root events (restacking, the active window, the stacking list) are read only
    // while watched; a hidden overlay set does not want to be woken by them.
    void watchRoot(bool on);

    // One mouse button event on an overlay window.
    struct Click {
        unsigned long window = 0;
        bool press = false;  // false: release
        int button = 0;
    };
    // Reads every queued event; answers the button events on our windows, in order.
    std::vector<Click> drain();
    // Whether events wait to be drained that the socket no longer announces: a round
    // trip on this connection (ours, or EGL's swap) reads whatever came before its
    // reply into the client's queue.
    bool pending();

    // Set by drain() when a window that is not ours was mapped or restacked (the
    // overlays may need raising), and when the active window or the stacking list
    // changed (full-screen coverage may have changed). Cleared by the caller.
    bool restackNeeded = false;
    bool coverageChanged = false;

    // Whether the active window is full screen and covers `r` entirely.
    bool fullScreenCovers(const PixelRect& r);

    void flush();

    // Windows of ours, not counted as "another window restacked".
    void own(unsigned long w);
    void disown(unsigned long w);
    // A window of ours that belongs above the overlays (the panel): not counted as
    // "another window restacked", and raised again after the overlays are.
    void keepAbove(unsigned long w);
    // Raises the windows kept above that still exist, and forgets the others.
    void raiseKeptAbove();
    size_t keptAbove() const { return above_.size(); }

    // Stacks `overlays` (shown windows of ours) just above the top-most ordinary
    // window, or at the bottom when there is none; leaves them where they are when
    // they already lie above it. Then raises the windows kept above. Answers whether
    // anything was restacked.
    bool stackOverlays(const std::vector<unsigned long>& overlays);

    // Last X error seen by this process's handler (code, 0 for none); for tests.
    static int lastError();

private:
    OverlayDisplay() = default;
    unsigned long atom(const char* name);
    // Whether a window at the root's top level is one the snow goes over: a managed
    // frame (or unframed client) whose client is a normal window, a dialog, a panel
    // or the desktop. Remembered per window until it goes.
    bool ordinary(unsigned long topLevel);
    void forget(unsigned long w);

    void* dpy_ = nullptr;
    unsigned long root_ = 0;
    int screen_ = 0;
    int fixesEvent_ = 0;
    bool watching_ = false;
    std::vector<unsigned long> own_;
    std::vector<unsigned long> above_;
    std::vector<std::pair<unsigned long, bool>> ordinary_;  // top-level window -> ordinary
    std::vector<std::pair<unsigned long, unsigned long>> siblings_;  // top-level window -> the one beneath
    std::vector<std::pair<std::string, unsigned long>> atoms_;
};

class OverlayWindow {
public:
    // An unmapped overlay over `rect`, with its GL context (current after creation).
    // Null when the ARGB visual or the GL context cannot be had; `why` says which.
    static std::unique_ptr<OverlayWindow> create(OverlayDisplay& display, const PixelRect& rect,
                                                 std::string* why = nullptr);
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    unsigned long id() const { return window_; }
    const PixelRect& rect() const { return rect_; }

    void show();   // maps; the display then stacks it (restackNeeded)
    void hide();   // unmaps
    bool shown() const { return shown_; }

    // Clicks reach this window only while it takes them; otherwise the input shape
    // is empty and they fall through to the windows beneath.
    void setTakesClicks(bool take);
    bool takesClicks() const { return takes_; }

    // How a frame reaches the screen. `swap`: the whole frame is copied into the
    // window's GL surface and swapped (a GPU does that for nothing). `damage`: only
    // the changed rectangles are read back and put into the window, through shared
    // memory where the server offers it; on a software renderer a whole-frame swap
    // costs a third of a core in copies alone. Chosen by the renderer, or by
    // ORVANE_PRESENT=swap|damage.
    enum class PresentMode { swap, damage };
    PresentMode presentMode() const { return mode_; }

    // Makes the window's context current. False when it cannot be.
    bool makeCurrent();
    // Puts the rectangles `rects` (top-left pixels) of the framebuffer object `framebuffer`
    // (window-sized, rows top-first) on screen. False when the frame could not be shown.
    bool present(unsigned framebuffer, const std::vector<ShmPresenter::Rect>& rects);
    // True once after the window was mapped: its content is gone and wants a whole frame.
    bool takeExposed();

    GlContext& gl() { return *gl_; }

private:
    OverlayWindow() = default;

    OverlayDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long colormap_ = 0;
    PixelRect rect_;
    bool shown_ = false;
    bool takes_ = true;  // the default shape takes clicks; create() empties it
    bool exposed_ = false;
    bool unshowable_ = false;  // neither shared memory nor the window's surface could be had
    PresentMode mode_ = PresentMode::swap;
    void* visual_ = nullptr;  // Visual*
    std::unique_ptr<GlContext> gl_;
    std::unique_ptr<ShmPresenter> presenter_;  // damage mode, made on the first frame
    std::vector<ShmPresenter::Rect> reads_;         // what is read back of the picture
    std::vector<ShmPresenter::Rect> gathered_;      // the damage as it is sent
};
