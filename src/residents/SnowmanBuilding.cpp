// Building snowmen: balls of snow and the builder's project.
//
// The director starts a project; `build` runs it through its eight stages (scoop and
// roll the first ball, scoop and roll the second the other way, go behind it, lift
// and carry it over the head, set it on, pat), and the new snowman rises where the
// first ball lay. `updateBalls` keeps the balls on their ledges, stacks one lying on
// another, melts abandoned ones back into the pile and lets unsupported ones fall.
//
// Stage times are the builder's act clock `t`, which every stage change resets.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

using namespace castmath;

namespace {
using Act = Snowman::Act;

// A project older than this has stalled (a ledge that shrank under it, a builder that
// cannot reach its spot); it is abandoned so that the next build may start.
constexpr float kProjectLimit = 120;  // seconds

// Centre y of a ball of radius r lying on the pile at x: it sinks in slightly.
float lyingY(const Surface& s, float x, float r) { return s.topAt(x) - r + std::min(1.2f, 0.12f * r); }

int columnUnder(const Surface& s, float x) {
    const int c = roundToInt(static_cast<double>(x - s.x0));
    return c >= 0 && c < s.n ? c : -1;
}
} // namespace

Ball::Ball(float2 p_, float r_, const std::shared_ptr<Surface>& surf_)
    : p(p_), r(r_), surf(surf_), seed(static_cast<float>(rng.next() & 0xff)) {}

// ============================================================================
// [SECTION] The build act
// ============================================================================

void Cast::build(Snowman& m, float dt) {
    const auto ledge = m.surf.lock();
    if (!m.project || !ledge) {
        dropProject(m);
        m.act = Act::idle;
        m.t = 0;
        return;
    }
    Project& P = *m.project;
    P.t += dt;
    if (P.t > kProjectLimit) {
        cancel(m);
        return;
    }

    const auto [lo, hi] = span(m);
    // The builder's half-width: the body widens when squashed.
    const float w = 1.3f * m.bodyR / std::sqrt(std::max(0.4f, m.squash.x));
    const auto body = P.body.lock();
    const auto head = P.head.lock();

    switch (P.stage) {
    case 0: {
        // Crouch over the snow and scoop the first ball.
        m.side = P.dir;
        m.facing.target = 0.8f * P.dir;
        if (m.t < 0.4f) {
            m.lean.target = -0.42f * P.dir;
            m.armF.target = -1.2f;
            m.armB.target = -1.0f;
            m.squash.target = 0.9f;
            return;
        }
        const float bx = m.x + P.dir * (1.3f * m.bodyR + 5);
        auto ball = std::make_shared<Ball>(float2{bx, 0}, 3.2f, ledge);
        ball->p.y = ledge->topAt(bx) - 3.2f + 0.8f;
        ledge->dig(bx, 8, 1.2f);
        balls.push_back(ball);
        P.body = ball;
        m.lean.target = 0;
        m.armF.target = m.armB.target = -0.2f;
        m.squash.target = 1;
        P.stage = 1;
        m.t = 0;
        P.rolled = 0;
        return;
    }
    case 1:
    case 3: {
        const auto ball = P.stage == 1 ? body : head;
        if (!ball) break;
        const float goal = P.stage == 1 ? P.targetBody : P.targetHead;
        m.armF.target = m.armB.target = -0.15f;
        // Turn 30 points before either end of the stretch.
        const float ahead = ball->p.x + 30 * P.dir;
        if (ahead > hi || ahead < lo) P.dir = -P.dir;

        const float px = ball->p.x - (w + ball->r + 1.5f) * P.dir;
        if (std::fabs(px - m.x) > 4 && (px - m.x) * P.dir < 0) {
            // On the wrong side of the ball: go round behind it.
            m.walkTo = px;
            walk(m, dt, 16);
        } else {
            m.walkTo = m.x + 12 * P.dir;
            const float x0 = m.x;
            walk(m, dt, 13);
            const float x1 = m.x;
            const float nx = x1 + (w + ball->r + 1.5f) * P.dir;
            if ((nx - ball->p.x) * P.dir > 0) {
                // Up against the ball: it rolls, and picks up snow while it is small.
                const float oldX = ball->p.x;
                ball->rot += (nx - oldX) / std::max(1.f, ball->r);
                ball->p.x = nx;
                if (ball->r < goal) {
                    const float dug = ledge->dig(nx + P.dir * ball->r * 0.5f, 5, std::fabs(nx - oldX) * 0.95f);
                    ball->r = std::sqrt(ball->r * ball->r + 1.15f * dug / kPi);
                }
                P.rolled += std::fabs(x1 - x0);
            }
            ball->p.y = lyingY(*ledge, ball->p.x, ball->r);
        }
        if (m.act != Act::build) return;  // stepped off the ledge on the way
        if (ball->r >= goal - 0.05f || P.rolled > 520) {
            if (P.stage == 1) {
                P.stage = 2;
                P.dir = -P.dir;  // the second ball rolls the other way
            } else {
                P.stage = 4;
            }
            m.t = 0;
        }
        return;
    }
    case 2: {
        if (!body) break;
        const float tx = clampLoose(body->p.x + (46 + body->r) * P.dir, lo, hi);
        if (std::fabs(tx - body->p.x) < body->r + 30) {
            P.dir = -P.dir;  // no room on this side: look on the other at the next step
            return;
        }
        m.walkTo = tx;
        if (!walk(m, dt, 16) || m.act != Act::build) return;
        m.side = P.dir;
        m.facing.target = 0.8f * P.dir;
        const float hx = m.x + P.dir * (1.3f * m.bodyR + 5);
        auto ball = std::make_shared<Ball>(float2{hx, 0}, 3.f, ledge);
        ball->p.y = lyingY(*ledge, hx, 3);
        ledge->dig(hx, 8, 1);
        balls.push_back(ball);
        P.head = ball;
        m.squash.v -= 2;
        P.stage = 3;
        m.t = 0;
        P.rolled = 0;
        return;
    }
    case 4: {
        if (!body || !head) break;
        // Round to the far side of the second ball, facing both.
        const float o = body->p.x > head->p.x ? -1.f : 1.f;
        m.walkTo = head->p.x + o * (w + head->r + 1);
        if (!walk(m, dt, 16) || m.act != Act::build) return;
        m.side = -o;
        m.facing.target = -0.6f * o;
        m.armF.target = m.armB.target = 1.35f;
        head->carried = true;
        P.stage = 5;
        m.t = 0;
        return;
    }
    case 5: {
        if (!body || !head) break;
        // Lift the ball over the head, then carry it beside the first one.
        const float k = smoothstep01(m.t / 0.45f);
        const float F = body->p.x > m.x ? -1.f : 1.f;
        m.armF.target = m.armB.target = 1.4f;
        m.walkTo = body->p.x + F * (w + body->r + 3);
        const float2 top = m.world(m.headTopLocal());
        const float2 goal{top.x, top.y + 2 - head->r};
        const float g = std::min(1.f, 12 * dt * std::max(0.2f, k));
        head->p.x = head->p.x + (goal.x - head->p.x) * g;
        head->p.y = head->p.y + (goal.y - head->p.y) * g;
        head->rot += 0.5f * dt;
        if (!(m.t > 0.45f)) return;
        if (!walk(m, dt, 16) || m.act != Act::build) return;
        m.side = -F;
        m.facing.target = -0.5f * F;
        P.stage = 6;
        m.t = 0;
        return;
    }
    case 6: {
        if (!body || !head) break;
        // Set it on in an arc 8 points high.
        const float k = smoothstep01(m.t / 0.55f);
        const float2 top = m.world(m.headTopLocal());
        const float2 from{top.x, top.y + 2 - head->r};
        const float endY = body->p.y - 0.94f * body->r - 0.92f * head->r;
        head->p.x = from.x + (body->p.x - from.x) * k;
        head->p.y = from.y + (endY - from.y) * k - 8 * std::sin(kPi * k);
        m.lean.target = -0.12f * m.side * k;
        if (m.t > 0.6f) {
            head->p = {body->p.x, endY};
            head->carried = false;
            m.armF.target = -0.3f;
            m.armB.target = -0.45f;
            m.lean.target = 0;
            P.stage = 7;
            m.t = 0;
        }
        return;
    }
    case 7: {
        if (!body || !head) break;
        // Pat it, and it comes alive.
        m.facing.target = 0.6f * m.side;
        m.armF.target = 0.6f + 0.5f * std::max(0.f, std::sin(14 * m.t));
        if (!(m.t > 0.9f)) return;
        const int hat = static_cast<int>(rng.next() % 5);
        const int scarf = static_cast<int>(rng.next() % 6);
        auto born = std::make_shared<Snowman>(nextId, body->p.x, ledge, body->r / 1.3f, head->r / 1.3f, hat, scarf);
        nextId += 1;
        born->wake = 0;
        born->scale = 1;
        born->act = Act::rise;
        born->t = 0.82f;  // shows near full size at once and wakes a few steps later
        born->side = -m.side;
        born->squash.x = 0.95f;
        men.push_back(born);
        std::erase_if(balls, [&](const std::shared_ptr<Ball>& b) { return b == body || b == head; });
        sparkle(born->world(born->headTopLocal()), 7, false);
        world_.burst(born->headCenter(), 6, 35, 3, 0.6f);
        m.project.reset();
        m.act = Act::wave;  // it waves at its work
        m.t = 0;
        return;
    }
    default: break;
    }
    // An unknown stage, or a ball that has gone.
    cancel(m);
}

void Cast::cancel(Snowman& m) {
    dropProject(m);
    becomeIdle(m, 1);
}

void Cast::dropProject(Snowman& m) {
    if (!m.project) return;
    // A ball the builder was carrying would otherwise hang in the air for good.
    if (const auto head = m.project->head.lock()) head->carried = false;
    m.project.reset();
}

// ============================================================================
// [SECTION] Balls
// ============================================================================

void Cast::updateBalls(float dt) {
    // The balls some builder is placing.
    std::vector<const Ball*> active;
    for (const auto& m : men) {
        if (!m->project) continue;
        if (const auto b = m->project->body.lock()) active.push_back(b.get());
        if (const auto b = m->project->head.lock()) active.push_back(b.get());
    }
    auto isActive = [&](const Ball* b) { return std::find(active.begin(), active.end(), b) != active.end(); };

    for (const auto& bp : balls) {
        Ball& b = *bp;
        b.age += dt;
        const auto s = b.surf.lock();
        if (s && s->alive && !b.carried) {
            if (columnUnder(*s, b.p.x) < 0) {
                b.surf.reset();  // off the end: it falls from the next step
                continue;
            }
            if (isActive(&b)) continue;
            if (b.age > 45) {
                // Abandoned: it melts back into the pile.
                b.r -= 0.12f * dt;
                s->deposit(b.p.x, 0.6f * dt * b.r, 2 * b.r);
            }
            const Ball* under = nullptr;
            for (const auto& o : balls) {
                if (o.get() != &b && std::fabs(o->p.x - b.p.x) < 0.5f && o->p.y > b.p.y) {
                    under = o.get();
                    break;
                }
            }
            b.p.y = under ? under->p.y - 0.94f * under->r - 0.92f * b.r : lyingY(*s, b.p.x, b.r);
            continue;
        }
        if (b.carried) continue;
        // Unsupported: it drops, and shatters where it lands.
        b.p.y += 260 * dt;
        if (const auto landing = world_.landing(b.p.x, b.p.y - 6, b.p.y + b.r, true)) {
            landing->surface->deposit(b.p.x, kPi * b.r * b.r * 0.8f, 2.4f * b.r);
            world_.burst({b.p.x, landing->top}, 5, 40, 0.6f * b.r, 0.6f);
            b.r = 0;
        } else if (b.p.y > world_.maxY + 40) {
            b.r = 0;
        }
    }
    std::erase_if(balls, [](const std::shared_ptr<Ball>& b) { return b->r < 1.2f; });
}
