// Building snowmen: balls of snow and the builder's project.
//
// The director starts projects; the stages that roll the balls and raise the new
// snowman come with the building work. Until then a builder abandons its project at
// its first step, the way a hit or a grab abandons one.
#include "residents/Cast.h"

#include "world/Surface.h"

Ball::Ball(float2 p_, float r_, const std::shared_ptr<Surface>& surf_)
    : p(p_), r(r_), surf(surf_), seed(static_cast<float>(rng.next() & 0xff)) {}

void Cast::build(Snowman& m, float) {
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
