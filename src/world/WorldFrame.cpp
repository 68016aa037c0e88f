// Frame assembly: the world's state turned into the instance records the renderer
// draws, in the order they are drawn within each array; and the Dock's lights.
#include "world/World.h"

#include "core/Settings.h"
#include "residents/Cast.h"
#include "scenes/Autumn.h"
#include "scenes/Countdown.h"
#include "scenes/Fireworks.h"
#include "scenes/MidAutumn.h"
#include "scenes/NewYear.h"
#include "scenes/Qixi.h"
#include "scenes/Rain.h"
#include "scenes/Sakura.h"

#include <cmath>

namespace {
float fract(float z) { return z - std::floor(z); }

float pileMaterial(SceneID s) {
    switch (s) {
    case SceneID::lunarNewYear: return 1;  // red and gold paper
    case SceneID::sakura: return 2;        // petals
    case SceneID::autumn: return 3;        // leaves
    default: return 0;                     // snow
    }
}
} // namespace

const std::array<float4, 5>& World::bulbColors() {
    static const std::array<float4, 5> colors = {{
        {1, 0.24f, 0.16f, 1},     // red
        {1, 0.72f, 0.28f, 1},     // amber
        {0.22f, 0.86f, 0.45f, 1}, // green
        {0.32f, 0.55f, 1, 1},     // blue
        {1, 0.86f, 0.62f, 1},     // warm white
    }};
    return colors;
}

void World::buildFrame() {
    FrameRecords& fr = frame;
    fr.time = time;
    fr.wind = wind;
    // This step's figures, on this step's clock, until a pacer holds last step's.
    fr.heldFigureTime.reset();

    // Flakes, by layer: far, mid, near.
    fr.gFlakes.clear();
    FlakeRange* ranges[3] = {&fr.flakeRanges.far, &fr.flakeRanges.mid, &fr.flakeRanges.near};
    for (uint8_t layer = 0; layer < 3; ++layer) {
        const uint32_t start = static_cast<uint32_t>(fr.gFlakes.size());
        for (const Flake& f : flakes) {
            if (f.layer != layer) continue;
            fr.gFlakes.push_back({{f.p.x, f.p.y, f.size, f.alpha * fade},
                                  {f.rot, static_cast<float>(f.kind), f.seed, static_cast<float>(f.layer)},
                                  {f.v.x, f.v.y, layer == 0 ? 1.f : 0.f, 0}});
        }
        *ranges[layer] = {start, static_cast<uint32_t>(fr.gFlakes.size()) - start};
    }

    // Piles: Dock, windows front to back, grounds. They show faster than the rest in a fade-in.
    fr.gPiles.clear();
    fr.gHeights.clear();
    const float material = pileMaterial(scene);
    for (const auto& sp : surfaces) {
        const Surface& s = *sp;
        if (s.n <= 2) continue;
        const float off = static_cast<float>(fr.gHeights.size());
        fr.gHeights.insert(fr.gHeights.end(), s.h.begin(), s.h.end());
        fr.gPiles.push_back({{s.x0, s.y, static_cast<float>(s.n), off},
                             {s.radius, s.cap, static_cast<float>(s.rank), static_cast<float>(static_cast<int>(s.kind))},
                             {s.alpha * std::min(1.f, 1.5f * fade), 0, s.seed, material}});
    }

    fr.gBack.clear();
    fr.gFront.clear();
    fr.gGlass.clear();
    fr.gFigures.clear();
    fr.gSky.clear();
    fr.gLabels.clear();

    // The scene objects, in a fixed order.
    Fireworks& fw = fireworks();
    fw.emit(fr.gSky, fr.gFront, fade, lastDt);
    fr.gStars = fw.stars;
    fr.fireworksClock = fw.clock - fw.starBase;  // as the stars' birth times count
    fw.emitHand(fr.gGlass, cursor, fade);
    newYear().emit(fr.gSky, fr.gFront, fr.gGlass, cursor, fade);
    midAutumn().emit(fr.gSky, fr.gFront, fr.gGlass, fade);
    sakura().emit(fr.gGlass, fade);
    rain().emit(fr.gSky, fr.gFront, fr.gGlass, fade);
    autumn().emit(fr.gSky, fr.gFront, fr.gGlass, fade);
    qixi().emit(fr.gSky, fr.gFront, fr.gFigures, fr.gLabels, fade);
    countdown().emit(fr.gSky, fr.gFront, fr.gLabels, fade);

    if (settings.lights() && scene.hasLights() && dockSurf) emitLights(*dockSurf);

    cast().emit(fr.gBack, fr.gFigures, fr.gFront, fr.gGlass);

    for (const Clump& c : clumps) {
        fr.gFront.push_back({{c.p.x, c.p.y, c.r, fade}, {rawValue(SK::snowball), c.rot, c.seed, 0.35f}, {1, 1, 1, 0}});
    }
    for (const Puff& p : puffs) {
        const float k = p.life / p.maxLife;
        fr.gFront.push_back({{p.p.x, p.p.y, p.r, p.a * k * std::sqrt(k) * fade}, {rawValue(SK::powder), 0, 0, 0}, {1, 1, 1, 0}});
    }
}

void World::emitLights(const Surface& s) {
    std::vector<SpriteGPU>& back = frame.gBack;
    const float a = s.x0 + 26;
    const float b = s.x0 + static_cast<float>(s.n - 1) - 26;
    if (!(a < b)) return;
    const int f = truncToInt((b - a) / 34);
    const float g = f >= 2 ? (b - a) / static_cast<float>(f) : b - a;

    // The wire, a point every 5 points along the pile's top.
    auto wy = [&](float x) { return s.topAt(x) + 0.9f + 0.35f * std::sin(0.21f * x + s.seed); };
    const float xs = a - g / 2, xe = b + g / 2;
    if (xe >= xs + 5) {
        float px = xs, py = wy(xs);
        for (float x = xs + 5; x <= xe; x += 5) {
            const float y = wy(x);
            back.push_back({{px, py, 0.42f, 0.9f * fade}, {rawValue(SK::wire), 0, 0, 0}, {x, y, 0, 0}});
            px = x;
            py = y;
        }
    }

    // The bulbs: all the glows on the snow, then all the bulbs, then all the halos.
    // Drawn in three runs, each kind with a program of its own drawing, a glow's
    // pixels (most of a light's) do not pay for the bulb's. Lights stand 34 points
    // apart or more, so a halo (17.7 at most) never reaches another's bulb, and a
    // glow on the snow only the outer edge of its neighbour's, by about a level.
    const float T = gpuTime(time);
    const size_t n = static_cast<size_t>(f) + 1, first = back.size();
    back.resize(first + 3 * n);
    for (int i = 0; i <= f; ++i) {
        const float fi = static_cast<float>(i);
        const float x = a + g * fi;
        const float y0 = s.topAt(x) + 0.6f;
        const float4& col = bulbColors()[static_cast<size_t>(i % 5)];
        const float r = fract(std::sin(1.37f * fi * 127.1f + 311.7f) * 43758.547f);
        const float twinkle = 0.8f + 0.2f * std::sin(20 * r + (0.7f + 0.6f * r) * T);
        const float q = fract(std::sin((fi + std::floor(3 * T)) * 127.1f + 311.7f) * 43758.547f);
        const float flicker = q > 0.988f ? 0.45f : 1.f;
        const float B = twinkle * flicker * fade;
        const float w = (r - 0.5f) * 0.8f + 0.03f * std::sin(9 * r + 1.1f * T);
        const size_t at = first + static_cast<size_t>(i);
        back[at] = {{x, y0 + 0.5f, 30, 0.42f * B}, {rawValue(SK::glow), 0, 0, 0.32f}, col};
        back[at + n] = {{x + 2.8f * std::sin(w), y0 - 2.8f * std::cos(w), 2.55f, fade}, {rawValue(SK::bulb), w, B, 0}, col};
        back[at + 2 * n] = {{x + 4.2f * std::sin(w), y0 - 2.8f * std::cos(w) - 1.4f, 15, 0.62f * B}, {rawValue(SK::glow), 0, 0, 1}, col};
    }
}
