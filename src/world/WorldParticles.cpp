// Falling material, clumps and puffs: the wind, how many flakes each scene keeps in
// the air, how they move, land and deposit, and how clumps and puffs fly and fade.
#include "world/World.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "scenes/Rain.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415925f;

// Clamps x before easing, so callers may pass values outside 0..1 and get a flat start or end:
// 0.25 gives 0.156, 0.5 gives 0.5 and 2.5 gives 1.
float smooth01(float x) {
    const float c = std::min(1.f, std::max(0.f, x));
    return c * c * (3 - 2 * c);
}

bool isSnowScene(SceneID s) { return s == SceneID::snow || s == SceneID::countdown; }

// Per-scene share of each layer's flakes.
struct LayerShare {
    float far, mid, near;
};
LayerShare shareFor(SceneID s) {
    switch (s) {
    case SceneID::snow:
    case SceneID::countdown: return {1, 1, 1};
    case SceneID::sakura: return {0.3f, 0.28f, 0.3f};
    case SceneID::rain: return {0.55f, 0.6f, 0.5f};
    case SceneID::autumn: return {0.14f, 0.1f, 0.12f};
    case SceneID::lunarNewYear:
    case SceneID::qixi:
    case SceneID::fireworks:
    case SceneID::midAutumn: return {0, 0, 0};
    }
    return {0, 0, 0};
}
} // namespace

// ============================================================================
// [SECTION] Wind and targets
// ============================================================================

void World::updateWind() {
    const float w = static_cast<float>(settings.wind());
    const float t = static_cast<float>(time);
    // The setting gives a steady 60 * w. The two noise terms grow with |w|, and the 0.45 keeps the
    // air stirring even at w = 0.
    wind = (std::fabs(w) + 0.45f) * (12 * noise1(0.09f * t) + 5 * noise1(0.31f * t + 7)) + 60 * w + gust;
}

// Multiplier on the flake counts after the first snow begins: 0.05 rising to 0.5 at 10 s, up to
// 1.6 at 24 s, held until 45 s, then eased back to 1 by 85 s. Neighbouring pieces meet at the same
// value, so change their constants together or the fall will jump.
float World::firstSnowFall() const {
    if (!firstSnowAt || !isSnowScene(scene)) return 1;
    const float s = static_cast<float>(time - *firstSnowAt);
    if (s < 10) return 0.05f + 0.45f * smooth01(s / 10);
    if (s < 45) return 0.5f + 1.1f * smooth01((s - 10) / 14);
    if (s < 90) return 1 + 0.6f * (1 - smooth01((s - 45) / 40));
    return 1;
}

World::Targets World::targets() {
    const float a = static_cast<float>(settings.amount());
    double area = 0;
    for (const Rect& r : desk.screens) area += r.w * r.h;
    // Counts grow with the total screen area, so the density stays the same on a larger desktop:
    // 2073600 square units give e = 1, twice that gives 2.
    const float e = static_cast<float>(area / 2073600.0);
    // With snowing off s stays 0 and so do the three targets: updateFlakes then adds nothing and
    // drops each flake as it leaves, so the air empties gradually.
    float s = 0;
    if (settings.snowing()) {
        s = firstSnowFall();
        if (scene == SceneID::rain) s *= 1 + 2.4f * rain().shower;
    }
    const LayerShare T = shareFor(scene);
    // At amount 1, e = 1 and s = 1 a snow scene asks for 1760 far, 720 mid and 29 near flakes. The
    // added constants keep some falling at amount 0: 260, 80 and 3.
    Targets t{truncToInt((1500 * a + 260) * e * s * T.far), truncToInt((640 * a + 80) * e * s * T.mid),
              truncToInt((26 * a + 3) * e * s * T.near)};
    // The layers share one list. On a desktop that asks for more than it holds, the far
    // layer would take every slot in the first fill and keep it, starving the mid layer
    // (no piles grow) and the near one (never seen): scale all three down alike.
    const int64_t total = int64_t{t.far} + t.mid + t.near;
    const int64_t room = static_cast<int64_t>(kMaxFlakes);
    if (total > room) {
        // room is 64-bit, so the product does not overflow an int, and the division rounds down,
        // so the three results cannot add up to more than room.
        t.far = static_cast<int>(t.far * room / total);
        t.mid = static_cast<int>(t.mid * room / total);
        t.near = static_cast<int>(t.near * room / total);
    }
    return t;
}

// ============================================================================
// [SECTION] Flakes
// ============================================================================

Flake World::newFlake(uint8_t layer, bool anywhere) {
    Flake f;
    f.layer = layer;
    f.p.x = rng.U(minX - 90 - std::max(0.f, 2.5f * wind), maxX + 90 + std::max(0.f, -2.5f * wind));
    f.p.y = anywhere ? rng.U(minY - 30, maxY) : minY - rng.U(4, 70);
    f.phase = rng.U(0, 6.28f);
    f.rot = rng.U(0, 6.28f);
    f.spin = rng.U(-1.2f, 1.2f);
    f.seed = rng.unit();

    // Each pair is the range of one draw: fall, size, alpha, sway width, sway pace. Equal alpha
    // bounds, as for the mid autumn leaves, take no draw, which shifts the random sequence for
    // what follows.
    auto set = [&](uint8_t kind, float f0, float f1, float s0, float s1, float a0, float a1, float w0, float w1,
                   float q0, float q1) {
        f.kind = kind;
        f.fall = rng.U(f0, f1);
        f.size = rng.U(s0, s1);
        f.alpha = a0 == a1 ? a0 : rng.U(a0, a1);
        f.sway = rng.U(w0, w1);
        f.swayF = rng.U(q0, q1);
    };
    // Replaces the gentle spin drawn above with 1.2 to 3.2 either way, so no petal or leaf hangs
    // almost still.
    auto tumble = [&] {
        const float mag = rng.U(1.2f, 3.2f);
        f.spin = rng.unit() < 0.5f ? -mag : mag;
    };

    float E = 0.6f;
    switch (scene) {
    case SceneID::snow:
    case SceneID::countdown:
        if (layer == 0) {
            set(0, 20, 38, 0.9f, 2.1f, 0.32f, 0.70f, 3, 9, 0.4f, 0.9f);
        } else if (layer == 1) {
            if (rng.unit() < 0.15f) {
                set(1, 30, 46, 6.5f, 11.5f, 0.85f, 1.0f, 8, 16, 0.3f, 0.7f);
            } else {
                set(0, 40, 76, 2.3f, 5.0f, 0.78f, 1.0f, 6, 15, 0.5f, 1.1f);
            }
        } else {
            set(2, 85, 150, 12, 26, 0.2f, 0.4f, 10, 26, 0.3f, 0.7f);
        }
        break;
    case SceneID::sakura:
        if (layer == 0) set(4, 16, 26, 2.2f, 3.4f, 0.45f, 0.7f, 6, 14, 0.3f, 0.7f);
        else if (layer == 1) set(4, 26, 44, 6, 9.5f, 0.9f, 1.0f, 14, 30, 0.3f, 0.7f);
        else set(4, 60, 90, 13, 20, 0.45f, 0.65f, 20, 40, 0.3f, 0.7f);
        tumble();
        break;
    case SceneID::autumn:
        if (layer == 0) set(5, 20, 32, 5, 7.5f, 0.5f, 0.75f, 6, 14, 0.3f, 0.7f);
        else if (layer == 1) set(5, 34, 58, 13, 19, 1, 1, 16, 34, 0.3f, 0.7f);
        else set(5, 70, 110, 26, 36, 0.5f, 0.7f, 24, 44, 0.3f, 0.7f);
        tumble();
        break;
    case SceneID::rain: {
        const float shower = rain().shower;
        const float k = 1 + 0.3f * shower, m = 1 + 0.5f * shower;
        f.kind = 7;
        if (layer == 0) {
            f.fall = rng.U(420, 560);
            f.size = rng.U(9, 15) * k;
            f.alpha = rng.U(0.2f, 0.34f) * m;
        } else if (layer == 1) {
            f.fall = rng.U(640, 880);
            f.size = rng.U(16, 26) * k;
            f.alpha = rng.U(0.4f, 0.62f) * m;
        } else {
            f.fall = rng.U(1100, 1400);
            f.size = rng.U(46, 70) * k;
            f.alpha = rng.U(0.08f, 0.15f) * m;
        }
        // A full shower could take a mid drop to 0.62 * 1.5 = 0.93; the cap holds it at 0.85.
        f.alpha = std::min(0.85f, f.alpha);
        f.sway = 0;
        f.swayF = 0;
        f.spin = 0;
        E = 1.4f;
        break;
    }
    case SceneID::lunarNewYear:
    case SceneID::qixi:
    case SceneID::fireworks:
    case SceneID::midAutumn:
        set(5, 70, 110, 26, 36, 0.5f, 0.7f, 24, 44, 0.3f, 0.7f);
        tumble();
        break;
    }
    f.v = {E * wind, f.fall};
    return f;
}

void World::updateFlakes(float dt) {
    const Targets tg = targets();
    const int target[3] = {tg.far, tg.mid, tg.near};
    int count[3] = {0, 0, 0};
    for (const Flake& f : flakes) ++count[std::min<int>(f.layer, 2)];
    // Taken before spawning: the first layer's flakes end the emptiness, yet the other two must
    // still fill the whole screens in this same call.
    const bool empty = flakes.empty();

    // Spawning: a fresh world fills the screens at once; later flakes enter from above.
    for (uint8_t layer = 0; layer < 3; ++layer) {
        if (count[layer] >= target[layer]) continue;
        int n = target[layer] - count[layer];
        // Later top-ups are spread over calls: a target of 1760 gains at most 19 flakes a call,
        // one below 270 at most 2, so a raised target thickens the fall gradually.
        if (!empty) n = std::min(n, target[layer] >= 270 ? target[layer] / 90 : 2);
        for (int i = 0; i < n; ++i) {
            Flake f = newFlake(layer, empty);
            if (flakes.size() >= kMaxFlakes) continue;  // the draws are made, the flake is not kept
            flakes.push_back(f);
            ++count[layer];
        }
    }
    if (flakes.empty()) return;

    const float speed = std::sqrt(cursorV.x * cursorV.x + cursorV.y * cursorV.y);
    // Fraction of the gap to the wanted speed closed in this step, 0.03 at 60 steps a second. The
    // cap makes a very long step reach that speed instead of overshooting it.
    const float blend = std::min(1.f, 1.8f * dt);
    const float t = static_cast<float>(time);
    const bool snowDeposits = isSnowScene(scene);
    float welcome = 1;
    if (firstSnowAt && snowDeposits) {
        const float s = static_cast<float>(time - *firstSnowAt);
        // Deposits count 16 times for the first 50 s, 8.5 times at 67.5 s and once from 85 s on,
        // so the first piles grow fast.
        if (s < 90) welcome = 1 + 15 * (1 - smooth01((s - 50) / 35));
    }
    std::optional<Rain::Canopy> canopy = rain().canopy;
    Rain& rainObj = rain();

    size_t i = 0;
    while (i < flakes.size()) {
        Flake& f = flakes[i];
        const uint8_t layer = std::min<uint8_t>(f.layer, 2);
        const float H = layer == 0 ? 0.55f : (layer == 1 ? 1.0f : 1.35f);
        const float K = f.kind == 7 ? H * 1.4f : H;
        float2 v = f.v;
        v.x = v.x + (K * wind + std::cos(f.swayF * t * 2.2f + f.phase) * f.sway - v.x) * blend;
        v.y = v.y + (f.fall - v.y) * blend;

        // The wake of a moving pointer sweeps nearby flakes along and aside.
        if (layer >= 1 && speed > 20) {
            const float dx = f.p.x - cursor.x, dy = f.p.y - cursor.y;
            const float dist = std::sqrt(dx * dx + dy * dy);
            if (dist < 120) {
                // The pull fades with the square of closeness: full at the pointer, a quarter at
                // 60 away, none at 120.
                const float q = 1 - dist / 120;
                const float strength = q * q * std::min(1.f, 7 * dt) * (layer == 2 ? 0.6f : 1.0f);
                // The small offset gives a flake exactly under the pointer a direction to be
                // pushed in.
                const float ux = dx + 0.01f, uy = dy;
                const float ul = std::sqrt(ux * ux + uy * uy);
                const float nx = ul > 0 ? ux / ul : 0, ny = ul > 0 ? uy / ul : 0;
                v.x = v.x + strength * (nx * 0.35f * speed + 0.85f * cursorV.x);
                v.y = v.y + strength * (ny * 0.35f * speed + 0.85f * cursorV.y);
            }
        }
        v.x = std::min(700.f, std::max(-700.f, v.x));
        v.y = std::min(700.f, std::max(-500.f, v.y));
        const float2 np{f.p.x + v.x * dt, f.p.y + v.y * dt};

        bool gone = np.y > maxY + 30 || np.x < minX - 160 || np.x > maxX + 160;

        // Rain meets the open umbrella's dome.
        if (!gone && layer >= 1 && f.kind > 6 && canopy) {
            const float u = np.x - canopy->x;
            if (std::fabs(u) < canopy->r) {
                // The dome is a parabola, with y growing downwards: its surface is at canopy->y -
                // h in the centre and at canopy->y on the rim.
                const float sy = canopy->y - (1 - (u / canopy->r) * (u / canopy->r)) * canopy->h;
                // Only a drop that crosses the dome in this step is caught; one that began more
                // than 2 below it is already under the umbrella and falls on.
                if (np.y >= sy && f.p.y <= sy + 2) {
                    if (f.kind == 7 && rng.unit() < 0.3f) rainObj.splash({np.x, sy}, 1);
                    gone = true;
                }
            }
        }

        // Only the mid layer lands and builds the piles.
        if (!gone && layer == 1) {
            if (std::optional<Landing> l = landing(np.x, f.p.y, np.y, true)) {
                if (f.kind <= 5) {
                    const bool snowKind = f.kind <= 2;
                    if (!snowKind || snowDeposits) {
                        const float U = f.kind == 1 ? f.size * 0.42f : f.size;
                        const float V = f.kind == 4 ? 0.12f : (f.kind == 5 ? 0.08f : 0.27f);
                        // The amount follows the square of the size: a kind 0 flake of size 4
                        // gives 16 * 0.27 = 4.32 before the welcome factor, with a last argument
                        // of 5.2.
                        l->surface->deposit(np.x, U * U * V * welcome, std::max(2.f, 1.3f * U));
                    }
                } else if (f.kind == 7) {
                    rainObj.splash({np.x, l->top}, rng.unit() < 0.5f ? 2 : 1);
                }
                gone = true;
            }
        }

        if (gone) {
            // While the layer is within its target the slot is refilled from above and the count
            // stays. Over the target the flake is dropped, so a lowered target thins the air only
            // as flakes leave.
            if (target[layer] >= count[layer]) {
                flakes[i] = newFlake(layer, false);
                ++i;
            } else {
                --count[layer];
                // The last flake takes this slot and i stays, so it still gets its move in this
                // pass. f now names another flake, so nothing below may use it.
                flakes[i] = flakes.back();
                flakes.pop_back();
            }
            continue;
        }
        f.p = np;
        f.v = v;
        f.rot = f.rot + f.spin * dt;
        ++i;
    }
}

// Finds the highest pile top crossed by a fall from y0 to y1 at x, or nothing. The result points
// at the surface itself, so callers can deposit through it although this method is const.
std::optional<World::Landing> World::landing(float x, float y0, float y1, bool includeGround) const {
    std::optional<Landing> best;
    for (const auto& sp : surfaces) {
        Surface& s = *sp;
        if (!includeGround && s.kind == Surface::Kind::ground) continue;
        const int c = roundToInt(x - s.x0);
        if (c < 0 || c >= s.n || !s.vis[c]) continue;
        // y grows downwards, so a pile raises the top: y 500, base 3 and h 10 give 493.
        const float top = s.y + s.base[c] - s.h[c];
        // A step from 490 to 495 lands on a top of 493; one from 494 to 499 began below it and
        // passes. The half unit still counts something resting right on the top.
        if (y0 <= top + 0.5f && top <= y1 && (!best || top < best->top)) best = Landing{&s, top};
    }
    return best;
}

void World::scatter(float2 p, float2 v, uint8_t kind, float size, std::optional<float> seed, bool near) {
    if (flakes.size() > 8999) return;
    Flake f;
    if (kind == 8) f.fall = 560;
    else if (kind == 5) f.fall = rng.U(30, 52);
    else if (kind == 4) f.fall = rng.U(24, 40);
    else f.fall = rng.U(45, 75);
    if (near && kind != 8) f.fall *= 2.2f;
    if (kind == 8) f.alpha = rng.U(0.45f, 0.7f);
    else if (near) f.alpha = rng.U(0.45f, 0.65f);
    else f.alpha = 1;
    f.phase = rng.U(0, 6.28f);
    f.sway = rng.U(8, 18);
    f.swayF = rng.U(0.6f, 1.3f);
    f.rot = rng.U(0, 6.28f);
    f.spin = rng.U(-9, 9);
    f.seed = seed ? *seed : rng.unit();
    f.p = p;
    f.v = v;
    f.size = size;
    f.kind = kind;
    // Near pieces go to layer 2, which does not land on surfaces; the rest join layer 1, which
    // does. Both count towards their layer's target, so fewer new flakes are added while they fly.
    f.layer = near ? 2 : 1;
    flakes.push_back(f);
}

// ============================================================================
// [SECTION] Clumps and puffs
// ============================================================================

void World::burst(float2 p, int n, float speed, float r, float up) {
    if (!isSnowScene(scene)) return;
    for (int i = 0; i < n; ++i) {
        const float angle = rng.U(0, 6.283185f);
        const float sf = rng.U(0.3f, 1.0f);
        const float ox = rng.U(-2, 2), oy = rng.U(-2, 2);
        const float radius = rng.U(0.5f * r, r);
        const float life = rng.U(0.45f, 0.95f);
        const float a = rng.U(0.5f, 0.9f);
        // The draws come before this test, so the random sequence does not depend on how many
        // puffs are in the air.
        if (puffs.size() > 1600) continue;
        // up scales only the vertical part, and a quarter of speed is then taken off y, so the
        // whole burst is shifted upwards: at speed 40 by 10.
        puffs.push_back({{p.x + ox, p.y + oy},
                         {sf * speed * std::cos(angle), sf * speed * std::sin(angle) * up - 0.25f * speed},
                         radius, life, life, a});
    }
}

void World::spawnClump(float2 p, float2 v, float r) {
    if (scene == SceneID::lunarNewYear || scene == SceneID::sakura || scene == SceneID::autumn) {
        // These scenes' piles are paper, petals or leaves: they come off as loose pieces.
        const uint8_t kind = scene == SceneID::lunarNewYear ? 3 : (scene == SceneID::sakura ? 4 : 5);
        const int n = std::max(1, truncToInt(1.3f * r));
        for (int i = 0; i < n; ++i) {
            Flake f;
            f.p = {p.x + rng.U(-r, r), p.y + rng.U(-r, r)};
            f.v = {v.x + rng.U(-20, 20), v.y + rng.U(-30, 10)};
            if (kind == 5) f.fall = rng.U(30, 52);
            else if (kind == 4) f.fall = rng.U(24, 40);
            else f.fall = rng.U(45, 75);
            f.size = kind == 5 ? rng.U(7, 11) : rng.U(4.5f, 7);
            f.alpha = 1;
            f.layer = 1;
            f.kind = kind;
            f.phase = rng.U(0, 6.28f);
            f.sway = rng.U(8, 18);
            f.swayF = rng.U(0.6f, 1.3f);
            f.rot = rng.U(0, 6.28f);
            f.spin = rng.U(-9, 9);
            f.seed = rng.unit();
            if (flakes.size() > 8999) continue;  // drawn first, then the limit
            flakes.push_back(f);
        }
        return;
    }
    // A full clump list falls back to one slower puff, 1.5 times as wide; with more than 1600
    // puffs in the air the clump just vanishes.
    if (clumps.size() < kMaxClumps) {
        Clump c;
        c.p = p;
        c.v = v;
        c.r = r;
        c.rot = rng.U(0, 6.28f);
        c.vr = rng.U(-6, 6);
        c.seed = rng.U(0, 100);
        clumps.push_back(c);
    } else if (puffs.size() <= 1600) {
        puffs.push_back({p, {0.3f * v.x, 0.3f * v.y}, 1.5f * r, 0.6f, 0.6f, 0.7f});
    }
}

void World::updateClumps(float dt) {
    size_t i = 0;
    while (i < clumps.size()) {
        Clump& c = clumps[i];
        float2 v = c.v;
        v.x = v.x + (0.3f * wind - v.x) * 0.5f * dt;
        v.y = v.y + 820 * dt;
        const float2 np{c.p.x + v.x * dt, c.p.y + v.y * dt};
        bool gone = np.y > maxY + 40 || np.x < minX - 200 || np.x > maxX + 200;
        if (!gone) {
            c.rot = c.rot + c.vr * dt;
            c.age = c.age + dt;
            // A clump does not land on the ledge it has just left.
            if (c.age > 0.04f) {
                // Looking 0.3 * r ahead lands the clump by its lower part instead of its centre.
                if (std::optional<Landing> l = landing(np.x, c.p.y, np.y + 0.3f * c.r, true)) {
                    const float r = c.r;
                    l->surface->deposit(np.x, kPi * r * r * 0.9f, 2.4f * r);
                    // Clumps up to 1.6 puff only four times in ten; above 3 they raise three puffs
                    // instead of one. burst does nothing outside the snow scenes.
                    if (r > 1.6f || rng.unit() < 0.4f) burst({np.x, l->top}, r > 3 ? 3 : 1, 6 * r + 26, 1.1f * r, 0.8f);
                    gone = true;
                }
            }
        }
        if (gone) {
            clumps[i] = clumps.back();
            clumps.pop_back();
            continue;
        }
        c.p = np;
        c.v = v;
        ++i;
    }
}

void World::updatePuffs(float dt) {
    // Drag: 0.957 of the speed is kept at 60 steps a second. The limit keeps at least half, so a
    // long step cannot turn a puff round.
    const float k = 1 - std::min(0.5f, 2.6f * dt);
    size_t i = 0;
    while (i < puffs.size()) {
        Puff& p = puffs[i];
        p.life = p.life - dt;
        if (p.life <= 0) {
            puffs[i] = puffs.back();
            puffs.pop_back();
            continue;
        }
        p.v.x = p.v.x * k + 0.4f * wind * dt;
        p.v.y = p.v.y * k + 22 * dt;
        p.p.x = p.p.x + p.v.x * dt;
        p.p.y = p.p.y + p.v.y * dt;
        p.r = p.r + 3 * dt;
        ++i;
    }
}
