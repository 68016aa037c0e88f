// Slow motion drawn at half the frame rate where every frame is dear (a renderer
// drawing on the CPU). On every other step of the world the figures and the
// sprites behind them (the lights, shadows) that barely moved keep the records
// of the step before, and on the steps between the far flakes do, so that the
// kept frame has nothing of them to draw again: a snowman breathing, a light's
// slow twinkle, the glints of the piles (which follow the figures' clock) or far
// flakes drifting a point a frame need no more than 15 pictures a second. A
// figure or sprite is held only while its box moved less than kSlowFigure points
// since it was taken (arms swinging, a walk or a throw are drawn on every step);
// the far flakes as a whole, the picture of the step before, only while none of
// them falls faster than kSlowFlake points a second (rain, a gust).
// Puffs of smoke and cloud, wide and faint and drifting a few points a second,
// are held as figures are, on the far flakes' steps; each puff's curl is pinned
// to the clock of the step it was taken at, so that a held puff is the same
// record, and the same picture, as when it was drawn.
#pragma once

#include "render/GpuRecords.h"

#include <vector>

class RecordPacer {
public:
    static constexpr float kSlowFigure = 0.75f;  // points its box moved since taken
    static constexpr float kSlowFlake = 40.f;   // points a second

    // Holds in `frame`, just built by a step of the world, what may wait a step.
    void pace(FrameRecords& frame);
    // The next step takes everything (after a jump of the clock, a new scene).
    void reset();

private:
    void paceFigures(FrameRecords& frame, bool hold);
    void paceFarFlakes(FrameRecords& frame, bool hold);
    void pacePuffs(FrameRecords& frame, bool hold);

    unsigned step_ = 0;
    std::vector<FigureGPU> figures_;  // as taken
    std::vector<SpriteGPU> back_;     // as taken
    double figureTime_ = 0;           // the clock they were taken at
    bool haveFigures_ = false;
    std::vector<FlakeGPU> far_;  // as taken
    bool haveFar_ = false;
    std::vector<SpriteGPU> skyPuffs_, frontPuffs_;  // as taken, in their lists' order
    bool havePuffs_ = false;
};
