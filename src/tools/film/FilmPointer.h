// The pointer a film script plays the user with, and its two moves: a glide to a
// target along an eased path that lifts at mid-course, and a follow that keeps the
// pointer glued to a moving target. Both record one frame per sixtieth of a second
// and ask their target anew for every frame, so a target that reads live state (a
// resident's head, a window being dragged) is tracked.
//
//   PointerMoves moves(pointer, length, [&] { recordOneFrame(); });
//   moves.move([&] { return headOf(rider); }, 1.4, 0);
//   moves.follow([&] { return headOf(rider); }, 0.6);
#pragma once

#include "render/GpuRecords.h"

#include <functional>

namespace Film {

// The pointer a film script moves; the world sees it before every step.
struct ScriptPointer {
    float x = 0, y = 0;  // frame points
    bool option = false; // Alt held alone
    bool button = false; // primary button down
};

// A point of the frame, in frame points, asked for on every frame.
using PointerTarget = std::function<float2()>;
// Given the eased progress (0 to 1) of every frame of a move, after that frame's
// pointer is placed and before the frame is recorded. A drag moves its window here.
using During = std::function<void(double progress)>;

// Frames of a move or follow lasting `seconds`: 60 per second, truncated, at least one.
// Throws Failure for a duration that is negative, not finite or longer than a day.
int frameCount(double seconds);
// The cubic ease-in-out of linear progress u (0 to 1): slow, fast, slow.
float easeInOut(double u);
// How far a path of height `arc` is lifted at eased progress e: arc at the middle,
// nothing at either end.
float lift(float arc, float e);

class PointerMoves {
public:
    // Records one frame with the pointer as it stands.
    using FrameStep = std::function<void()>;

    // Moves `pointer` and adds every move's duration to `length` (seconds).
    PointerMoves(ScriptPointer& pointer, double& length, FrameStep step);

    // Glides from where the pointer stands to the target, lifting the path by `arc`
    // points (0: a straight line). The first frame is already under way, the last lands
    // on the target as read on that frame. The flags stay as they are.
    void move(const PointerTarget& to, double seconds, float arc, const During& during = {}) const;
    // Puts the pointer on the target at every frame, without easing or lift.
    void follow(const PointerTarget& to, double seconds) const;

private:
    ScriptPointer& pointer_;
    double& length_;
    FrameStep step_;
};

} // namespace Film
