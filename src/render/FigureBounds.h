// Which part of the world a figure (a resident or a loose hat) can cover: the
// figure program's quad, worked out on the CPU the way its vertex stage makes
// it, so that the renderer knows what a figure touches without drawing it.
#pragma once

#include "render/Damage.h"
#include "render/GpuRecords.h"

// A figure's local box (y up, unscaled units, before the tilt turns it).
struct FigureLocalBox {
    float2 lo, hi;
};

// The local box by kind: a loose hat, lion dancers and snowmen (close around their
// parts as their lanes place them), squirrel, magpie, frog (widened to its
// tongue's target), every other species. False when a lane the box is made
// from is not a finite number: such a figure draws nothing.
bool figureLocalBox(const FigureGPU& f, FigureLocalBox& box);

// The figure's extent in world points: its local box turned by the tilt f1.z,
// scaled by f0.z and placed at the feet f0.xy. Every pixel the figure draws lies
// inside it; empty for a figure that draws nothing.
WorldBox figureBox(const FigureGPU& f);
