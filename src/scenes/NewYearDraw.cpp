// What the Lunar New Year scene draws: the night veil, the hanging lanterns with their
// "福", the sky lanterns, the firecracker strings, the pops' flashes and the qing.
#include "scenes/NewYear.h"
#include "scenes/SkyVeil.h"

#include "core/Random.h"
#include "world/World.h"

#include <cmath>

namespace {
// Where the lantern's body hangs below the cap, in lantern radii (round, tall).
float bodyDepth(int style) { return style == 0 ? 0.84f : 1.3f; }
} // namespace

void NewYear::emit(std::vector<SpriteGPU>& skyList, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass,
                   float2 pointer, float fade) {
    if (!active) return;
    const float time = gpuTime(world_.time);  // the flicker stays smooth however long the run
    const float night = lanternNight ? 1.f : 0.f;

    addSkyVeil(skyList, world_.desk.screens, (lanternNight ? 0.84f : 0.66f) * fade, 0.03f, 0.014f, 0.02f, 1);
    // The hanging lanterns as last taken: a record that holds still is not redrawn.
    const float shown = gpuTime(shownTime);
    for (const Hanging& h : hangs) {
        const float flicker = 0.92f + 0.08f * noise1(h.seed * 30 + shown * 3);
        const float sway = std::sin(2 * shown + 20 * h.seed);
        skyList.push_back({{h.x, h.top, h.r, fade},
                           {rawValue(SK::lantern), h.shownAng, h.seed, h.len},
                           {static_cast<float>(h.style), flicker, night, sway}});
    }
    for (const SkyLantern& s : sky) {
        const float alpha = std::min(1.f, 0.5f * s.t) * std::min(1.f, 0.25f * (s.life - s.t)) * fade *
                            (0.55f + 0.45f * (s.r - 5) / 10);
        const float flicker = 0.92f + 0.08f * noise1(s.seed * 40 + time * 6);
        skyList.push_back({{s.p.x, s.p.y, s.r, alpha},
                           {rawValue(SK::skyLantern), 0.08f * std::sin(9 * s.seed + 0.7f * s.t), s.seed, 0},
                           {flicker, 0, 0, 0}});
    }
    for (const Cracker& c : crackers) {
        if (c.n - c.popped <= 0) continue;
        front.push_back({{c.top.x, c.top.y, 0, fade},
                         {rawValue(SK::cracker), 0, static_cast<float>(c.n), static_cast<float>(c.n - c.popped)},
                         {}});
    }
    for (const Flash& f : flashes) {
        const float k = 1 - f.t / kFlashLife;
        front.push_back({{f.p.x, f.p.y, (0.6f + 0.4f * k) * 22, k * k * fade}, {rawValue(SK::glow), 0, 0, 1}, {1, 0.8f, 0.5f, 1}});
        front.push_back({{f.p.x, f.p.y, 6, k * fade}, {rawValue(SK::glow), 0, 0, 1}, {1, 0.97f, 0.9f, 1}});
    }
    if (qing && !qing->eaten) {
        const float2 b = qing->ball;
        // The lettuce leans along its string: its packet, drawn above it, toward the pointer.
        const float theta = std::atan2(b.x - pointer.x, b.y - pointer.y);
        glass.push_back({{pointer.x, pointer.y + 4, 0.5f, fade}, {rawValue(SK::wire), 0.5f, 0.1f, 0.1f}, {b.x, b.y - 12, 0, 0}});
        glass.push_back({{b.x, b.y, 12, fade}, {rawValue(SK::qing), theta, 0, 0}, {}});
    }

    // "福" on every lantern's body, hidden behind windows like the lantern.
    for (const Hanging& h : hangs) {
        const float k = bodyDepth(h.style);
        const float d = h.len + 0.2f * h.r + k * h.r;
        LabelDraw label;
        label.spec = LabelSpec::brush("福", 40);
        label.center = {h.x + std::sin(h.shownAng) * d, h.top + std::cos(h.shownAng) * d};
        label.height = (h.style == 0 ? 1.2f : 1.25f) * h.r;
        label.rot = -h.shownAng;
        label.tint = {0.2f, 0.02f, 0.02f, 0.8f * fade};
        label.reveal = 1;
        label.sky = true;
        world_.frame.gLabels.push_back(std::move(label));
    }
}
