/*
 * Runs the scene from one clock: hanging lanterns are laid out and swung, sky lanterns rise,
 * cracker strings are hung on a timer, flashes age and the qing swings from the pointer. layout()
 * comes before swing() in each step, so a change of screens replaces the lanterns before they
 * move. takeLooks() follows the swing and copies the angles for drawing, so what is shown changes
 * less often than the motion. light() sums the flashes still alive.
 */
#include "scenes/NewYear.h"

#include "core/Random.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Clearing layoutKey makes the next active step lay the lanterns out anew; otherwise unchanged
// screens would leave hangs empty. The clock runs on, so the next cracker string is set from it,
// 10 s ahead.
void NewYear::reset() {
    hangs.clear();
    sky.clear();
    crackers.clear();
    flashes.clear();
    qing.reset();
    layoutKey.clear();
    nextString = clock + 10;
}

void NewYear::update(float dt, float2 pointer, bool held) {
    clock += dt;
    // A filled hangs tells that the scene has run; reset() empties it, so later idle steps do
    // nothing more.
    if (!active) {
        // Leaving the scene clears it once; nothing new is made while away.
        if (!hangs.empty()) reset();
        return;
    }
    layout();
    swing(dt);
    // True on the step in which the clock crosses a multiple of 1 / kLanternTakes seconds,
    // whatever the step length.
    if (std::floor(clock * kLanternTakes) != std::floor((clock - dt) * kLanternTakes)) takeLooks();
    stepSkyLanterns(dt);
    stepCrackers(dt);
    if (clock > nextString) {
        nextString = clock + 45 + 45 * static_cast<double>(rng.unit());
        hangString();
    }
    for (Flash& f : flashes) f.t += dt;
    // Dropped right after ageing, since light() squares 1 - t / kFlashLife and a flash past its
    // life would grow bright again.
    std::erase_if(flashes, [](const Flash& f) { return f.t > kFlashLife; });
    stepQing(dt, pointer, held);
}

void NewYear::layout() {
    std::string key;
    for (const Rect& r : world_.desk.screens) {
        char text[128];
        std::snprintf(text, sizeof text, "(%.3f,%.3f,%.3f,%.3f)", r.x, r.y, r.w, r.h);
        key += text;
    }
    // Positions are random, so laying out only when the screens change keeps the lanterns from
    // jumping at every step.
    if (key == layoutKey) return;
    layoutKey = key;
    hangs.clear();
    const auto& screens = world_.desk.screens;
    for (size_t i = 0; i < screens.size(); ++i) {
        const Rect& s = screens[i];
        const float top = static_cast<float>(i < world_.desk.menuBarBottom.size() ? world_.desk.menuBarBottom[i] : s.minY() + 25);
        float x = static_cast<float>(s.minX()) + 60 + 60 * rng.unit();
        // Gaps are 150 to 210 points, so a 1440 point wide screen gets 7 to 9 lanterns.
        for (int j = 0; x < static_cast<float>(s.maxX()) - 50; ++j) {
            Hanging h;
            h.x = x;
            h.top = top;
            // Style 1 falls on j = 2, 7, 12 and so on. Odd ones hang on long cords of 52 to 86
            // points, even ones on 16 to 34, so neighbours sit at different heights.
            h.style = j % 5 == 2 ? 1 : 0;
            h.r = h.style == 1 ? 11 + 2 * rng.unit() : 15 + 6 * rng.unit();
            h.len = j % 2 == 1 ? 52 + 34 * rng.unit() : 16 + 18 * rng.unit();
            h.ang = 0.1f * rng.unit() - 0.05f;
            h.av = 0;
            h.seed = rng.unit();
            // Gives a new lantern an angle to be drawn with before the first take.
            h.shownAng = h.ang;
            hangs.push_back(h);
            x += 150 + 60 * rng.unit();
        }
    }
}

void NewYear::swing(float dt) {
    // A pendulum pushed by the wind and by a slow noise, so no two swing alike.
    const float wind = world_.wind;
    for (Hanging& h : hangs) {
        const float L = std::max(20.f, h.len + h.r);
        const float n = noise1(static_cast<float>(static_cast<double>(h.seed) * 9 + clock * 0.35));
        const float drive = (30 / L) * (0.06f * n + 0.004f * wind) * 40;
        // Shorter lanterns swing faster and are pushed harder, as both terms divide by L; at L =
        // 50 a full swing takes about 1.8 s. The speed is updated before the angle, which keeps
        // the swing from gaining energy over many steps.
        h.av += (drive - (588 / L) * std::sin(h.ang) - 1.1f * h.av) * dt;
        h.ang += h.av * dt;
    }
}

// What the lanterns look like until the next take: the swing now, and the world's
// time for their flicker and the tassel's sway.
void NewYear::takeLooks() {
    for (Hanging& h : hangs) h.shownAng = h.ang;
    shownTime = world_.time;
}

void NewYear::stepSkyLanterns(float dt) {
    // Only the releases depend on this; lanterns already in the air go on rising when it turns
    // false.
    if (lanternNight) {
        nextSky -= dt;
        // When none may be released the countdown stays spent and the next step tries again.
        if (nextSky <= 0 && sky.size() < kMaxSkyLanterns && !world_.desk.screens.empty()) {
            const Rect& main = world_.desk.screens.front();
            nextSky = 1.2f + 2 * rng.unit();
            SkyLantern s;
            s.r = 5 + 10 * rng.unit();
            // Starts 20 points below the main screen, between 4 and 96 percent of its width.
            s.p = {static_cast<float>(main.minX() + (0.04 + 0.92 * static_cast<double>(rng.unit())) * main.w),
                   static_cast<float>(main.maxY()) + 20};
            s.life = 26 + 14 * rng.unit();
            s.seed = rng.unit();
            s.t = 0;
            // Bigger lanterns climb faster: 12.5 points/s at radius 5, 25.5 at radius 15.
            s.rise = 1.3f * s.r + 6;
            sky.push_back(s);
        }
    }
    const float wind = world_.wind;
    for (SkyLantern& s : sky) {
        s.t += dt;
        s.p.x += (3 * std::sin(s.seed * 20 + s.t * 0.4f) + 0.12f * wind) * dt;
        s.p.y -= s.rise * dt;
    }
    const float ceiling = world_.minY - 40;
    std::erase_if(sky, [&](const SkyLantern& s) { return s.t > s.life || s.p.y < ceiling; });
}

// Letting go removes the qing together with its eaten mark, so the next hold begins with a fresh
// one.
void NewYear::stepQing(float dt, float2 pointer, bool held) {
    if (!held) {
        qing.reset();
        return;
    }
    if (!qing) qing = Qing{{pointer.x, pointer.y + 40}, {0, 0}, false, false};
    Qing& q = *qing;
    // Once bitten it stays where the lion left it until the hold ends.
    if (q.eaten) return;
    const float damp = std::max(0.f, 1 - 1.6f * dt);
    q.v = {q.v.x * damp, (q.v.y + 300 * dt) * damp};
    q.ball = {q.ball.x + q.v.x * dt, q.ball.y + q.v.y * dt};
    // The string: never longer than its length, and it takes the outward speed.
    const float2 a{pointer.x, pointer.y + 4};
    const float2 d{q.ball.x - a.x, q.ball.y - a.y};
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len > kQingString) {
        const float2 dir{d.x / len, d.y / len};
        q.ball = {a.x + kQingString * dir.x, a.y + kQingString * dir.y};
        const float out = q.v.x * dir.x + q.v.y * dir.y;
        // Inward speed is left alone, so a ball already swinging back isn't held at the string's
        // end.
        if (out > 0) q.v = {q.v.x - dir.x * out, q.v.y - dir.y * out};
    }
}

float4 NewYear::light(float2 at) const {
    float4 sum;
    for (const Flash& f : flashes) {
        const float k = 1 - f.t / kFlashLife;
        const float dx = at.x - f.p.x, dy = at.y - f.p.y;
        const float d = std::sqrt(dx * dx + dy * dy) / 90;
        // A new flash gives 0.9 at its centre and 0.225 at 90 points. Halfway through its life it
        // is down to a quarter of that.
        const float w = 0.9f * k * k / (3 * d * d + 1);
        sum.x += w;
        sum.y += 0.7f * w;
        sum.z += 0.4f * w;
    }
    return sum;
}
