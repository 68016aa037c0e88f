// One resident of any species, with its pose springs and its act. The world reads
// the act and nudges the springs (a shake-off makes idle residents bob); the cast
// and the act handlers own everything else.
#pragma once

#include "core/Random.h"
#include "render/GpuRecords.h"

#include <cstdint>
#include <memory>

struct Surface;

enum class Species : uint8_t { snowman, yukata, lion, rabbit, mejiro, frog, squirrel, magpie };

class Snowman {
public:
    // In declaration order; the number is not stored anywhere but the act list is fixed.
    enum class Act : uint8_t {
        rise, idle, walk, scoop, windup, recoil, dizzy, carried, air, offstage, fetchHat, build, wave, sink,
        senko, qing, chew, pounce, shake, pound, nibble, gaze, binky, fly, perch, forage, cache, dive,
    };

    // Rise, carried, air, offstage, sink, fly and perch: a moving or vanishing body.
    static bool isBusy(Act a) {
        return a == Act::rise || a == Act::carried || a == Act::air || a == Act::offstage || a == Act::sink ||
               a == Act::fly || a == Act::perch;
    }

    int id = 0;
    Species species = Species::snowman;
    float x = 0;                  // feet x, world points
    float y = 0;                  // feet y, world points
    float groundY = 0;            // ledge top under the feet
    float walkTo = 0;             // where a walk heads, world x
    float lift = 0;               // feet above the ledge, points
    std::weak_ptr<Surface> surf;  // the ledge stood on; empty while in the air
    float2 v;                     // points/s, y down
    float hopT = -1;

    Spring facing{0, 0, 0, 70, 13};
    Spring squash{1, 0, 1, 340, 12};
    Spring headDx{0, 0, 0, 210, 10};
    Spring headDy{0, 0, 0, 230, 11};
    Spring lean{0, 0, 0, 150, 10};
    float squint = 0;  // 0..1

    Act act = Act::idle;
    float t = 0;  // seconds in the current act
};
