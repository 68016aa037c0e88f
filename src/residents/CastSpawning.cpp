// Births: how many residents the home ledge holds, and the birth of one resident,
// with its place, scarf, hat, size and species details drawn in a fixed order.
#include "residents/Cast.h"

#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

// Takes one resident per 280 columns of the home ledge, held to 2..6, then applies the scene's
// species limit. A ledge of 1400 columns gives a base of 5: five snowmen, five mejiro (6 capped at
// 5), three frogs or two lions. Even a very short ledge gives 2; only a missing home gives 0.
int Cast::maxPop() const {
    const auto h = home();
    if (!h) return 0;
    // The clamp comes before the cast, which drops the fraction: 1000 columns give 3.57, so 3.
    const int base = static_cast<int>(std::min(6.f, std::max(2.f, static_cast<float>(h->n) / 280.f)));
    switch (speciesOf(world_.scene).value_or(Species::snowman)) {
    case Species::lion: return std::min(base, 2);
    case Species::mejiro: return std::min(base + 1, 5);
    case Species::rabbit:
    case Species::frog:
    case Species::squirrel:
    case Species::magpie: return std::min(base, 3);
    case Species::snowman:
    case Species::yukata: return base;
    }
    return base;
}

namespace {
bool anyWears(const std::vector<std::shared_ptr<Snowman>>& men, int hat) {
    return std::any_of(men.begin(), men.end(), [&](const auto& m) { return m->hat == hat; });
}
} // namespace

// Without a home ledge, or with one too narrow, it returns before drawing from `rng` or using up
// an id. A given `at` is taken as it is, without the margins or the crowding check.
void Cast::spawnRising(std::optional<float> at, std::optional<float> givenBodyR) {
    const std::shared_ptr<Surface> h = home();
    if (!h) return;
    const float lo = h->x0 + 40;
    const float hi = h->x0 + static_cast<float>(h->n - 1) - 40;
    // Both ends keep 40 points clear, so the ledge needs at least 82 columns: `lo` is then x0 + 40
    // and `hi` x0 + 41.
    if (!(hi > lo)) return;

    // Place: away from everyone by more than 120 points, if twelve tries find it.
    float x = 0;
    if (at) {
        x = *at;
    } else {
        x = lo + (hi - lo) * rng.unit();
        // Each pass tests the current place before redrawing, so the place drawn after a twelfth
        // failure is used untested. On a full ledge a birth may therefore land close to someone.
        for (int attempt = 0; attempt < 12; ++attempt) {
            const bool crowded =
                std::any_of(men.begin(), men.end(), [&](const auto& m) { return std::fabs(m->x - x) <= 120; });
            if (!crowded) break;
            x = lo + (hi - lo) * rng.unit();
        }
    }

    // A scarf colour nobody wears, if six redraws find one.
    const uint64_t colours = scarves().size();
    // The remainder needs at least one scarf colour; an empty list would divide by zero.
    int scarf = static_cast<int>(rng.next() % colours);
    for (int i = 0; i < 6; ++i) {
        const bool used = std::any_of(men.begin(), men.end(), [&](const auto& m) { return m->scarf == scarf; });
        if (used) scarf = static_cast<int>(rng.next() % colours);
    }

    // A snowman's hat nobody wears, if four redraws find one. Drawn for every species.
    int hat = static_cast<int>(rng.next() % 5);
    for (int i = 0; i < 4; ++i) {
        if (anyWears(men, hat)) hat = static_cast<int>(rng.next() % 5);
    }

    const Species species = speciesOf(world_.scene).value_or(Species::snowman);

    // Size: the snowman's or the child's first, then the species' own where it has one.
    float bodyR = 0, headR = 0;
    if (species == Species::snowman) {
        bodyR = givenBodyR ? *givenBodyR : 9.4f + 1.4f * rng.unit();
        headR = bodyR * (0.7f + 0.08f * rng.unit());
    } else {
        // A given radius lasts only for the yukata. The other species in the switch overwrite both
        // radii, so a frog given 12 still ends between 7.4 and 8.4. The draws made here are spent
        // all the same, which keeps the later ones in step.
        bodyR = givenBodyR ? *givenBodyR : 8.6f + 1.2f * rng.unit();
        headR = bodyR * (0.84f + 0.06f * rng.unit());
        switch (species) {
        case Species::lion:
            bodyR = 6.6f;
            headR = 12.2f + rng.unit();
            break;
        case Species::rabbit:
            bodyR = 6.8f + 0.8f * rng.unit();
            headR = bodyR * (0.9f + 0.08f * rng.unit());
            break;
        case Species::mejiro:
            bodyR = 5 + 0.5f * rng.unit();
            headR = bodyR * (0.7f + 0.06f * rng.unit());
            break;
        case Species::frog:
            bodyR = 7.4f + rng.unit();
            headR = bodyR;
            break;
        case Species::squirrel:
            bodyR = 5.6f + 0.6f * rng.unit();
            headR = bodyR * (0.6f + 0.04f * rng.unit());
            break;
        case Species::magpie:
            bodyR = 6.2f + 0.6f * rng.unit();
            headR = bodyR * (0.6f + 0.04f * rng.unit());
            break;
        case Species::snowman:
        case Species::yukata: break;
        }
    }

    // Replaces the hat chosen above, whose draws have already been spent.
    if (species != Species::snowman) hat = static_cast<int>(rng.next() % 5);

    auto m = std::make_shared<Snowman>(nextId, x, h, bodyR, headR, hat, scarf);

    // The newborn joins `men` only further down, so these checks compare it with the others and
    // never with itself.
    if (species != Species::snowman) {
        for (int i = 0; i < 6; ++i) {
            if (anyWears(men, m->hat)) m->hat = static_cast<int>(rng.next() % 5);
        }
    }
    m->species = species;
    m->fanNext = clock + 2 + 6 * static_cast<double>(rng.unit());

    switch (species) {
    case Species::frog:
        m->hat = static_cast<int>(rng.next() & 1);
        m->nextCroak = clock + 3 + 6 * static_cast<double>(rng.unit());
        break;
    case Species::squirrel: {
        const bool otherHasZero = std::any_of(men.begin(), men.end(), [](const auto& o) {
            return o->species == Species::squirrel && o->hat == 0;
        });
        // Hat 0 goes to a squirrel when no other squirrel has it; the rest get 1, so a third
        // squirrel repeats the second's.
        m->hat = otherHasZero ? 1 : 0;
        const bool witchTaken = std::any_of(men.begin(), men.end(), [](const auto& o) {
            return o->species == Species::squirrel && o->witch;
        });
        // The first squirrel is always a witch, and a number is drawn only when another witch is
        // present.
        m->witch = witchTaken ? rng.unit() < 0.5f : true;
        m->nextFlick = clock + 1 + 2 * static_cast<double>(rng.unit());
        break;
    }
    case Species::rabbit: {
        // Takes the lowest of 0..2 that nobody wears: with 0 and 2 worn, it gets 1. Only when all
        // three are taken does it draw at random, and then it repeats one.
        int fur = -1;
        for (int f = 0; f < 3 && fur < 0; ++f) {
            if (!anyWears(men, f)) fur = f;
        }
        m->hat = fur >= 0 ? fur : static_cast<int>(rng.next() % 3);
        m->nextTwitch = clock + 1 + 3 * static_cast<double>(rng.unit());
        break;
    }
    case Species::lion: {
        // The red and the yellow costume alternate.
        const bool redTaken = std::any_of(men.begin(), men.end(), [](const auto& o) {
            return o->species == Species::lion && o->hat == 0;
        });
        m->hat = redTaken ? 1 : 0;
        const double u1 = rng.unit();
        const double u2 = rng.unit();
        m->nextShake = clock + 5 + 5 * u1;
        m->nextChomp = clock + 2 + 3 * u2;
        break;
    }
    case Species::snowman:
    case Species::yukata:
    case Species::mejiro:
    case Species::magpie: break;
    }

    // Raised only after the constructor has taken the current value, so the next birth gets a
    // different id.
    nextId += 1;
    m->act = Snowman::Act::rise;
    m->t = 0;
    m->scale = 0.05f;
    m->wake = 0;
    men.push_back(m);

    // The rise set up above is undone here: full size and awake at once, starting 30 points beyond
    // the left or right edge and 80 to 300 points below the top. `x` still holds the place chosen
    // on the ledge and becomes the landing point, 1.4 points below the snow's top, the same offset
    // `follow` uses for a standing resident.
    if (isBird(species)) {
        // Birds fly in from beside the screens instead of rising.
        m->hat = static_cast<int>(rng.next() & 1);
        m->wake = 1;
        m->scale = 1;
        m->alpha = 1;
        m->x = rng.unit() < 0.5f ? world_.minX - 30 : world_.maxX + 30;
        m->y = world_.minY + 80 + 220 * rng.unit();
        birdFlyTo(*m, {x, h->topAt(x) + 1.4f}, h, false);
    }
    if (species == Species::snowman) world_.burst({x, h->topAt(x)}, 8, 45, 4, 0.6f);
}
