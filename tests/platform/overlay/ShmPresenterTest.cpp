// The presenter on a real X server (Xvfb): exactly the presented rectangles of the
// picture reach the window, alpha included, and a picture written again after a
// present arrives fresh.
#include <gtest/gtest.h>

#include "platform/overlay/ShmPresenter.h"
#include "support/XSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using orvane::test::XSession;
using orvane::test::XSessionOptions;
using Rect = ShmPresenter::Rect;

namespace {

constexpr int W = 160, H = 100;
// Xvfb alone: a window's own contents read back with XGetImage need neither a
// window manager nor a compositor.
const XSessionOptions small{.width = 320, .height = 200, .windowManager = false, .compositor = false};
constexpr uint32_t background = 0x11223344;  // ARGB, as the window's background pixel

// A pixel value (ARGB) that differs from its neighbours, from the background and
// between seeds, in every byte including alpha.
uint32_t pattern(int x, int y, uint32_t seed) {
    uint32_t v = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x27D4EB2Fu;
    v ^= v >> 13;
    return v == background ? ~v : v;
}

// Writes the pattern into the picture as BGRA bytes (little-endian ARGB32).
void fill(ShmPresenter& p, uint32_t seed) {
    for (int y = 0; y < p.height(); ++y) {
        uint8_t* row = p.pixels() + ptrdiff_t(y) * p.stride();
        for (int x = 0; x < p.width(); ++x) {
            const uint32_t v = pattern(x, y, seed);
            row[4 * x + 0] = uint8_t(v);        // B
            row[4 * x + 1] = uint8_t(v >> 8);   // G
            row[4 * x + 2] = uint8_t(v >> 16);  // R
            row[4 * x + 3] = uint8_t(v >> 24);  // A
        }
    }
}

// A mapped 32-bit ARGB window at the top-left of the screen, and what it shows.
struct ArgbWindow {
    Display* d = nullptr;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    Window w = 0;

    bool open() {
        d = XOpenDisplay(nullptr);
        if (!d) return false;
        XVisualInfo vi;
        if (!XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &vi)) return false;
        visual = vi.visual;
        colormap = XCreateColormap(d, DefaultRootWindow(d), visual, AllocNone);
        XSetWindowAttributes a{};
        a.colormap = colormap;
        a.border_pixel = 0;
        a.background_pixel = background;
        a.event_mask = StructureNotifyMask;
        w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, W, H, 0, 32, InputOutput, visual,
                          CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &a);
        XMapWindow(d, w);
        XEvent e;
        do XWindowEvent(d, w, StructureNotifyMask, &e);
        while (e.type != MapNotify);
        XSync(d, False);
        return true;
    }
    ~ArgbWindow() {
        if (!d) return;
        if (w) XDestroyWindow(d, w);
        if (colormap) XFreeColormap(d, colormap);
        XCloseDisplay(d);
    }

    // The window's pixels as ARGB, row by row.
    std::vector<uint32_t> read() const {
        std::vector<uint32_t> out;
        XImage* img = XGetImage(d, w, 0, 0, W, H, AllPlanes, ZPixmap);
        if (!img) return out;
        out.reserve(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out.push_back(uint32_t(XGetPixel(img, x, y)));
        XDestroyImage(img);
        return out;
    }
};

bool inside(const std::vector<Rect>& rects, int x, int y) {
    for (const Rect& r : rects)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    return false;
}

// How many pixels differ from what is expected (`seed`'s pattern inside `rects`,
// `outside(x, y)` elsewhere); the first few are reported.
template <class Outside>
int mismatches(const std::vector<uint32_t>& got, const std::vector<Rect>& rects, uint32_t seed,
               Outside outside) {
    int bad = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t want = inside(rects, x, y) ? pattern(x, y, seed) : outside(x, y);
            const uint32_t have = got[size_t(y) * W + x];
            if (have != want && ++bad <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): 0x" << std::hex << have << ", want 0x"
                              << want;
        }
    return bad;
}

}  // namespace

TEST(ShmPresenter, PutsExactlyThePresentedRectanglesWithTheirAlpha) {
    XSession session(small);
    ASSERT_TRUE(session.ok()) << session.error();
    ArgbWindow win;
    ASSERT_TRUE(win.open());

    // The process's X error handler (OverlayWindow's) stays in place around create().
    const XErrorHandler mine = +[](Display*, XErrorEvent*) { return 0; };
    const XErrorHandler before = XSetErrorHandler(mine);
    std::string why;
    auto p = ShmPresenter::create(win.d, win.w, win.visual, W, H, &why);
    EXPECT_EQ(XSetErrorHandler(before), mine);
    ASSERT_TRUE(p) << why;
    EXPECT_TRUE(p->sharedMemory()) << "Xvfb on this machine offers MIT-SHM";
    EXPECT_EQ(p->width(), W);
    EXPECT_EQ(p->height(), H);
    EXPECT_GE(p->stride(), W * 4);

    fill(*p, 1);
    const std::vector<Rect> sent = {
        {10, 5, 30, 20},     // inside
        {140, 80, 40, 40},   // partly beyond the right and bottom edges
        {-6, -3, 12, 7},     // partly beyond the left and top edges
        {50, 50, 0, 10},     // empty
        {70, 40, 5, -4},     // negative height
        {400, 10, 10, 10},   // wholly outside
        {1, 60, 1, 1},       // one pixel
    };
    ASSERT_TRUE(p->present(sent));
    const std::vector<Rect> seen = {{10, 5, 30, 20}, {140, 80, 20, 20}, {0, 0, 6, 4}, {1, 60, 1, 1}};
    const auto got = win.read();
    ASSERT_EQ(got.size(), size_t(W) * H);
    EXPECT_EQ(mismatches(got, seen, 1, [](int, int) { return background; }), 0);

    // Nothing to send: nothing changes, and it still succeeds.
    EXPECT_TRUE(p->present({}));
    EXPECT_EQ(win.read(), got);
}

TEST(ShmPresenter, APictureWrittenAgainAfterAPresentArrivesFresh) {
    XSession session(small);
    ASSERT_TRUE(session.ok()) << session.error();
    ArgbWindow win;
    ASSERT_TRUE(win.open());
    auto p = ShmPresenter::create(win.d, win.w, win.visual, W, H);
    ASSERT_TRUE(p);

    const std::vector<Rect> whole = {{0, 0, W, H}};
    fill(*p, 1);
    ASSERT_TRUE(p->present(whole));
    // Written at once after present() returned; only part of it sent.
    fill(*p, 2);
    const std::vector<Rect> part = {{20, 10, 50, 30}, {100, 70, 60, 30}};
    ASSERT_TRUE(p->present(part));
    auto got = win.read();
    ASSERT_EQ(got.size(), size_t(W) * H);
    EXPECT_EQ(mismatches(got, part, 2, [](int x, int y) { return pattern(x, y, 1); }), 0);

    // Many small rectangles in one call (every other row of a band).
    fill(*p, 3);
    std::vector<Rect> rows;
    for (int y = 0; y < H; y += 2) rows.push_back({0, y, W, 1});
    ASSERT_TRUE(p->present(rows));
    got = win.read();
    auto before = [&](int x, int y) { return inside(part, x, y) ? pattern(x, y, 2) : pattern(x, y, 1); };
    EXPECT_EQ(mismatches(got, rows, 3, before), 0);
}

TEST(ShmPresenter, RefusesSizesAndWindowsItCannotServe) {
    XSession session(small);
    ASSERT_TRUE(session.ok()) << session.error();
    ArgbWindow win;
    ASSERT_TRUE(win.open());
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {40000, 10}, {30000, 30000}}) {
        std::string why;
        EXPECT_FALSE(ShmPresenter::create(win.d, win.w, win.visual, w, h, &why)) << w << "x" << h;
        EXPECT_FALSE(why.empty());
    }
    // The root window is not 32 bits deep on Xvfb's default 24-bit screen.
    std::string why;
    EXPECT_FALSE(ShmPresenter::create(win.d, DefaultRootWindow(win.d), win.visual, W, H, &why));
    EXPECT_NE(why.find("32 bits"), std::string::npos) << why;
}

TEST(ShmPresenter, ABrokenConnectionAnswersFalseAndTearsDownSafely) {
    XSession session(small);
    ASSERT_TRUE(session.ok()) << session.error();
    ArgbWindow win;
    ASSERT_TRUE(win.open());
    auto p = ShmPresenter::create(win.d, win.w, win.visual, W, H);
    ASSERT_TRUE(p);
    fill(*p, 1);
    ASSERT_TRUE(p->present({{0, 0, W, H}}));

    // The connection breaks (as when the server goes). Xlib's defaults would end the
    // process there; this test lives on to see the presenter answer and go quietly.
    const XIOErrorHandler previous = XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(win.d, [](Display*, void*) {}, nullptr);
    shutdown(ConnectionNumber(win.d), SHUT_RDWR);
    EXPECT_FALSE(p->present({{0, 0, W, H}}));
    EXPECT_FALSE(p->present({{0, 0, W, H}})) << "and again, without sending";
    p.reset();
    win.w = 0;  // gone with the connection
    win.colormap = 0;
    XCloseDisplay(win.d);
    win.d = nullptr;
    XSetIOErrorHandler(previous);
}

// Scattered specks go out as a few bands that cover every one of them and stay on
// the picture; pieces far apart stay apart.
TEST(ShmPresenter, GathersScatteredSpecksIntoFewBandsCoveringThemAll) {
    constexpr int w = 640, h = 400;
    std::vector<Rect> specks;
    for (int i = 0; i < 400; ++i) specks.push_back({(i * 97) % (w - 4) - 2, (i * 61) % (h - 2), 6, 5});
    specks.push_back({-50, -50, 60, 60});     // reaching off the top-left corner
    specks.push_back({w - 3, h - 3, 40, 40});  // and the bottom-right
    specks.push_back({100, 100, 0, 9});        // empty
    specks.push_back({200, 300, 150, 6});      // a long piece with a short one inside
    specks.push_back({210, 302, 4, 4});
    std::vector<Rect> bands;
    ShmPresenter::gather(specks, w, h, bands);
    EXPECT_LT(bands.size(), specks.size() / 3);
    for (const Rect& s : specks)
        for (int y = std::max(s.y, 0); y < std::min(s.y + s.h, h); ++y)
            for (int x = std::max(s.x, 0); x < std::min(s.x + s.w, w); ++x)
                ASSERT_TRUE(inside(bands, x, y)) << "(" << x << ", " << y << ") left out";
    for (const Rect& b : bands) {
        EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.w > 0 && b.h > 0 && b.x + b.w <= w && b.y + b.h <= h)
            << b.x << "," << b.y << " " << b.w << "x" << b.h;
        for (const Rect& o : bands)  // no pixel is sent twice
            EXPECT_TRUE(&o == &b || o.x >= b.x + b.w || b.x >= o.x + o.w || o.y >= b.y + b.h || b.y >= o.y + o.h);
    }

    std::vector<Rect> apart;
    ShmPresenter::gather({{0, 0, 4, 4}, {300, 0, 4, 4}}, w, h, apart);
    EXPECT_EQ(apart.size(), 2u) << "pieces far apart are not joined";
    ShmPresenter::gather({}, w, h, apart);
    EXPECT_TRUE(apart.empty());

    // A band goes out over the rows its pieces reach, every run of it alike (runs
    // of differing rows would make a compositor's region of more boxes).
    std::vector<Rect> low;
    ShmPresenter::gather({{10, 18, 4, 3}, {40, 22, 5, 4}, {300, 20, 4, 2}, {400, 33, 6, 20}}, w, h, low);
    ASSERT_EQ(low.size(), 4u);
    EXPECT_TRUE(low[0].x == 10 && low[0].y == 18 && low[0].w == 35 && low[0].h == 8) << "rows 18 to 25, joined";
    EXPECT_TRUE(low[1].x == 300 && low[1].y == 18 && low[1].w == 4 && low[1].h == 8) << "the same rows, apart";
    EXPECT_TRUE(low[2].x == 400 && low[2].y == 33 && low[2].w == 6 && low[2].h == 15) << "rows 33 to 47 of its band";
    EXPECT_TRUE(low[3].x == 400 && low[3].y == 48 && low[3].w == 6 && low[3].h == 5) << "rows 48 to 52 of the next";
}
