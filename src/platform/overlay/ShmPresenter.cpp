#include "platform/overlay/ShmPresenter.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>

struct ShmPresenter::Xres {
    XImage* image = nullptr;
    GC gc = nullptr;
    XShmSegmentInfo seg{};  // image->obdata points here while MIT-SHM is in use
    bool attached = false;  // the server attached seg
};

namespace {

Display* X(void* p) { return static_cast<Display*>(p); }

// Catches the error of one request (the segment attach) while it is answered. Xlib's
// error handler is process-wide: the one installed before (OverlayWindow's onXError)
// keeps every other error and gets its place back right after.
struct AttachTrap {
    Display* display = nullptr;
    unsigned long serial = 0;
    int errorCode = 0;
};
AttachTrap* gTrap = nullptr;
XErrorHandler gPrevious = nullptr;

int trapAttachError(Display* d, XErrorEvent* e) {
    if (gTrap && d == gTrap->display && e->serial == gTrap->serial) {
        gTrap->errorCode = e->error_code;
        return 0;
    }
    return gPrevious ? gPrevious(d, e) : 0;
}

// Whether the server can read `seg` (it cannot when remote or in another IPC
// namespace: BadAccess, or BadRequest from a server without the request). One round
// trip; earlier errors are first delivered to the process's handler as they would be.
bool serverAttaches(Display* d, XShmSegmentInfo* seg) {
    XSync(d, False);
    AttachTrap trap{d, NextRequest(d), 0};
    gTrap = &trap;
    gPrevious = XSetErrorHandler(trapAttachError);
    const Bool sent = XShmAttach(d, seg);
    XSync(d, False);
    XSetErrorHandler(gPrevious);
    gTrap = nullptr;
    gPrevious = nullptr;
    return sent && trap.errorCode == 0;
}

}  // namespace

std::unique_ptr<ShmPresenter> ShmPresenter::create(void* display, unsigned long window, void* visual,
                                                   int width, int height, std::string* why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return nullptr;
    };
    Display* d = X(display);
    auto* v = static_cast<Visual*>(visual);
    if (!d || !window || !v) return fail("no display, window or visual");
    if (width <= 0 || height <= 0) return fail("an empty picture size");
    if (width > maxSide || height > maxSide || int64_t(width) * height * 4 > maxBytes)
        return fail("a picture size beyond what X can take (at most 32767 pixels a side, 1 GiB)");
    // The bytes are BGRA as little-endian ARGB32: the visual must place the channels so.
    if (v->red_mask != 0xff0000 || v->green_mask != 0xff00 || v->blue_mask != 0xff)
        return fail("the visual is not ARGB32");
    Window root = None;
    int gx = 0, gy = 0;
    unsigned gw = 0, gh = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, window, &root, &gx, &gy, &gw, &gh, &border, &depth)) return fail("no such window");
    if (depth != 32) return fail("the window is not 32 bits deep");

    std::unique_ptr<ShmPresenter> p(new ShmPresenter);
    p->display_ = d;
    p->window_ = window;
    p->width_ = width;
    p->height_ = height;
    p->x_ = std::make_unique<Xres>();
    Xres& x = *p->x_;

    // MIT-SHM: only where the server reads our byte order as its own (XShmPutImage
    // does no conversion), so in practice on this machine.
    if (XShmQueryExtension(d) && ImageByteOrder(d) == LSBFirst) {
        x.image = XShmCreateImage(d, v, 32, ZPixmap, nullptr, &x.seg, unsigned(width), unsigned(height));
        if (x.image) {
            const size_t bytes = size_t(x.image->bytes_per_line) * size_t(height);
            x.seg.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            x.seg.shmaddr = x.seg.shmid >= 0 ? static_cast<char*>(shmat(x.seg.shmid, nullptr, 0)) : nullptr;
            if (x.seg.shmaddr == reinterpret_cast<char*>(-1)) x.seg.shmaddr = nullptr;
            if (x.seg.shmaddr) {
                x.seg.readOnly = True;  // the server only reads
                x.image->data = x.seg.shmaddr;
                x.attached = serverAttaches(d, &x.seg);
            }
            // Marked for removal at once: the segment goes with the last detach, even
            // when this process crashes.
            if (x.seg.shmid >= 0) shmctl(x.seg.shmid, IPC_RMID, nullptr);
            if (!x.attached) {
                if (x.seg.shmaddr) shmdt(x.seg.shmaddr);
                x.seg = {};
                x.image->data = nullptr;
                XDestroyImage(x.image);
                x.image = nullptr;
            }
        }
    }
    p->shm_ = x.attached;

    if (!x.image) {  // plain XPutImage from a malloc'd buffer (XDestroyImage frees it)
        const size_t bytes = size_t(width) * 4 * size_t(height);
        auto* data = static_cast<char*>(std::calloc(bytes, 1));
        if (!data) return fail("no memory for the picture");
        x.image = XCreateImage(d, v, 32, ZPixmap, 0, data, unsigned(width), unsigned(height), 32, width * 4);
        if (!x.image) {
            std::free(data);
            return fail("Xlib cannot make a 32-bit image");
        }
        // Our bytes are little-endian whatever the server's order: Xlib swaps if needed.
        x.image->byte_order = LSBFirst;
    }
    p->stride_ = x.image->bytes_per_line;
    x.gc = XCreateGC(d, window, 0, nullptr);
    XFlush(d);
    return p;
}

ShmPresenter::~ShmPresenter() {
    if (!x_) return;
    Display* d = X(display_);
    // A dead connection takes no more requests: one could make Xlib report the loss
    // (and by default end the process) from here. What the server held of ours went
    // with the connection; only the GC's small client-side record is then left.
    const bool alive = !connectionFailed();
    if (x_->attached && alive) XShmDetach(d, &x_->seg);
    if (x_->image) {
        if (x_->attached) x_->image->data = nullptr;  // shared memory, not Xlib's to free
        XDestroyImage(x_->image);
    }
    if (x_->attached) shmdt(x_->seg.shmaddr);  // already IPC_RMID: gone with the server's detach
    if (x_->gc && alive) XFreeGC(d, x_->gc);
    if (alive) XFlush(d);
}

uint8_t* ShmPresenter::pixels() { return reinterpret_cast<uint8_t*>(x_->image->data); }

bool ShmPresenter::connectionFailed() const {
    return xcb_connection_has_error(XGetXCBConnection(X(display_))) != 0;
}

void ShmPresenter::gather(const std::vector<Rect>& rects, int width, int height, std::vector<Rect>& out) {
    constexpr int kBand = 16, kGap = 64;
    out.clear();
    if (width <= 0 || height <= 0) return;
    // (band, x0, x1, y0, y1) of every piece, clipped to the picture and its band.
    thread_local std::vector<std::array<int, 5>> pieces;
    pieces.clear();
    for (const Rect& r : rects) {
        const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.w, width);
        const int64_t y1 = std::min<int64_t>(int64_t(r.y) + r.h, height);
        if (x1 <= x0 || y1 <= y0) continue;
        for (int64_t b = y0 / kBand; b <= (y1 - 1) / kBand; ++b)
            pieces.push_back({int(b), int(x0), int(x1), int(std::max(y0, b * kBand)),
                              int(std::min(y1, (b + 1) * kBand))});
    }
    std::sort(pieces.begin(), pieces.end());
    // A band goes out over only the rows its pieces reach, every run of it over the
    // same rows: a compositor redraws every pixel sent, and its cost goes with the
    // boxes of the region they make, which runs of differing rows would cut into
    // more.
    for (size_t i = 0; i < pieces.size();) {
        const int band = pieces[i][0];
        const size_t first = out.size();
        int y0 = pieces[i][3], y1 = pieces[i][4];
        while (i < pieces.size() && pieces[i][0] == band) {
            int x0 = pieces[i][1], x1 = pieces[i][2];
            for (; i < pieces.size() && pieces[i][0] == band && pieces[i][1] <= x1 + kGap; ++i) {
                x1 = std::max(x1, pieces[i][2]);
                y0 = std::min(y0, pieces[i][3]);
                y1 = std::max(y1, pieces[i][4]);
            }
            out.push_back({x0, 0, x1 - x0, 0});
        }
        for (size_t k = first; k < out.size(); ++k) out[k].y = y0, out[k].h = y1 - y0;
    }
}

void ShmPresenter::stripes(const std::vector<Rect>& rects, int width, int height, std::vector<Rect>& out) {
    out.clear();
    if (width <= 0 || height <= 0) return;
    const int count = (height + kStripe - 1) / kStripe;
    thread_local std::vector<std::pair<int, int>> spans;  // columns per stripe
    spans.assign(size_t(count), {width, 0});
    for (const Rect& r : rects) {
        const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.w, width);
        const int64_t y1 = std::min<int64_t>(int64_t(r.y) + r.h, height);
        if (x1 <= x0 || y1 <= y0) continue;
        for (int64_t s = y0 / kStripe; s <= (y1 - 1) / kStripe; ++s) {
            spans[size_t(s)].first = std::min(spans[size_t(s)].first, int(x0));
            spans[size_t(s)].second = std::max(spans[size_t(s)].second, int(x1));
        }
    }
    for (int s = 0; s < count; ++s) {
        const auto [x0, x1] = spans[size_t(s)];
        if (x1 > x0) out.push_back({x0, s * kStripe, x1 - x0, std::min(kStripe, height - s * kStripe)});
    }
}

bool ShmPresenter::present(const std::vector<Rect>& rects) {
    if (connectionFailed()) return false;
    Display* d = X(display_);
    for (const Rect& r : rects) {
        // Clipped in 64 bits: x + w must not overflow for any int inputs.
        const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.w, width_);
        const int64_t y1 = std::min<int64_t>(int64_t(r.y) + r.h, height_);
        if (x1 <= x0 || y1 <= y0) continue;
        const int x = int(x0), y = int(y0);
        const auto w = unsigned(x1 - x0), h = unsigned(y1 - y0);
        if (shm_)
            XShmPutImage(d, window_, x_->gc, x_->image, x, y, x, y, w, h, False);
        else
            XPutImage(d, window_, x_->gc, x_->image, x, y, x, y, w, h);
    }
    // The reply comes after the server has carried out every put before it, so
    // it has read the picture.
    XSync(d, False);
    return !connectionFailed();
}
