// The snow cells of the piles that twinkle at a given moment.
//
// A pile's snow twinkles in a few 1.5-point cells of the world (about one in
// thirty-six, chosen by a hash of the cell and the pile's seed), each flashing
// for a moment every three seconds. The cells are found here, on the CPU, so
// that the twinkle can be drawn as its own small pass: the piles themselves then
// change only when their columns do. Plain C++: no GL.
#pragma once

#include "render/Damage.h"
#include "render/GpuRecords.h"

#include <vector>

class PileGlints {
public:
    // The cells twinkling at `gpuTime` (the clock as the shaders read it) over the
    // snow piles of `piles`, whose columns are `heights` as the shaders read them.
    // Cells that would add nothing are left out: where the flash is too faint to
    // show, and where no snow lies under the cell (an empty ledge, the air above a
    // low pile).
    const std::vector<GlintGPU>& update(const std::vector<PileGPU>& piles, const std::vector<float>& heights,
                                        float gpuTime);
    const std::vector<GlintGPU>& current() const { return lit_; }

    // Off: every cell whose flash is above zero is kept, with snow under it or not
    // (to check that leaving them out changes no pixel).
    bool leaveOutWhatAddsNothing = true;

    // The shaders' hash21, step for step in single precision.
    static float hash21(float x, float y);

private:
    // Every cell that may twinkle over one pile, kept while the pile's place,
    // size and seed stay the same: (cell x, cell y, h).
    struct Candidates {
        float key[7] = {};
        std::vector<float4> cells;
    };
    static void findCandidates(const PileGPU& p, Candidates& c);
    static bool snowUnder(const PileGPU& p, const std::vector<float>& heights, const float4& cell);

    std::vector<Candidates> piles_;
    std::vector<GlintGPU> lit_;
};
