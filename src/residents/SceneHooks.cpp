#include "residents/SceneHooks.h"

#include "scenes/Fireworks.h"
#include "world/World.h"

namespace scenehooks {

CountdownView countdown(World&) {
    // The countdown does not offer its timeline (zero time, beats, digit box) yet; a
    // running flag without it would start the cheering at once, so the snowmen see
    // no countdown until it does.
    return {};
}

bool sparklerHeld(World& world) {
    return world.fireworks().senko.has_value();
}

} // namespace scenehooks
