// Fire by hand: the sparkler hanging from the pointer, the press-and-hold launcher,
// the forking sparkler sparks, the children's sparklers and their drawing.
#include "scenes/Fireworks.h"

#include "audio/SoundEffects.h"
#include "core/Random.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {
// Clamps before easing, so inputs outside 0..1 give exactly 0 or 1 and callers needn't limit their
// times.
float smooth01(float x) {
    const float c = std::min(1.f, std::max(0.f, x));
    return (3 - 2 * c) * c * c;
}
constexpr float kGlow = 4, kWire = 7;

// Sparks per second, and the phase that spark() turns into speed, life, drag and gravity.
struct Rate {
    float rate;
    int phase;
};
// The ramp goes from 6 a second at 1.4 s to about 25 at 3 s, then holds at 26. Phase 1 thins out
// from 22 to about 6 by 15 s; at 12 s it gives 22 - 7.8 = 14.2.
Rate playerRate(float t) {
    if (t < 1.4f) return {0, 0};
    if (t < 3) return {6 + 12 * (t - 1.4f), 0};
    if (t < 9) return {26, 0};
    if (t < 15) return {22 - 2.6f * (t - 9), 1};
    if (t < 22) return {3, 2};
    return {0, 2};
}
Rate kidRate(float t) {
    if (t < 1.2f) return {0, 0};
    if (t < 2.5f) return {10, 0};
    if (t < 8) return {22, 0};
    if (t < 12) return {16, 1};
    if (t < 15) return {3, 2};
    return {0, 2};
}
} // namespace

// Maps seconds held to 0..1: nothing up to 0.18 s, so a quick click counts as no charge, half at
// 1.19 s and full at 2.2 s.
float Fireworks::charge(double h) {
    return smooth01(static_cast<float>((h - 0.18) / 2.02));
}

// Works on a copy of the sparkler and stores it at the end. While both the pointer and the
// sparkler are held it swings and burns; otherwise it falls until it is gone.
void Fireworks::senkoTick(float dt, float2 pointer, bool held) {
    if (held) {
        handAt = clock;
        // A ball that is still falling blocks a new one, even when the hold has begun again.
        if (clock >= relightAt && (!senko || senko->gone)) senko = Senko{0, {pointer.x, pointer.y + 34}, {0, 0}, true, 0, false};
    } else {
        // Letting go cancels the wait, so the next hold isn't delayed by the 1.6 s.
        relightAt = 0;
    }
    if (!senko || senko->gone) return;
    Senko s = *senko;
    const float t = s.t + dt;
    if (held && s.held) {
        float rate = 0;
        int phase = 0;
        bool loose = false;
        // Burnt out: the rate stays 0, and the light below is still written once more, with
        // strength 0.
        if (t >= 24) {
            relightAt = clock + 1.6;
            s.gone = true;
        } else {
            // The swing on a 30-point string from just below the pointer.
            const float2 A{pointer.x, pointer.y + 4};
            // Clamped at 0, so a very long step stops the ball instead of reversing it.
            const float damp = std::max(0.f, 1 - 2.2f * dt);
            s.v = {s.v.x * damp, (s.v.y + 260 * dt) * damp};
            s.ball = {s.ball.x + s.v.x * dt, s.ball.y + s.v.y * dt};
            float2 d{s.ball.x - A.x, s.ball.y - A.y};
            float len = std::sqrt(d.x * d.x + d.y * d.y);
            // The string only pulls. Inside 30 points the ball moves freely; beyond, it is put
            // back on the circle and loses just the outward part of its speed, which keeps the
            // sideways swing.
            if (len > 30) {
                const float2 n{d.x / len, d.y / len};
                s.ball = {A.x + 30 * n.x, A.y + 30 * n.y};
                const float vn = s.v.x * n.x + s.v.y * n.y;
                if (vn > 0) s.v = {s.v.x - n.x * vn, s.v.y - n.y * vn};
                d = {s.ball.x - A.x, s.ball.y - A.y};
                len = 30;
            }
            // Angle from hanging straight down: 0 below the pointer, about 1.57 level with it. The
            // inner limits keep acos in its domain after rounding, and the floor on len avoids
            // dividing by zero.
            const float alpha = std::acos(std::min(1.f, std::max(-1.f, d.y / std::max(len, 0.01f))));
            // Past about 100 degrees the ball is above the string's upper end and is shaken off,
            // but not while it is being lit, nearly out, or during a launcher press.
            if (alpha > 1.75f && t > 1.4f && t < 22 && !hand) {
                loose = true;
                s.held = false;
                handLight.reset();
            } else {
                const Rate r = playerRate(t);
                rate = r.rate;
                phase = r.phase;
            }
        }
        if (!loose) {
            sparkDebt += rate * dt;
            while (sparkDebt >= 1) {
                sparkDebt -= 1;
                spark(s.ball, 0, phase, std::nullopt, std::nullopt, 1);
            }
            // The last two seconds dim in a straight line: half strength at 23 s, none at 24 s.
            const float f = t > 22 ? std::max(0.f, 1 - 0.5f * (t - 22)) : 1.f;
            const float peak = 0.5f * smooth01(t / 1.4f) * f * rng.U(0.8f, 1.2f);
            handLight = Light{s.ball, {1, 0.55f, 0.22f, 1}, clock, s.gone ? 0.f : peak, 110};
            // True on the step in which 3 * t passes a whole number, so at most three crackles a
            // second at ordinary step sizes. The rate test keeps the sparse last phase silent.
            if (static_cast<int>(3 * t) != static_cast<int>(3 * (t - dt)) && rate > 6)
                if (SoundEffects* snd = sound()) snd->crackle(s.ball.x, static_cast<int>(0.125f * rate));
        }
    } else {
        // Play mode ended or the ball came loose: it falls.
        if (s.dropY == 0) {
            // A dropY of 0 marks a ball that hasn't begun to fall, so the sound and the start
            // height are taken once. emitHand() reads the same mark to stop drawing the string.
            if (SoundEffects* snd = sound()) snd->crackle(s.ball.x, 1);
            s.dropY = s.ball.y;
        }
        s.v.y += 900 * dt;
        s.ball = {s.ball.x + s.v.x * dt, s.ball.y + s.v.y * dt};
        if (s.ball.y - s.dropY > 120) {
            s.gone = true;
            if (held) relightAt = clock + 1.6;
        }
        s.held = false;
        handLight.reset();
    }
    s.t = t;
    *senko = s;
}

// Adds one star and, for phase 0, schedules its forks. Callers leave dir and speed empty for a
// fresh spark; the forks pass both, so they continue roughly along their parent's path.
void Fireworks::spark(float2 from, int depth, int phase, std::optional<float> dir, std::optional<float> speed, float scale) {
    // With y down, phase 1 angles all point upward; its stronger gravity then bends the sparks
    // over.
    const float a = dir ? *dir : (phase == 1 ? rng.U(-2.9f, -0.25f) : rng.U(0, 6.283f));
    float s = 0, L = 0, k = 7, g = 60;
    if (phase == 0) {
        s = speed ? *speed : rng.U(260, 420);
        L = rng.U(0.1f, 0.17f) * (depth > 0 ? 0.75f : 1.f);
    } else if (phase == 1) {
        s = rng.U(150, 240);
        L = rng.U(0.35f, 0.6f);
        k = 3.2f;
        g = 260;
    } else {
        s = rng.U(200, 320);
        L = rng.U(0.08f, 0.13f);
        g = 40;
    }
    // A fork's speed already contains scale, so it isn't applied again here.
    const float m = speed ? 1.f : scale;
    const float2 V{std::cos(a) * s * m, std::sin(a) * s * m};
    const float I = depth == 0 ? (scale < 1 ? 0.72f : 0.9f) : (scale < 1 ? 0.52f : 0.65f);
    const float tail = phase == 1 ? 0.22f : L;
    const float4 c{1, 0.74f, 0.4f, 1};
    addStar(from, V, L, k, g * scale, c, I, c, 2, tail, 0, 0, StarFlag::handSpark + StarFlag::thin + StarFlag::cool);

    // Forking stops after two generations. With up to 4 children and then up to 3 each, one spark
    // makes at most 1 + 4 + 12 = 17 stars.
    if (phase != 0 || depth > 1) return;
    const float tau = 0.92f * L;
    const int children = depth == 0 ? static_cast<int>(2 + 2.99f * rng.unit()) : static_cast<int>(2 + 1.99f * rng.unit());
    const float G = g * scale;
    // Where the star will be after tau under drag k and gravity G, solved in closed form. It must
    // use the same V, k and G as addStar() was given, or the forks would start away from their
    // parent's tip.
    const float e = (1 - std::exp(-k * tau)) / k;
    const float2 q{from.x + V.x * e, from.y + (G / k) * tau + (V.y - G / k) * e};
    // The values are captured by copy because the event runs after this call has returned.
    events.push_back({clock + static_cast<double>(tau), [this, q, a, s, scale, depth, children] {
                          for (int i = 0; i < children; ++i) {
                              const float a2 = a + rng.U(-0.8f, 0.8f);
                              const float2 f2{q.x + std::cos(a2) * 1.2f * scale, q.y + std::sin(a2) * 1.2f * scale};
                              const float sp = rng.U(0.5f, 0.75f) * s * scale;
                              spark(f2, depth + 1, 0, a2, sp, scale);
                          }
                      }});
}

void Fireworks::handTick(float dt, float2 pointer, bool play, bool down) {
    // Only a fresh press starts a charge; wasDown keeps a button that stays down from starting
    // another.
    if (down && play && !wasDown) {
        hand = Hand{pointer, clock};
        wasDown = true;
        handAt = clock;
        return;
    }
    if (hand && play && down) {
        handAt = clock;
        const double h = clock - hand->t0;
        const float q = charge(h);
        handDebt += (54 * q + 16) * dt;
        while (handDebt >= 1) {
            handDebt -= 1;
            const float th = rng.U(0, 6.283f);
            // Sparks start on a ring 24 to 34 points out at no charge, reaching as far as 96 at
            // full charge.
            const float rho = 24 + rng.U(0, 62 * q + 10);
            const float L = rng.U(0.3f, 0.45f);
            const float2 s{pointer.x + rho * std::cos(th), pointer.y + rho * std::sin(th)};
            // Drag shortens the path, so the start speed is raised to bring the spark exactly to
            // the pointer when its life ends. For L = 0.4 the factor is about 2.92, where 1 / L
            // would be 2.5.
            const float k = 0.8f / (1 - std::exp(-0.8f * L));
            const float4 c{1, 0.7f, 0.36f, 1};
            addStar(s, {(pointer.x - s.x) * k, (pointer.y - s.y) * k}, L, 0.8f, 0, c, 0.7f + 0.25f * q, c, 2, 0.12f, 0, 0,
                    StarFlag::handSpark + StarFlag::cool);
        }
        if (static_cast<int>(4 * h) != static_cast<int>(4 * (h - static_cast<double>(dt))))
            if (SoundEffects* snd = sound()) snd->crackle(pointer.x, static_cast<int>(3 * q) + 1);
        // Kept for the release, which launches from the last held position and not from the
        // pointer passed then.
        hand->at = pointer;
        wasDown = true;
        return;
    }
    // Reached on release and also when play ends during a press, so either one fires the shell.
    if (hand) {
        const float2 at = hand->at;
        const double t0 = hand->t0;
        hand.reset();
        const float q = charge(clock - t0);
        // Easing makes 0.98 come early, after about 2.03 s of holding.
        if (q >= 0.98f) {
            shakudama(at, true);
        } else {
            static constexpr Shell small[6] = {Shell::botan, Shell::kiku, Shell::ring, Shell::crossette, Shell::strobe, Shell::palm};
            static constexpr Shell large[5] = {Shell::kiku, Shell::henka, Shell::kamuro, Shell::yanagi, Shell::senrin};
            const Shell kind = q < 0.4f ? small[rng.below(6)] : large[rng.below(5)];
            const float size = 0.62f + 0.95f * q + 0.1f * rng.unit();
            launch(kind, at, size, std::nullopt);
        }
    }
    // Also records presses made outside play, so entering play with the button already down starts
    // nothing.
    wasDown = down;
}

// Queues one sparkler for emitHand() and throws its sparks at once. kidDebt is shared by all the
// children, so their fractions add up and the spark comes from whoever tips it over 1.
void Fireworks::kidSenko(float2 handP, float2 ball, float t, float dt) {
    kidSenkos.push_back({handP, ball, t});
    const Rate r = kidRate(t);
    kidDebt += r.rate * dt;
    while (kidDebt >= 1) {
        kidDebt -= 1;
        spark(ball, 0, r.phase, std::nullopt, std::nullopt, 0.38f);
    }
    if (t > 1.2f && t < 15 && static_cast<int>(2 * t) != static_cast<int>(2 * (t - dt)))
        if (SoundEffects* snd = sound()) snd->crackle(ball.x, 2);
}

void Fireworks::emitHand(std::vector<SpriteGPU>& glass, float2 pointer, float fade) {
    for (const KidSenko& k : kidSenkos) {
        const float f = std::min(1.f, std::max(0.f, k.t / 1.2f));
        // Fades from 14 s to nothing at 15.5 s, while the wire stays at full strength.
        const float o = k.t > 14 ? std::max(0.f, 1 - (k.t - 14) / 1.5f) : 1.f;
        const float K = smooth01(f) * o;
        glass.push_back({{k.hand.x, k.hand.y, 0.4f, 0.95f * fade}, {kWire, 0.42f, 0.12f, 0.14f}, {k.ball.x, k.ball.y, 0, 0}});
        if (K > 0.01f) {
            glass.push_back({{k.ball.x, k.ball.y, 14 * K, 0.45f * K * fade}, {kGlow, 0, 0, 1}, {1, 0.42f, 0.12f, 1}});
            glass.push_back({{k.ball.x, k.ball.y, 3.2f * K, 0.95f * fade}, {kGlow, 0, 0, 1}, {1, 0.7f, 0.35f, 1}});
            glass.push_back({{k.ball.x, k.ball.y, 1.5f * K, fade}, {kGlow, 0, 0, 1}, {1, 0.95f, 0.8f, 1}});
        }
    }
    // One light stands for the whole group, taken from the first child queued, so this has to come
    // before the list is cleared.
    if (!kidSenkos.empty() && kidSenkos.front().t > 1.2f && kidSenkos.front().t < 15) {
        kidLight = Light{kidSenkos.front().ball, {1, 0.55f, 0.22f, 1}, clock, 0.35f * rng.U(0.8f, 1.2f), 70};
    } else {
        kidLight.reset();
    }
    // The queue holds one drawing's worth; left in place, the old sparklers would be drawn again
    // beside the new.
    kidSenkos.clear();

    if (!senko || senko->gone) return;
    const Senko& s = *senko;
    const float sm = smooth01(s.t / 1.4f);
    const float e = s.t > 20 ? std::max(0.35f, 1 - (s.t - 20) / 3) : 1.f;
    // The ball grows from 1.2 to 3.6 points as it lights, then shrinks by up to 40 percent, to
    // about 2.16 at 19 s.
    float R = 2.4f * sm + 1.2f;
    if (s.t > 15) R *= 1 - std::min(0.4f, (s.t - 15) / 10);
    if (s.dropY == 0)
        glass.push_back({{pointer.x, pointer.y + 4, 0.55f, 0.95f * fade}, {kWire, 0.42f, 0.12f, 0.14f}, {s.ball.x, s.ball.y - R, 0, 0}});
    glass.push_back({{s.ball.x, s.ball.y, 9 * R * e, 0.5f * sm * fade * e}, {kGlow, 0, 0, 1}, {1, 0.42f, 0.12f, 1}});
    // Green and blue fall with e, so the dying ball turns redder as well as dimmer.
    glass.push_back({{s.ball.x, s.ball.y, 2.4f * R, 0.95f * fade}, {kGlow, 0, 0, 1}, {1, 0.62f * e + 0.2f, 0.3f * e, 1}});
    glass.push_back({{s.ball.x, s.ball.y, 1.1f * R, fade}, {kGlow, 0, 0, 1}, {1, 0.95f, 0.8f, 1}});
}
