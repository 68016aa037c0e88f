// The beads on the glass: they gather with the rain, the big ones run down, pause,
// leave small beads behind and swallow the resting beads they touch.
#include "scenes/Rain.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

void Rain::updateDrops(float dt) {
    // Spawning, by the glass's area (one 1920 x 1080 screen counts 1).
    double area = 0;
    for (const Rect& s : world_.desk.screens) area += s.w * s.h;
    area /= 2073600;
    spawnAcc += static_cast<float>((1 + 2.5 * shower) * (2.5 + 8 * world_.settings.amount()) * dt * area);
    while (spawnAcc > 1) {
        if (drops.size() > kSpawnCap - 1) {
            spawnAcc = 0;
            break;
        }
        spawnAcc -= 1;
        Drop d;
        const float cls = rng.unit();
        if (cls < 0.7f) d.r = 1.2f + 1.4f * rng.unit();
        else if (cls < 0.94f) d.r = 2.8f + 1.4f * rng.unit();
        else d.r = 4.6f + 2.4f * rng.unit();
        const float x = world_.minX + rng.unit() * (world_.maxX - world_.minX);
        const float y = world_.minY + rng.unit() * (world_.maxY - 20 - world_.minY);
        d.p = {x, y};
        d.life = 18 + 22 * rng.unit();
        d.wob = 6.28f * rng.unit();
        drops.push_back(d);
    }

    std::vector<Drop> residue;
    // By index: the list keeps its length through the step (the dead are removed after).
    for (size_t i = 0; i < drops.size(); ++i) {
        Drop& d = drops[i];
        if (d.dead) continue;
        d.age += dt;
        bool running = d.moving;
        // A big resting bead may give way and start to run.
        if (!running && d.r > 3.6f && rng.unit() < (d.r - 3.2f) * 0.3f * dt) {
            d.moving = true;
            running = true;
        }
        if (running) {
            if (d.stall > 0) {
                d.stall -= dt;
                d.vy = 0;
            } else {
                d.vy += (26 * d.r + 30 - d.vy) * std::min(1.f, 3 * dt);
                const float dy = d.vy * dt;
                d.p.y += dy;
                d.p.x += 26 * dt * noise1(10 * d.wob + 1.6f * d.age);
                if (d.trail - dy < 0) {
                    Drop small;
                    const float rx = rng.unit(), ry = rng.unit(), rr = rng.unit();
                    small.p = {d.p.x + 0.9f - 1.8f * rx, d.p.y - (0.8f + 0.5f * ry) * d.r};
                    small.r = std::max(0.55f, (0.1f + 0.2f * rr) * d.r);
                    small.life = 2.5f + 4.5f * rng.unit();
                    residue.push_back(small);
                    d.r *= 0.985f;
                    d.trail = 6 + 14 * rng.unit();
                } else {
                    d.trail -= dy;
                }
                if (rng.unit() < 0.7f * dt) d.stall = 0.1f + 0.5f * rng.unit();
                // Too small to run on: it rests for good.
                if (d.r < 3) d.moving = false;
                // It swallows the resting beads it touches; the volumes add.
                for (size_t j = 0; j < drops.size(); ++j) {
                    if (j == i) continue;
                    Drop& o = drops[j];
                    if (o.dead || o.moving) continue;
                    const float R = d.r;
                    const float dx = o.p.x - d.p.x, dy2 = o.p.y - d.p.y;
                    if (std::fabs(dx) >= R + o.r || std::fabs(dy2) >= R + o.r) continue;
                    if (std::sqrt(dx * dx + dy2 * dy2) < R + 0.6f * o.r) {
                        d.r = std::cbrt(R * R * R + o.r * o.r * o.r);
                        o.dead = true;
                    }
                }
            }
            // A running or paused bead keeps five seconds to live.
            d.life = std::max(d.life, d.age + 5);
        }
        if (d.life < d.age || d.p.y - d.r > world_.maxY) d.dead = true;
    }
    std::erase_if(drops, [](const Drop& d) { return d.dead; });
    for (const Drop& s : residue) {
        if (drops.size() >= kDropCap) break;
        drops.push_back(s);
    }
}
