// Renders one frame to a PNG, to look at the renderer's output.
//
//   orvane_frame <out.png> [width height [scale]]
//       hand-built records over a drawn desktop: snow of every layer and kind, piles
//       on three windows, the Dock and the ground, a few sprites and two Chinese labels;
//   orvane_frame --world <out.png> [seconds]
//       the world itself on the shared staged desktop (three windows and a Dock),
//       after the given seconds of snowfall (default 60) at 60 steps a second;
//   orvane_frame --snowmen <out.png> [--scale s]
//       a contact sheet of snowmen: rows of acts and poses by columns of hats, the
//       six scarf colours spread over them, and a row of loose hats (scale 1 to 4);
//   orvane_frame --fireworks <out.png> [--scale s]
//       a contact sheet of every shell kind and the shaku ball near its peak;
//   orvane_frame --children <out.png> [--scale s]
//       a contact sheet of children in yukata: palettes by hair styles and poses;
//   orvane_frame --newyear <out.png> [--scale s]
//       a contact sheet of Lunar New Year: the lion dancers in both palettes by
//       poses, then lanterns, sky lanterns, firecracker strings, the qing and scrolls.
//   orvane_frame --rain <out.png> [--scale s]
//       a contact sheet of the rain: frogs in both skins by poses, then beads on the
//       glass, teru-teru dolls and the umbrella upright and leaning.
//   orvane_frame --sakura <out.png> [--scale s]
//       a contact sheet of cherry blossom: white-eyes in both plumages by poses, the
//       sprig at three angles with a bird perched on one, and petals.
//   orvane_frame --autumn <out.png> [--scale s]
//       a contact sheet of autumn: squirrels in both furs by poses under falling
//       leaves, then acorns, the rake, the three pumpkins and bats.
//   orvane_frame --qixi <out.png> [--scale s]
//       a contact sheet of Qixi: magpies perched and in flight facing both ways, then
//       the Milky Way with its two stars, and the bamboo with wish strips and their words.
//   orvane_frame --midautumn <out.png> [--scale s]
//       a contact sheet of Mid-Autumn: jade rabbits in their three furs by poses,
//       then the moon, rabbit lanterns, mortars and mooncakes with their bites.
#include "core/Random.h"
#include "core/Settings.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/Renderer.h"
#include "scenes/Fireworks.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Deterministic 0..1 sequence for the hand-made scene.
struct Draws {
    uint32_t s = 12345;
    float next() {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    }
    float in(float a, float b) { return a + (b - a) * next(); }
};

struct Ledge {
    float x, y, w;
    float kind;  // 0 window, 1 dock, 2 ground
    float rank;
    float radius;
};

void addPile(FrameRecords& f, const Ledge& l, float depth, float seed, float material = 0) {
    const int n = int(l.w);
    PileGPU p;
    p.p0 = {l.x, l.y, float(n), float(f.gHeights.size())};
    p.p1 = {l.radius, depth + 6, l.rank, l.kind};
    p.p2 = {1, 0, seed, material};
    f.gPiles.push_back(p);
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / float(n - 1);
        const float ends = std::min(1.0f, std::min(t, 1 - t) * 8);  // thinner toward the ends
        const float wave = 0.75f + 0.25f * std::sin(i * 0.05f + seed * 9) + 0.1f * std::sin(i * 0.23f + seed);
        f.gHeights.push_back(depth * ends * wave);
    }
}


// What one frame needs: the records, the desktop under them and the screen drawn.
struct Scene {
    FrameRecords records;
    QImage backdrop;  // premultiplied, pixel size of the frame
    WorldRect screen;
    float scale = 1;
};

// The staged world after `seconds` of snow, over its windows drawn plainly.
Scene worldScene(double seconds) {
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("snow");
    rng.s = 7;
    World world(settings);
    staged::threeWindows(world);
    const int steps = int(seconds * 60);
    for (int i = 1; i <= steps; ++i) world.advance(i / 60.0);

    const Rect screen = world.desk.screens.at(0);
    const int W = int(screen.w), H = int(screen.h);
    Scene scene{world.frame, QImage(W, H, QImage::Format_ARGB32_Premultiplied), {screen.x, screen.y, screen.w, screen.h}};
    QPainter p(&scene.backdrop);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(22, 34, 64));
    sky.setColorAt(1, QColor(70, 84, 120));
    p.fillRect(QRectF(0, 0, W, H), sky);
    // Back to front, so the front window is painted last.
    for (auto it = world.desk.windows.rbegin(); it != world.desk.windows.rend(); ++it) {
        const Rect& r = it->rect;
        QPainterPath path;
        path.addRoundedRect(QRectF(r.x, r.y, r.w, r.h), 11, 11);
        p.fillPath(path, QColor(226, 228, 236));
        p.strokePath(path, QColor(120, 120, 130));
    }
    if (world.desk.dock) {
        const Rect& d = *world.desk.dock;
        QPainterPath path;
        path.addRoundedRect(QRectF(d.x, d.y, d.w, d.h), 16, 16);
        p.fillPath(path, QColor(255, 255, 255, 70));
    }
    std::printf("%zu flakes, %zu piles after %.0f s\n", world.flakes.size(), world.frame.gPiles.size(), seconds);
    return scene;
}

// Hand-built records of every kind over a drawn desktop, `W` x `H` points at `scale`.
Scene handBuiltScene(int W, int H, float scale) {
    // The desktop: a dusk wallpaper, three windows and a Dock (front to back).
    const QRectF dock(W * 0.25, H - 70, W * 0.5, 62);
    const QRectF windows[] = {{W * 0.52, H * 0.30, W * 0.34, H * 0.40},
                              {W * 0.10, H * 0.22, W * 0.36, H * 0.46},
                              {W * 0.30, H * 0.12, W * 0.40, H * 0.30}};
    const int pw = int(std::lround(W * scale)), ph = int(std::lround(H * scale));
    QImage desk(pw, ph, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&desk);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QLinearGradient sky(0, 0, 0, H);
        sky.setColorAt(0, QColor(22, 34, 64));
        sky.setColorAt(1, QColor(70, 84, 120));
        p.fillRect(QRectF(0, 0, W, H), sky);
        const QColor body[] = {QColor(236, 236, 240), QColor(44, 46, 54), QColor(214, 220, 230)};
        for (int i = 2; i >= 0; --i) {
            QPainterPath path;
            path.addRoundedRect(windows[i], 11, 11);
            p.fillPath(path, body[i]);
            p.fillRect(QRectF(windows[i].x() + 11, windows[i].y() + 8, 60, 10), QColor(150, 150, 160));
        }
        QPainterPath d;
        d.addRoundedRect(dock, 16, 16);
        p.fillPath(d, QColor(255, 255, 255, 70));
    }
    FrameRecords f;
    f.time = 12.5;
    f.gOcc.push_back({float(dock.x()), float(dock.y()), float(dock.width()), float(dock.height())});
    for (const QRectF& r : windows) f.gOcc.push_back({float(r.x()), float(r.y()), float(r.width()), float(r.height())});

    // Flakes: far dots (hidden behind windows), mid and near dots, crystals and blobs.
    Draws rnd;
    std::vector<FlakeGPU> far, mid, near;
    for (int i = 0; i < 900; ++i) {
        FlakeGPU fl;
        fl.a = {rnd.in(0, W), rnd.in(0, H), rnd.in(1.2f, 2.4f), rnd.in(0.5f, 0.9f)};
        fl.b = {rnd.in(0, 6), 0, rnd.next(), 0};
        fl.c = {rnd.in(-8, 8), rnd.in(20, 40), 1, 0};
        far.push_back(fl);
    }
    for (int i = 0; i < 500; ++i) {
        FlakeGPU fl;
        const bool crystal = rnd.next() < 0.25f;
        fl.a = {rnd.in(0, W), rnd.in(0, H), crystal ? rnd.in(7, 12) : rnd.in(2.5f, 4), 0.95f};
        fl.b = {rnd.in(0, 6), crystal ? 1.f : 0.f, rnd.next(), 1};
        fl.c = {rnd.in(-10, 10), rnd.in(40, 60), 0, 0};
        mid.push_back(fl);
    }
    for (int i = 0; i < 60; ++i) {
        FlakeGPU fl;
        const bool crystal = rnd.next() < 0.5f;
        fl.a = {rnd.in(0, W), rnd.in(0, H), crystal ? rnd.in(14, 20) : rnd.in(6, 9), 0.9f};
        fl.b = {rnd.in(0, 6), crystal ? 1.f : 2.f, rnd.next(), 2};
        fl.c = {rnd.in(-10, 10), rnd.in(60, 90), 0, 0};
        near.push_back(fl);
    }
    // One of every other kind along the left edge: paper, green paper, petal,
    // maple, ginkgo, osmanthus, rain, leaves.
    const float kinds[][2] = {{3, 0.3f}, {3, -0.4f}, {4, 0.5f}, {5, 0.5f}, {5, 0.02f}, {6, 0.3f}, {7, 0.3f},
                              {8, 0.6f}, {9, 0.8f}, {10, 0.95f}};
    for (int i = 0; i < 10; ++i) {
        FlakeGPU fl;
        fl.a = {30, 60 + 40.0f * i, kinds[i][0] >= 7 && kinds[i][0] < 9 ? 26.f : 18.f, 1};
        fl.b = {0.6f + i, kinds[i][0], kinds[i][1], 1};
        fl.c = {kinds[i][0] == 8 ? 120.f : 0, 300, 0, 0};
        mid.push_back(fl);
    }
    f.gFlakes = far;
    f.gFlakes.insert(f.gFlakes.end(), mid.begin(), mid.end());
    f.gFlakes.insert(f.gFlakes.end(), near.begin(), near.end());
    f.flakeRanges.far = {0, uint32_t(far.size())};
    f.flakeRanges.mid = {uint32_t(far.size()), uint32_t(mid.size())};
    f.flakeRanges.near = {uint32_t(far.size() + mid.size()), uint32_t(near.size())};

    // Piles: window k has rank k (+1 for the Dock), the Dock 0, the ground every entry.
    for (int i = 0; i < 3; ++i)
        addPile(f, {float(windows[i].x()), float(windows[i].y()), float(windows[i].width()), 0, float(i + 1), 11},
                5 + 2.0f * i, 0.2f + 0.3f * i);
    addPile(f, {float(dock.x()), float(dock.y()), float(dock.width()), 1, 0, 16}, 7, 0.77f);
    addPile(f, {0, float(H), float(W), 2, float(f.gOcc.size()), 0}, 10, 0.5f);

    // Sprites: a sky glow behind everything, bulbs on a wire over the Dock, a
    // snowball with its shadow, powder, sparkles, smoke, a beam and a splat on the glass.
    auto sp = [](SK k, float x, float y, float R, float4 b, float4 c, float a = 1) {
        SpriteGPU s;
        s.a = {x, y, R, a};
        s.b = b;
        s.b.x = rawValue(k);
        s.c = c;
        return s;
    };
    f.gSky.push_back(sp(SK::skyRect, 0, 0, 0, {0, 0.02f, 0.03f, 0.08f}, {float(W), H * 0.45f, 0.6f, 0}, 0.55f));
    f.gSky.push_back(sp(SK::glow, W * 0.9f, H * 0.12f, 60, {0, 0, 0, 1}, {0.9f, 0.8f, 0.5f}));
    const float wy = float(dock.y()) - 18;
    f.gBack.push_back(sp(SK::wire, float(dock.x()) + 10, wy, 0.8f, {}, {float(dock.right()) - 10, wy, 0, 0}));
    const float4 bulbColours[] = {{1, 0.15f, 0.1f}, {0.2f, 0.9f, 0.3f}, {0.2f, 0.4f, 1}, {1, 0.8f, 0.2f}};
    for (int i = 0; i < 12; ++i) {
        const float x = float(dock.x()) + 30 + i * float(dock.width() - 60) / 11;
        f.gBack.push_back(sp(SK::bulb, x, wy + 3, 3, {0, float(M_PI) + 0.2f * std::sin(i * 1.7f), 0.8f, 0},
                             bulbColours[i % 4]));
        f.gBack.push_back(sp(SK::glow, x, wy + 9, 14, {0, 0, 0, 1}, bulbColours[i % 4], 0.6f));
    }
    f.gBack.push_back(sp(SK::shadow, W * 0.8f, H - 4, 18, {0, 0, 0, 0.3f}, {0.2f, 0.22f, 0.3f}, 0.5f));
    f.gFront.push_back(sp(SK::snowball, W * 0.8f, H - 40, 14, {0, 0.6f, 0.3f, 0.25f}, {}));
    f.gFront.push_back(sp(SK::powder, W * 0.84f, H - 22, 9, {}, {}, 0.8f));
    f.gFront.push_back(sp(SK::sparkle, W * 0.77f, H - 60, 8, {0, 0.4f, 0, 0}, {1, 0.95f, 0.8f}));
    f.gFront.push_back(sp(SK::smoke, W * 0.07f, H * 0.82f, 26, {0, 0, 0.4f, 0}, {0.6f, 0.6f, 0.65f}, 0.7f));
    f.gFront.push_back(sp(SK::beam, W * 0.55f, H * 0.95f, 1.5f, {0, 1, 0.7f, 0.3f}, {W * 0.6f, H * 0.55f, 0.8f, 0}));
    f.gGlass.push_back(sp(SK::splat, W * 0.64f, H * 0.4f, 26, {0, 0, 0.37f, 0.6f}, {}));

    // Labels: a gold 福 in the sky (hidden behind windows) and a vertical wish.
    LabelDraw fu;
    fu.spec = LabelSpec::brush("福", 40);
    fu.center = {W * 0.92f, H * 0.32f};
    fu.height = 60;
    fu.rot = 0.15f;
    fu.tint = {1, 0.82f, 0.3f, 1};
    fu.sky = true;
    LabelDraw wish;
    wish.spec = LabelSpec::brush("平安喜樂", 48, true);
    wish.center = {W * 0.47f, H * 0.6f};
    wish.height = 150;
    wish.tint = {0.85f, 0.2f, 0.2f, 1};
    f.gLabels = {fu, wish};

    return {std::move(f), std::move(desk), WorldRect{0, 0, double(W), double(H)}, scale};
}

// A contact sheet: its records over a plain background of W x H points at `scale`.
Scene sheet(FrameRecords f, int W, int H, float scale, QColor background) {
    const int pw = int(std::lround(W * scale)), ph = int(std::lround(H * scale));
    QImage desk(pw, ph, QImage::Format_ARGB32_Premultiplied);
    desk.fill(background);
    return {std::move(f), std::move(desk), WorldRect{0, 0, double(W), double(H)}, scale};
}

// ---- the snowmen's contact sheet --------------------------------------------

// A snowman as the cast writes it at rest, feet at (x, y): body radius 10,
// head radius 7.5, drawn at 1.3 points per unit, awake, facing the viewer with
// its hand on the right, arms hanging, a resting smile.
FigureGPU restingSnowman(float x, float y, int hat, int scarf, float seed) {
    FigureGPU g;
    g.f0 = {x, y, 1.3f, 1};           // feet, scale, alpha
    g.f1 = {0, 1, 0, 0};              // facing, squash, tilt, head x offset
    g.f2 = {0, -0.45f, -0.45f, 0};    // head y offset, right arm, left arm, blink
    g.f3 = {0, 0, 0, 1};              // look, held snowball, hand side
    g.f4 = {float(hat), 0, float(scarf), 0};  // hat, species, scarf, hat-only
    g.f5 = {seed, 0.12f, 0, 1};       // seed, scarf tail, squint, wake
    g.f6 = {10, 7.5f, 0, 0.6f};       // body, head, arms in front, mouth
    return g;
}

// One row of the sheet: its name and what it changes in the resting snowman.
struct SheetRow {
    const char* name;
    std::function<void(FigureGPU&)> pose;
};

std::vector<SheetRow> sheetRows() {
    return {
        {"rise, wake 0", [](FigureGPU& g) { g.f5.w = 0; }},
        {"rise, wake 0.5", [](FigureGPU& g) { g.f5.w = 0.5f; }},
        {"rise, wake 1", [](FigureGPU& g) { g.f1.y = 1.08f; }},
        {"idle, facing -1", [](FigureGPU& g) { g.f1.x = -1, g.f3.w = -1, g.f5.y = 0.3f; }},
        {"idle, facing 0", [](FigureGPU&) {}},
        {"idle, facing 1", [](FigureGPU& g) { g.f1.x = 1, g.f5.y = -0.3f; }},
        {"blink", [](FigureGPU& g) { g.f2.w = 1, g.f1.x = 0.18f; }},
        {"squint", [](FigureGPU& g) { g.f5.z = 1, g.f6.w = 1; }},
        {"surprise, mouth -1", [](FigureGPU& g) { g.f6.w = -1, g.f2.x = 0.6f; }},
        {"smile, mouth 1", [](FigureGPU& g) { g.f6.w = 1, g.f3.x = 0.6f, g.f3.y = 0.4f; }},
        {"arms raised", [](FigureGPU& g) { g.f2.y = g.f2.z = 0.9f, g.f6.w = 1; }},
        {"arms in front", [](FigureGPU& g) { g.f6.z = 1, g.f2.y = -1.15f, g.f2.z = -0.25f; }},
        {"held snowball", [](FigureGPU& g) { g.f3.z = 3.6f, g.f2.y = 0.35f, g.f1.x = 0.5f; }},
        {"tilted", [](FigureGPU& g) { g.f1.z = 0.3f, g.f1.w = -1.5f, g.f1.x = -0.4f; }},
        {"squashed", [](FigureGPU& g) { g.f1.y = 0.72f, g.f2.y = g.f2.z = -0.1f; }},
    };
}

// Rows of acts and poses by columns of hats (none, top hat, beanie, pail,
// earmuffs), the scarf colour moving one step per cell, then the four hats
// lying loose; `scale` pixels per point.
Scene snowmenScene(float scale) {
    const char* hats[] = {"no hat", "top hat", "beanie", "pail", "earmuffs"};
    const std::vector<SheetRow> rows = sheetRows();
    const float labelW = 118, cellW = 96, cellH = 94, headerH = 30;
    const int W = int(labelW + 5 * cellW), H = int(headerH + (rows.size() + 1) * cellH);
    const int pw = int(std::lround(W * scale)), ph = int(std::lround(H * scale));

    FrameRecords f;
    f.time = 2.0;
    auto groundY = [&](size_t row) { return headerH + float(row + 1) * cellH - 12; };
    auto shadow = [&](float x, float y, float R, float alpha) {
        SpriteGPU s;
        s.a = {x, y + 0.2f, R, alpha};
        s.b = {rawValue(SK::shadow), 0, 0, 0.3f};
        s.c = {0.16f, 0.22f, 0.38f, 1};
        f.gBack.push_back(s);
    };
    for (size_t r = 0; r < rows.size(); ++r)
        for (int hat = 0; hat < 5; ++hat) {
            const float x = labelW + (hat + 0.5f) * cellW, y = groundY(r);
            FigureGPU g = restingSnowman(x, y, hat, int(r + hat) % 6, 7.3f * float(r * 5 + hat));
            rows[r].pose(g);
            shadow(x, y, 1.25f * 10 * 1.3f, 0.26f);
            f.gFigures.push_back(g);
        }
    for (int hat = 1; hat < 5; ++hat) {  // loose hats, as the cast writes them
        FigureGPU g;
        g.f0 = {labelW + (hat + 0.5f) * cellW, groundY(rows.size()), 1.3f, 1};
        g.f1 = {0, 1, 0.25f * float(hat - 2), 0};
        g.f4 = {float(hat), 0, float(int(rows.size() + hat) % 6), 1};
        g.f5 = {0, 0, 0, 1};
        g.f6 = {10, 7.5f, 0, 0};
        f.gFigures.push_back(g);
    }

    // The backdrop: a night sky, a strip of snow under each row, the names.
    QImage desk(pw, ph, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&desk);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(20, 30, 58));
    sky.setColorAt(1, QColor(52, 64, 98));
    p.fillRect(QRectF(0, 0, W, H), sky);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QColor(220, 226, 240));
    for (int hat = 0; hat < 5; ++hat)
        p.drawText(QRectF(labelW + hat * cellW, 4, cellW, headerH - 8), Qt::AlignCenter, hats[hat]);
    for (size_t r = 0; r <= rows.size(); ++r) {
        const float y = groundY(r);
        p.fillRect(QRectF(labelW - 6, y, 5 * cellW + 4, 3), QColor(214, 224, 240, 140));
        p.drawText(QRectF(6, y - cellH + 12, labelW - 12, cellH - 12), Qt::AlignLeft | Qt::AlignVCenter,
                   r < rows.size() ? rows[r].name : "loose hats");
    }
    p.end();
    return {std::move(f), std::move(desk), WorldRect{0, 0, double(W), double(H)}, scale};
}

// ---- the fireworks' contact sheet -------------------------------------------

// Every shell kind burst by the real fireworks on a 320-point screen, each moved
// into its own cell and aged to its peak; the shaku ball last.
Scene fireworksScene(float scale) {
    const float cell = 320;
    const int cols = 4, rows = 3;
    const int W = int(cell * cols), H = int(cell * rows);
    Settings settings{std::make_unique<MemorySettingsStore>()};
    World world(settings);
    world.desk.stage({Rect{0, 0, cell, cell}}, {0}, {}, std::nullopt);
    world.screensChanged();
    Fireworks& fw = world.fireworks();
    rng.s = 7;
    FrameRecords f;
    f.time = 2.0;
    for (int k = 0; k <= kShellKinds; ++k) {
        fw.stars.clear();
        const float2 centre{cell / 2, cell * 0.42f};
        if (k < kShellKinds) {
            fw.burst(Shell(k), centre, 1, k % 9, (k + 4) % 9);
        } else {
            fw.shakuBurst(centre, 0, 4);
        }
        // Secondary explosions (crossette, senrin) run as events: let them happen.
        const float peak = k == int(Shell::yanagi) || k == int(Shell::kamuro) || k == kShellKinds ? 1.4f : 0.8f;
        for (float t = 0; t < peak; t += 1.0f / 60) {
            fw.clock += 1.0 / 60;
            fw.runDueEvents();
        }
        const float ox = float(k % cols) * cell, oy = float(k / cols) * cell;
        for (StarGPU s : fw.stars) {
            s.a.x += ox, s.a.y += oy;
            s.b.x -= float(fw.clock);  // the sheet's clock is 0
            f.gStars.push_back(s);
        }
        fw.clock = 0;
        fw.events.clear();
    }
    f.fireworksClock = 0;
    const int pw = int(std::lround(W * scale)), ph = int(std::lround(H * scale));
    QImage desk(pw, ph, QImage::Format_ARGB32_Premultiplied);
    desk.fill(QColor(6, 8, 20));
    QPainter p(&desk);
    p.scale(scale, scale);
    p.setPen(QColor(180, 190, 210));
    const char* names[] = {"botan", "kiku", "yanagi", "kamuro", "henka", "ring", "palm", "crossette", "senrin", "strobe", "shaku"};
    for (int k = 0; k <= kShellKinds; ++k)
        p.drawText(QRectF(float(k % cols) * cell + 6, float(k / cols) * cell + 4, 200, 16), Qt::AlignLeft, names[k]);
    p.end();
    return {std::move(f), std::move(desk), WorldRect{0, 0, double(W), double(H)}, scale};
}

// ---- the children's contact sheet -------------------------------------------

// Rows of the six yukata palettes by columns of the five hair styles, then poses.
Scene childrenScene(float scale) {
    const float cellW = 90, cellH = 110;
    const int cols = 7, rows = 6;
    const int W = int(cellW * cols), H = int(cellH * rows);
    FrameRecords f;
    f.time = 2.0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            FigureGPU g;
            const float x = (float(c) + 0.5f) * cellW, y = (float(r) + 1) * cellH - 12;
            g.f0 = {x, y, 1.3f * 1.15f, 1};
            g.f1 = {0, 1, 0, 0};
            g.f2 = {0, -0.2f, -0.2f, 0};
            g.f3 = {0, 0, 0, 1};
            g.f4 = {float(c % 5), 1, float(r), 0};
            g.f5 = {7.3f * float(r * cols + c), 2.64f, 0, 1};
            g.f6 = {8, 6.5f, 0, 0.6f};
            if (c == 5) g.f1.x = 0.8f, g.f5.y = -0.42f, g.f2.y = 0.8f;        // turned, fanning
            if (c == 6) g.f2.y = 1.95f, g.f2.z = 1.7f, g.f6.w = -1, g.f5.y = -0.15f;  // cheering
            f.gFigures.push_back(g);
        }
    return sheet(std::move(f), W, H, scale, QColor(30, 36, 66));
}


// ---- the Lunar New Year contact sheet ----------------------------------------

// Two rows of lions (red, yellow) by poses, then a row of the festive sprites.
Scene newYearScene(float scale) {
    const float cellW = 110, cellH = 100;
    const int cols = 8;
    const int W = int(cellW * cols), H = int(cellH * 2 + 150);
    FrameRecords f;
    f.time = 2.0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c) {
            FigureGPU g;
            const float x = (float(c) + 0.6f) * cellW, y = (float(r) + 1) * cellH - 10;
            g.f0 = {x, y, 1.3f, 1};
            g.f1 = {0.3f, 1, 0, 0};               // facing, squash, tilt, head x
            g.f2 = {0, 0, 0, 0};                  // head y, gait, rearing, blink
            g.f3 = {0, 0, 0, 1};                  // look, side
            g.f4 = {float(r), 2, 0, 0};           // palette, species
            g.f5 = {7.3f * float(r * cols + c), 0, 0, 1};  // seed, tail, squint, wake
            g.f6 = {6.6f, 12.7f, 0, 0};           // body, head, jaw
            if (c == 1) g.f2.y = 1.2f, g.f5.y = 0.5f;                  // mid-stride
            if (c == 2) g.f2.z = 0.5f, g.f6.w = 0.3f;                  // rearing a little
            if (c == 3) g.f2.z = 1, g.f6.w = 0.8f, g.f3.y = 0.8f;      // reared for the qing
            if (c == 4) g.f2.z = 1.5f, g.f6.w = 0.55f;                 // showing the scroll
            if (c == 5) g.f6.w = 1, g.f1.y = 0.85f;                    // jaws wide
            if (c == 6) g.f1.x = -0.3f, g.f3.w = -1, g.f5.y = -0.6f;   // facing left
            if (c == 7) g.f2.w = 1, g.f1.x = 0.7f, g.f1.w = 2;         // head shake, eyes shut
            f.gFigures.push_back(g);
        }
    const float y0 = cellH * 2 + 10;
    auto add = [&](SK kind, float x, float y, float R, float4 b, float4 c) {
        SpriteGPU s;
        s.a = {x, y, R, 1};
        s.b = b;
        s.b.x = rawValue(kind);
        s.c = c;
        f.gFront.push_back(s);
    };
    add(SK::lantern, 40, y0, 17, {0, 0, 0.2f, 24}, {0, 1, 0, 0});
    add(SK::lantern, 100, y0, 12, {0, 0, 0.6f, 40}, {1, 1, 0, 0});
    add(SK::lantern, 160, y0, 17, {0, 0.35f, 0.4f, 24}, {0, 0.92f, 1, 0});
    add(SK::skyLantern, 230, y0 + 40, 14, {0, 0.06f, 0.3f, 0}, {1, 0, 0, 0});
    add(SK::cracker, 290, y0, 0, {0, 0, 18, 18}, {});
    add(SK::cracker, 330, y0, 0, {0, 0, 18, 7}, {});
    add(SK::cracker, 370, y0, 0, {0, 0, 18, 0}, {});
    add(SK::qing, 440, y0 + 40, 12, {0, 0, 0, 0}, {});
    add(SK::qing, 500, y0 + 40, 12, {0, -0.5f, 0, 0}, {});
    add(SK::scroll, 580, y0 + 5, 16, {0, 0, 0.5f, 54}, {});
    add(SK::scroll, 640, y0 + 5, 16, {0, 0, 1, 54}, {});
    LabelDraw l;
    l.spec = LabelSpec::brush("恭喜發財", 30, true);
    l.center = {640, y0 + 5 + 29};
    l.height = 46;
    l.tint = {0.98f, 0.8f, 0.36f, 1};
    f.gLabels.push_back(l);
    LabelDraw fu;
    fu.spec = LabelSpec::brush("福", 40);
    fu.center = {40, y0 + 24 + 0.2f * 17 + 0.84f * 17};
    fu.height = 1.2f * 17;
    fu.tint = {0.2f, 0.02f, 0.02f, 0.8f};
    fu.sky = true;
    f.gLabels.push_back(fu);
    return sheet(std::move(f), W, H, scale, QColor(92, 96, 112));
}

// ---- the rain contact sheet ----------------------------------------------------

// Two rows of frogs (the two skins) by poses, then beads, dolls and umbrellas.
Scene rainScene(float scale) {
    const float cellW = 80, cellH = 70;
    const int cols = 8;
    const int W = int(cellW * cols), H = int(cellH * 2 + 170);
    FrameRecords f;
    f.time = 2.0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c) {
            FigureGPU g;
            const float x = (float(c) + 0.5f) * cellW, y = (float(r) + 1) * cellH - 12;
            g.f0 = {x, y, 1.3f * 1.4f, 1};
            g.f1 = {0.2f, 1, 0, 0};             // facing, squash
            g.f2 = {0, 0.08f, 0, 0};            // eye rise, throat sac, tongue, blink
            g.f3 = {0, 0, 0, 1};                // look, leap direction
            g.f4 = {float(r), 5, 0, 0};         // skin, species
            g.f5 = {0, 0, 0, 1};                // -, in the air, squint, wake
            g.f6 = {7.8f, 7.8f, 0, 0};          // body, head, tongue target
            if (c == 1) g.f2.y = 1;                                            // calling
            if (c == 2) g.f2.y = 0.5f, g.f1.x = -0.6f, g.f3.x = -0.8f;         // calling, turned
            if (c == 3) g.f2.z = 1, g.f6.z = 14, g.f6.w = 30, g.f3 = {0.5f, 0.9f, 0, 1};  // tongue out
            if (c == 4) g.f2.z = 0.5f, g.f6.z = -12, g.f6.w = 26, g.f3 = {-0.4f, 0.9f, 0, 1};  // halfway
            if (c == 5) g.f5.y = 1, g.f3.w = -1, g.f1.y = 1.15f, g.f0.y -= 14; // leaping left
            if (c == 6) g.f5.z = 0.5f, g.f3.y = 1;                             // sheltering, looking up
            if (c == 7) g.f2.w = 1, g.f1.x = 0.8f;                             // blinking, profile
            f.gFigures.push_back(g);
        }
    const float y0 = cellH * 2 + 20;
    auto add = [&](SK kind, float x, float y, float R, float4 b) {
        SpriteGPU s;
        s.a = {x, y, R, 1};
        s.b = b;
        s.b.x = rawValue(kind);
        f.gFront.push_back(s);
    };
    const float beads[] = {1.5f, 2.5f, 4, 5.5f, 7};
    for (int i = 0; i < 5; ++i) add(SK::drop, 30 + 26 * float(i), y0 + 20, beads[i], {0, 0, 0, 0});
    add(SK::drop, 60, y0 + 70, 6, {0, 0, 0.35f, 0});
    add(SK::drop, 100, y0 + 70, 4, {0, 0, 0.2f, 0});
    add(SK::teru, 190, y0 - 10, 9.5f, {0, 0, 0.2f, 30});
    add(SK::teru, 240, y0 - 10, 10.5f, {0, 0.3f, 0.7f, 44});
    add(SK::teru, 290, y0 - 10, 9, {0, -0.25f, 0.5f, 22});
    add(SK::umbrella, 380, y0 + 130, 1, {0, 0, 0, 0});
    add(SK::umbrella, 480, y0 + 130, 1, {0, -0.35f, 0, 0});
    add(SK::umbrella, 580, y0 + 130, 1, {0, 0.35f, 0, 0});
    return sheet(std::move(f), W, H, scale, QColor(70, 82, 96));
}

// ---- the cherry-blossom contact sheet ----------------------------------------

// Two rows of white-eyes (both plumages) by poses, then the sprig at three angles, one
// with a bird perched on it, and a drift of petals.
Scene sakuraScene(float scale) {
    const float cellW = 80, cellH = 70;
    const int cols = 9;
    const int W = int(cellW * cols), H = int(cellH * 2 + 150);
    FrameRecords f;
    f.time = 2.0;
    auto bird = [](float x, float y, float pal, float seed) {
        FigureGPU g;
        g.f0 = {x, y, 2.2f, 1};
        g.f1 = {0, 1, 0, 0};                  // facing, squash, tilt, head x
        g.f2 = {0, 0, 0, 0};                  // head y, flap, flying, blink
        g.f3 = {0, 0, 0, 1};                  // look, peck, side
        g.f4 = {pal, 4, 0, 0};                // plumage, species
        g.f5 = {seed, 0.05f, 0, 1};           // seed, tail, squint, wake
        g.f6 = {5.2f, 3.8f, 0, 0};            // body, head, beak
        return g;
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c) {
            const float x = (float(c) + 0.5f) * cellW, y = (float(r) + 1) * cellH - 8;
            FigureGPU g = bird(x, y, float(r), 7.3f * float(r * cols + c));
            if (c == 1) g.f3.w = -1;                                    // facing left
            if (c == 2) g.f3.z = 1;                                     // pecking
            if (c == 3) g.f6.w = 1, g.f2.x = 0.6f;                      // singing
            if (c == 4) g.f2.z = 1, g.f2.y = 1.57f, g.f5.y = 0.3f;      // flying, wings up
            if (c == 5) g.f2.z = 1, g.f2.y = 4.71f, g.f5.y = 0.3f;      // flying, wings down
            if (c == 6) g.f2.z = 1, g.f2.y = 0.3f, g.f3.w = -1;         // flying left
            if (c == 7) g.f2.w = 1, g.f5.y = -0.8f;                     // eyes shut, tail flicked
            if (c == 8) g.f1.z = -0.3f, g.f1.y = 0.86f;                 // leaning, landing squash
            f.gFigures.push_back(g);
        }
    const float y0 = cellH * 2 + 40;
    for (int i = 0; i < 3; ++i) {
        const float ang = i == 0 ? 0.1f : i == 1 ? 0.6f : -0.45f;
        const float gx = 30 + 150.f * float(i), gy = y0 + (i == 1 ? 40 : 0);
        SpriteGPU s;
        s.a = {gx, gy, 1.25f * 1.6f, 1};
        s.b = {rawValue(SK::sprig), ang, 0, 0};
        f.gGlass.push_back(s);
        if (i == 0) {
            // A bird on the perch, 18 x 4.6 drawing units along the sprig.
            const float u = 1.25f * 1.6f, c = std::cos(ang), sn = std::sin(ang);
            FigureGPU g = bird(gx + u * (18 * c + 4.6f * sn), gy + u * (4.6f * c - 18 * sn), 0, 3);
            g.f1.z = 0.1f;
            f.gFigures.push_back(g);
        }
    }
    for (int i = 0; i < 40; ++i) {
        FlakeGPU fl;
        const float t = float(i);
        fl.a = {480 + 5.3f * std::fmod(t * 37.f, 44.f), y0 - 30 + 2.7f * std::fmod(t * 23.f, 41.f), i % 5 == 0 ? 15.f : 8.f, 1};
        fl.b = {0.37f * t, 4, std::fmod(0.61f * t, 1.f), 1};
        fl.c = {0, 30, 0, 0};
        f.gFlakes.push_back(fl);
    }
    return sheet(std::move(f), W, H, scale, QColor(120, 150, 190));
}

// ---- the autumn contact sheet -------------------------------------------------

// Two rows of squirrels (chestnut, grey-brown) by poses above a pile of leaves, falling
// leaves, then a row of the scene's sprites on a dusky sky.
Scene autumnScene(float scale) {
    const float cellW = 90, cellH = 90;
    const int cols = 8;
    const int W = int(cellW * cols), H = int(cellH * 2 + 130);
    FrameRecords f;
    f.time = 2.0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c) {
            FigureGPU g;
            const float x = (float(c) + 0.5f) * cellW, y = (float(r) + 1) * cellH - 12;
            g.f0 = {x, y, 1.3f * 1.3f, 1};
            g.f1 = {0.6f, 1, 0, 0};                 // facing, squash, tilt, head x
            g.f2 = {0, 0, 1, 0};                    // head y, tail flick, sit-up, blink
            g.f3 = {0, 0, 0, 1};                    // look, stretch, side
            g.f4 = {float(r), 6, 0, 0};             // fur, species, witch's hat
            g.f5 = {7.3f * float(r * cols + c), 0, 0, 1};  // seed, cheek, squint, wake
            g.f6 = {5.8f, 3.6f, 0, 0};              // body, head, paws, nibble phase
            if (c == 1) g.f2.z = 0;                                      // on all fours
            if (c == 2) g.f2.z = 0, g.f3.z = 1;                          // in a bound
            if (c == 3) g.f6.z = 1, g.f6.w = 0.12f;                      // nibbling
            if (c == 4) g.f2.z = 0.15f, g.f6.z = 2, g.f6.w = 0.3f;       // digging
            if (c == 5) g.f5.y = 1, g.f2.z = 0.2f;                       // cheek full
            if (c == 6) g.f3.w = -1, g.f1.x = -0.6f, g.f2.y = 1.2f;      // facing left, tail flicked
            if (c == 7) g.f4.z = 1, g.f2.w = 1;                          // witch's hat, eyes shut
            f.gFigures.push_back(g);
        }
    // Leaves falling over the first row.
    for (int i = 0; i < 60; ++i) {
        FlakeGPU l;
        const float u = float((i * 37) % 60) / 60.f;
        l.a = {20 + u * float(W - 40), 10 + float((i * 53) % 70), 15, 1};
        l.b = {6.28f * u, 5, u, 1};
        l.c = {0, 30, 0, 0};
        f.gFlakes.push_back(l);
    }
    f.flakeRanges.mid = FlakeRange{0, uint32_t(f.gFlakes.size())};
    const float y0 = cellH * 2 + 40;
    auto add = [&](SK kind, float x, float y, float R, float4 b, float4 c, std::vector<SpriteGPU>& list) {
        SpriteGPU s;
        s.a = {x, y, R, 1};
        s.b = b;
        s.b.x = rawValue(kind);
        s.c = c;
        list.push_back(s);
    };
    add(SK::skyRect, 0, cellH * 2, 0, {0, 0.05f, 0.02f, 0.09f}, {float(W), 130, 0.8f, 0}, f.gSky);
    add(SK::acorn, 30, y0, 3, {0, 0, 0, 0}, {}, f.gFront);
    add(SK::acorn, 50, y0, 3, {0, 1.2f, 0, 0}, {}, f.gFront);
    add(SK::acorn, 80, y0, 6, {0, -0.35f, 0, 0}, {}, f.gFront);
    add(SK::rake, 120, y0 + 60, 1, {0, 0, 0, 0}, {}, f.gFront);
    add(SK::rake, 200, y0 + 60, 1, {0, -0.4f, 0, 0}, {}, f.gFront);
    for (int face = 0; face < 3; ++face) {
        const float x = 290 + 70 * float(face), r = face == 0 ? 13.5f : face == 1 ? 9.f : 11.5f;
        add(SK::pumpkin, x, y0 + 60, 2 * r, {0, 0, float(face), 1.1f}, {}, f.gFront);
        add(SK::glow, x, y0 + 60 - 1.8f * r, 10 * r, {0, 0, 0, 1}, {1, 0.55f, 0.15f, 1}, f.gFront);
    }
    f.gFront[f.gFront.size() - 1].a.w = 0.3f;
    f.gFront[f.gFront.size() - 3].a.w = 0.3f;
    f.gFront[f.gFront.size() - 5].a.w = 0.3f;
    add(SK::glow, 600, y0 + 20, 110, {0, 0, 0, 1}, {1, 0.86f, 0.62f, 1}, f.gSky);  // a moon for the bats to cross
    add(SK::bat, 530, y0 + 10, 6, {0, 0, 1, 1}, {}, f.gSky);
    add(SK::bat, 590, y0 + 30, 6, {0, 0.2f, -0.6f, 1}, {}, f.gSky);
    add(SK::bat, 660, y0 + 10, 8, {0, 0, 0.2f, -1}, {}, f.gSky);
    return sheet(std::move(f), W, H, scale, QColor(150, 132, 104));
}

// ---- the Qixi contact sheet ----------------------------------------------------

// A row of perched magpies and a row in flight (facing both ways), then the Milky
// Way, Vega and Altair, and the bamboo hung with wishes.
Scene qixiScene(float scale) {
    const float cellW = 80, cellH = 70;
    const int cols = 8;
    const int W = int(cellW * cols), H = int(cellH * 2 + 250);
    FrameRecords f;
    f.time = 2.0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < cols; ++c) {
            FigureGPU g;
            const float x = (float(c) + 0.5f) * cellW, y = (float(r) + 1) * cellH - 14;
            const float side = c % 2 == 0 ? 1.f : -1.f;
            g.f0 = {x, y, 1.3f, 1};
            g.f1 = {0, 1, 0, 0};
            g.f2 = {0, 0, float(r), 0};                  // head y, wing phase, flight, blink
            g.f3 = {0, 0, 0, side};
            g.f4 = {0, 7, 0, 0};
            g.f5 = {3.1f * float(c), 0, 0, 1};
            g.f6 = {6.5f, 4.0f, 0, 0};
            if (r == 0) {
                if (c == 2 || c == 3) g.f3.z = 0.8f;           // pecking
                if (c == 4) g.f6.w = 1, g.f5.y = 0.6f;          // calling, tail up
                if (c == 5) g.f2.w = 1, g.f5.y = -0.6f;         // eyes shut
                if (c >= 6) g.f2 = {0, 0.55f, 1, 0}, g.f1.z = 0.3f * side;  // on the bridge, wings half open
            } else {
                g.f2.y = -1.4f + 0.75f * float(c);              // through the wing beat
            }
            f.gFigures.push_back(g);
        }
    const float y0 = cellH * 2;
    auto add = [&](std::vector<SpriteGPU>& list, SK kind, float x, float y, float R, float a, float4 b, float4 c) {
        SpriteGPU s;
        s.a = {x, y, R, a};
        s.b = b;
        s.b.x = rawValue(kind);
        s.c = c;
        list.push_back(s);
    };
    // The Milky Way over the left part, its two stars where the picture has them.
    const float bw = 380, bh = bw / 2.167f, ang = 0.78f;
    const float2 bc{190, y0 + 120};
    auto skyAt = [&](float u, float v) {
        const float lx = (u - 0.5f) * bw, ly = (v - 0.5f) * bh;
        return float2{bc.x + lx * std::cos(ang) + ly * std::sin(ang), bc.y - lx * std::sin(ang) + ly * std::cos(ang)};
    };
    add(f.gSky, SK::milkyWay, bc.x, bc.y, 1, 1, {0, ang, 0, 0}, {bw, bh, 2000, 3000});
    const float2 vega = skyAt(0.2503f, 0.1786f), altair = skyAt(0.4017f, 0.6486f);
    for (const auto& [p, col] : {std::pair{vega, float4{0.75f, 0.86f, 1, 1}}, std::pair{altair, float4{1, 0.9f, 0.72f, 1}}}) {
        add(f.gSky, SK::glow, p.x, p.y, 14, 0.55f, {0, 0, 0, 1}, col);
        add(f.gSky, SK::sparkle, p.x, p.y, 5.5f, 0.9f, {0, 0.2f, 0, 0}, col);
    }
    // The bamboo with six wishes, one in each colour and one swung.
    const float2 foot{500, float(H) - 6};
    const float sway = 0.04f;
    add(f.gFront, SK::sasa, foot.x, foot.y, 1, 1, {0, sway, 0, 0}, {});
    const float hooks[6][2] = {{-34, -98}, {30, -112}, {-14, -150}, {52, -86}, {-58, -82}, {14, -158}};
    const char* words[6] = {"心想事成", "平安喜乐", "岁岁平安", "萬事勝意", "得偿所愿", "花好月圆"};
    for (int i = 0; i < 6; ++i) {
        const float hx = hooks[i][0], hy = hooks[i][1];
        const float2 h{foot.x + hx * std::cos(sway) + hy * std::sin(sway), foot.y - hx * std::sin(sway) + hy * std::cos(sway)};
        const float L = 44 + 1.5f * float(i), a = i == 3 ? 0.35f : 0.04f * float(i - 2);
        add(f.gFront, SK::tanzaku, h.x, h.y, L, 1, {0, a, float(i % 5), 0}, {});
        LabelDraw l;
        l.spec = LabelSpec::brush(words[i], 48, true);
        l.center = {h.x + (5 + 0.5f * L) * std::sin(a), h.y + (5 + 0.5f * L) * std::cos(a)};
        l.height = 0.8f * L;
        l.rot = -a;
        l.tint = {0.12f, 0.10f, 0.12f, 0.88f};
        f.gLabels.push_back(l);
    }
    const int pw = int(std::lround(W * scale)), ph = int(std::lround(H * scale));
    QImage desk(pw, ph, QImage::Format_ARGB32_Premultiplied);
    QPainter paint(&desk);
    QLinearGradient sky(0, 0, 0, ph);
    sky.setColorAt(0, QColor(52, 70, 110));
    sky.setColorAt(1, QColor(14, 18, 40));
    paint.fillRect(desk.rect(), sky);
    paint.end();
    return {std::move(f), std::move(desk), WorldRect{0, 0, double(W), double(H)}, scale};
}

// ---- the Mid-Autumn contact sheet --------------------------------------------

// Three rows of rabbits (white, cream, grey) by poses over a night sky, then a row
// of the scene's sprites.
Scene midAutumnScene(float scale) {
    const float cellW = 80, cellH = 80;
    const int cols = 9;
    const int W = int(cellW * cols), H = int(cellH * 3 + 150);
    FrameRecords f;
    f.time = 2.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < cols; ++c) {
            FigureGPU g;
            const float x = (float(c) + 0.5f) * cellW, y = (float(r) + 1) * cellH - 8;
            g.f0 = {x, y, 1.3f, 1};
            g.f1 = {0.3f, 1, 0, 0};               // facing, squash, tilt, head x
            g.f2 = {0, 0.2f, -0.2f, 0};           // head y, right ear, left ear, blink
            g.f3 = {0, 0, 0, 1};                  // look, prop, side
            g.f4 = {float(r), 3, 0, 0};           // fur, species
            g.f5 = {7.3f * float(r * cols + c), 0, 0, 1};  // seed, pestle lift, squint, wake
            g.f6 = {7.2f, 6.8f, 0, 0};            // body, head, -, nose
            if (c == 1) g.f3.z = 2, g.f1.x = 0.45f, g.f3.y = -0.6f;               // pestle down
            if (c == 2) g.f3.z = 2, g.f5.y = 1, g.f1.x = 0.45f, g.f2.x = 0.8f;    // pestle raised
            if (c == 3) g.f3.z = 1.25f, g.f2.x = -1, g.f2.y = 0.19f, g.f2.z = -0.49f;  // holding a cake
            if (c == 4) g.f3.z = 1, g.f2.x = 1, g.f1.y = 1.08f, g.f2.y = 0.08f, g.f2.z = -0.08f;  // sitting up
            if (c == 5) g.f1.x = 0, g.f2.w = 1;                                  // face on, blinking
            if (c == 6) g.f1.x = -0.75f, g.f3.w = -1, g.f2.y = 0.5f, g.f2.z = -0.1f;  // facing left, ear twitch
            if (c == 7) g.f1.z = 0.4f, g.f1.x = -0.5f, g.f2.y = 1.1f, g.f2.z = -0.4f, g.f5.z = 1;  // the leap's twist
            if (c == 8) g.f1.y = 0.8f, g.f6.w = 0.5f;                            // crouched, sniffing
            f.gFigures.push_back(g);
            if (c == 3) {
                SpriteGPU k;
                k.a = {x + 0.45f * 7.2f * 1.3f, y - (0.75f * 7.2f + 3.6f) * 1.3f, 6.4f, 1};
                k.b = {rawValue(SK::mooncake), 0.05f, 1, 0};
                k.c = {1, 0, 0, 0};
                f.gFront.push_back(k);
            }
        }
    const float y0 = cellH * 3 + 10;
    auto add = [&](SK kind, float x, float y, float R, float4 b, float4 c) {
        SpriteGPU s;
        s.a = {x, y, R, 1};
        s.b = b;
        s.b.x = rawValue(kind);
        s.c = c;
        f.gFront.push_back(s);
    };
    add(SK::moon, 60, y0 + 60, 34, {0, 0, 0, 0}, {});
    add(SK::moon, 170, y0 + 70, 22, {0, 0, 0, 1}, {});
    add(SK::rabbitLantern, 250, y0 + 50, 11, {0, 0, 0, 0}, {1, 0, 0, 0});
    add(SK::rabbitLantern, 300, y0 + 50, 11, {0, 0.3f, 0, 0}, {-1, 0, 0, 0});
    add(SK::mortar, 370, y0 + 110, 9, {0, 0, 0, 1}, {});
    add(SK::mortar, 420, y0 + 110, 9, {0, 0, 1, 0}, {});
    for (int b = 0; b <= 4; ++b) {
        add(SK::mooncake, 470 + 24 * float(b), y0 + 50, 7.5f, {0, 0, float(b), 0}, {1, 0, 0, 0});
        add(SK::mooncake, 470 + 24 * float(b), y0 + 80, 7.5f, {0, 0.1f * float(b), float(b), 0}, {0, 0, 0, 0});
    }
    add(SK::mooncake, 630, y0 + 60, 24, {0, 0, 3, 0}, {1, 0, 0, 0});
    return sheet(std::move(f), W, H, scale, QColor(34, 40, 70));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    const bool world = mode == "--world";
    const bool snowmen = mode == "--snowmen" || mode == "--fireworks" || mode == "--children" || mode == "--newyear" ||
                         mode == "--rain" ||
                         mode == "--sakura" ||
                         mode == "--autumn" ||
                         mode == "--qixi" ||
                         mode == "--midautumn";
    const int first = world || snowmen ? 2 : 1;
    const int extra = argc - first - 1;
    const bool snowmenArgs = extra == 0 || (extra == 2 && std::string(argv[first + 1]) == "--scale");
    if (argc <= first || argv[first][0] == '-' ||
        (world ? extra > 1 : snowmen ? !snowmenArgs : extra != 0 && extra != 2 && extra != 3)) {
        std::fprintf(stderr, "usage: orvane_frame <out.png> [width height [scale]]\n"
                             "       orvane_frame --world <out.png> [seconds]\n"
                             "       orvane_frame --snowmen|--fireworks|--children|--newyear|--rain|--sakura|--autumn|--qixi|--midautumn <out.png> [--scale s]\n");
        return 2;
    }
    const char* outPath = argv[first];
    float sheetScale = 1;
    if (snowmen && extra == 2) {
        char* end = nullptr;
        sheetScale = std::strtof(argv[first + 2], &end);
        if (*end != '\0' || !(sheetScale >= 1 && sheetScale <= 4)) {
            std::fprintf(stderr, "orvane_frame: scale must be 1..4\n");
            return 2;
        }
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string why;
    auto gl = GlContext::headless(&why);
    if (!gl) {
        std::fprintf(stderr, "orvane_frame: %s\n", why.c_str());
        return 1;
    }
    auto renderer = Renderer::create();
    if (!renderer) {
        std::fprintf(stderr, "orvane_frame: no renderer\n");
        return 1;
    }

    Scene scene;
    if (world) {
        char* end = nullptr;
        const double seconds = extra == 1 ? std::strtod(argv[first + 1], &end) : 60.0;
        if ((extra == 1 && *end != '\0') || !(seconds >= 0 && seconds <= 3600)) {
            std::fprintf(stderr, "orvane_frame: seconds must be 0..3600\n");
            return 2;
        }
        scene = worldScene(seconds);
    } else if (snowmen) {
        scene = mode == "--fireworks" ? fireworksScene(sheetScale)
                : mode == "--children"  ? childrenScene(sheetScale)
                : mode == "--newyear"   ? newYearScene(sheetScale)
                : mode == "--rain"      ? rainScene(sheetScale)
                : mode == "--sakura"    ? sakuraScene(sheetScale)
                : mode == "--autumn"    ? autumnScene(sheetScale)
                : mode == "--midautumn" ? midAutumnScene(sheetScale)
                : mode == "--qixi"      ? qixiScene(sheetScale)
                                        : snowmenScene(sheetScale);
    } else {
        const int W = extra >= 2 ? std::atoi(argv[first + 1]) : 1280, H = extra >= 2 ? std::atoi(argv[first + 2]) : 800;
        const float scale = extra == 3 ? float(std::atof(argv[first + 3])) : 1.0f;
        if (W < 64 || H < 64 || W > 8192 || H > 8192 || !(scale >= 0.5f && scale <= 4)) {
            std::fprintf(stderr, "orvane_frame: size must be 64..8192 points and scale 0.5..4\n");
            return 2;
        }
        scene = handBuiltScene(W, H, scale);
    }

    const int pw = scene.backdrop.width(), ph = scene.backdrop.height();
    auto target = OffscreenTarget::create(pw, ph);
    if (!target) {
        std::fprintf(stderr, "orvane_frame: no framebuffer of %d x %d\n", pw, ph);
        return 1;
    }
    target->upload(scene.backdrop.constBits());
    FrameArena arena;
    target->bind();
    renderer->encode(scene.records, arena, scene.screen, scene.scale);
    const std::vector<uint8_t> px = target->readBGRA();
    QImage out(px.data(), pw, ph, pw * 4, QImage::Format_ARGB32_Premultiplied);
    if (!out.save(QString::fromLocal8Bit(outPath), "PNG")) {
        std::fprintf(stderr, "orvane_frame: cannot write %s\n", outPath);
        return 1;
    }
    std::printf("%s\n", outPath);
    return 0;
}
