// What the rain scene draws: the darker sky of a shower, the teru-teru dolls, the
// fireflies, the beads on the glass and the umbrella.
#include "scenes/Rain.h"
#include "scenes/SkyVeil.h"

#include "world/World.h"

#include <algorithm>
#include <cmath>

void Rain::emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass, float fade) {
    if (!active) return;

    // The sky darkens from 0.42 to 0.60 at a shower's peak.
    addSkyVeil(sky, world_.desk.screens, (shower * 0.18f + 0.42f) * fade, 0.12f, 0.15f, 0.19f, 0);
    // The dolls after the sky, so windows hide them.
    for (const Teru& t : terus) sky.push_back({{t.x, t.top, t.r, fade}, {rawValue(SK::teru), t.ang, t.seed, t.len}, {}});

    // The blink's phase kept small however long the clock has run.
    const float c = static_cast<float>(std::fmod(2.4 * clock, 2 * 3.14159265358979));
    for (const Firefly& f : flies) {
        const float s = std::max(0.f, std::sin(c + f.phase));
        const float blink = s * s * s;
        const float g = (0.12f + 0.88f * blink) * std::min(1.f, f.age / 0.6f) * std::min(1.f, (f.life - f.age) * 0.5f) * fade;
        front.push_back({{f.p.x, f.p.y, 26, 0.8f * g}, {rawValue(SK::glow), 0, 0, 1}, {0.62f, 1.0f, 0.25f, 1}});
        front.push_back({{f.p.x, f.p.y, 5, 1.4f * g}, {rawValue(SK::glow), 0, 0, 1}, {0.9f, 1.0f, 0.5f, 1}});
        front.push_back({{f.p.x, f.p.y, 1.4f, (0.35f + 0.65f * g) * fade}, {}, {0.95f, 1.0f, 0.7f, 1}});
    }

    for (const Drop& d : drops) {
        const float alpha = std::min(1.f, 4 * d.age) * std::min(1.f, (d.life - d.age) / 2.5f) * fade;
        const float stretch = d.moving && d.stall <= 0 ? std::min(d.vy / 240, 0.35f) : 0.f;
        glass.push_back({{d.p.x, d.p.y, d.r, alpha}, {rawValue(SK::drop), 0, stretch, 0}, {}});
    }

    if (canopy) {
        glass.push_back({{canopy->x, canopy->y + 44, 1, fade}, {rawValue(SK::umbrella), tilt, 0, 0}, {}});
    }
}
