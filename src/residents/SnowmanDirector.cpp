// What residents do together or in answer to the user: the snowmen's snowball fights,
// their building projects, and the snowball thrown at the glass when the pointer
// lingers near a head. The other species are directed by their own directors, which
// come with their species; until then nothing directs them.
#include "residents/Cast.h"

#include "residents/CastMath.h"
#include "world/Surface.h"
#include "world/World.h"

#include <cmath>
#include <limits>

using namespace castmath;

void Cast::direct(float dt) {
    const std::optional<Species> species = speciesOf(world_.scene);
    if (species == Species::yukata) return directKids(dt);
    if (species == Species::frog) return directFrogs(dt);
    if (species && isBird(*species)) return directBirds(dt);
    if (species == Species::squirrel) return directSquirrels(dt);
    if (species == Species::rabbit) return directRabbits(dt);
    if (species && *species != Species::snowman) return;

    auto freeResidents = [&] {
        std::vector<std::shared_ptr<Snowman>> free;
        for (const auto& m : men) {
            if (m->isFree()) free.push_back(m);
        }
        return free;
    };

    // A snowball fight between two free snowmen on one ledge, every 40 to 90 s.
    if (clock > nextFight) {
        nextFight = clock + 40 + 50 * static_cast<double>(rng.unit());
        const auto free = freeResidents();
        std::vector<std::pair<std::shared_ptr<Snowman>, std::shared_ptr<Snowman>>> pairs;
        for (const auto& a : free) {
            for (const auto& b : free) {
                if (a == b || a->surf.lock() != b->surf.lock()) continue;
                const float d = std::fabs(b->x - a->x);
                if (60 < d && d < 460) pairs.emplace_back(a, b);
            }
        }
        if (!pairs.empty()) {
            const auto& [a, b] = pairs[static_cast<size_t>(rng.below(pairs.size()))];
            startThrow(*a, Target::snowman(b), 0);
        }
    }

    // A new snowman built on the home ledge, every 60 to 120 s, one at a time.
    if (clock > nextBuild) {
        nextBuild = clock + 60 + 60 * static_cast<double>(rng.unit());
        const bool building = std::any_of(men.begin(), men.end(), [](const auto& m) { return m->project != nullptr; });
        const auto h = home();
        if (!building && static_cast<int>(men.size()) < maxPop() && h) {
            std::vector<std::shared_ptr<Snowman>> onHome;
            for (const auto& m : freeResidents()) {
                if (m->surf.lock() == h) onHome.push_back(m);
            }
            if (!onHome.empty()) {
                const auto builder = onHome[static_cast<size_t>(rng.below(onHome.size()))];
                const float width = static_cast<float>(h->n - 1);
                if (width > 300) {
                    auto project = std::make_shared<Project>();
                    // The first ball rolls toward the middle of the ledge.
                    project->dir = builder->x - h->x0 < width / 2 ? 1.f : -1.f;
                    project->targetBody = 1.3f * (8.6f + 2 * rng.unit());
                    project->targetHead = project->targetBody * (0.7f + 0.08f * rng.unit());
                    builder->project = std::move(project);
                    builder->act = Snowman::Act::build;
                    builder->t = 0;
                }
            }
        }
    }

    // The lingering pointer: a free snowman near it throws a snowball at the glass.
    inviteCooldown -= dt;
    std::shared_ptr<Snowman> thrower;
    float nearest = std::numeric_limits<float>::infinity();
    bool anyNear = false;
    for (const auto& m : men) {
        if (!m->standing()) continue;
        const float d = distance(m->headCenter(), world_.cursor);
        if (!(d < 120)) continue;
        anyNear = true;
        if (m->isFree() && d < nearest) {
            nearest = d;
            thrower = m;
        }
    }
    if (!anyNear || !(length(world_.cursorV) < 45) || world_.playMode) {
        still = 0;
        return;
    }
    still += dt;
    if (!(still > 2.2f && inviteCooldown <= 0)) return;
    if (!thrower) return;  // keeps counting until a free one is near
    inviteCooldown = 24;
    still = 0;
    startThrow(*thrower, Target::glass(), 0);
}
