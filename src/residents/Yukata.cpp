// The children in yukata: their director (a sparkler lit every half to one minute,
// up to two friends walking over to watch it, a wave at a lingering pointer), the
// sparkler act, and the per-step overlay of gaze, fan and cheering that follows the
// fireworks; and the cheer that big bursts set off.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "scenes/Fireworks.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

using namespace castmath;

namespace {
using Act = Snowman::Act;

// Two children without a ledge also compare equal, as both lock to null.
bool sameLedge(const Snowman& a, const Snowman& b) {
    return a.surf.lock().get() == b.surf.lock().get();
}
} // namespace

// Only sets a time for each standing child, 0.15 to 0.55 s ahead, so that they do not all jump
// together; kidOverlay makes the jump when it comes. The one holding the sparkler is left out.
void Cast::cheer() {
    std::vector<Snowman*> cheering;
    for (const auto& m : men)
        if (m->standing() && m->species == Species::yukata && m->act != Act::senko) cheering.push_back(m.get());
    for (Snowman* m : cheering) m->cheerAt = clock + 0.15 + 0.4 * static_cast<double>(rng.unit());
}

void Cast::directKids(float dt) {
    // Lighters: idle and watching nothing; onlookers: idle, walking or waving, watching nothing.
    std::vector<std::shared_ptr<Snowman>> lighters, onlookers;
    for (const auto& m : men) {
        // A set watching marks a child as taken by a sparkler, so it can neither light one nor be
        // called over again.
        if (m->species != Species::yukata || m->watching) continue;
        if (m->act == Act::idle) lighters.push_back(m);
        if (m->act == Act::idle || m->act == Act::walk || m->act == Act::wave) onlookers.push_back(m);
    }
    if (clock > nextBuild) {
        // Set before the checks, so a turn with a sparkler already burning or nobody idle is
        // passed over for another 35 to 70 s.
        nextBuild = clock + static_cast<double>(rng.U(35, 70));
        const bool lit = std::any_of(men.begin(), men.end(), [](const auto& m) { return m->act == Act::senko; });
        if (!lit && !lighters.empty()) {
            Snowman& L = *lighters[rng.below(lighters.size())];
            L.act = Act::senko;
            L.senkoT = 0;
            L.t = 0;
            const auto [lo, hi] = span(L);
            std::vector<Snowman*> friends;
            // The lists were filled before L changed its act, so L is still among the onlookers
            // and must be left out here.
            for (const auto& m : onlookers)
                if (m.get() != &L && sameLedge(*m, L)) friends.push_back(m.get());
            std::stable_sort(friends.begin(), friends.end(),
                             [&](const Snowman* a, const Snowman* b) { return std::fabs(a->x - L.x) < std::fabs(b->x - L.x); });
            if (friends.size() > 2) friends.resize(2);
            float firstSide = 0;
            for (size_t j = 0; j < friends.size(); ++j) {
                Snowman& f = *friends[j];
                // A first place to look; kidSenko moves it to the ball at each step.
                f.watching = L.kidHand(-L.side);
                const float d = rng.U(36, 42);
                float to = 0;
                // The nearest friend stays on its own side and the second takes the other side,
                // twice as far out. With L at 300, a nearest friend at 250 and both draws at 40,
                // they walk to 260 and 380.
                if (j == 0) {
                    firstSide = f.x < L.x ? -1.f : 1.f;
                    to = L.x + firstSide * d;
                } else {
                    to = L.x - firstSide * 2 * d;
                }
                f.walkTo = std::min(hi, std::max(lo, to));
                f.act = Act::walk;
                f.t = 0;
                // A friend may be called in mid-hop, so the hop is ended and the child put back on
                // the ground before the new walk.
                f.hopT = -1;
                f.lift = 0;
            }
        }
    }

    // A child waves at a pointer resting near its head.
    inviteCooldown -= dt;
    Snowman* first = nullptr;
    // The first child in list order that is near enough, not the nearest.
    for (const auto& m : men) {
        if (m->species == Species::yukata && m->act == Act::idle && distance(m->headCenter(), world_.cursor) < 110) {
            first = m.get();
            break;
        }
    }
    if (!first || !(length(world_.cursorV) < 45) || world_.playMode) {
        still = 0;
        return;
    }
    still += dt;
    // Needs 1.6 s of rest and 10 s since the last wave. While the cooldown runs, still keeps
    // counting, so the wave comes as soon as it ends.
    if (still > 1.6f && inviteCooldown <= 0) {
        inviteCooldown = 10;
        still = 0;
        first->act = Act::wave;
        first->t = 0;
    }
}

// Drives the sparkler from the hand on the side away from side, and hands the hand, ball and age
// to the fireworks scene.
void Cast::kidSenko(Snowman& m, float dt) {
    m.senkoT += dt;
    m.squash.target = 0.8f;
    m.armB.target = 0.25f;
    m.facing.target = 0.25f * m.side;
    const float2 hand = m.kidHand(-m.side);
    const float2 ball{hand.x, hand.y + 10.4f * m.scale};
    world_.fireworks().kidSenko(hand, ball, m.senkoT, dt);
    // Goes over all watchers without asking whose they are, which works because the director
    // lights one sparkler at a time.
    for (const auto& o : men)
        if (o->watching) o->watching = ball;
    // After 15.5 s the watchers are released together with the holder. Clearing watching makes
    // them free to light or be called again, and the random timers keep them from moving off as
    // one.
    if (m.senkoT > 15.5f) {
        becomeIdle(m, rng.U(1, 3));
        m.senkoT = -1;
        m.squash.target = 1;
        for (const auto& o : men) {
            if (!o->watching) continue;
            o->watching.reset();
            o->squash.target = 1;
            o->timer = rng.U(0.5f, 2);
        }
    }
}

// Sets gaze, then cheer, then fan, a cheer taking precedence over fanning. settleFan reads target
// and rate by reference, so both must be set before it is called.
void Cast::kidOverlay(Snowman& m, float dt) {
    float target = 2.64f * m.side;
    float rate = 6;
    auto settleFan = [&] { m.fanAng += (target - m.fanAng) * std::min(1.f, rate * dt); };
    if (Snowman::isBusy(m.act)) {
        settleFan();
        return;
    }
    const Fireworks& fw = world_.fireworks();

    // The gaze: its own ball, the watched point, or the show.
    std::optional<float2> P;
    if (m.act == Act::senko) {
        const float2 h = m.kidHand(-m.side);
        P = float2{h.x, h.y + 10.4f * m.scale};
    } else if (m.watching) {
        P = m.watching;
    } else if (!fw.hand) {
        if (auto c = fw.climbing()) P = c;
        else if (fw.senko && !fw.senko->gone) P = fw.senko->ball;
        else if (fw.clock - fw.lastBurst.t < 3.5) P = fw.lastBurst.p;
    } else {
        P = fw.hand->at;
    }
    const float2 head = m.headCenter();
    // Within 190 points the pointer keeps the child's gaze from the show, but not from a friend's
    // sparkler.
    if (P && (distance(world_.cursor, head) > 190 || m.watching)) {
        const float2 d{P->x - head.x, P->y - head.y};
        const float k = std::max(1.f, length(d));
        const float2 n{d.x / k, -d.y / k};
        const float w = std::min(1.f, 6 * dt);
        m.look = {m.look.x + (n.x - m.look.x) * w, m.look.y + (n.y - m.look.y) * w};
        if (m.act == Act::idle) m.facing.target = 0.3f * clampLoose(n.x, -1, 1);
    }
    if (m.watching && m.act == Act::idle) {
        m.squash.target = 0.88f;
        // The timer is held at 1 or more until kidSenko clears watching and draws a new one.
        m.timer = std::max(1.f, m.timer);
    }

    // A cheer jump shortly after a big burst.
    if (m.cheerAt >= 0 && m.cheerAt <= clock) {
        // Back to -1 so that one cheer gives one jump; the raised arms last 1.1 s longer.
        m.cheerAt = -1;
        m.cheerUntil = clock + 1.1;
        m.squash.v -= 3.2f;
        m.headDy.v += 20;
    }
    const bool cheering = clock < m.cheerUntil && m.act != Act::walk && m.act != Act::senko;

    // Fanning spells while idle and watching nothing.
    if (m.act == Act::idle) {
        if (!m.watching && clock > m.fanNext) {
            m.fanUntil = clock + static_cast<double>(rng.U(3, 6));
            // Counted from the end of this spell, leaving 6 to 14 s of rest between spells of 3 to
            // 6 s.
            m.fanNext = m.fanUntil + static_cast<double>(rng.U(6, 14));
        }
        if (clock < m.fanUntil && !cheering && !m.watching) {
            m.armF.target = 0.8f;
            // The seed shifts the phase, so children fanning at once do not beat in step.
            target = -0.42f * m.side + 0.32f * sinOfClock(14 * clock + static_cast<double>(m.seed));
            rate = 12;
            settleFan();
            return;
        }
    }
    if (cheering) {
        m.armF.target = 1.95f;
        m.armB.target = 1.7f;
        m.mouth = -1;
        target = -0.15f * m.side + 0.25f * sinOfClock(9 * clock);
    } else if (m.act == Act::senko) {
        target = 2.9f * m.side;
    } else {
        target = 2.64f * m.side;
    }
    rate = 12;
    settleFan();
}
