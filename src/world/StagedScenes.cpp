#include "world/StagedScenes.h"

#include "core/Random.h"

#include <cstring>
#include <type_traits>

namespace staged {

void threeWindows(World& world) {
    const Rect screen{0, 0, 1280, 800};
    // Front to back: a small window over the right half of a wide one, a tall one behind both.
    const std::vector<Win> windows = {
        {301, {700, 260, 420, 300}},
        {302, {120, 180, 760, 420}},
        {303, {940, 90, 260, 560}},
    };
    world.desk.stage({screen}, {screen.minY() + 25}, windows, Rect{330, 728, 620, 66});
    world.screensChanged();
}

namespace {
// FNV-1a over raw bytes; floats are hashed by their bits, so -0 and 0 differ and a
// NaN shows up as itself.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <class T> void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    template <class T> void list(const std::vector<T>& v) {
        value(v.size());
        if (!v.empty()) bytes(v.data(), v.size() * sizeof(T));
    }
};
} // namespace

uint64_t hashWorld(const World& w) {
    Hasher h;
    h.value(w.time);
    h.value(w.fade);
    h.value(w.wind);
    h.value(rng.s);
    for (const Flake& f : w.flakes) {
        // Field by field: the record has padding after its two bytes.
        h.value(f.p);
        h.value(f.v);
        h.value(f.fall);
        h.value(f.size);
        h.value(f.alpha);
        h.value(f.layer);
        h.value(f.kind);
        h.value(f.phase);
        h.value(f.sway);
        h.value(f.swayF);
        h.value(f.rot);
        h.value(f.spin);
        h.value(f.seed);
    }
    h.list(w.clumps);
    h.list(w.puffs);
    for (const auto& s : w.surfaces) {
        h.value(s->kind);
        h.value(s->id);
        h.value(s->x0);
        h.value(s->y);
        h.value(s->rank);
        h.value(s->cap);
        h.value(s->seed);
        h.list(s->h);
        h.list(s->vis);
    }
    const FrameRecords& fr = w.frame;
    h.list(fr.gFlakes);
    h.value(fr.flakeRanges);
    h.list(fr.gPiles);
    h.list(fr.gHeights);
    h.list(fr.gSky);
    h.list(fr.gBack);
    h.list(fr.gFront);
    h.list(fr.gGlass);
    h.list(fr.gFigures);
    h.list(fr.gStars);
    h.list(fr.gOcc);
    return h.h;
}

} // namespace staged
