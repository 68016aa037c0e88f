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
void addSkyVeil(std::vector<SpriteGPU>& sky, const std::vector<Rect>& screens, float alpha, float r, float g,
                float b, float horizon);
