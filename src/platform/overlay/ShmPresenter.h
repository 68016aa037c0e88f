// Puts the damaged rectangles of a client-side picture into an overlay window,
// instead of presenting a whole GL frame: the frame is rendered offscreen, read
// back into pixels(), and only what changed crosses to the X server.
//
// On the same machine the picture lives in a MIT-SHM segment the server reads
// directly (no copy over the socket); a server that cannot attach it (remote, in
// another IPC namespace, without the extension) gets plain XPutImage from an
// ordinary buffer instead.
//
// One presenter per window, on the window's Xlib connection and thread; it must be
// destroyed before that connection is closed. Xlib types are hidden (void*,
// unsigned long) like OverlayWindow.h does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ShmPresenter {
public:
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;  // window pixels, top-left origin
    };

    // For `window` (32-bit ARGB visual `visual`, depth 32) of width x height pixels on
    // Xlib Display* `display`. Null (and `why`) when no image can be made: a size out
    // of range, a window that is not 32 bits deep, a visual that is not ARGB32.
    static std::unique_ptr<ShmPresenter> create(void* display, unsigned long window, void* visual, int width,
                                                int height, std::string* why = nullptr);
    ~ShmPresenter();
    ShmPresenter(const ShmPresenter&) = delete;
    ShmPresenter& operator=(const ShmPresenter&) = delete;

    // The picture: width*height pixels, BGRA bytes (premultiplied ARGB32
    // little-endian), rows top-first, stride() bytes apart; zeroed at creation. The
    // caller writes into it (e.g. glReadPixels straight into it).
    uint8_t* pixels();
    int stride() const { return stride_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool sharedMemory() const { return shm_; }  // true when MIT-SHM is in use

    // Sends the given rectangles (clipped to the picture; empty or out-of-range ones
    // skipped) and waits until the server has read them, so the caller may write the
    // picture again at once. No allocation and no round trip per rectangle: one round
    // trip per call. False when the X connection failed (nothing is sent then).
    bool present(const std::vector<Rect>& rects);

    // Fewer, larger rectangles covering `rects` within a width x height picture,
    // for present(): every rectangle costs the server far more than the pixels it
    // carries (a compositor redraws the region they make box by box), so a frame of
    // hundreds of specks is sent as rows of 16-pixel bands, joining the pieces of a
    // band that lie less than 64 pixels apart, each band over only the rows its
    // pieces reach. Appends to `out` (cleared first).
    static void gather(const std::vector<Rect>& rects, int width, int height, std::vector<Rect>& out);

    // What to read back from a width x height picture to send `rects` (as gather()
    // gives them): one rectangle per stripe of kStripe rows, over the columns its
    // rectangles span, since a read costs the renderer far more than the pixels it
    // copies. Appends to `out` (cleared first).
    static constexpr int kStripe = 32;
    static void stripes(const std::vector<Rect>& rects, int width, int height, std::vector<Rect>& out);

    // The largest picture side (X coordinates are 16-bit signed) and size accepted.
    static constexpr int maxSide = 32767;
    static constexpr int64_t maxBytes = int64_t(1) << 30;

private:
    ShmPresenter() = default;
    bool connectionFailed() const;

    struct Xres;  // the XImage, the GC and the shared segment
    std::unique_ptr<Xres> x_;
    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    int width_ = 0, height_ = 0, stride_ = 0;
    bool shm_ = false;
};
