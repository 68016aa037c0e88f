// The fireworks' state and flight: the palette, the sphere of burst directions,
// launches, the climb and the per-step update that bursts shells, runs delayed
// events and drops what has died.
#include "scenes/Fireworks.h"

#include "audio/SoundEffects.h"
#include "core/Random.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// An unset variable gives none, while one set to nothing gives an empty string, so the two stay
// distinct. The constructor and each `reset` read it again.
std::optional<std::string> forcedAct() {
    const char* v = std::getenv("ORVANE_FW_ACT");
    if (!v) return std::nullopt;
    return std::string(v);
}
} // namespace

// Shells carry indices into this table, not colours. `launch` draws its indices with a literal 9
// and wraps with % 9, so a change of length must be made there too.
const std::array<float4, 9> Fireworks::palette = {{
    {1, 0.16f, 0.07f, 1},   // red
    {1, 0.42f, 0.10f, 1},   // orange
    {1, 0.64f, 0.26f, 1},   // amber
    {1, 0.84f, 0.36f, 1},   // yellow
    {0.32f, 0.95f, 0.36f, 1},  // green
    {0.26f, 0.46f, 1, 1},   // blue
    {0.72f, 0.32f, 1, 1},   // violet
    {0.86f, 0.90f, 1, 1},   // pale blue-white
    {1, 0.5f, 0.62f, 1},    // pink
}};

Fireworks::Fireworks(World& world) : forced(forcedAct()), world_(world) {}

SoundEffects* Fireworks::sound() const {
    return world_.sound();
}

// Packs corners, not a size: z and w are the right and bottom edges, so callers take the width as
// z - x and the height as w - y.
std::optional<float4> Fireworks::mainScreen() const {
    if (world_.desk.screens.empty()) return std::nullopt;
    const Rect& r = world_.desk.screens.front();
    return float4{static_cast<float>(r.minX()), static_cast<float>(r.minY()), static_cast<float>(r.maxX()),
                  static_cast<float>(r.maxY())};
}

void Fireworks::reset() {
    stars.clear();
    rising.clear();
    events.clear();
    lights.clear();
    smoke.clear();
    program.clear();
    clock = 0;
    nextShow = 1;
    hand.reset();
    hushUntil = 0;
    forced = forcedAct();
    // Times on the old clock would lie in the future of the new one: the show
    // would think the hand still busy, the children a burst still recent.
    handAt = -100;
    lastBurst = {};
    relightAt = 0;
    // Goes back to zero together with `clock`, so `starNow` restarts at 0. The stars are already
    // cleared, so no birth time counted from the old base is left.
    starBase = 0;
}

void Fireworks::addStar(float2 p, float2 v, float life, float k, float g, float4 colA, float intensity, float4 colB,
                        float change, float tail, float grain, float strobe, int flags) {
    // The seed shares a float with the flags: the whole part holds the flags, the fraction the
    // seed. The factor 0.99 keeps the seed below 1, so it can't carry into the flags.
    const float seed = 0.99f * rng.unit();
    stars.push_back({{p.x, p.y, v.x, v.y},
                     {starNow(), life, k, g},
                     {colA.x, colA.y, colA.z, intensity},
                     {colB.x, colB.y, colB.z, change},
                     {tail, grain, strobe, static_cast<float>(flags) + seed}});
}

// ============================================================================
// [SECTION] Sphere directions
// ============================================================================

std::vector<float4> Fireworks::sphereDirs(int n) {
    // A random axis and angle make one quaternion (qx, qy, qz, qw) that turns the whole set, so
    // two bursts don't show the same pattern.
    const float theta = rng.U(0, 6.28f);
    const float ax = rng.U(-1, 1);
    const float ay = rng.U(-1, 1);
    // The offset keeps three zero draws from giving an axis of length 0, by which the components
    // are divided below.
    const float az = rng.U(-1, 1) + 0.01f;
    const float al = std::sqrt(ax * ax + ay * ay + az * az);
    const float s = std::sin(theta / 2);
    const float qx = ax / al * s, qy = ay / al * s, qz = az / al * s, qw = std::cos(theta / 2);
    std::vector<float4> dirs;
    dirs.reserve(static_cast<size_t>(std::max(0, n)));
    for (int i = 0; i < n; ++i) {
        // Heights are the middles of n equal slices; n = 4 gives 0.75, 0.25, -0.25, -0.75. Slices
        // of equal height cover equal areas of a sphere, so the directions don't crowd at the
        // poles.
        const float y = 1 - 2 * (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float rho = std::sqrt(std::max(0.f, 1 - y * y));
        // Each point turns by the golden angle from the last, which keeps neighbours from lining
        // up; the small jitter breaks the regular spiral.
        const float phi = 2.3999631f * static_cast<float>(i) + rng.U(-0.08f, 0.08f);
        const float vx = rho * std::cos(phi), vy = y, vz = rho * std::sin(phi);
        // v + 2w (q x v) + 2 q x (q x v)
        const float cx = qy * vz - qz * vy, cy = qz * vx - qx * vz, cz = qx * vy - qy * vx;
        const float ccx = qy * cz - qz * cy, ccy = qz * cx - qx * cz, ccz = qx * cy - qy * cx;
        dirs.push_back({vx + 2 * qw * cx + 2 * ccx, vy + 2 * qw * cy + 2 * ccy, vz + 2 * qw * cz + 2 * ccz, 0});
    }
    return dirs;
}

// ============================================================================
// [SECTION] Launches and the climb
// ============================================================================

void Fireworks::launch(Shell shell, float2 to, float size, std::optional<double> arriveIn) {
    const auto scr = mainScreen();
    if (!scr) return;
    const float r = rng.unit();
    const float y0 = scr->w + 30;
    const float H = scr->w - scr->y;
    // Higher targets take longer, within limits. On a screen from y = 0 to 1000, a target at y =
    // 300 gives 730 / 1000 x 2.1 = 1.53, and size 1 then climbs for 1.1 x 1.53 = 1.69 s. A given
    // `arriveIn` bypasses this.
    const float rise = std::min(2.4f, std::max(0.7f, (y0 - to.y) / H * 2.1f));
    const double dur = arriveIn ? *arriveIn : static_cast<double>((0.25f * size + 0.85f) * rise);
    const int col = static_cast<int>(rng.below(9));
    int col2 = static_cast<int>(rng.below(9));
    // Forces two different colours: a double draw of 7 becomes 7 and 1.
    if (col2 == col) col2 = (col + 3) % 9;
    const float2 from{to.x + 60 * r - 30, y0};
    rising.push_back({from, to, clock, dur, shell, size, col, col2, false, 0});
    if (SoundEffects* s = sound()) s->launch(from.x, size);
}

void Fireworks::launchRandom(float size, bool quick, std::optional<Shell> shell) {
    const auto scr = mainScreen();
    if (!scr) return;
    const float W = scr->z - scr->x, H = scr->w - scr->y;
    const float r1 = rng.unit();
    const float r2 = rng.unit();
    float x = scr->x + W * (0.12f + 0.76f * r1);
    const float y = scr->y + H * (0.16f + (quick ? 0.26f : 0.18f) * r2);
    if (!shell) {
        // Repeats are weights: kiku has 3 chances in 12, botan 2 and the other listed kinds 1
        // each. Kamuro is not in the draw and comes only when the caller names it.
        static constexpr Shell table[12] = {Shell::botan, Shell::kiku,      Shell::kiku,   Shell::yanagi,
                                            Shell::henka, Shell::ring,      Shell::palm,   Shell::crossette,
                                            Shell::senrin, Shell::strobe,   Shell::kiku,   Shell::botan};
        shell = table[rng.below(12)];
    }
    x += rng.U(-40, 40);
    launch(*shell, {x, y}, size, std::nullopt);
}

// The climb slows toward the top: at half the time e is 0.75, so three quarters of the way is
// done. The sway of up to 1.5 points takes its phase from the launch x, so shells don't weave in
// step.
float2 Fireworks::climbAt(const Rising& r, double t) {
    const float u = static_cast<float>((t - r.t0) / r.dur);
    const float e = 1 - (1 - u) * (1 - u);
    return {r.from.x + (r.to.x - r.from.x) * e + 1.5f * std::sin(9 * u + r.from.x), r.from.y + (r.to.y - r.from.y) * e};
}

std::optional<float2> Fireworks::climbing() const {
    for (const Rising& r : rising)
        if (r.shaku) return climbAt(r, clock);
    return std::nullopt;
}

// ============================================================================
// [SECTION] Update
// ============================================================================

void Fireworks::rebaseStars() {
    // Past 1024 s a float's step is 1/8192 s; a rebase keeps it finer than that.
    const double span = clock - starBase;
    if (span < 1024) return;
    const double shift = std::floor(span);
    starBase += shift;
    // Ages are unchanged: at clock 1030.5 with base 0 the shift is 1030, and a star born at
    // 1029.25 moves to -0.75, still 1.25 s old against the new now of 0.5.
    for (StarGPU& s : stars) s.b.x -= static_cast<float>(shift);
}

void Fireworks::update(float dt) {
    rebaseStars();
    // 1. The clock; the show runs only while the scene is on and the sky is dark.
    if (active) {
        clock += static_cast<double>(dt);
        if (autoShow && world_.fade > 0.5f && dusk > 0.6f) runShow();
    } else {
        // When inactive, the clock runs on only until what is in the air has died, then stops.
        // Events and lights aren't part of the test, so any left over wait with it.
        if (!showing && stars.empty() && rising.empty() && smoke.empty() && !senko) return;
        clock += static_cast<double>(dt);
    }

    // 2. Climbing shells: arrivals burst (swap-removed), a shaku ball sheds trail sparks.
    for (size_t i = 0; i < rising.size();) {
        Rising& r = rising[i];
        if (clock - r.t0 >= r.dur) {
            // A copy, since a reference into `rising` would dangle if a burst made the vector
            // grow.
            const Rising done = r;
            if (done.shaku) {
                shakuBurst(done.to, done.col, done.col2);
            } else {
                burst(done.shell, done.to, done.size, done.col, done.col2);
            }
            // The last shell fills the gap and `i` stays put, so the moved shell gets its own
            // check in this step.
            rising[i] = rising.back();
            rising.pop_back();
            continue;
        }
        if (r.shaku) {
            // The debt carries fractions between steps, so the rate holds at 70 sparks a second
            // whatever dt is: a step of 1/60 s owes 1.17, sheds one and keeps 0.17.
            r.sparkDebt += 70 * dt;
            while (r.sparkDebt >= 1) {
                r.sparkDebt -= 1;
                const float2 p = climbAt(r, clock);
                const float vx = rng.U(-18, 18);
                const float vy = rng.U(10, 50);
                const float life = rng.U(0.5f, 0.9f);
                const float4 c{1, 0.72f, 0.38f, 1};
                addStar(p, {vx, vy}, life, 2.4f, 50, c, 0.7f, c, 2, 0.04f, 0.7f, 0, StarFlag::cool);
            }
        }
        ++i;
    }

    // 3. Due events.
    runDueEvents();

    // 4. Dead stars; 5. old burst lights; 6. smoke drifts, grows and dies.
    const float now = starNow();
    // Erasing keeps the remaining stars in birth order, which a swap-remove as used for `rising`
    // would not.
    std::erase_if(stars, [now](const StarGPU& s) { return now - s.b.x > s.b.y; });
    std::erase_if(lights, [this](const Light& l) { return clock - l.t0 > 4; });
    for (Smoke& s : smoke) {
        s.p.x += (s.v.x + 0.25f * world_.wind) * dt;
        s.p.y += s.v.y * dt;
        s.r += 3.5f * dt;
    }
    std::erase_if(smoke, [this](const Smoke& s) { return clock - s.t0 > static_cast<double>(s.life); });
}

void Fireworks::runDueEvents() {
    // The stable sort lets events with equal times run in the order they were added.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    size_t next = 0;
    while (next < events.size() && events[next].at <= clock) {
        // Moved out before the call: if the action appends to `events`, the vector may reallocate,
        // which would destroy a function still running inside it.
        std::function<void()> run = std::move(events[next].run);
        ++next;
        run();  // may append to `events`
    }
    // The run entries go in one erase after the loop, so `next` stays a valid index while actions
    // append.
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(next));
}
