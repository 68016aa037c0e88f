// Index: [Reset and the step] [Midnight] [Starting] [Formations] [Show launches]
//        [Drones] [Drawing]
#include "scenes/Countdown.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "scenes/Fireworks.h"
#include "world/World.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numeric>

namespace {

std::chrono::system_clock::time_point wallNow(const World& w) {
    // A clock set on the world takes precedence over the system's, so the date and midnight can be
    // driven from outside.
    return w.wallClock ? w.wallClock() : std::chrono::system_clock::now();
}

std::tm localTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::time_t wholeSeconds(std::chrono::system_clock::time_point t) {
    // floor rounds down before the epoch as well, where a plain cast would round towards zero.
    return static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count());
}

} // namespace

// ==== [Reset and the step] ======================================================

void Countdown::reset() {
    // lastMidnight is left alone, so a midnight that has already been started is not started again
    // after a reset.
    running = false;
    drones.clear();
    shown.clear();
    box.reset();
    rehearseAt = -1;
    armed = false;
    beat = 0;
}

void Countdown::update(float dt) {
    clock += static_cast<double>(dt);
    if (!active) {
        if (running || armed) reset();
        return;
    }

    // Once per activation: a scene picked by hand rehearses, unless midnight is due.
    if (!armed) {
        armed = true;
        // secondsToMidnight has a value only in the last minute of the year; then the rehearsal is
        // skipped and the real countdown takes over.
        if (world_.settings.sceneMode() == "countdown" && !secondsToMidnight()) rehearseAt = clock + 4;
    }

    if (!running) {
        if (rehearseAt > 0 && rehearseAt <= clock) {
            rehearseAt = -1;
            // Early in January the year just begun is still the one celebrated.
            const std::tm now = localTime(wholeSeconds(wallNow(world_)));
            const bool earlyJanuary = now.tm_mon == 0 && now.tm_mday <= 15;
            // A lead of 12.5 gives 2.5 seconds of waiting line before the 10. A rehearsal on 10
            // January 2030 shows 2030, one on 20 January shows 2031.
            start(12.5, now.tm_year + 1900 + (earlyJanuary ? 0 : 1));
        } else if (const auto m = midnightAhead(); m && m->in > 1 && m->in <= 13.5 && m->at != lastMidnight) {
            // Noted before the start, so the same midnight cannot match again. The year below is
            // read at that instant and is therefore already the new one.
            lastMidnight = m->at;
            start(m->in, localTime(static_cast<std::time_t>(m->at)).tm_year + 1900);
        }
    }

    if (!running || !box) return;
    // Seconds from zero, negative before it; all the timing below hangs on this value.
    const double e = clock - zeroAt;
    if (e > endAt - zeroAt) {
        running = false;
        drones.clear();
        return;
    }

    // The formation of the moment.
    if (e < -10) {
        // The "~" is only a key that no digit or year can equal; show ignores the repeated calls
        // while it stays the same.
        show("~", waitingLine());
    } else if (e < 0) {
        // Rounds up, so 10 shows from -10 until just before -9, and 1 lasts until zero: at -0.4
        // the result is still 1.
        const std::string digit = std::to_string(static_cast<int>(std::ceil(-e)));
        // Tested here as well as in show, so that beat rises once per digit and the shape is not
        // asked for on every step.
        if (digit != shown) {
            beat += 1;
            show(digit, shape(digit));
        }
    } else if (!rained) {
        const std::string y = std::to_string(year);
        show(y, shape(y));
    }

    // The salvo, timed to burst around the year as it forms.
    if (!salvoFired && e > -0.8) {
        // Leaving at about -0.8 with 1.62 to 1.78 seconds to go, the shells burst some 0.8 to 1
        // second after zero.
        salvoFired = true;
        const float h = box->h;
        const float2 c = box->c;
        const float half = yearHalfWidth();
        // Half the year's width in points, or 1.5 box heights when no width is known. The dx
        // values count in this unit, dy in box heights, negative being up.
        const float W = half > 0 ? h * half : 1.5f * h;
        struct Aim {
            Shell shell;
            float dx, dy, size;
        };
        static constexpr Aim salvo[4] = {{Shell::kamuro, -1.9f, -0.5f, 0.8f},
                                         {Shell::kamuro, 1.9f, -0.5f, 0.8f},
                                         {Shell::kiku, -1.2f, -1.7f, 0.6f},
                                         {Shell::henka, 1.2f, -1.7f, 0.6f}};
        for (const Aim& a : salvo) {
            const double arrive = rng.U(1.62f, 1.78f);
            world_.fireworks().launch(a.shell, {c.x + a.dx * W, c.y + a.dy * h}, a.size, arrive);
        }
    }

    if (!zeroFired && e >= 0) {
        zeroFired = true;
        beat += 1;
    }

    // The lit drones burn out into gold rain.
    if (!rained && e > 5) {
        // Set first, so this happens once and the year is no longer called up; otherwise show
        // could light the drones again after want drops to 0.
        rained = true;
        std::vector<float2> lit;
        for (const Drone& d : drones)
            if (d.on > 0.5f) lit.push_back(d.p);
        world_.fireworks().goldRain(lit);
        for (Drone& d : drones)
            d.want = 0;
    }

    if (e > 0.8 && e < 22 && clock >= nextLaunch) launchShow(e);
    // Comes after the formations, so new targets already pull in this step.
    stepDrones(dt);
}

// ==== [Midnight] ================================================================

std::optional<Countdown::Midnight> Countdown::midnightAhead() const {
    // Keeps the fraction of a second, which the whole-second calendar fields below drop; the
    // remaining time needs it.
    const auto now = wallNow(world_);
    const std::tm today = localTime(wholeSeconds(now));
    // tm_mon counts from 0, so 11 is December.
    if (today.tm_mon != 11 || today.tm_mday != 31) return std::nullopt;
    std::tm next{};
    next.tm_year = today.tm_year + 1;
    next.tm_mon = 0;
    next.tm_mday = 1;
    next.tm_isdst = -1; // whatever the zone says for that instant
    const std::time_t at = std::mktime(&next);
    if (at == static_cast<std::time_t>(-1)) return std::nullopt;
    const double in = std::chrono::duration<double>(std::chrono::system_clock::from_time_t(at) - now).count();
    // Only the last minute counts: at 23:59:48.5 the result is 11.5, earlier in the day there is
    // none.
    if (!(in < 60)) return std::nullopt;
    return Midnight{static_cast<int64_t>(at), in};
}

std::optional<double> Countdown::secondsToMidnight() const {
    const auto m = midnightAhead();
    if (!m) return std::nullopt;
    return m->in;
}

// ==== [Starting] ================================================================

void Countdown::start(double lead, int newYear) {
    World& w = world_;
    const Surface* ledge =
        w.dockSurf ? w.dockSurf.get() : (w.grounds.empty() ? nullptr : w.grounds.front().get());
    // Leaves before running is set, so without a ledge nothing has begun.
    if (!ledge) return;

    year = newYear;
    shapes.clear();
    spacing = 0;
    box = place();

    running = true;
    // From here on the count follows the scene clock alone; the wall clock only supplied the lead.
    zeroAt = clock + lead;
    endAt = zeroAt + kAfterMidnight;
    salvoFired = zeroFired = rained = false;
    // Otherwise a formation with the same key as the last one of an earlier run would be ignored.
    shown.clear();
    beat = 0;
    nextLaunch = zeroAt + 0.8;

    // They leap off the ledge dark and fall back onto their springs until the
    // first formation calls them.
    drones.clear();
    drones.reserve(kDrones);
    const float x0 = ledge->x0, n = static_cast<float>(ledge->n);
    for (int i = 0; i < kDrones; ++i) {
        // Keeps 30 points clear of both ends; the last column is at x0 + n - 1.
        const float x = rng.U(x0 + 30, x0 + n - 31);
        const float vx = 40 * rng.unit() - 20;
        const float vy = -(100 * rng.unit() + 60);
        const float tw = 6.28f * rng.unit();
        Drone d;
        d.p = {x, ledge->y - 2};
        d.v = {vx, vy};
        d.target = d.p;
        d.tw = tw;
        drones.push_back(d);
    }
}

// ==== [Formations] ==============================================================

void Countdown::show(const std::string& text, const std::vector<float2>& pts) {
    // Only the key is compared, so different points under the same text have no effect.
    if (text == shown || !box) return;
    shown = text;

    // Targets and drones ranked along the same slanted axis, so paths cross little.
    const Box b = *box;
    std::vector<float2> targets;
    targets.reserve(pts.size());
    for (const float2& q : pts)
        targets.push_back({q.x * b.h + b.c.x, q.y * b.h + b.c.y});
    auto key = [](float2 p) { return p.x + 0.2f * p.y; };
    std::stable_sort(targets.begin(), targets.end(), [&](float2 a, float2 c) { return key(a) < key(c); });
    std::vector<size_t> order(drones.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorts indices and leaves the drones in place.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t c) { return key(drones[a].p) < key(drones[c].p); });

    // The drones left over keep their places and go dark.
    std::vector<bool> given(drones.size(), false);
    const size_t m = targets.size(), n = drones.size();
    if (n > 0) {
        for (size_t i = 0; i < m; ++i) {
            // Spreads the targets evenly over the ranked drones: 4 targets and 10 drones take
            // ranks 0, 2, 5 and 7. With more targets than drones, some drones are assigned twice
            // and the later target wins.
            const size_t k = order[std::min(i * n / m, n - 1)];
            drones[k].target = targets[i];
            drones[k].want = 1;
            given[k] = true;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        if (given[k]) continue;
        // The speed is not cleared, so a drone swings past this spot before its spring brings it
        // back.
        drones[k].target = drones[k].p;
        drones[k].want = 0;
    }
}

// ==== [Show launches] ===========================================================

void Countdown::launchShow(double e) {
    Fireworks& fw = world_.fireworks();
    if (e > 17 && e < 19) {
        // A flurry of three big ones.
        static constexpr Shell big[3] = {Shell::kamuro, Shell::kiku, Shell::yanagi};
        for (int i = 0; i < 3; ++i) {
            const float size = 1 + 0.3f * rng.unit();
            const Shell shell = big[rng.below(3)];
            fw.launchRandom(size, false, shell);
        }
        // 2.2 seconds outlasts the two-second window, so there is only one flurry per show.
        nextLaunch = clock + 2.2;
        return;
    }
    const std::optional<float4> scr = fw.mainScreen();
    if (e < 5 && scr && box) {
        // Beside the year, clear of it.
        const float half = yearHalfWidth();
        // Half the year's width plus 90 points of clearance on each side.
        const float bw = (half > 0 ? box->h * half : 1.5f * box->h) + 90;
        const float cx = box->c.x;
        const float leftSpace = cx - bw - scr->x, rightSpace = scr->z - (cx + bw);
        float x = 0;
        // With 200 points on the left and 40 on the right it must be left; with room on both sides
        // chance decides.
        if (leftSpace > 60 && (rightSpace < 60 || rng.unit() < 0.5f)) {
            x = scr->x + rng.unit() * leftSpace;
        } else {
            // The max keeps the range positive when the year leaves no room on the right.
            x = cx + bw + rng.unit() * std::max(1.f, rightSpace);
        }
        static constexpr Shell beside[4] = {Shell::kiku, Shell::botan, Shell::henka, Shell::crossette};
        const Shell shell = beside[rng.below(4)];
        const float y = scr->y + (0.12f + 0.28f * rng.unit()) * (scr->w - scr->y);
        const float size = 0.55f + 0.25f * rng.unit();
        fw.launch(shell, {x, y}, size, std::nullopt);
        nextLaunch = clock + 0.6 + 0.6 * static_cast<double>(rng.unit());
        return;
    }
    const float size = 0.6f + 0.4f * rng.unit();
    const bool quick = rng.unit() < 0.4f;
    fw.launchRandom(size, quick, std::nullopt);
    if (rng.unit() < 0.15f) fw.fan();
    // The next launch follows 0.45 to 1.2 seconds later.
    nextLaunch = clock + 0.45 + 0.75 * static_cast<double>(rng.unit());
}

// ==== [Drones] ==================================================================

void Countdown::stepDrones(float dt) {
    // A spring of stiffness 70, damped to 0.95 of critical: a little overshoot.
    constexpr float k = 70, damping = 15.8965f;
    for (Drone& d : drones) {
        // Drones light up more slowly than they go dark; the min stops a long step from
        // overshooting.
        const float rate = d.on < d.want ? std::min(1.f, 5 * dt) : std::min(1.f, 8 * dt);
        d.on += (d.want - d.on) * rate;
        // The new speed is used for the position right below; this order keeps a stiff spring
        // steadier than moving by the old speed would.
        d.v.x += ((d.target.x - d.p.x) * k - damping * d.v.x) * dt;
        d.v.y += ((d.target.y - d.p.y) * k - damping * d.v.y) * dt;
        d.p.x += d.v.x * dt;
        d.p.y += d.v.y * dt;
    }
}

// ==== [Drawing] =================================================================

void Countdown::emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<LabelDraw>&,
                     float fade) {
    if (!running || !box) return;
    const double e = clock - zeroAt;
    // Jumps to 1.8 at zero and is back to about 1.24 a second later. It brightens only the halo,
    // not the white core.
    const float flash = e >= 0 ? static_cast<float>(1 + 0.8 * std::exp(-1.2 * e)) : 1.f;
    const float u = box->h / 136;
    const float4 halo = e >= 0 ? float4{1, 0.78f, 0.42f, 1} : float4{1, 0.93f, 0.82f, 1};
    // inFront sends the whole formation to one list or the other.
    std::vector<SpriteGPU>& out = inFront ? front : sky;
    const float4 glow{rawValue(SK::glow), 0, 0, 1};
    for (const Drone& d : drones) {
        if (!(d.on > 0.01f)) continue;
        // Each light wavers between 0.7 and 1, offset by its own tw so they do not pulse together.
        const float t = 0.85f + 0.15f * static_cast<float>(std::sin(3.1 * clock + static_cast<double>(d.tw)));
        out.push_back({{d.p.x, d.p.y, 6 * u, d.on * 0.32f * t * flash * fade}, glow, halo});
        out.push_back({{d.p.x, d.p.y, 1.9f * u, d.on * 0.95f * t * fade}, glow, {1, 1, 1, 1}});
    }
}
