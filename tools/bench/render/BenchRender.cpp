// Time to encode, draw and read back one 1280 x 800 frame with 9000 flakes, at
// scale 1 and 2, with 2 and with 20 windows (the occluder mask should make the
// window count nearly free: target 20 windows within 10 % of 2). Both scenes
// carry the same piles (the Dock, the two front windows, the ground), so the
// difference is what the extra occluders cost.
//
// Then the cast: the staged desktop's own frame after a minute of snow with its
// snowmen up, against the same frame without the cast's records (the figures and
// their shadows). Target: the cast costs no more than 1.2 x.
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "render/Renderer.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include "../SceneFrames.h"

#include <GL/glcorearb.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

FrameRecords scene(int windows) {
    const float W = 1280, H = 800;
    FrameRecords f;
    uint32_t s = 99;
    auto u = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    };
    f.gOcc.push_back({W * 0.2f, H - 70, W * 0.6f, 62});  // the Dock
    for (int i = 0; i < windows; ++i)
        f.gOcc.push_back({u() * W * 0.6f, u() * H * 0.6f, 200 + u() * 500, 150 + u() * 350});
    for (int i = 0; i < 9000; ++i) {
        FlakeGPU fl;
        const int layer = i < 4000 ? 0 : (i < 7500 ? 1 : 2);
        fl.a = {u() * W, u() * H, layer == 0 ? 2.f : (layer == 1 ? 4.f : 9.f), 0.9f};
        fl.b = {u() * 6, layer == 2 && u() < 0.5f ? 1.f : 0.f, u(), float(layer)};
        fl.c = {0, 40, layer == 0 ? 1.f : 0.f, 0};
        f.gFlakes.push_back(fl);
    }
    f.flakeRanges = {{0, 4000}, {4000, 3500}, {7500, 1500}};
    int rank = 1;
    for (int k = 0; k < 3; ++k) {
        const float4& o = f.gOcc[size_t(k)];
        PileGPU p;
        const int n = int(o.z);
        p.p0 = {o.x, o.y, float(n), float(f.gHeights.size())};
        p.p1 = {11, 14, float(&o == &f.gOcc[0] ? 0 : rank++), &o == &f.gOcc[0] ? 1.f : 0.f};
        p.p2 = {1, 0, u(), 0};
        f.gPiles.push_back(p);
        for (int c = 0; c < n; ++c) f.gHeights.push_back(4 + 3 * std::sin(c * 0.05f));
    }
    PileGPU ground;
    ground.p0 = {0, H, W, float(f.gHeights.size())};
    ground.p1 = {0, 14, float(f.gOcc.size()), 2};
    ground.p2 = {1, 0, 0.3f, 0};
    f.gPiles.push_back(ground);
    for (int c = 0; c < int(W); ++c) f.gHeights.push_back(8);
    f.gSky.push_back({{0, 0, 0, 0.6f}, {10, 0.02f, 0.03f, 0.08f}, {W, H * 0.5f, 0.5f, 0}});
    return f;
}

// The staged desktop after a minute with its snowmen, and the same frame without them.
void castFrames(FrameRecords& with, FrameRecords& without, size_t& residents) {
    with = bench::snowYardstick();
    without = with;
    without.gFigures.clear();
    auto noShadows = [](std::vector<SpriteGPU>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const SpriteGPU& s) { return s.b.x == float(int(SK::shadow)); }),
                   list.end());
    };
    noShadows(without.gBack);
    noShadows(without.gFront);
    residents = with.gFigures.size();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto gl = GlContext::headless();
    auto renderer = gl ? Renderer::create() : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bench_render: no GL renderer\n");
        return 1;
    }
    std::printf("bench_render: %s\n", gl->version().c_str());
    double base[3] = {};
    for (float scale : {1.0f, 2.0f}) {
        auto target = OffscreenTarget::create(int(1280 * scale), int(800 * scale));
        for (int windows : {2, 20}) {
            const FrameRecords f = scene(windows);
            const int runs = scale == 1 ? 8 : 4;
            const double median = bench::medianFrameMs(*renderer, *target, f, runs, scale);
            std::printf("  scale %.0f, %2d windows: %7.1f ms per frame (median of %d)", scale, windows, median, runs);
            if (windows == 2) base[int(scale)] = median;
            else std::printf("  (%+.0f%% over 2 windows)", 100 * (median / base[int(scale)] - 1));
            std::printf("\n");
        }
    }

    FrameRecords with, without;
    size_t residents = 0;
    castFrames(with, without, residents);
    for (float scale : {1.0f, 2.0f}) {
        auto target = OffscreenTarget::create(int(1280 * scale), int(800 * scale));
        const int runs = scale == 1 ? 8 : 4;
        const double a = bench::medianFrameMs(*renderer, *target, without, runs, scale);
        const double b = bench::medianFrameMs(*renderer, *target, with, runs, scale);
        std::printf("  scale %.0f, staged desktop: %7.1f ms without the cast, %7.1f ms with %zu figures: %.2f x "
                    "(target 1.2 x)\n",
                    scale, a, b, residents, b / a);
    }

    // The figures alone: the cast's snowmen copied over a grid on an empty frame,
    // so their pixels are all that is drawn.
    FrameRecords grid;
    for (int k = 0; k < 24; ++k)
        for (const FigureGPU& g : with.gFigures) {
            FigureGPU c = g;
            c.f0.x = 80 + float(k % 8) * 150 + float(&g - with.gFigures.data()) * 40;
            c.f0.y = 180 + float(k / 8) * 240;
            grid.gFigures.push_back(c);
        }
    for (float scale : {1.0f, 2.0f}) {
        auto target = OffscreenTarget::create(int(1280 * scale), int(800 * scale));
        const double empty = bench::medianFrameMs(*renderer, *target, FrameRecords{}, 12, scale);
        const double full = bench::medianFrameMs(*renderer, *target, grid, 12, scale);
        std::printf("  scale %.0f, %zu figures alone: %7.2f ms over the empty frame (%.3f ms a figure)\n", scale,
                    grid.gFigures.size(), full - empty, (full - empty) / double(grid.gFigures.size()));
    }
    return 0;
}
