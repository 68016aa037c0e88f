// The automatic show: a programme of timed steps (singles, pairs, a golden curtain
// under a wide window, a starmine with comet fans, a climax shell and the shaku
// ball), built anew whenever the last one is used up; and the set pieces the
// programme and the countdown fire.
#include "scenes/Fireworks.h"

#include "audio/SoundEffects.h"
#include "core/Random.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

void Fireworks::runShow() {
    // The hush comes before everything else, so a forced show waits for it too. shakudama sets it.
    if (clock < hushUntil) return;
    if (forced && clock > 2) {
        // Compare before the reset, since reading an empty optional is undefined. Any value other
        // than "shaku" leaves the programme empty, so a whole new act is built below.
        const bool shaku = *forced == "shaku";
        forced.reset();
        program = shaku ? finale() : std::vector<Step>{};
        nextShow = clock;
    }
    // While the hand is in use the programme waits; only a small shell now and then.
    if (clock - handAt < 6) {
        // The programme is kept as it is while the hand is busy, and goes on from the same step
        // once 6 seconds have passed since handAt.
        if (clock >= nextShow) {
            const float size = rng.U(0.55f, 0.8f);
            launchRandom(size, false, std::nullopt);
            nextShow = clock + static_cast<double>(rng.U(3.5f, 6.0f));
        }
        return;
    }
    if (program.empty()) program = act();
    if (clock >= nextShow && !program.empty()) {
        // The step is moved out and erased before it runs, so its callable does not live in the
        // vector and may change the programme itself.
        Step step = std::move(program.front());
        program.erase(program.begin());
        if (step.act) step.act();
        // The wait counts from now, after the step, and at most one step runs per call. A late
        // call therefore delays the rest and does not fire several at once.
        nextShow = clock + step.wait;
    }
}

std::vector<Fireworks::Step> Fireworks::act() {
    std::vector<Step> p;
    // Waits are drawn while the act is built, but sizes only when the step runs.
    auto single = [this] { launchRandom(rng.U(0.75f, 1.05f), false, std::nullopt); };
    auto pairShell = [this] { launchRandom(rng.U(0.6f, 0.85f), false, std::nullopt); };

    // The factor 1.99 keeps the count at 3 or 4: even a draw of 1 gives 4.99, cut to 4.
    const int singles = static_cast<int>(3 + 1.99f * rng.unit());
    for (int i = 0; i < singles; ++i) p.push_back({static_cast<double>(rng.U(2.6f, 3.6f)), single});
    const int pairs = static_cast<int>(4 + 2.99f * rng.unit());
    for (int i = 0; i < pairs; ++i) {
        // A short 0.35 second wait joins the two shells of a pair, and the longer one after it
        // parts the pairs.
        p.push_back({0.35, pairShell});
        p.push_back({static_cast<double>(rng.U(2.2f, 3.0f)), pairShell});
    }
    const float curtain = rng.unit();
    const bool wide = std::any_of(world_.desk.windows.begin(), world_.desk.windows.end(),
                                  [](const Win& w) { return w.rect.w > 300; });
    // The curtain pours for 7 seconds but the wait is 5, so the starmine opens while gold is still
    // falling. niagara looks for a wide window again, because this one may be gone by then.
    if (curtain < 0.4f && wide) p.push_back({5.0, [this] { niagara(); }});
    starmine(p);
    p.push_back({3.2, nullptr});
    p.push_back({5.5, [this] {
                     const float size = rng.U(1.3f, 1.5f);
                     static constexpr Shell kinds[3] = {Shell::kamuro, Shell::henka, Shell::yanagi};
                     const Shell k = kinds[rng.below(3)];
                     launchRandom(size, false, k);
                 }});
    for (Step& s : finale()) p.push_back(std::move(s));
    // The ball's hush outlasts its own 1 second wait, so this pause starts about 7 seconds after
    // the launch and the next act follows 18 to 28 seconds later.
    p.push_back({static_cast<double>(rng.U(18, 28)), nullptr});
    return p;
}

void Fireworks::starmine(std::vector<Step>& p) {
    const int n = static_cast<int>(9 + 5.99f * rng.unit());
    for (int i = 0; i < n; ++i) {
        p.push_back({static_cast<double>(rng.U(0.12f, 0.32f)), [this] { launchRandom(rng.U(0.45f, 0.75f), true, std::nullopt); }});
        // A fan follows every fourth shell: 9 shells give 2 fans, 14 give 3.
        if (i % 4 == 3) p.push_back({0.2, [this] { fan(); }});
    }
}

std::vector<Fireworks::Step> Fireworks::finale() {
    std::vector<Step> p;
    // A step without an action is a pure pause. After the climax shell's 5.5 seconds it makes 7.7
    // in all before the ball.
    p.push_back({2.2, nullptr});
    p.push_back({1.0, [this] {
                     const auto scr = mainScreen();
                     if (!scr) return;
                     const float W = scr->z - scr->x, H = scr->w - scr->y;
                     const float x = (scr->x + scr->z) / 2 + W * rng.U(-0.12f, 0.12f);
                     const float y = scr->y + H * rng.U(0.3f, 0.36f);
                     shakudama({x, y}, false);
                 }});
    return p;
}

void Fireworks::fan() {
    const auto scr = mainScreen();
    if (!scr) return;
    const float W = scr->z - scr->x, H = scr->w - scr->y;
    // y grows downwards, so scr->w is the bottom edge. A Dock moves the base to its top centre.
    float2 base{(scr->x + scr->z) / 2, scr->w};
    if (world_.desk.dock) base = {static_cast<float>(world_.desk.dock->midX()), static_cast<float>(world_.desk.dock->minY())};
    const float r1 = rng.unit();
    const float r2 = rng.unit();
    static constexpr int colours[3] = {2, 3, 7};
    const float4 colour = palette[static_cast<size_t>(colours[rng.below(3)])];
    // At least 5 stars, so the division by n - 1 below cannot be by zero.
    const int n = static_cast<int>(5 + 4 * r2);
    const float2 s{base.x + W * (0.6f * r1 - 0.3f), base.y + 4};
    for (int i = 0; i < n; ++i) {
        // Spreads the angles evenly from -0.55 to 0.55 radians around straight up, plus a little
        // jitter.
        const float phi = 1.1f * (static_cast<float>(i) / static_cast<float>(n - 1) - 0.5f) + rng.U(-0.04f, 0.04f);
        const float speed = H * rng.U(0.95f, 1.15f);
        const float life = 1.1f + rng.U(0, 0.4f);
        addStar(s, {std::sin(phi) * speed, -std::cos(phi) * speed}, life, 1.1f, 220, colour, 1.3f, colour, 2, 0.32f, 0.6f,
                0, 0);
    }
    if (SoundEffects* snd = sound()) snd->crackle(s.x, 10);
}

void Fireworks::niagara() {
    std::vector<const Win*> wide;
    for (const Win& w : world_.desk.windows)
        if (w.rect.w > 300) wide.push_back(&w);
    if (wide.empty()) return;
    // Copies the rectangle, because the pointers in wide only hold while the window list is
    // unchanged.
    const Rect r = wide[rng.below(wide.size())]->rect;
    const float y = static_cast<float>(r.maxY());
    const float x0 = static_cast<float>(r.minX()) + 12, x1 = static_cast<float>(r.maxX()) - 12;
    const float span = x1 - x0;
    // One slot per 11 points: a window 600 wide has a span of 576 and so 52 slots. Windows over
    // 300 wide have at least 25.
    const int n = static_cast<int>(span / 11);
    std::vector<float> weights;
    // Each slot keeps one brightness for the whole curtain, so bright and dim strands stay in
    // place from tick to tick.
    for (int i = 0; i < n; ++i) weights.push_back(rng.U(0.5f, 1.0f));
    const float yS = y + 1.5f;
    const double start = clock;
    // 100 ticks, 0.07 s apart; counted, since the sum of the steps falls short of 7.
    double D = 0;
    for (int tick = 0; tick < 100; ++tick, D += 0.07) {
        // Rises over the first 0.8 seconds, holds at 1 and falls over the last 1.2. At D = 0.4 it
        // is 0.5, and at the last tick, D = 6.93, about 0.06.
        const float ramp = static_cast<float>(std::min((7 - D) / 1.2, std::min(1.0, D / 0.8)));
        events.push_back({start + D, [this, ramp, weights, x0, span, n, yS] {
                              // The chance that a slot drops a star in this tick. At full ramp, 52
                              // slots give about 29 stars.
                              const float p = 0.55f * ramp;
                              for (int i = 0; i < n; ++i) {
                                  if (!(rng.unit() < p)) continue;
                                  const float j = rng.U(0.3f, 0.7f);
                                  const float vx = rng.U(-4, 4), vy = rng.U(8, 28);
                                  const float life = rng.U(1.6f, 2.6f);
                                  // j keeps each star in the middle part of its slot, so
                                  // neighbouring strands stay apart.
                                  const float x = x0 + (static_cast<float>(i) + j) * span / static_cast<float>(n);
                                  addStar({x, yS}, {vx, vy}, life, 0.9f, 120, gold, 0.75f * weights[static_cast<size_t>(i)],
                                          gold, 2, 0.4f, 0.9f, 0, StarFlag::cool);
                              }
                          }});
    }
    events.push_back({start, [this, x0, x1] {
                          if (SoundEffects* snd = sound()) snd->crackle((x0 + x1) / 2, 30);
                      }});
    lights.push_back({{(x0 + x1) / 2, yS + 60}, gold, start, 0.5f, 0.7f * span});
}

void Fireworks::goldRain(const std::vector<float2>& points) {
    const float4 c{1, 0.72f, 0.36f, 1};
    for (const float2& q : points) {
        const float vx = rng.U(-14, 14), vy = rng.U(-24, 6);
        const float life = rng.U(2.6f, 3.8f);
        addStar(q, {vx, vy}, life, 1.5f, 46, c, 1, c, 2, 1.4f, 0.8f, 0, 0);
    }
    // Must come before front(), which is undefined on an empty vector.
    if (points.empty()) return;
    lights.push_back({points.front(), gold, clock, 0.6f, 260});
    if (SoundEffects* snd = sound()) snd->crackle(points.front().x, 12);
}

void Fireworks::shakudama(float2 target, bool byHand) {
    const auto scr = mainScreen();
    if (!scr) return;
    // The climb takes 2.5 of these 7 seconds, which leaves about 4.5 without programme shells for
    // the burst.
    hushUntil = clock + 7;
    // A ball launched by hand drops the remaining steps, so a new act is built after the hush. The
    // programme's own ball keeps them, including the closing pause.
    if (byHand) program.clear();
    const float dx = rng.U(-12, 12);
    const int col = static_cast<int>(rng.below(9));
    // An offset of 4 in 9 can never land on col again, so the two colours always have different
    // indices.
    const int col2 = (col + 4) % 9;
    const float2 from{target.x + dx, scr->w + 30};
    rising.push_back({from, target, clock, 2.5, Shell::kiku, 2, col, col2, true, 0});
    if (SoundEffects* snd = sound()) snd->launch(from.x, 2.2f);
}
