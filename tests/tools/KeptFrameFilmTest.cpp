// Every scripted film drawn twice, frame by frame: once as the live overlay draws it
// (a kept frame that redraws only the damage) and once whole. The two must agree on
// every pixel of every frame; where they do not, the message names the frame, the
// rectangle of the pixels that differ and the records drawn over or near it (this
// frame's and the last's: a box cut short leaves the last frame's pixels behind).
//
// A scene whose film is made joins the table at the bottom with one line.
#include "FilmScratch.h"

#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/Damage.h"
#include "render/FigureBounds.h"
#include "render/FrameArena.h"
#include "render/Renderer.h"
#include "render/RetainedFrame.h"
#include "render/StarBounds.h"
#include "residents/Cast.h"
#include "residents/CastRecords.h"
#include "tools/film/Film.h"
#include "world/Surface.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Film;

namespace {

struct SceneFilm {
    const char* scene;
    bool play;                       // the scene follows its script (snow's film needs no switch)
    void (*stage)(World&) = nullptr;  // adds to the desktop before the script starts
};

// A ball of snow a builder set down near the left end of the back window's ledge,
// away from the residents on the Dock: it lies still whatever the pile does, and
// twinkles while its record stays the same.
void ballOnTheBackWindow(World& w) {
    ASSERT_TRUE(w.winSurf.count(1));
    const std::shared_ptr<Surface>& ledge = w.winSurf.at(1);
    auto ball = std::make_shared<Ball>(float2{ledge->x0 + 40, ledge->y - 10}, 10.f, ledge);
    ball->carried = true;
    w.cast().balls.push_back(ball);
}

std::ostream& operator<<(std::ostream& out, const SceneFilm& f) { return out << f.scene; }

// The film's 1280 x 800 points drawn at a quarter of a pixel per point: small enough
// for two cores to draw every frame twice in a few minutes.
constexpr float scale = 0.25f;

const char* spriteName(const SpriteGPU& s) {
    static const char* const names[] = {
        "snowball", "powder", "shadow", "bulb", "glow", "splat", "sparkle", "wire", "smoke", "beam", "sky rect",
        "lantern", "sky lantern", "cracker", "qing", "scroll", "moon", "rabbit lantern", "mortar", "mooncake",
        "sprig", "drop", "teru", "umbrella", "acorn", "rake", "pumpkin", "bat", "milky way", "sasa", "tanzaku"};
    const int k = recordCode(s.b.x);
    return k >= 0 && k < int(std::size(names)) ? names[k] : "sprite of no kind";
}

bool overlaps(const WorldBox& b, const WorldBox& r) {
    return b.all || (!b.empty() && b.x0 < r.x1 && b.x1 > r.x0 && b.y0 < r.y1 && b.y1 > r.y0);
}

// The records of `f` whose boxes meet `r`, by layer and kind, counted.
void recordsOver(const FrameRecords& f, const WorldBox& r, std::map<std::string, int>& found) {
    auto sprites = [&](const std::vector<SpriteGPU>& list, const char* layer) {
        for (const SpriteGPU& s : list)
            if (overlaps(spriteBox(s), r)) ++found[std::string(layer) + " " + spriteName(s)];
    };
    sprites(f.gSky, "sky");
    sprites(f.gBack, "back");
    sprites(f.gFront, "front");
    sprites(f.gGlass, "glass");
    // A flake's box at scale 1 is as wide as at any larger scale.
    auto flakes = [&](const FlakeRange& range, const char* layer) {
        for (uint32_t i = range.start; i < range.start + range.count && i < f.gFlakes.size(); ++i)
            if (overlaps(flakeBox(f.gFlakes[i], 1), r)) ++found[std::string(layer) + " flake"];
    };
    flakes(f.flakeRanges.far, "far");
    flakes(f.flakeRanges.mid, "mid");
    flakes(f.flakeRanges.near, "near");
    for (const PileGPU& p : f.gPiles)
        if (overlaps(pileBox(p), r)) ++found["pile"];
    for (const LabelDraw& l : f.gLabels)
        if (overlaps({l.center.x - l.height * float(l.spec.text.size()), l.center.y - l.height,
                      l.center.x + l.height * float(l.spec.text.size()), l.center.y + l.height},
                     r))
            ++found["label"];
    for (const StarGPU& s : f.gStars)
        if (overlaps(starBox(s, starClock(f.fireworksClock), starWind(f.wind)), r)) ++found["star"];
    for (const FigureGPU& g : f.gFigures)
        if (overlaps(figureBox(g), r)) ++found["figure"];
}

class KeptFrameFilm : public filmtest::FilmScratch, public ::testing::WithParamInterface<SceneFilm> {};

TEST_P(KeptFrameFilm, KeptFramesMatchWholeRedrawsAtEveryFrame) {
    Options o;
    o.scene = GetParam().scene;
    o.play = GetParam().play;
    Recorder rec(dir_.string(), o);
    rec.setUp();
    if (GetParam().stage) GetParam().stage(rec.world());
    rec.startRehearsal();

    // Our own context and renderer, current from here on: the rehearsal draws nothing.
    std::string why;
    const std::unique_ptr<GlContext> gl = GlContext::headless(&why);
    ASSERT_TRUE(gl) << why;
    ASSERT_TRUE(gl->hasClipControl()) << "without it every kept frame is drawn whole, and nothing is tested";
    std::unique_ptr<Renderer> renderer = Renderer::create();
    ASSERT_TRUE(renderer);

    const WorldRect rect{0, 0, rec.W(), rec.H()};
    const int W = int(rec.W() * scale), H = int(rec.H() * scale);
    RetainedFrame kept, whole;
    FrameArena keptArena, wholeArena;
    FrameRecords last;
    long partial = 0;
    int differing = 0;
    rec.afterFrame = [&] {
        const FrameRecords& now = rec.world().frame;
        kept.draw(*renderer, now, keptArena, rect, scale, W, H);
        partial += kept.damagedPixels() < (long long)W * H;
        whole.invalidate();
        whole.draw(*renderer, now, wholeArena, rect, scale, W, H);
        const std::vector<uint8_t> a = kept.picture()->readBGRA(), b = whole.picture()->readBGRA();
        int x0 = W, y0 = H, x1 = -1, y1 = -1, pixels = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y * W + x) * 4;
                if (std::equal(&a[i], &a[i] + 4, &b[i])) continue;
                ++pixels;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        if (pixels > 0 && ++differing <= 5) {
            const WorldBox r{x0 / scale, y0 / scale, (x1 + 1) / scale, (y1 + 1) / scale};
            // Widened by a few points: a box cut short misses the pixels its record left.
            const WorldBox near{r.x0 - 24, r.y0 - 24, r.x1 + 24, r.y1 + 24};
            std::map<std::string, int> thisFrame, lastFrame;
            recordsOver(now, near, thisFrame);
            recordsOver(last, near, lastFrame);
            std::ostringstream what;
            for (const auto& [name, n] : thisFrame) what << " " << name << " x" << n << ";";
            what << " the last frame's:";
            for (const auto& [name, n] : lastFrame) what << " " << name << " x" << n << ";";
            ADD_FAILURE() << "frame " << rec.frames() << ": " << pixels << " pixels differ from a whole redraw in "
                          << x1 - x0 + 1 << " x " << y1 - y0 + 1 << " at (" << x0 << ", " << y0
                          << ") pixels, points (" << r.x0 << ", " << r.y0 << ") to (" << r.x1 << ", " << r.y1
                          << "); drawn over or near it:" << what.str();
        }
        // Start again from a whole frame, so that each fault is told where it starts.
        if (pixels > 0) kept.invalidate();
        last = now;
    };
    rec.dispatch();
    EXPECT_EQ(differing, 0) << "frames of " << rec.frames() << " that differ";
    EXPECT_GT(rec.frames(), 600) << "the whole script ran";
    EXPECT_GT(partial, rec.frames() / 10) << "frames redrawn in part: without them nothing was compared";
}

// One line per scene whose scripted film is made.
INSTANTIATE_TEST_SUITE_P(Films, KeptFrameFilm,
                         ::testing::Values(SceneFilm{"snow", false, ballOnTheBackWindow}, SceneFilm{"fireworks", true},
                                           SceneFilm{"lunarNewYear", true}, SceneFilm{"countdown", true},
                                           SceneFilm{"sakura", true}, SceneFilm{"rain", true}, SceneFilm{"qixi", true},
                                           SceneFilm{"midAutumn", true}, SceneFilm{"autumn", true}),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
