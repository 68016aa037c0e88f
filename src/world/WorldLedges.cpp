// Ledges: relaxing, shedding and shaking piles; following the desktop's windows,
// the Dock and the screens; the occluder list and the ledges' ranks.
#include "world/World.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "residents/Cast.h"

#include <algorithm>
#include <cmath>

namespace {
// Heights are summed over columns one point wide, so a sum is an area, and sqrt(area / kPi) is the
// radius of a disc of that area.
constexpr float kPi = 3.1415925f;

// Clamp that tolerates lo > hi (the result is then hi).
float clampf(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }
} // namespace

// ============================================================================
// [SECTION] Piles
// ============================================================================

void World::relaxSurface(Surface& s, float dt) {
    const auto [left, right] = s.relax(dt, flip);
    if (s.kind == Surface::Kind::ground) return;  // spill over a screen's ends is gone; grounds never melt
    // Spill builds up across steps, so that a trickle leaves as one visible clump once an end
    // passes 5. A spill of 6 gives a radius of sqrt(6 / 3.14) * 1.2, about 1.66; the clamp holds
    // it between 1 and 3.5.
    s.spill[0] += left;
    s.spill[1] += right;
    for (int end = 0; end < 2; ++end) {
        if (s.spill[end] <= 5) continue;
        const bool isLeft = end == 0;
        const float x = isLeft ? s.x0 + 0.5f : s.x0 + static_cast<float>(s.n - 1) - 0.5f;
        const float y = s.y + s.base[isLeft ? 0 : s.n - 1];
        const float dir = isLeft ? -1.f : 1.f;
        const float u1 = rng.unit();
        const float u2 = rng.unit();
        const float r = clampf(std::sqrt(s.spill[end] / kPi) * 1.2f, 1, 3.5f);
        spawnClump({x, y - 1.5f}, {dir * (6 + 14 * u1), -10 + 15 * u2}, r);
        // The whole spill counts as used, even where the clamp changed the clump's radius.
        s.spill[end] = 0;
    }
    if (!settings.snowing()) {
        // Paused: the pile melts, faster as the scene fades out.
        const float melt = dt * (1 - fade) * 6;
        // Nothing melts at fade 1, and at fade 0 a column loses 6 points per second. With fade 0.5
        // and a step of 1/60 s each column loses 0.05.
        for (float& h : s.h) h = std::max(0.f, h - melt);
    }
}

// Takes the fraction f off every column and turns what was visible into clumps and puffs, working
// along the ledge in short random runs. The ledge velocity v is limited to 900 per axis, and carry
// is the share of it the thrown material inherits. knock is the strength reported to the cast;
// without it f is reported.
void World::shed(Surface& s, float2 v, float f, float carry, std::optional<float> knock) {
    const float2 vc{clampf(v.x, -900, 900), clampf(v.y, -900, 900)};
    const float2 hv{carry * vc.x, carry * vc.y};
    int i = 0;
    while (i < s.n) {
        // A run is at least 3 columns long, so the loop always moves on; the last run is cut at
        // the ledge's end.
        const int L = truncToInt(rng.U(3, 13));
        const int end = std::min(s.n, i + L);
        float sum = 0, peak = 0;
        for (int j = i; j < end; ++j) {
            // Hidden columns add nothing to the thrown amount but are still lowered below, so
            // their share disappears without clumps.
            if (!s.vis[j]) continue;
            const float t = s.h[j] * f;
            sum += t;
            peak = std::max(peak, t);
        }
        for (int j = i; j < end; ++j) s.h[j] = s.h[j] - s.h[j] * f;
        if (sum > 0.6f) {
            // A run of 0.6 or less makes no clump, up to 5 makes one, up to 14 two, and more makes
            // three. The last clump takes all that remains, so the shares add up to sum. With sum
            // 10 and a first share of 0.4, the weights are 4 and 6 and the radii about 1.24 and
            // 1.52.
            const int count = sum > 14 ? 3 : (sum > 5 ? 2 : 1);
            float remaining = sum;
            for (int c = 0; c < count; ++c) {
                const float w = c == count - 1 ? remaining : rng.U(0.25f, 0.6f) * remaining;
                const float x = s.x0 + static_cast<float>(i) + rng.unit() * static_cast<float>(end - i);
                // Rounding can put x on the far end of the last run, so the index is held inside
                // the arrays.
                const int col = std::min(s.n - 1, std::max(0, truncToInt(x - s.x0)));
                remaining -= w;
                // The column is already lowered here, so the clump starts within the layer just
                // removed, 10 to 80 percent of the peak above the new top.
                const float y = s.y + s.base[col] - s.h[col] - rng.U(0.1f, 0.8f) * peak;
                const float r = clampf(std::sqrt(w / kPi) * 1.1f, 0.8f, 6);
                const float vx = rng.U(-26, 26) + hv.x;
                const float vy = rng.U(-55, 10) + hv.y;
                spawnClump({x, y}, {vx, vy}, r);
            }
        }
        if (rng.unit() < 0.55f) {
            // All three numbers are drawn before the limit is tested, so a full puff list does not
            // shift the random sequence for what follows.
            const float A = rng.unit(), B = rng.unit(), C = rng.unit();
            if (puffs.size() <= 1600) {
                // The same value goes in twice, as remaining life and as full life; buildFrame
                // fades a puff by their ratio, which therefore starts at 1.
                const float life = 0.7f + 0.5f * C;
                puffs.push_back({{s.x0 + static_cast<float>(i + end) / 2, s.y - peak},
                                 {-24 + 48 * A + 0.4f * hv.x, -34 + 34 * B + 0.4f * hv.y},
                                 2 + 0.9f * peak, life, life, 0.7f});
            }
        }
        i = end;
    }
    // The cast hears of it after the pile has dropped, and gets the limited velocity rather than
    // the raw one.
    cast().surfaceShed(s, vc, knock ? *knock : f);
}

// Window and Dock ledges lose everything, thrown upward: with carry 0.35 the clumps gain 42
// points/s off windows and 56 off the Dock.
void World::shakeAll() {
    for (auto& [id, s] : winSurf) shed(*s, {0, -120}, 1, 0.35f, std::nullopt);
    if (dockSurf) shed(*dockSurf, {0, -160}, 1, 0.35f, std::nullopt);
    for (auto& g : grounds) {
        // Grounds are scaled down directly, so the 70 percent they lose makes no clumps or puffs.
        for (float& h : g->h) h *= 0.3f;
    }
    for (auto& m : cast().men) {
        if (m->act != Snowman::Act::idle) continue;
        // The kicks are added to the current velocities, so repeated shakes build on each other;
        // men busy with another act are left alone.
        m->squash.v -= 4;
        m->headDy.v -= 60;
        m->squint = 0.5f;
    }
}

// Callers must handle null. The result shares ownership, so a holder can outlast the ledge's
// removal from the world; the alive flag is cleared when syncSurfaces or syncDock drops a ledge.
std::shared_ptr<Surface> World::stage() const {
    if (dockSurf) return dockSurf;
    if (!grounds.empty()) return grounds.front();
    return nullptr;
}

// ============================================================================
// [SECTION] Ledge tracking
// ============================================================================

std::shared_ptr<Surface> World::makeLedge(Surface::Kind kind, uint32_t id, const Rect& r, float radius, float cap) {
    // Only builds and places the ledge; the caller stores it and decides whether it starts with a
    // pile.
    auto s = std::make_shared<Surface>(kind, id, radius, cap, rng.U(0, 100));
    s->reset(r);
    return s;
}

// Each lost entry becomes one clump, starting halfway up its former height. A height of 2 gives
// radius 2; heights up to 0.5 give 1, and from 4.5 upward 3.
void World::throwLost(const std::vector<Surface::Lost>& lost, float baselineY) {
    for (const Surface::Lost& c : lost) {
        const float u1 = rng.unit();
        const float u2 = rng.unit();
        spawnClump({c.x, baselineY - 0.5f * c.h}, {-10 + 20 * u1, -20 + 20 * u2},
                   clampf(std::sqrt(2 * c.h), 1, 3));
    }
}

// Keeps a window's pile while its window is away. An empty pile never replaces one
// already kept: windows that jump away together and come back together (or slide off
// and then vanish) would otherwise overwrite their real pile with the empty one of the
// place in between, and come back bare.
void World::cachePile(uint32_t id, const Surface& s) {
    if (cache.count(id) != 0 && s.total() < 1) return;
    // The rectangle is kept with the heights because a pile is only given back at exactly the same
    // place and size.
    cache[id] = {s.rect, s.h, time};
}

void World::syncSurfaces(float dt) {
    // 1. Windows and Dock. The switch counter is read after the window list: a switch
    // made while the list was read must not pass for windows closing.
    desk.pollWindows();
    noticeDesktopSwitch();
    const bool dockChanged = desk.pollDock(time);
    // Besides a reported change, a mismatch between the Dock and its ledge also triggers the sync,
    // so a missing or leftover ledge is put right.
    if (dockChanged || (desk.dock && !dockSurf) || (!desk.dock && dockSurf)) syncDock();
    const bool hasDock = desk.dock.has_value();

    // 2. One ground per screen.
    if (grounds.size() != desk.screens.size()) {
        // Only the number of screens is compared, so a change that keeps the count rebuilds the
        // grounds only if the list was emptied beforehand.
        for (auto& g : grounds) g->alive = false;
        grounds.clear();
        for (size_t i = 0; i < desk.screens.size(); ++i) {
            const Rect& sc = desk.screens[i];
            auto g = makeLedge(Surface::Kind::ground, static_cast<uint32_t>(i), {sc.minX(), sc.maxY(), sc.w, 0}, 0, 7);
            prefill(*g, 2.5f);
            grounds.push_back(std::move(g));
        }
    }

    // 3. Many windows jumping at once is a desktop switch, not a drag.
    int jumped = 0;
    // Windows without a ledge yet have no old place to compare and are not counted. From three
    // jumps on, the loop below sets piles aside instead of shedding them.
    for (const Win& w : desk.windows) {
        auto it = winSurf.find(w.id);
        if (it == winSurf.end()) continue;
        const Rect& r = it->second->rect;
        if (r.x != w.rect.x || r.y != w.rect.y || std::fabs(r.w - w.rect.w) > 1) ++jumped;
    }

    // 4.-5. Each window front to back.
    const float dtc = std::max(0.05f, dt);
    // The share of a 0.1 s shake that this call covers. Used as an exponent below, it makes the
    // loss independent of step length: with f 0.5, six calls of 1/60 s leave 0.5 of the pile, as
    // one call of 0.1 s does.
    const float k = std::min(1.f, dt / 0.1f);
    std::vector<uint32_t> seen;
    seen.reserve(desk.windows.size());
    for (size_t i = 0; i < desk.windows.size(); ++i) {
        const Win& w = desk.windows[i];
        seen.push_back(w.id);
        const bool ok = settings.windowSnow() && hasSky(w.rect);
        // The rank equals the window's index in the occluder list built in step 8, where the Dock,
        // if present, takes slot 0. Both must count alike, since computeVisibility treats the
        // entries before that index as lying in front.
        const int rank = static_cast<int>(i) + (hasDock ? 1 : 0);
        auto it = winSurf.find(w.id);
        if (it == winSurf.end()) {
            if (!ok) continue;
            auto s = makeLedge(Surface::Kind::window, w.id, w.rect, 13, 3);
            // The pile may fill the gap up to the menu bar less 2 points: a top edge at 40 under a
            // bar ending at 30 gives a cap of 8.
            s->cap = clampf(static_cast<float>(w.rect.minY()) - menuBottom(w.rect) - 2, 3, 13);
            auto c = cache.find(w.id);
            // The column counts must match as well, because the cached heights replace the whole
            // array.
            if (c != cache.end() && c->second.rect == w.rect && static_cast<int>(c->second.h.size()) == s->n) {
                s->h = c->second.h;
                cache.erase(c);
            } else if (time < 2.5) {
                // Only windows found in the first 2.5 s of simulation start with a pile; those
                // opened later start bare.
                prefill(*s, 6);
            }
            s->rank = rank;
            winSurf[w.id] = std::move(s);
            continue;
        }
        std::shared_ptr<Surface> s = it->second;
        const float2 d{static_cast<float>(w.rect.minX() - s->rect.minX()),
                       static_cast<float>(w.rect.minY() - s->rect.minY())};
        // Smaller shifts leave the ledge's rectangle as it was, so a slow drift adds up over
        // several calls until it passes 1.5.
        const bool moved = std::fabs(d.x) > 1.5f || std::fabs(d.y) > 1.5f;
        const bool resized = std::fabs(w.rect.w - s->rect.w) > 1.5;
        if (!ok) {
            // Without open sky, or with window snow turned off, the pile drops straight down and
            // the ledge is removed.
            shed(*s, {0, 0}, 1, 0.35f, std::nullopt);
            s->alive = false;
            winSurf.erase(it);
            continue;
        }
        if ((moved || resized) && jumped < 3) {
            if (resized && !moved) {
                const std::vector<Surface::Lost> lost = s->remap(w.rect);
                throwLost(lost, s->y);
            } else {
                const float2 v{d.x / dtc, d.y / dtc};
                // Sideways speed counts in full, downward speed 1.6 times, and upward speed only
                // by half of what exceeds 600. A move of 16 points to the right with dt 0.05 gives
                // v.x 320 and jolt 320, so f is about 0.18, k 0.5 and p about 0.09. A jolt of 160
                // or less sheds nothing.
                const float jolt = std::fabs(v.x) + 1.6f * std::max(0.f, v.y) + 0.5f * std::max(0.f, -600 - v.y);
                lastMoveAt = time;
                const float f = clampf((jolt - 160) / 900, 0, 0.92f);
                const float p = 1 - std::pow(1 - f, k);
                // Shedding comes before the ledge moves, so clumps start where the snow lay. The
                // cast gets f, the full strength, not this call's share p.
                if (p > 0.01f) shed(*s, v, p, 0.18f, f);
                if (resized) {
                    s->reset(w.rect);
                } else {
                    s->carry(w.rect);
                    cast().surfaceCarried(*s, d.x, d.y, jolt);
                }
            }
        } else if (moved || resized) {
            // The pile must be cached before the reset, while the ledge still has the rectangle
            // the pile belongs to.
            cachePile(w.id, *s);
            s->reset(w.rect);
        }
        s->alive = true;
        auto c = cache.find(w.id);
        // A window back at its cached place regains its pile, but only if the ledge is practically
        // empty, so fresh snow is not overwritten.
        if (c != cache.end() && c->second.rect == w.rect && s->total() < 1 &&
            static_cast<int>(c->second.h.size()) == s->n) {
            s->h = c->second.h;
            cache.erase(c);
        }
        s->rank = rank;
    }

    // 6. Ledges whose window is gone.
    std::sort(seen.begin(), seen.end());
    for (auto it = winSurf.begin(); it != winSurf.end();) {
        if (std::binary_search(seen.begin(), seen.end(), it->first)) {
            ++it;
            continue;
        }
        Surface& s = *it->second;
        // Windows that vanish within 2 s of a desktop change went away with that desktop and may
        // return, so their piles are cached; otherwise the window closed and its snow falls.
        if (time - spaceChangedAt >= 2) {
            shed(s, {0, 40}, 1, 0.35f, std::nullopt);
        } else {
            cachePile(it->first, s);
        }
        s.alive = false;
        it = winSurf.erase(it);
    }

    // 7. Old cache entries go.
    std::erase_if(cache, [&](const auto& e) { return !(time - e.second.t < 30); });

    // 8. Occluders: the Dock, then every window front to back.
    std::vector<float4>& occ = frame.gOcc;
    // buildFrame leaves this list alone, so it stays in force until the next call. It has to be
    // complete before step 9 takes its size and step 10 reads it.
    occ.clear();
    if (desk.dock) {
        const Rect& r = *desk.dock;
        occ.push_back({static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)});
    }
    for (const Win& w : desk.windows) {
        occ.push_back({static_cast<float>(w.rect.x), static_cast<float>(w.rect.y), static_cast<float>(w.rect.w),
                       static_cast<float>(w.rect.h)});
    }

    // 9. The ledges in drawing and landing order.
    surfaces.clear();
    if (dockSurf) {
        dockSurf->rank = 0;
        surfaces.push_back(dockSurf);
    }
    // Sorting begins after the Dock, which stays first; the map yields windows by number, not by
    // depth.
    const size_t firstWindow = surfaces.size();
    for (auto& [id, s] : winSurf) surfaces.push_back(s);
    std::stable_sort(surfaces.begin() + static_cast<std::ptrdiff_t>(firstWindow), surfaces.end(),
                     [](const auto& a, const auto& b) { return a->rank < b->rank; });
    for (auto& g : grounds) {
        // The list's size as rank puts every occluder in front of the grounds.
        g->rank = static_cast<int>(occ.size());
        surfaces.push_back(g);
    }

    // 10. Which window columns can receive material.
    for (auto& [id, s] : winSurf) computeVisibility(*s);
}

void World::syncDock() {
    if (!desk.dock) {
        if (dockSurf) {
            shed(*dockSurf, {0, 0}, 1, 0.35f, std::nullopt);
            dockSurf->alive = false;
            dockSurf.reset();
        }
        return;
    }
    const Rect& d = *desk.dock;
    const Rect r{d.minX(), d.minY(), d.w, 0};
    if (dockSurf) {
        // A vertical jump of more than 30 points drops the pile and starts over at the new height;
        // smaller changes keep the pile and throw only what no longer fits.
        if (std::fabs(dockSurf->rect.minY() - d.minY()) > 30) {
            shed(*dockSurf, {0, 0}, 1, 0.35f, std::nullopt);
            dockSurf->reset(r);
        } else {
            const std::vector<Surface::Lost> lost = dockSurf->remap(r);
            throwLost(lost, dockSurf->y);
        }
        return;
    }
    dockSurf = makeLedge(Surface::Kind::dock, 0, r, 15, 15);
    prefill(*dockSurf, 7.5f);
    // Tests the pointer instead of calling cast(), which would create the cast just to tell it
    // about the Dock.
    if (cast_) cast_->dockAppeared(dockSurf);
}

// Returning early leaves the heights as they are, which is bare for a new ledge.
void World::prefill(Surface& s, float mean) {
    float m = mean;
    switch (scene) {
    case SceneID::lunarNewYear:
    case SceneID::rain:
    case SceneID::qixi:
    case SceneID::fireworks:
    case SceneID::midAutumn: return;
    case SceneID::snow:
    case SceneID::countdown:
        if (firstSnowAt && time - *firstSnowAt < 90) return;  // the welcome snowfall starts from clean ledges
        break;
    case SceneID::sakura:
    case SceneID::autumn: m = 0.55f * m; break;
    }
    // A random offset into the noise gives each ledge its own profile.
    const float o = rng.U(0, 50);
    for (int i = 0; i < s.n; ++i) {
        const float fi = static_cast<float>(i);
        // Fine and broad noise vary the height around m, and 0.9 of the column's base is taken
        // off, which evens out the visible top. With both noises at 0, m 6 and base 2 give 4.2.
        s.h[i] = std::max(0.f, m * (1 + 0.12f * noise1(0.09f * fi + 2 * o) + 0.28f * noise1(0.021f * fi + o)) -
                                   0.9f * s.base[i]);
    }
}

namespace {
// The first screen holding the point just below a window's top edge, or -1.
int screenUnderTop(const Desk& desk, const Rect& r) {
    for (size_t i = 0; i < desk.screens.size(); ++i) {
        // The middle of the top edge decides, so a window across two screens belongs to the one
        // under its centre.
        if (desk.screens[i].contains(r.midX(), r.minY() + 1)) return static_cast<int>(i);
    }
    return -1;
}
} // namespace

bool World::hasSky(const Rect& r) const {
    const int i = screenUnderTop(desk, r);
    if (i < 0 || static_cast<size_t>(i) >= desk.menuBarBottom.size()) return false;
    // The gap must exceed 6 points: under a bar ending at 30, a top edge at 36 fails and one at 37
    // passes.
    return static_cast<float>(r.minY()) > static_cast<float>(desk.menuBarBottom[i] + 6);
}

float World::menuBottom(const Rect& r) const {
    const int i = screenUnderTop(desk, r);
    if (i >= 0 && static_cast<size_t>(i) < desk.menuBarBottom.size()) return static_cast<float>(desk.menuBarBottom[i]);
    // A window on no known screen borrows the first screen's bar, and 30 serves when there is
    // none.
    if (!desk.menuBarBottom.empty()) return static_cast<float>(desk.menuBarBottom.front());
    return 30;
}

// Starts with every column hidden, opens those that lie on a screen, then closes those behind
// something nearer. The rank and the occluder list must come from the same poll.
void World::computeVisibility(Surface& s) const {
    std::fill(s.vis.begin(), s.vis.end(), uint8_t{0});
    const float yl = s.y - 0.5f;
    for (const Rect& sc : desk.screens) {
        // The lower bound is included and the upper is not, so a row on the seam of two stacked
        // screens belongs to just one.
        if (!(static_cast<float>(sc.minY()) <= yl && yl < static_cast<float>(sc.maxY()))) continue;
        const int from = std::max(0, truncToInt(static_cast<float>(sc.minX()) - s.x0));
        const int to = std::min(s.n, truncToInt(static_cast<float>(sc.maxX()) - s.x0));
        for (int c = from; c < to; ++c) s.vis[c] = 1;
    }
    // Rank 2 tests entries 0 and 1, never the window's own rectangle.
    const size_t front = std::min(static_cast<size_t>(std::max(0, s.rank)), frame.gOcc.size());
    for (size_t k = 0; k < front; ++k) {
        const float4& o = frame.gOcc[k];
        // Lanes: x, y, width (z), height (w).
        if (!(o.y <= yl && yl <= o.y + o.w)) continue;
        const int l = truncToInt(o.x - s.x0);
        // The covered span is one column wider on each side. For a ledge at x 100 and an occluder
        // from 150 to 200, columns 49 to 100 are closed; one wholly beside the ledge gives an
        // empty range.
        const int from = std::max(0, l - 1);
        const int to = std::min(s.n, truncToInt(o.x + o.z - s.x0) + 1);
        for (int c = from; c < to; ++c) s.vis[c] = 0;
    }
}
