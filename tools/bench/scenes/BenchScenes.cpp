// The fireworks festival at its peak, on the shared three-window staged desktop:
//   step   one world step while the shaku finale's 770 stars fly, the children on
//          and the show programme running (the finale forced by ORVANE_FW_ACT).
//          Target: below 1 ms.
//   frame  encoding, drawing and reading back the 1280 x 800 frame at that peak,
//          against the snow scene's frame after a minute of snow.
// Lunar New Year at its busiest, on the same desktop: the Lantern Festival's night
// with its sky lanterns up, the lions about, and five strings of firecrackers
// popping at once with their flashes, paper and smoke.
//   step   one world step while the strings pop. Target: below 1 ms.
//   frame  that moment's 1280 x 800 frame against the snow scene's.
// The rain at its heaviest, on the same desktop: the shower at its peak, beads on the
// glass to their cap, beads running on every window and the Dock, the umbrella held
// over the frogs and 24 fireflies about.
//   step   one world step at that moment. Target: below 1 ms.
// Cherry blossom at its busiest gust, on the same desktop: two minutes of petals, every
// pile filled to its cap, the white-eyes about and one on the held sprig, the gust at
// its height lifting petals off the piles.
// Autumn at its busiest, on the same desktop at Halloween: every visible column of
// every ledge piled with leaves, a gust at its height, acorns rolling, the pumpkins,
// a flock of bats and the squirrels about.
//   step   one world step in the gust. Target: below 1 ms.
//   frame  that moment's 1280 x 800 frame against the snow scene's (target at most
//          2 x), then again without each of its parts in turn.
// Qixi at the bridge's peak, on the same desktop: the long hold held, every slot of
// the bridge filled, the lovers just met in their burst of sparks, the wishes hung.
//   step   one world step at that moment. Target: below 1 ms.
//   frame  that moment's 1280 x 800 frame against the snow scene's (target at most 2 x).
// Mid-Autumn at its busiest, on the same desktop: the moon up, the rabbits pounding
// and nibbling six mooncakes dropped along the Dock, the lantern held.
//   step   one world step at that moment. Target: below 1 ms.
//   frame  that moment's 1280 x 800 frame against the snow scene's.
// One core for the step; the figures are means over batches with the worst beside them.
#include "core/Random.h"
#include "core/Settings.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/Renderer.h"
#include "residents/Cast.h"
#include "scenes/Fireworks.h"
#include "scenes/Gust.h"
#include "scenes/NewYear.h"
#include "scenes/MidAutumn.h"
#include "scenes/Qixi.h"
#include "scenes/Rain.h"
#include "scenes/Sakura.h"
#include "scenes/Autumn.h"
#include "scenes/Gust.h"
#include "world/Surface.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include "../SceneFrames.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Steps a fireworks world until the shaku ball has just burst; `now` is its media time.
void toPeak(World& world, double& now) {
    Fireworks& fw = world.fireworks();
    for (int i = 0; i < 60 * 120; ++i) {
        now += 1.0 / 60;
        world.advance(now);
        if (fw.stars.size() > 700 && fw.clock - fw.lastBurst.t < 0.3) return;
    }
}

// Mean and worst of 12 batches of 10 steps, in milliseconds per step.
std::pair<double, double> timeSteps(World& world, double& now) {
    double sum = 0, worst = 0;
    for (int b = 0; b < 12; ++b) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 10; ++i) {
            now += 1.0 / 60;
            world.advance(now);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 10;
        sum += ms;
        worst = std::max(worst, ms);
    }
    return {sum / 12, worst};
}

// A Lunar New Year world on the Lantern Festival's night, two minutes in, with five
// strings just hung; `now` is its media time.
void newYearPeak(World& world, double& now) {
    for (int i = 0; i < 60 * 120; ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
    NewYear& ny = world.newYear();
    for (const float x : {200.f, 420.f, 640.f, 860.f, 1080.f}) ny.firecrackers({x, 360});
    for (int i = 0; i < 18; ++i) {  // 0.3 s: every string popping
        now += 1.0 / 60;
        world.advance(now);
    }
}

// A rain world two minutes in, then at a shower's peak with the glass full of beads,
// big ones running down over every ledge, the umbrella held and 24 fireflies.
void rainPeak(World& world, double& now) {
    for (int i = 0; i < 60 * 120; ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
    Rain& r = world.rain();
    r.showerAt = r.clock;  // the next shower now
    world.scripted = ScriptedPointer{{640, 500}, true, false};
    for (int i = 0; i < 60 * 12; ++i) {  // to its peak, the umbrella open
        now += 1.0 / 60;
        world.advance(now);
    }
    r.fireflies({600, 420});
    r.fireflies({700, 420});
    r.fireflies({640, 380});
    r.fireflies({560, 400});
    // Every bead big and running, spread over the ledges' heights.
    for (size_t i = 0; i < r.drops.size(); ++i) {
        Rain::Drop& d = r.drops[i];
        d.r = 4.6f + 2.4f * float(i % 7) / 7;
        d.moving = true;
        d.life = 60;
    }
    while (r.drops.size() < Rain::kSpawnCap) {
        Rain::Drop d;
        d.p = {float(r.drops.size() % 40) * 32, float(r.drops.size() / 40) * 80};
        d.r = 5;
        d.moving = true;
        d.life = 60;
        r.drops.push_back(d);
    }
    now += 1.0 / 60;
    world.advance(now);
}

// A cherry-blossom world two minutes in, its piles full, the sprig held out long enough
// for a white-eye to perch, and a gust 1.5 s in (flurry and lifting at their height).
void sakuraGust(World& world, double& now) {
    for (int i = 0; i < 60 * 120; ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
    for (const auto& s : world.surfaces) std::fill(s->h.begin(), s->h.end(), s->cap);
    world.scripted = ScriptedPointer{{640, 420}, true, false};
    for (int i = 0; i < 60 * 4; ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
    Gust& g = world.sakura().petalGust();
    g.next = g.clock;
    for (int i = 0; i < 90; ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
}

// An autumn world at Halloween, two minutes in, every pile full, acorns dropped and a
// gust 2 s in; `now` is its media time.
void autumnPeak(World& world, double& now) {
    for (int i = 0; i < 60 * 120; ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
    for (const auto& s : world.surfaces)
        for (size_t c = 0; c < s->h.size(); ++c)
            if (s->vis[c]) s->h[c] = std::max(s->h[c], s->cap);
    Autumn& au = world.autumn();
    au.dropAcorns({400, 300});
    au.dropAcorns({800, 300});
    au.gust().next = au.gust().clock;
    for (int i = 0; i < 120; ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
}

// A Qixi world whose long hold has filled the bridge and brought the lovers together
// (sparks just made); `now` is its media time.
void qixiPeak(World& world, double& now) {
    for (int i = 0; i < 60 * 10; ++i) {  // the night falls
        now += 1.0 / 60;
        world.advance(now);
    }
    world.scripted = ScriptedPointer{{640, 400}, true, false};
    for (int i = 0; i < 60 * 20 && world.qixi().sparks.empty(); ++i) {
        now += 1.0 / 60;
        world.advance(now);
    }
}

// A Mid-Autumn world a minute in, the lantern held, six cakes dropped over the Dock
// and settled, and a rabbit sent pounding; `now` is its media time.
void midAutumnPeak(World& world, double& now) {
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            now += 1.0 / 60;
            world.advance(now);
        }
    };
    run(60 * 60);
    world.cast().nextPound = 0;
    world.scripted = ScriptedPointer{{640, 560}, true, false};
    run(30);
    for (const float x : {300.f, 450.f, 600.f, 750.f, 900.f, 1050.f}) world.midAutumn().dropCake({x, 600});
    run(90);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("ORVANE_FW_ACT", "shaku", 1);
    rng.s = 7;
    Settings settings(std::make_unique<MemorySettingsStore>());
    settings.sceneMode.set("fireworks");
    World world(settings);
    staged::threeWindows(world);
    double now = 0;
    toPeak(world, now);
    Fireworks& fw = world.fireworks();
    std::printf("bench_scenes: fireworks peak, %zu stars, %zu lights, %zu puffs\n", fw.stars.size(), fw.lights.size(),
                fw.smoke.size());
    const FrameRecords peakFrame = world.frame;

    // 12 batches of 10 steps from the peak on (each batch from the same saved state
    // would need a copy of the world; the stars thin out only slowly over 2 s).
    const auto [mean, worst] = timeSteps(world, now);
    std::printf("  step at the peak: %.3f ms mean, %.3f ms worst batch (target below 1 ms), %zu stars at the end\n",
                mean, worst, fw.stars.size());

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto gl = GlContext::headless();
    auto renderer = gl ? Renderer::create() : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bench_scenes: no GL renderer\n");
        return 1;
    }
    // A software renderer spreads a frame over its threads, the bigger frames better:
    // a ratio read with fewer threads (LP_NUM_THREADS, or a smaller machine) is higher.
    const char* lpThreads = std::getenv("LP_NUM_THREADS");
    std::printf("bench_scenes: frames on %u hardware threads, LP_NUM_THREADS %s\n",
                std::thread::hardware_concurrency(), lpThreads ? lpThreads : "unset");
    const FrameRecords snowFrame = bench::snowYardstick();
    auto target = OffscreenTarget::create(1280, 800);
    const double a = bench::medianFrameMs(*renderer, *target, snowFrame, 8);
    const double b = bench::medianFrameMs(*renderer, *target, peakFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, fireworks peak %.1f ms (%zu stars): %.2f x\n", a, b,
                peakFrame.gStars.size(), b / a);

    setenv("ORVANE_LANTERN", "1", 1);
    Settings nySettings(std::make_unique<MemorySettingsStore>());
    nySettings.sceneMode.set("lunarNewYear");
    rng.s = 7;
    World ny(nySettings);
    staged::threeWindows(ny);
    double nyNow = 0;
    newYearPeak(ny, nyNow);
    const FrameRecords nyFrame = ny.frame;
    const NewYear& scene = ny.newYear();
    std::printf("bench_scenes: lunarNewYear busiest, %zu lions, %zu lanterns, %zu sky lanterns, %zu strings, "
                "%zu flashes, %zu flakes\n",
                ny.cast().men.size(), scene.hangs.size(), scene.sky.size(), scene.crackers.size(),
                scene.flashes.size(), ny.flakes.size());
    const auto [nyMean, nyWorst] = timeSteps(ny, nyNow);
    std::printf("  step while the strings pop: %.3f ms mean, %.3f ms worst batch (target below 1 ms)\n", nyMean,
                nyWorst);
    const double c = bench::medianFrameMs(*renderer, *target, nyFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, lunarNewYear busiest %.1f ms: %.2f x\n", a, c, c / a);

    Settings rainSettings(std::make_unique<MemorySettingsStore>());
    rainSettings.sceneMode.set("rain");
    rng.s = 7;
    World rw(rainSettings);
    staged::threeWindows(rw);
    double rainNow = 0;
    rainPeak(rw, rainNow);
    const FrameRecords rainFrame = rw.frame;
    const Rain& rs = rw.rain();
    std::printf("bench_scenes: rain heaviest, shower %.2f, %zu frogs, %zu beads, %zu fireflies, %zu flakes, umbrella %s\n",
                double(rs.shower), rw.cast().men.size(), rs.drops.size(), rs.flies.size(), rw.flakes.size(),
                rs.canopy ? "open" : "closed");
    const auto [rainMean, rainWorst] = timeSteps(rw, rainNow);
    std::printf("  step at the shower's peak: %.3f ms mean, %.3f ms worst batch (target below 1 ms)\n", rainMean,
                rainWorst);
    const double e = bench::medianFrameMs(*renderer, *target, rainFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, rain heaviest %.1f ms: %.2f x (target at most 2 x)\n", a, e, e / a);

    Settings skSettings(std::make_unique<MemorySettingsStore>());
    skSettings.sceneMode.set("sakura");
    rng.s = 7;
    World sk(skSettings);
    staged::threeWindows(sk);
    double skNow = 0;
    sakuraGust(sk, skNow);
    const FrameRecords skFrame = sk.frame;
    size_t perched = 0;
    for (const auto& m : sk.cast().men) perched += m->act == Snowman::Act::perch;
    std::printf("bench_scenes: sakura busiest gust, %zu white-eyes (%zu perched), %zu flakes, gust %.0f points/s\n",
                sk.cast().men.size(), perched, sk.flakes.size(), double(sk.gust));
    const auto [skMean, skWorst] = timeSteps(sk, skNow);
    std::printf("  step in the gust: %.3f ms mean, %.3f ms worst batch (target below 1 ms)\n", skMean, skWorst);
    const double g = bench::medianFrameMs(*renderer, *target, skFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, sakura busiest %.1f ms: %.2f x (target at most 2 x)\n", a, g, g / a);

    setenv("ORVANE_HALLOWEEN", "1", 1);
    Settings auSettings(std::make_unique<MemorySettingsStore>());
    auSettings.sceneMode.set("autumn");
    rng.s = 7;
    World au(auSettings);
    staged::threeWindows(au);
    double auNow = 0;
    autumnPeak(au, auNow);
    const FrameRecords auFrame = au.frame;
    float pile = 0;
    for (const auto& s : au.surfaces) pile += s->total();
    std::printf("bench_scenes: autumn busiest, %zu squirrels, %zu flakes, %.0f of pile, gust %.0f pt/s, %zu acorns, "
                "%zu bats\n",
                au.cast().men.size(), au.flakes.size(), pile, au.gust, au.autumn().acorns.size(),
                au.autumn().bats.size());
    const auto [auMean, auWorst] = timeSteps(au, auNow);
    std::printf("  step in the gust: %.3f ms mean, %.3f ms worst batch (target below 1 ms)\n", auMean, auWorst);
    const double d = bench::medianFrameMs(*renderer, *target, auFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, autumn busiest %.1f ms: %.2f x (target at most 2 x)\n", a, d,
                d / a);
    // Where a frame's time goes: the frame again without one thing at a time.
    auto without = [&](const FrameRecords& frame, const char* what, auto drop) {
        FrameRecords f = frame;
        drop(f);
        std::printf("  without %s: %.1f ms\n", what, bench::medianFrameMs(*renderer, *target, f, 5));
    };
    auto dropKind = [](std::vector<SpriteGPU>& l, SK k) {
        std::erase_if(l, [k](const SpriteGPU& s) { return s.b.x == rawValue(k); });
    };
    without(auFrame, "pumpkins", [&](FrameRecords& f) { dropKind(f.gFront, SK::pumpkin); });
    without(auFrame, "front glows", [&](FrameRecords& f) { dropKind(f.gFront, SK::glow); });
    without(auFrame, "acorns", [&](FrameRecords& f) { dropKind(f.gFront, SK::acorn); });
    without(auFrame, "bats", [&](FrameRecords& f) { dropKind(f.gSky, SK::bat); });
    without(auFrame, "moon glow", [&](FrameRecords& f) { dropKind(f.gSky, SK::glow); });
    without(auFrame, "night veil", [&](FrameRecords& f) { dropKind(f.gSky, SK::skyRect); });
    without(auFrame, "moon", [&](FrameRecords& f) { dropKind(f.gSky, SK::moon); });
    without(auFrame, "piles", [&](FrameRecords& f) { f.gPiles.clear(); });
    without(auFrame, "figures", [&](FrameRecords& f) { f.gFigures.clear(); });
    without(auFrame, "flakes", [&](FrameRecords& f) {
        f.gFlakes.clear();
        f.flakeRanges = {};
    });

    Settings qxSettings(std::make_unique<MemorySettingsStore>());
    qxSettings.sceneMode.set("qixi");
    rng.s = 7;
    World qx(qxSettings);
    staged::threeWindows(qx);
    double qxNow = 0;
    qixiPeak(qx, qxNow);
    const FrameRecords qxFrame = qx.frame;
    const Qixi& q = qx.qixi();
    std::printf("bench_scenes: qixi bridge peak, %zu flock magpies, %zu residents, %zu claims, %zu sparks, "
                "%zu wishes, meet %.2f\n",
                q.birds.size(), qx.cast().men.size(), q.claims.size(), q.sparks.size(), q.strips.size(), q.meet);
    const auto [qxMean, qxWorst] = timeSteps(qx, qxNow);
    std::printf("  step at the bridge's peak: %.3f ms mean, %.3f ms worst batch (target below 1 ms)\n", qxMean,
                qxWorst);
    const double q2 = bench::medianFrameMs(*renderer, *target, qxFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, qixi bridge peak %.1f ms: %.2f x (target at most 2 x)\n", a, q2,
                q2 / a);
    without(qxFrame, "sky rect", [&](FrameRecords& f) { dropKind(f.gSky, SK::skyRect); });
    without(qxFrame, "milky way", [&](FrameRecords& f) { dropKind(f.gSky, SK::milkyWay); });
    without(qxFrame, "sasa", [&](FrameRecords& f) { dropKind(f.gFront, SK::sasa); });
    without(qxFrame, "figures", [&](FrameRecords& f) { f.gFigures.clear(); });
    without(qxFrame, "labels", [&](FrameRecords& f) { f.gLabels.clear(); });
    without(qxFrame, "all front", [&](FrameRecords& f) { f.gFront.clear(); });

    Settings maSettings(std::make_unique<MemorySettingsStore>());
    maSettings.sceneMode.set("midAutumn");
    rng.s = 7;
    World ma(maSettings);
    staged::threeWindows(ma);
    double maNow = 0;
    midAutumnPeak(ma, maNow);
    const FrameRecords maFrame = ma.frame;
    const MidAutumn& moonScene = ma.midAutumn();
    size_t acting = 0;
    for (const auto& m : ma.cast().men)
        acting += m->act == Snowman::Act::pound || m->act == Snowman::Act::nibble || m->act == Snowman::Act::gaze;
    std::printf("bench_scenes: midAutumn busiest, %zu rabbits (%zu pounding, nibbling or gazing), %zu cakes, "
                "%zu clouds, lantern %s, %zu flakes\n",
                ma.cast().men.size(), acting, moonScene.cakes.size(), moonScene.clouds.size(),
                moonScene.lantern ? "held" : "none", ma.flakes.size());
    const auto [maMean, maWorst] = timeSteps(ma, maNow);
    std::printf("  step at that moment: %.3f ms mean, %.3f ms worst batch (target below 1 ms)\n", maMean, maWorst);
    const double m2 = bench::medianFrameMs(*renderer, *target, maFrame, 8);
    std::printf("  1280 x 800 frame: snow %.1f ms, midAutumn busiest %.1f ms: %.2f x (target at most 2 x)\n", a, m2,
                m2 / a);
    return 0;
}
