/*
 * Runs the autumn scene step by step: update advances the clock and the gust, then the acorns, the
 * Halloween pumpkins and bats, and last the rake. Acorns and rake share the world's surfaces: an
 * acorn falls until it meets a ledge and then follows its height, while the rake shifts leaf
 * height between columns and notes in heap where it went. raked() offers that heap once the rake
 * is gone. The moon, the pumpkin centres and the candlelight are computed on demand from dusk, the
 * clock and the pumpkins, so stepping, light and drawing need no stored copies.
 */
#include "scenes/Autumn.h"

#include "core/Random.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr size_t kFlakeLimit = 9000;
constexpr float kGravity = 900;
constexpr float kBounceSpeed = 160;  // a faster landing bounces
constexpr int kMaxAcorns = 9;        // uneaten acorns before a click drops nothing

// Clamps, then eases with zero slope at both ends: smooth(0.25) is 0.0625 * 2.5, about 0.16.
float smooth(float x) {
    const float s = std::min(1.f, std::max(0.f, x));
    return s * s * (3 - 2 * s);
}

// The column under x on the ledge, or -1 when it lies off the ledge.
int columnOn(const Surface& s, float x) {
    // Column c is centred on x0 + c, so the last centre lies at x0 + n - 1; code that turns a
    // fraction into a place uses n - 1 for this reason.
    const int c = roundToInt(x - s.x0);
    return c >= 0 && c < s.n ? c : -1;
}

// Turns the raw pointer of a landing into shared ownership by searching the world's list; null
// when the surface is not in it.
std::shared_ptr<Surface> shared(const World& world, const Surface* s) {
    for (const auto& p : world.surfaces)
        if (p.get() == s) return p;
    return nullptr;
}
} // namespace

Gust& Autumn::gust() {
    // Built on first use, by whichever of reset, update or an outside caller comes first.
    if (!gust_) gust_ = std::make_unique<Gust>(world_, 5, Gust::Range{13, 19}, Gust::Range{26, 36}, 120);
    return *gust_;
}

void Autumn::reset() {
    // The clock and nextId run on through a reset, so acorn ids are not handed out twice.
    acorns.clear();
    bats.clear();
    pumpkins.clear();
    rake.reset();
    lastRake.reset();
    heap.reset();
    dusk = 0;
    gust().rearm();
}

void Autumn::update(float dt, float2 pointer, bool held) {
    clock += dt;
    gust().update(dt, active);
    if (!active) {
        // reset empties all three lists, so an inactive scene does not reset again on each step.
        if (!acorns.empty() || !pumpkins.empty() || !bats.empty()) reset();
        return;
    }
    // Ten seconds from 0 to 1. It also runs with halloween off, so a flag turned on later finds
    // the night already that far along.
    dusk = std::min(1.f, dusk + dt / 10);
    updateAcorns(dt);

    if (!halloween) {
        // The empty list is also the signal that makes the branch below set up new pumpkins and a
        // new bat time when halloween returns.
        pumpkins.clear();
        bats.clear();
    } else {
        if (pumpkins.empty()) {
            const Pumpkin kinds[] = {{0.12f, 13.5f, 0, 0, 0}, {0.165f, 9, 1, 0, 0}, {0.87f, 11.5f, 2, 0, 0}};
            for (Pumpkin p : kinds) {
                p.seed = rng.unit();
                pumpkins.push_back(p);
            }
            nextBats = clock + 3;
        }
        const auto ledge = pumpkinLedge();
        for (Pumpkin& p : pumpkins) {
            // Without a ledge nothing counts as near and the flares die down. A pumpkin of radius
            // 11.5 reacts within 25.3 points.
            const bool near = ledge && [&] {
                const float2 c = pumpkinCentre(p, *ledge);
                return std::hypot(pointer.x - c.x, pointer.y - c.y) < 2.2f * p.r;
            }();
            // Full flare takes a quarter of a second to reach and two thirds of a second to fade.
            p.flare = near ? std::min(1.f, p.flare + 4 * dt) : std::max(0.f, p.flare - 1.5f * dt);
        }
        updateBats(dt);
    }

    if (held) {
        rakeLeaves(dt, pointer);
    } else {
        // heap stays set here: raked() answers only while rake is empty.
        rake.reset();
        lastRake.reset();
    }
}

void Autumn::updateAcorns(float dt) {
    for (Acorn& a : acorns) {
        a.age += dt;
        // A held or buried acorn only ages; its position is left to whoever set the flag.
        if (a.held || a.buried) continue;
        if (!a.surf) {
            const float oldY = a.p.y;
            a.v.y += kGravity * dt;
            a.p.x += dt * a.v.x;
            a.p.y += dt * a.v.y;
            a.rot += dt * a.vr;
            if (a.v.y > 0) {
                // Tests from the old centre to the new lower edge, so a long step cannot skip a
                // ledge. Rising acorns are not tested, which lets a bounce leave the ledge.
                if (const auto hit = world_.landing(a.p.x, oldY, a.p.y + kAcornRadius, true)) {
                    a.p.y = hit->top - kAcornRadius;
                    // A landing at 300 points/s leaves at 114 upward; coming back at about 114,
                    // below the limit, the acorn then settles and keeps only its sideways speed.
                    if (a.v.y > kBounceSpeed) {
                        a.v = {0.6f * a.v.x, -0.38f * a.v.y};
                        a.vr *= 0.6f;
                    } else {
                        // If the surface is not found, surf stays null and the acorn goes on
                        // falling in the next step.
                        a.surf = shared(world_, hit->surface);
                        a.v.y = 0;
                    }
                }
            }
            continue;
        }
        Surface& s = *a.surf;
        // The acorn's shared pointer keeps the Surface object valid, so alive can still be read
        // after the world has let go of it.
        if (!s.alive || columnOn(s, a.p.x) < 0) {
            a.surf.reset();
            continue;
        }
        a.p.x += dt * a.v.x;
        a.rot += dt * a.v.x / 3;
        // Friction; the max stops a step longer than a third of a second from reversing the roll.
        a.v.x *= std::max(0.f, 1 - 3 * dt);
        if (columnOn(s, a.p.x) >= 0) a.p.y = s.topAt(a.p.x) - kAcornRadius;
        else a.surf.reset();  // rolled off the end: falls from here
    }
    const float bottom = world_.maxY + 40;
    // Erasing moves the acorns behind it, so refer to an acorn across steps by id, not by pointer
    // or index.
    std::erase_if(acorns, [&](const Acorn& a) { return a.eaten || a.p.y > bottom; });
}

void Autumn::updateBats(float dt) {
    if (clock > nextBats && !world_.desk.screens.empty()) {
        const Rect& S = world_.desk.screens.front();
        const float u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit(), u4 = rng.unit();
        nextBats = clock + 12 + 10 * u1;
        const bool fromRight = u2 >= 0.5f;
        const auto m = moon();
        // Through update the moon exists at this point, and the flock starts within one radius of
        // its height. The other height serves direct calls with active or halloween off.
        const float y0 = m ? m->p.y + (2 * u3 - 1) * m->r : static_cast<float>(S.minY() + (0.14 + 0.26 * u3) * S.h);
        const int count = static_cast<int>(2 + 3 * u4);
        for (int i = 0; i < count; ++i) {
            Bat b;
            float dir;
            if (fromRight) {
                b.p.x = static_cast<float>(S.maxX()) + 20 + 100 * rng.unit();
                dir = -1;
            } else {
                b.p.x = static_cast<float>(S.minX()) - (20 + 100 * rng.unit());
                dir = 1;
            }
            b.p.y = y0 + 80 * rng.unit() - 40;
            b.v.x = dir * (140 + 60 * rng.unit());
            b.v.y = 20 * rng.unit() - 10;
            b.phase = 6.28f * rng.unit();
            b.r = 4.2f + 1.8f * rng.unit();
            b.seed = 40 * rng.unit();
            bats.push_back(b);
        }
    }
    for (Bat& b : bats) {
        b.phase += (15 + 4 * rng.unit()) * dt;
        // The phase only matters modulo a turn; keep it small so it stays exact.
        b.phase = std::fmod(b.phase, 6.2831853f * 64);
        const float target = 160 * noise1(1.7f * static_cast<float>(std::fmod(clock, 10000.0)) + b.seed);
        // Eases the vertical speed towards the noise; the min keeps long steps from overshooting.
        // The seed in the noise makes bats of one flock drift apart.
        b.v.y += (target - b.v.y) * std::min(1.f, 3 * dt);
        b.p.x += dt * b.v.x;
        b.p.y += dt * b.v.y;
        b.age += dt;
    }
    std::erase_if(bats, [&](const Bat& b) { return b.age > 3 && (b.p.x < world_.minX - 150 || b.p.x > world_.maxX + 150); });
}

void Autumn::flingLeaf(float2 at, float2 v, float size) {
    if (world_.flakes.size() >= kFlakeLimit) return;
    world_.scatter(at, v, 5, size, std::nullopt, false);
}

void Autumn::rakeLeaves(float dt, float2 pointer) {
    // The first step of a stroke has no earlier point, so it measures zero speed instead of a
    // jump.
    const float2 prev = lastRake ? *lastRake : pointer;
    lastRake = pointer;
    const float k = 1 / std::max(dt, 0.001f);
    const float2 raw{(pointer.x - prev.x) * k, (pointer.y - prev.y) * k};
    const float2 vOld = rake ? rake->v : float2{};
    const float tiltOld = rake ? rake->tilt : 0.f;
    const float kv = std::min(1.f, 10 * dt);
    const float2 v{vOld.x + (raw.x - vOld.x) * kv, vOld.y + (raw.y - vOld.y) * kv};
    // Leans against the stroke, reaching the 0.45 cap at about 560 points/s.
    const float aim = std::min(0.45f, std::max(-0.45f, -0.0008f * v.x));
    const float tilt = tiltOld + (aim - tiltOld) * std::min(1.f, 8 * dt);
    rake = Rake{pointer, tilt, v};

    if (!(std::fabs(v.x) > 20)) return;
    const float dir = v.x > 0 ? 1.f : -1.f;
    const float rate = std::min(0.9f, dt * std::fabs(v.x) * 0.06f);
    for (const auto& sp : world_.surfaces) {
        Surface& s = *sp;
        if (!s.alive) continue;
        const float right = s.x0 + static_cast<float>(s.n - 1);
        if (!(s.x0 - 12 < pointer.x && pointer.x < right + 12)) continue;
        const float top = s.topAt(std::min(right, std::max(s.x0, pointer.x)));
        // With y down, the pointer may be up to 9 points above the pile top or 5 below it.
        if (!(top - 9 < pointer.y && pointer.y < top + 5)) continue;  // the tines miss the pile

        float sum = 0;
        for (int i = -10; i <= 10; ++i) {
            const int c = columnOn(s, pointer.x + static_cast<float>(i));
            if (c < 0 || !s.vis[size_t(c)]) continue;
            // Full rate under the pointer, a sixth of it 10 columns away; the min keeps a column
            // from going below zero.
            const float take = std::min(s.h[size_t(c)], (1 - std::fabs(float(i)) / 12) * rate);
            s.h[size_t(c)] -= take;
            sum += take;
        }
        if (sum > 0) {
            const float hx = pointer.x + dir * (11 + 4 * rng.unit());
            // What was scraped goes 11 to 15 points ahead of the pointer. Beyond the ledge's end
            // it is not put back, so the pile shrinks there.
            if (columnOn(s, hx) >= 0) {
                s.deposit(hx, sum, 5);
                heap = Heap{sp, hx};
            }
            rakeCarry += sum;
            // Small scrapes add up across steps until one leaf is flung.
            if (rakeCarry > 1.2f) {
                rakeCarry = 0;
                const float u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit();
                flingLeaf({pointer.x + 8 * dir, top - 2}, {dir * (20 + 40 * u1) + 0.1f * v.x, -(30 + 60 * u2)}, 9 + 4 * u3);
            }
        }
        if (std::fabs(v.x) > 650) {  // a hard stroke throws leaves up
            for (int j = 0; j < 2; ++j) {
                const float dx = 12 * rng.unit() - 6;
                const float vx = (0.25f + 0.25f * rng.unit()) * v.x;
                const float vy = -(120 + 120 * rng.unit());
                const float size = 10 + 5 * rng.unit();
                flingLeaf({pointer.x + dx, top - 2}, {vx, vy}, size);
            }
        }
    }
}

std::optional<Autumn::Heap> Autumn::raked() const {
    if (!heap || !heap->surf || !heap->surf->alive || rake) return std::nullopt;
    const Surface& s = *heap->surf;
    float best = -1, bestX = 0;
    // Looks up to 14 points either side of the last deposit, in steps of 2. Equal heights keep the
    // leftmost, and with no visible column best stays -1 and fails the test below.
    for (int k = -14; k <= 14; k += 2) {
        const float x = heap->x + static_cast<float>(k);
        const int c = columnOn(s, x);
        if (c < 0 || !s.vis[size_t(c)]) continue;
        if (s.h[size_t(c)] > best) best = s.h[size_t(c)], bestX = x;
    }
    if (!(best > 4)) return std::nullopt;
    return Heap{heap->surf, bestX};
}

void Autumn::dropAcorns(float2 at) {
    const auto uneaten = std::count_if(acorns.begin(), acorns.end(), [](const Acorn& a) { return !a.eaten; });
    // Checked before the drop: 8 uneaten acorns still allow three more, making 11. Buried ones
    // count too.
    if (uneaten >= kMaxAcorns) return;
    for (int k = -1; k <= 1; ++k) {
        Acorn a;
        a.id = nextId++;
        const float u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit(), u4 = rng.unit(), u5 = rng.unit();
        a.p = {at.x + 4 * static_cast<float>(k), at.y + 6 * u1 - 3};
        a.v = {140 * u2 - 70, 90 * u3 - 120};
        a.rot = u4 - 0.5f;
        a.vr = 16 * u5 - 8;
        acorns.push_back(a);
    }
}

std::shared_ptr<Surface> Autumn::pumpkinLedge() const {
    if (world_.dockSurf) return world_.dockSurf;
    return world_.grounds.empty() ? nullptr : world_.grounds.front();
}

float2 Autumn::pumpkinCentre(const Pumpkin& p, const Surface& s) const {
    // Measured from the ledge itself, not the pile top, so leaves do not lift a pumpkin.
    return {s.x0 + p.fx * static_cast<float>(s.n - 1), s.y + 0.6f - p.r};
}

std::optional<Autumn::Moon> Autumn::moon() const {
    if (!active || !halloween || world_.desk.screens.empty()) return std::nullopt;
    const Rect& S = world_.desk.screens.front();
    const float r = 0.07f * static_cast<float>(std::min(S.w, S.h));
    const float x = static_cast<float>(S.minX() + 0.8 * S.w);
    // Climbs with dusk from 30% to 19% of the way down: 300 to 190 on a screen 1000 high.
    const float y = static_cast<float>(S.minY()) + (0.3f - 0.11f * smooth(dusk)) * static_cast<float>(S.h);
    return Moon{{x, y}, r};
}

float Autumn::candle(const Pumpkin& p) const {
    // The clock enters the noise reduced, so the flicker keeps its grain after days.
    const float c = static_cast<float>(std::fmod(clock, 1000.0));
    return std::min(1.6f, 0.6f * p.flare + 0.75f + 0.1f * noise1(17 * c + 9 * p.seed) + 0.15f * noise1(7 * c + 30 * p.seed));
}

float4 Autumn::light(float2 q) const {
    if (!active || !halloween) return {};
    const auto ledge = pumpkinLedge();
    if (!ledge) return {};
    float w = 0;
    for (const Pumpkin& p : pumpkins) {
        const float2 c = pumpkinCentre(p, *ledge);
        const float d = std::hypot(c.x - q.x, c.y - q.y) / (9 * p.r);
        // Falls to half at 4.5 radii, where d is 0.5. The sum over the pumpkins is not capped.
        w += 0.75f * candle(p) / (4 * d * d + 1);
    }
    return {w, 0.5f * w, 0.15f * w, 0};
}
