#include "render/RecordPacer.h"

#include "render/Damage.h"
#include "render/FigureBounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// How far a box moved from `a` to `b`, its farthest edge, in points.
float boxMove(const WorldBox& a, const WorldBox& b) {
    if (a.all || b.all || a.empty() != b.empty()) return INFINITY;
    if (a.empty()) return 0;
    return std::max({std::fabs(a.x0 - b.x0), std::fabs(a.y0 - b.y0), std::fabs(a.x1 - b.x1), std::fabs(a.y1 - b.y1)});
}

bool isPuff(const SpriteGPU& s) { return std::isfinite(s.b.x) && recordCode(s.b.x) == int(SK::smoke); }

}  // namespace

void RecordPacer::reset() {
    haveFigures_ = haveFar_ = havePuffs_ = false;
    step_ = 0;
}

void RecordPacer::pace(FrameRecords& frame) {
    ++step_;
    // The two are held on alternate steps: each frame redraws one of them.
    paceFigures(frame, step_ % 2 == 0);
    paceFarFlakes(frame, step_ % 2 == 1);
    // Puffs on the far flakes' steps: a fireworks show has children and no far
    // flakes, and on the figures' steps the frames after them would carry both
    // the figures and two steps of puffs.
    pacePuffs(frame, step_ % 2 == 1);
}

void RecordPacer::paceFigures(FrameRecords& frame, bool hold) {
    std::vector<FigureGPU>& is = frame.gFigures;
    if (!(hold && haveFigures_ && is.size() == figures_.size() && frame.gBack.size() == back_.size())) {
        figures_ = is;
        back_ = frame.gBack;
        figureTime_ = frame.heldFigureTime.value_or(frame.time);
        haveFigures_ = true;
        return;
    }
    // Each figure, light or shadow that moved less than kSlowFigure since it was
    // taken keeps that record; the others are drawn as they are, on the same clock,
    // which the piles' glints follow too.
    for (size_t i = 0; i < is.size(); ++i)
        if (boxMove(figureBox(figures_[i]), figureBox(is[i])) <= kSlowFigure) is[i] = figures_[i];
    for (size_t i = 0; i < back_.size(); ++i) {
        SpriteGPU& s = frame.gBack[i];
        if (sameBytes(s.b.x, back_[i].b.x) && boxMove(spriteBox(back_[i]), spriteBox(s)) <= kSlowFigure) s = back_[i];
    }
    frame.heldFigureTime = figureTime_;
}

void RecordPacer::paceFarFlakes(FrameRecords& frame, bool hold) {
    FlakeRanges& r = frame.flakeRanges;
    const auto first = frame.gFlakes.begin() + std::min<size_t>(r.far.start, frame.gFlakes.size());
    const auto last = first + std::min<size_t>(r.far.count, size_t(frame.gFlakes.end() - first));
    const bool slow = std::all_of(first, last, [](const FlakeGPU& f) {
        return std::hypot(f.c.x, f.c.y) <= kSlowFlake;  // false for a speed that is not a number
    });
    if (!(hold && haveFar_ && slow && first != last && !far_.empty())) {
        far_.assign(first, last);
        haveFar_ = true;
        return;
    }
    // Last step's far flakes in place of this step's; the layers after them shift.
    const size_t end = size_t(last - frame.gFlakes.begin());
    const long long grow = static_cast<long long>(far_.size()) - static_cast<long long>(last - first);
    const auto at = frame.gFlakes.erase(first, last);
    frame.gFlakes.insert(at, far_.begin(), far_.end());
    r.far.count = static_cast<uint32_t>(far_.size());
    for (FlakeRange* later : {&r.mid, &r.near})
        if (later->start >= end) later->start = static_cast<uint32_t>(later->start + grow);
}

void RecordPacer::pacePuffs(FrameRecords& frame, bool hold) {
    const bool take = !(hold && havePuffs_);
    havePuffs_ = true;
    // A puff's curl follows the clock unless its record holds one: this step's,
    // the same picture as drawn now. (A clock of 0 cannot be held.)
    const float clock = gpuTime(frame.time);
    for (auto [list, taken] : {std::pair{&frame.gSky, &skyPuffs_}, std::pair{&frame.gFront, &frontPuffs_}}) {
        if (take) taken->clear();
        // The n-th puff of the list is the n-th taken: one gone shifts those after
        // it, which then moved too far to be held.
        size_t n = 0;
        for (SpriteGPU& s : *list) {
            if (!isPuff(s)) continue;
            if (!(s.b.y > 0) && clock > 0) s.b.y = clock;
            if (take) {
                taken->push_back(s);
                continue;
            }
            if (n < taken->size()) {
                const SpriteGPU& was = (*taken)[n];
                if (was.b.y > 0 && sameBytes(was.b.z, s.b.z) && boxMove(spriteBox(was), spriteBox(s)) <= kSlowFigure)
                    s = was;
            }
            ++n;
        }
    }
}
