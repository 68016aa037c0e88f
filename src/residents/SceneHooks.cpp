/*
 * Copies the countdown's state into a by-value snapshot and reduces the sparkler to a yes or no,
 * reading both afresh from the world each call.
 */
#include "residents/SceneHooks.h"

#include "scenes/Countdown.h"
#include "scenes/Fireworks.h"
#include "world/World.h"

namespace scenehooks {

CountdownView countdown(World& world) {
    const Countdown& cd = world.countdown();
    CountdownView view;
    view.running = cd.running;
    view.clock = cd.clock;
    view.zeroAt = cd.zeroAt;
    // With no box the optional stays empty, so callers must test it before use.
    if (cd.box) view.box = cd.box->c;
    view.beat = cd.beat;
    return view;
}

bool sparklerHeld(World& world) {
    return world.fireworks().senko.has_value();
}

} // namespace scenehooks
