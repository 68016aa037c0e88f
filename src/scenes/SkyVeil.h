// The darkened sky a scene lays over every screen (dusk, night, a shower's gloom).
#pragma once

#include "render/GpuRecords.h"
#include "world/Desk.h"

#include <vector>

// Adds one sky rectangle of `colour` at `alpha` over each of `screens`; `horizon`
// warms its lower part (0 none, 1 most). Its alpha moves in steps of one level of
// an 8-bit picture and a veil under half a level is left out: a veil that darkens
// slowly (night falling, a shower coming) would otherwise change by less than a
// level on every frame and redraw every screen whole each time.
// How many levels a veil that falls toward its full darkness moves at a time.
// Every change of a veil redraws the screens whole: in steps of three levels
// (about 1 %) a night that falls over 8 s redraws them ten times a second
// instead of thirty, and the fall still reads as smooth.
inline constexpr int kVeilFallLevels = 3;

// `alpha`, on its way to `full`, in steps of kVeilFallLevels whole levels counted
// back from `full` (in whole levels), so the fall ends on the very veil that
// addSkyVeil would draw for `full`. Lights that come out with the veil can keep to
// its steps by taking their strength from the result.
float fallingVeil(float alpha, float full);

void addSkyVeil(std::vector<SpriteGPU>& sky, const std::vector<Rect>& screens, float alpha, float r, float g,
                float b, float horizon);
