// What the autumn scene draws: the Halloween night veil, the moon and its glow, the
// bats (behind windows), the pumpkins with their glow, the acorns and the held rake.
#include "scenes/Autumn.h"
#include "scenes/SkyVeil.h"

#include "world/Surface.h"
#include "world/World.h"

#include <cmath>

namespace {
// The same curve as in Autumn.cpp, where it moves the moon; change both together or the veil and
// the moon's climb part ways.
float smooth(float x) {
    const float s = std::min(1.f, std::max(0.f, x));
    return s * s * (3 - 2 * s);
}
} // namespace

void Autumn::emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float fade) {
    if (!active) return;
    if (halloween) {
        addSkyVeil(sky, world_.desk.screens, smooth(dusk) * 0.72f * fade, 0.05f, 0.02f, 0.09f, 0.8f);
        if (const auto m = moon()) {
            // The moon is fully bright at dusk 0.5, five seconds in, while its climb and the veil
            // take all ten.
            const float rise = smooth(std::min(1.f, std::max(0.f, 2 * dusk)));
            sky.push_back({{m->p.x, m->p.y, m->r, rise * fade}, {rawValue(SK::moon), 0, 0, 1}, {}});
            sky.push_back({{m->p.x, m->p.y, 3.2f * m->r, rise * fade * 0.16f}, {rawValue(SK::glow), 0, 0, 1}, {1, 0.7f, 0.4f, 1}});
        }
        for (const Bat& b : bats) {
            const float f = b.v.x >= 0 ? 1.f : -1.f;
            sky.push_back({{b.p.x, b.p.y, b.r, fade},
                           {rawValue(SK::bat), -0.5f * f * std::atan2(b.v.y, std::fabs(b.v.x)), std::sin(b.phase), f},
                           {}});
        }
        if (const auto ledge = pumpkinLedge()) {
            for (const Pumpkin& p : pumpkins) {
                const float L = candle(p);
                // The foot of the pumpkin, one radius below pumpkinCentre. Both use the same ledge
                // formula and must stay in step, or the light and the pointer test drift off the
                // drawing.
                const float bx = ledge->x0 + p.fx * static_cast<float>(ledge->n - 1), by = ledge->y + 0.6f;
                front.push_back({{bx, by, p.r, fade}, {rawValue(SK::pumpkin), 0, static_cast<float>(p.face), L}, {}});
                front.push_back({{bx, by - 0.9f * p.r, 5 * p.r, (0.1f * L + 0.22f) * fade},
                                 {rawValue(SK::glow), 0, 0, 1},
                                 {1, 0.55f, 0.15f, 1}});
            }
        }
    }
    for (const Acorn& a : acorns) {
        if (a.buried) continue;
        front.push_back({{a.p.x, a.p.y, 3, fade}, {rawValue(SK::acorn), a.rot, 0, 0}, {}});
    }
    // Needs neither halloween nor a ledge; the rake shows for as long as the gesture is held.
    if (rake) glass.push_back({{rake->p.x, rake->p.y, 1, fade}, {rawValue(SK::rake), rake->tilt, 0, 0}, {}});
}
