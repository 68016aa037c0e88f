/*
 * Moves a night scene in which birds fill 13 slots along an arch between two stars, after which a
 * meeting begins. Each update advances the clock, then, while active, deepens the night, decides
 * whether the bridge is wanted, launches the flock shortly after it goes up, flies the birds and
 * steps the meeting. Bridge positions come from one cached band: its two stars give the arch, and
 * the arch gives the slots. A slot is taken through claims or by a bird that is not leaving, so
 * residents must claim before the flock fills the rest.
 */
#include "scenes/Qixi.h"

#include "core/Random.h"
#include "residents/Cast.h"
#include "residents/Snowman.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {

float2 add(float2 a, float2 b) { return {a.x + b.x, a.y + b.y}; }
float2 sub(float2 a, float2 b) { return {a.x - b.x, a.y - b.y}; }
float2 mul(float2 a, float k) { return {a.x * k, a.y * k}; }

// The turn the sprite drawings use.
float2 rot(float2 v, float a) {
    // With y down, a positive angle turns +x upward on screen: at 0.78, {1, 0} becomes about
    // {0.71, -0.70}.
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

// Squared distance is enough for finding the nearest slot, and saves the root.
float dist2(float2 a, float2 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Edges count as inside.
bool inside(const float4& r, float2 p) { return p.x >= r.x && p.x <= r.x + r.z && p.y >= r.y && p.y <= r.y + r.w; }

} // namespace

void Qixi::reset() {
    bridgeOn = false;
    night = 0;
    heldFor = 0;
    claims.clear();
    birds.clear();
    meet = -1;
    together = 0;
    sparks.clear();
    strips.clear();
    sway = swayV = 0;
    // The clock runs on through a reset, so the first automatic bridge is due 42 s from this
    // moment, not at a fixed clock time.
    autoAt = clock + 42;
    autoUntil = -1;
}

// ---- The sky ------------------------------------------------------------------

Qixi::Band Qixi::bandFor(const Rect& screen, float2 mid) {
    // Works backwards from the wanted midpoint of the two stars. That midpoint is not the band's
    // centre: it lies about 0.17 widths left of it and 0.09 heights above it before tilting, so
    // this offset is turned and subtracted from mid to find the centre.
    Band b;
    b.w = 1.2f * static_cast<float>(screen.w);
    b.h = b.w / 2.167f;
    b.ang = 0.78f;
    const float2 m{(vegaUV.x + altairUV.x) / 2, (vegaUV.y + altairUV.y) / 2};
    const float2 o{(m.x - 0.5f) * b.w, (m.y - 0.5f) * b.h};
    b.c = sub(mid, rot(o, b.ang));
    return b;
}

namespace {
// Maps 0..1 band coordinates to world points; {0.5, 0.5} is the centre the band tilts about.
float2 bandPoint(const Qixi::Band& b, float2 uv) {
    return add(b.c, rot({(uv.x - 0.5f) * b.w, (uv.y - 0.5f) * b.h}, b.ang));
}
} // namespace

// Tries an 8 by 8 grid of star midpoints, 0.30 to 0.65 across the screen and 0.13 to 0.34 down it,
// and keeps the cheapest. The result depends on the windows at the time of the call, which is why
// band() caches it.
Qixi::Band Qixi::place(const Rect& screen) const {
    // Every on-screen window; the Dock, listed first when there is one, is no obstacle.
    const std::vector<float4>& occ = world_.frame.gOcc;
    const size_t first = world_.desk.dock && !occ.empty() ? 1 : 0;
    auto covered = [&](float2 p) {
        for (size_t i = first; i < occ.size(); ++i)
            if (inside(occ[i], p)) return true;
        return false;
    };
    const auto& bars = world_.desk.menuBarBottom;
    const float topLimit = bars.empty() ? 80.f : static_cast<float>(bars.front()) + 50;
    const float W = static_cast<float>(screen.w), H = static_cast<float>(screen.h);
    const float left = static_cast<float>(screen.minX()), top = static_cast<float>(screen.minY());
    const float right = static_cast<float>(screen.maxX());
    // Stands if the limits below reject the whole grid, as they may on a small screen.
    float2 best{static_cast<float>(screen.midX()), top + 0.2f * H};
    float bestTotal = INFINITY;
    for (int i = 0; i < 8; ++i) {
        const float fx = 0.30f + 0.05f * static_cast<float>(i);
        for (int j = 0; j < 8; ++j) {
            const float fy = 0.13f + 0.03f * static_cast<float>(j);
            const float2 mid{left + fx * W, top + fy * H};
            const Band b = bandFor(screen, mid);
            const float2 V = bandPoint(b, vegaUV), A = bandPoint(b, altairUV);
            // The middle of the arch must clear the menu bar, and both stars must keep 40 points
            // from the screen's sides.
            if (bridgeArch(A, V, 0.5f).y < topLimit) continue;
            if (std::min(A.x, V.x) < left + 40 || std::max(A.x, V.x) > right - 40) continue;
            float cost = 0;
            if (covered(V)) cost += 4;
            if (covered(A)) cost += 4;
            // The samples at k = 0 and 8 are the stars themselves, so a covered star costs 5 in
            // all and another covered sample 1.
            for (int k = 0; k <= 8; ++k)
                if (covered(bridgeArch(A, V, static_cast<float>(k) / 8))) cost += 1;
            // Position alone ranges from 0.26 to 0.98, so one covered sample outweighs it: a clear
            // spot beats a covered one wherever it lies. Among equals, higher and more central
            // wins, and an exact tie keeps the earlier candidate.
            const float total = 2 * fy + 1.5f * std::fabs(fx - 0.5f) + cost;
            if (total < bestTotal) bestTotal = total, best = mid;
        }
    }
    return bandFor(screen, best);
}

// Const for its callers but fills the mutable cache. A changed main screen forces a new placement;
// windows moving about do not, so the stars hold still during the night.
std::optional<Qixi::Band> Qixi::band() const {
    if (world_.desk.screens.empty()) return std::nullopt;
    const Rect& main = world_.desk.screens.front();
    if (layout && layoutFor == main) return layout;
    layout = place(main);
    layoutFor = main;
    return layout;
}

std::optional<float2> Qixi::skyPoint(float2 uv) const {
    const auto b = band();
    if (!b) return std::nullopt;
    return bandPoint(*b, uv);
}

// ---- The bridge ---------------------------------------------------------------

float2 Qixi::bridgeArch(float2 a, float2 b, float t) {
    // A quadratic curve whose control point stands 0.42 of the chord off its middle, which lifts
    // the curve itself by half that. From {0, 0} to {100, 0} the control point is {50, -42} and t
    // = 0.5 gives {50, -21}.
    const float2 d = sub(b, a);
    const float L = std::sqrt(d.x * d.x + d.y * d.y);
    // The floor of 1 avoids dividing by zero when the ends coincide; the flip after it makes the
    // arch bulge upward whichever end comes first.
    float2 n = mul({-d.y, d.x}, 1 / std::max(1.f, L));
    if (n.y > 0) n = mul(n, -1);
    const float2 q = add(mul(add(a, b), 0.5f), mul(n, 0.42f * L));
    const float u = 1 - t;
    return add(add(mul(a, u * u), mul(q, 2 * t * u)), mul(b, t * t));
}

std::optional<float2> Qixi::arch(float t) const {
    const auto a = altair(), v = vega();
    if (!a || !v) return std::nullopt;
    return bridgeArch(*a, *v, t);
}

// In double: in single precision the middle slot would land just short of 0.5 and
// face the wrong way.
float Qixi::slotT(int i) { return static_cast<float>(static_cast<double>(i) * 0.88 / 12 + 0.06); }

std::optional<float2> Qixi::slotPoint(int i) const {
    auto p = arch(slotT(i));
    if (!p) return std::nullopt;
    // The 0.7 phase step per slot sends the 1.3 point bob along the bridge as a wave, so
    // neighbours do not rise together.
    p->y += 1.3f * static_cast<float>(std::sin(0.7 * i + 1.6 * clock));
    return p;
}

float Qixi::slotAngle(int i) const {
    const float t = slotT(i);
    // Slope taken across the arch; even the end slots, at 0.06 and 0.94, stay within 0..1 here.
    // The difference is then turned to point right, so the angle stays within a quarter turn and
    // no bird is upside down.
    const auto a = arch(t + 0.01f), b = arch(t - 0.01f);
    if (!a || !b) return 0;
    float2 g = sub(*a, *b);
    if (g.x < 0) g = mul(g, -1);
    return std::atan2(-g.y, g.x);
}

float Qixi::slotSide(int i) const {
    const auto a = altair(), v = vega();
    if (!a || !v) return 1;
    // The arch runs from altair at t = 0 to vega at t = 1. The first half faces vega and the rest
    // faces altair, so both halves look toward the middle.
    const float d = v->x > a->x ? 1.f : -1.f;
    return slotT(i) < 0.5f ? d : -d;
}

std::optional<float2> Qixi::slot(int id) const {
    const auto it = claims.find(id);
    if (it == claims.end()) return std::nullopt;
    return slotPoint(it->second);
}

float Qixi::side(int id) const {
    const auto it = claims.find(id);
    if (it == claims.end()) return 1;
    return slotSide(it->second);
}

// Repeated calls for one id return the slot it already holds. None is returned while the bridge is
// down or when no slot is free.
std::optional<int> Qixi::claim(int id, float2 p) {
    if (!bridgeOn) return std::nullopt;
    if (const auto it = claims.find(id); it != claims.end()) return it->second;
    bool taken[kSlots] = {};
    for (const auto& [who, s] : claims) taken[s] = true;
    // A flock bird reserves its slot from launch, while still in the air; leaving birds give
    // theirs up.
    for (const Bird& b : birds)
        if (!b.leaving) taken[b.slot] = true;
    std::optional<int> best;
    float bestD = 0;
    for (int s = 0; s < kSlots; ++s) {
        if (taken[s]) continue;
        // Without a band the distance is 0 for each free slot, so the lowest numbered one is
        // taken.
        const float d = dist2(slotPoint(s).value_or(p), p);
        if (!best || d < bestD) best = s, bestD = d;
    }
    if (best) claims[id] = *best;
    return best;
}

// ---- The step -----------------------------------------------------------------

void Qixi::update(float dt, float2 pointer, bool held) {
    clock += dt;
    if (!active) {
        // Clears up once after the scene is switched off; later inactive steps find nothing left
        // and just advance the clock.
        if (night > 0 || !strips.empty()) reset();
        return;
    }
    // The band is placed against the windows present when the night begins.
    if (night < 0.05f) layout.reset();
    // For the first 0.4 s the line above drops the placement at each step; once night passes 0.05
    // it stays.
    night = std::min(1.f, night + 0.125f * dt);
    if (strips.empty() && bambooBase())
        for (int h = 0; h < 5; ++h) addStrip(h);
    swingStrips(dt, pointer);
    // One step without the hold starts the count over.
    heldFor = held ? heldFor + dt : 0;

    if (clock > autoAt && night > 0.95f) {
        // The next turn is set 8 to 12 minutes ahead even if a bridge is already up; that turn is
        // then skipped, not postponed.
        autoAt = clock + 480 + 240 * static_cast<double>(rng.unit());
        if (!bridgeOn) autoUntil = clock + 26;
    }
    const bool wanted = (heldFor > 0.4f || autoUntil > clock) && night > 0.6f;
    if (wanted && !bridgeOn) {
        bridgeOn = true;
        // The short wait gives resident magpies time to claim slots before the flock takes the
        // free ones.
        spawnAt = clock + 0.15;
        meet = -1;
        together = 0;
    } else if (!wanted && bridgeOn) {
        bridgeDown();
    }
    if (bridgeOn && spawnAt > 0 && clock > spawnAt) launchFlock();
    for (Bird& b : birds) flyBird(b, dt);
    std::erase_if(birds, [](const Bird& b) { return b.leaving && b.t >= b.dur; });
    stepMeeting(dt);
}

// Clearing the claims releases the residents, and resetting meet ends the walk; sparks already in
// the air burn out by themselves.
void Qixi::bridgeDown() {
    bridgeOn = false;
    claims.clear();
    meet = -1;
    if (world_.desk.screens.empty()) return;
    const Rect& main = world_.desk.screens.front();
    for (Bird& b : birds) {
        if (b.leaving) continue;
        b.leaving = true;
        b.delay = 0.4f * rng.unit();
        // The flight fields swap roles for leaving: ctrl holds the start and from the goal, 80
        // points past the nearer side and 80 to 200 points higher.
        b.ctrl = b.p;
        const float x = b.p.x > main.midX() ? static_cast<float>(main.maxX()) + 80 : static_cast<float>(main.minX()) - 80;
        b.from = {x, b.p.y - (80 + 120 * rng.unit())};
        b.t = 0;
        b.dur = 1.3f + 0.7f * rng.unit();
    }
}

void Qixi::launchFlock() {
    // Marks the launch as done, so it runs once per bridge, and lets stepMeeting start counting.
    spawnAt = -1;
    std::vector<int> free;
    for (int s = 0; s < kSlots; ++s) {
        bool held = false;
        for (const auto& [id, c] : claims) held = held || c == s;
        if (!held) free.push_back(s);
    }
    // Delays grow with the place in this list, so shuffling makes the bridge fill in scattered
    // order rather than from one end.
    rng.shuffle(free);
    for (size_t k = 0; k < free.size(); ++k) {
        const int j = free[k];
        const auto T = slotPoint(j);
        if (!T || world_.desk.screens.empty()) continue;
        const Rect& main = world_.desk.screens.front();
        const float H = static_cast<float>(main.h);
        // Most come from the side of the screen their slot lies on.
        const bool leftHalf = T->x < main.midX();
        const bool fromLeft = rng.unit() < (leftHalf ? 0.8f : 0.2f);
        Bird b;
        b.from = {fromLeft ? static_cast<float>(main.minX()) - 60 : static_cast<float>(main.maxX()) + 60,
                  static_cast<float>(main.minY()) + (0.05f + 0.4f * rng.unit()) * H};
        b.ctrl = {(b.from.x + T->x) / 2, (b.from.y + T->y) / 2 - (60 + 80 * rng.unit())};
        b.p = b.from;
        b.t = 0;
        b.dur = 1.4f + 0.8f * rng.unit();
        // With 13 free slots the last bird waits 2.4 to 2.65 s and flies at most 2.2 s, so the
        // flock is in place within about 5 s.
        b.delay = 0.2f * static_cast<float>(k) + 0.25f * rng.unit();
        b.slot = j;
        b.seed = 50 * rng.unit();
        b.bodyR = 6.2f + 0.6f * rng.unit();
        b.leaving = false;
        b.flap = 0;
        b.side = 1;
        birds.push_back(b);
    }
}

void Qixi::flyBird(Bird& b, float dt) {
    if (b.delay > 0) {
        b.delay -= dt;
        return;
    }
    // Clamped, so a landed bird keeps s = 1 and a leaving one reaches the t >= dur that update
    // removes it by.
    b.t = std::min(b.dur, b.t + dt);
    const float s = b.t / b.dur;
    if (b.leaving) {
        // Starts slowly, then speeds away.
        const float q = s * s;
        // A middle control point 60 points above the straight line bends the way out into a rising
        // arc.
        const float2 m = sub(mul(add(b.from, b.ctrl), 0.5f), {0, 60});
        b.p = add(add(mul(b.ctrl, (1 - q) * (1 - q)), mul(m, 2 * q * (1 - q))), mul(b.from, q * q));
        b.flap += 40 * dt;
        b.side = b.from.x >= b.p.x ? 1.f : -1.f;
        return;
    }
    // A fast start and a gentle landing on the bobbing slot.
    const float2 T = slotPoint(b.slot).value_or(b.p);
    // Halfway through the time o is already 0.75. The slot is looked up afresh each step, and at o
    // = 1 the curve gives exactly that point, so a perched bird rides the bob.
    const float o = 1 - (1 - s) * (1 - s);
    b.p = add(add(mul(b.from, (1 - o) * (1 - o)), mul(b.ctrl, 2 * o * (1 - o))), mul(T, o * o));
    if (s >= 1) {
        b.flap = 0.55f + 0.22f * static_cast<float>(std::sin(2.2 * clock + b.seed));
        b.side = slotSide(b.slot);
    } else {
        b.flap += 40 * dt;
        b.side = T.x >= b.p.x ? 1.f : -1.f;
    }
}

void Qixi::stepMeeting(float dt) {
    // Counting waits until the flock is launched and stops once the walk has begun, so a magpie
    // leaving later does not interrupt it.
    if (bridgeOn && meet < 0 && spawnAt < 0) {
        int filled = 0;
        for (const Bird& b : birds)
            if (!b.leaving && b.t >= b.dur) ++filled;
        // A resident counts once it perches with a claim; one still flying to its slot does not.
        for (const auto& m : world_.cast().men)
            if (m->species == Species::magpie && m->act == Snowman::Act::perch && claims.count(m->id)) ++filled;
        if (filled > 12) meet = 0;
    }
    if (meet >= 0) {
        const float before = meet;
        meet += dt / 3.4f;
        // Comparing before and after catches the single step that crosses 1, 3.4 s after the
        // start, so the burst happens once although meet keeps growing.
        if (before < 1 && meet >= 1) {
            if (const auto mid = arch(0.5f)) {
                together = 0;
                for (int i = 0; i < 26; ++i) {
                    Spark s;
                    s.p = {mid->x, mid->y - 24};
                    const float a = 6.28f * rng.unit();
                    const float v = 20 + 70 * rng.unit();
                    // The -30 tilts the burst upward, since y points down.
                    s.v = {v * std::cos(a), v * std::sin(a) - 30};
                    s.life = 0;
                    s.maxLife = 1.2f + 1.2f * rng.unit();
                    sparks.push_back(s);
                }
            }
        }
        if (meet >= 1) together += dt;
    }
    // The floor at 0 keeps a very long step from reversing the sparks; at dt = 1/60 they keep
    // about 0.977 of their speed.
    const float damp = std::max(0.f, 1 - 1.4f * dt);
    for (Spark& s : sparks) {
        s.life += dt;
        s.p = add(s.p, mul(s.v, dt));
        s.v = {s.v.x * damp, s.v.y * damp + 8 * dt};
    }
    std::erase_if(sparks, [](const Spark& s) { return s.life > s.maxLife; });
}
