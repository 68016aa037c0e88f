// Which part of the world a firework star can cover at a fireworks clock time: the
// star program's quads, worked out on the CPU the way its vertex stage makes them,
// so that the renderer knows what the stars touch without drawing them.
#pragma once

#include "render/Damage.h"
#include "render/GpuRecords.h"

#include <vector>

// The star program's clock and sideways pull for a frame's fireworks clock and wind,
// as the renderer hands them over.
inline float starClock(double fireworksClock) { return static_cast<float>(fireworksClock); }
inline float starWind(double wind) { return static_cast<float>(0.15 * wind); }

// Where a star is t seconds after its birth under the sideways pull `wind`
// (points/s^2): the star program's motion (drag toward the terminal velocity).
float2 starPosition(const StarGPU& s, float wind, float t);

// The box of one of the star's eight segments (0 is the head) at clock `now`;
// empty when that segment draws nothing (not yet born, dead, a tail not yet drawn
// out, or a lane that is not a finite number).
WorldBox starSegmentBox(const StarGPU& s, int segment, float now, float wind);

// The union of the eight segments' boxes: every pixel the star draws lies inside.
WorldBox starBox(const StarGPU& s, float now, float wind);

// starBox, or nothing when a burst star lies wholly behind one of `occluders`
// (x, y, w, h, as the occluder mask draws them): it shades no pixel there, so it
// is neither drawn nor redrawn. Hand sparks show over windows.
WorldBox starShownBox(const StarGPU& s, float now, float wind, const std::vector<float4>& occluders);
