// A headless GL context, a renderer and small offscreen targets for pixel tests.
#pragma once

#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/FigureBounds.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Bytes that differ between two pictures of the same size.
inline size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t differ = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) differ += a[k] != b[k];
    return differ + std::max(a.size(), b.size()) - std::min(a.size(), b.size());
}

// Lane i of a GPU record (its floats in order: 0 = the first lane's x) set to v.
template <class Record> void setLane(Record& record, int i, float v) {
    float lanes[sizeof(Record) / sizeof(float)];
    std::memcpy(lanes, &record, sizeof record);
    lanes[i] = v;
    std::memcpy(static_cast<void*>(&record), lanes, sizeof record);
}

// What a sweep over a record's lanes writes into each lane in turn: values that are
// not numbers, which the vertex stage replaces, and numbers at the far ends of every
// range, which it passes on clamped to the lane's range, so that they reach the
// drawings and test the drawings' own limits (a zero head radius, a huge turn).
inline const float kLaneSweep[] = {NAN, INFINITY, -INFINITY, 0.f, 1e-30f, 1e30f, -1e30f};

// Pixels of a top-row-first RGBA float frame (world points = pixels) that are lit
// (or not numbers) with their centres inside none of the boxes: a figure drawn where
// the renderer's damage box for it does not reach would leave its pixels behind in a
// kept frame.
inline int litOutside(const std::vector<float>& px, int w, int h, const std::vector<WorldBox>& boxes) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* c = &px[(size_t(y) * w + x) * 4];
            if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0) continue;
            const float cx = x + 0.5f, cy = y + 0.5f;
            bool inside = false;
            for (const WorldBox& b : boxes)
                inside = inside || b.all || (!b.empty() && cx >= b.x0 && cx <= b.x1 && cy >= b.y0 && cy <= b.y1);
            n += !inside;
        }
    return n;
}

struct Px {
    int r = 0, g = 0, b = 0, a = 0;
};

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QGuiApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char arg0[] = "render_tests";
            static char* argv[] = {arg0, nullptr};
            new QGuiApplication(argc, argv);  // lives for the process: fonts need it
        }
        std::string why;
        gl() = GlContext::headless(&why);
        ASSERT_TRUE(gl()) << why;
        renderer() = Renderer::create();
        ASSERT_TRUE(renderer());
        // The drawings themselves, each frame drawn anew: the layer whole frames keep
        // between frames (and its rounding) has tests of its own.
        renderer()->keepUnder(false);
    }
    static void TearDownTestSuite() {
        renderer().reset();
        gl().reset();
    }
    static std::unique_ptr<GlContext>& gl() {
        static std::unique_ptr<GlContext> c;
        return c;
    }
    static std::unique_ptr<Renderer>& renderer() {
        static std::unique_ptr<Renderer> r;
        return r;
    }

    // Renders one frame into a w x h target cleared to `clear` (premultiplied),
    // the screen spanning world (0, 0) to (w, h) / scale.
    // One figure drawn alone by `program` over `square` (cleared first; a point a
    // pixel), read back.
    std::vector<uint8_t> drawFigureAlone(unsigned program, const FigureGPU& g, OffscreenTarget& square) {
        square.clear(0, 0, 0, 0);
        U u{{0, 0}, {float(square.width()), float(square.height())}, 0, 1, 0, 0};
        renderer()->drawInstances(program, arena, "figs", &g, 1, sizeof(g), u);
        return square.readBGRA();
    }

    void render(const FrameRecords& f, int w = 64, int h = 64, float scale = 1, float4 clear = {}) {
        width = w;
        height = h;
        target = OffscreenTarget::create(w, h);
        ASSERT_TRUE(target);
        target->clear(clear.x, clear.y, clear.z, clear.w);
        renderer()->encode(f, arena, WorldRect{0, 0, w / scale, h / scale}, scale);
        pixels = target->readBGRA();
    }
    // The pixel at column x, row y (row 0 is the top).
    Px at(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
    // Centre of the alpha coverage, in pixels (pixel centres at +0.5).
    std::pair<double, double> centroid() const {
        double sx = 0, sy = 0, s = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double a = at(x, y).a + at(x, y).r + at(x, y).g + at(x, y).b;
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
                s += a;
            }
        return s > 0 ? std::pair{sx / s, sy / s} : std::pair{-1.0, -1.0};
    }
    int litPixels() const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += (at(x, y).a > 0 || at(x, y).r + at(x, y).g + at(x, y).b > 0);
        return n;
    }

    FrameArena arena;
    std::unique_ptr<OffscreenTarget> target;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

// Record builders.
inline FlakeGPU flake(float x, float y, float size, float kind, float seed = 0.3f, float hidden = 0,
                      float rot = 0, float vx = 0, float vy = 0) {
    FlakeGPU f;
    f.a = {x, y, size, 1};
    f.b = {rot, kind, seed, hidden > 0.5f ? 0.f : 1.f};
    f.c = {vx, vy, hidden, 0};
    return f;
}

inline SpriteGPU sprite(SK kind, float x, float y, float R, float4 b = {}, float4 c = {}, float alpha = 1) {
    SpriteGPU s;
    s.a = {x, y, R, alpha};
    s.b = b;
    s.b.x = rawValue(kind);
    s.c = c;
    return s;
}

inline SpriteGPU skyRect(float x, float y, float w, float h, float r, float g, float b) {
    return sprite(SK::skyRect, x, y, 0, {0, r, g, b}, {w, h, 0, 0});
}

// Puts flakes into one layer (0 far, 1 mid, 2 near) of the frame.
inline void setFlakes(FrameRecords& f, const std::vector<FlakeGPU>& list, int layer) {
    f.gFlakes = list;
    FlakeRange all{0, uint32_t(list.size())};
    f.flakeRanges = {};
    (layer == 0 ? f.flakeRanges.far : layer == 1 ? f.flakeRanges.mid : f.flakeRanges.near) = all;
}
