// What the live overlay's frames cost, stage by stage, without a desktop: the
// staged three-window desk runs a scene at 30 steps a second of world time, and
// each step is drawn by a kept frame (RetainedFrame) into a 1280 x 800 target and
// its damage read back as the overlay reads it, on a software renderer (drawing on
// the calling thread, slow movers at half the rate: RecordPacer). CPU time of
// this thread, so the figures hold on a loaded machine better than wall time does.
//
//   bench_kept [--frames N] [--warm SECONDS] [--scale S] [--set key=value]... [--unpaced]
//
// --set writes a setting before the world is made (sceneMode=autumn, amount=0,
// windowSnow=false...). Two spans of N frames: the first times whole frames,
// the second finishes the GL work after every stage to time each one (that adds
// a little to every stage). Medians and means per frame: stages that run on some
// frames only (a layer's redraw) show in the means. --unpaced draws every record
// of every step, as a hardware renderer's overlay does.
#include "core/Random.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "platform/overlay/ShmPresenter.h"
#include "render/FrameArena.h"
#include "render/RecordPacer.h"
#include "render/Renderer.h"
#include "render/RetainedFrame.h"
#include "world/StagedScenes.h"
#include "world/World.h"

#include <GL/glcorearb.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "bench_kept: %s\nusage: bench_kept [--frames N] [--warm SECONDS] [--scale S] [--set key=value]... [--unpaced]\n",
                 why);
    std::exit(2);
}

double number(const char* text, double lo, double hi, const char* what) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= lo && v <= hi)) usage(what);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    double warm = 20, scale = 1;
    auto store = std::make_unique<MemorySettingsStore>();
    store->write("sceneMode", "snow");
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--unpaced") {
            paced = false;
            continue;
        }
        if (i + 1 >= argc) usage(("missing value after " + a).c_str());
        const char* v = argv[++i];
        if (a == "--frames") frames = int(number(v, 1, 100000, "--frames takes 1 to 100000"));
        else if (a == "--warm") warm = number(v, 0, 3600, "--warm takes 0 to 3600 seconds");
        else if (a == "--scale") scale = number(v, 1, 3, "--scale takes 1 to 3");
        else if (a == "--set") {
            const char* eq = std::strchr(v, '=');
            if (!eq || eq == v) usage("--set takes key=value");
            store->write(std::string(v, eq), eq + 1);
        } else usage(("unknown option " + a).c_str());
    }

    // As the overlay draws on a software renderer: on this thread.
    setenv("LP_NUM_THREADS", "0", 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto gl = GlContext::headless();
    auto renderer = gl ? Renderer::create(Renderer::Programs::onDemand) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bench_kept: no GL renderer\n");
        return 1;
    }

    Settings settings(std::move(store));
    rng.s = 5;
    World world(settings);
    staged::threeWindows(world);
    const int width = int(1280 * scale), height = int(800 * scale);
    const WorldRect rect{0, 0, 1280, 800};
    RetainedFrame frame;
    RecordPacer pacer;
    FrameArena arenas[3];
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    std::vector<ShmPresenter::Rect> shown, gathered, reads;
    long step = 0;
    long long damaged = 0, rects = 0;
    double stepMs = 0;
    auto stepWorld = [&] {
        const double s0 = threadMs();
        world.advance(double(++step) / 30.0);
        if (paced) pacer.pace(world.frame);
        stepMs += threadMs() - s0;
    };
    // The world's frame, read back where it changed.
    auto drawFrame = [&] {
        const std::vector<DamageRect>& damage =
            frame.draw(*renderer, world.frame, arenas[step % 3], rect, float(scale), width, height);
        if (damage.empty() || !frame.picture()) return;
        // As the overlay reads it back: the damage gathered into the bands it is sent
        // in, read in stripes.
        shown.clear();
        for (const DamageRect& r : damage) shown.push_back({r.x, r.y, r.w, r.h});
        ShmPresenter::gather(shown, width, height, gathered);
        ShmPresenter::stripes(gathered, width, height, reads);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.picture()->framebuffer());
        glPixelStorei(GL_PACK_ROW_LENGTH, width);
        for (const ShmPresenter::Rect& r : reads)
            glReadPixels(r.x, r.y, r.w, r.h, GL_BGRA, GL_UNSIGNED_BYTE,
                         pixels.data() + (size_t(r.y) * size_t(width) + size_t(r.x)) * 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        damaged += frame.damagedPixels();
        rects += static_cast<long long>(damage.size());
    };
    auto next = [&] {
        stepWorld();
        drawFrame();
    };
    while (step < long(warm * 30)) next();
    damaged = rects = 0;
    stepMs = 0;

    // Medians: a loaded machine slows some frames far more than others.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::vector<double> wholeMs;
    for (int i = 0; i < frames; ++i) {
        stepWorld();
        glFinish();
        const double t0 = threadMs();
        drawFrame();
        glFinish();
        wholeMs.push_back(threadMs() - t0);
    }
    const double worldMs = stepMs / frames;

    // The same again, the GL work finished after each stage.
    std::map<std::string, std::vector<double>> stages;
    std::vector<std::string> order;
    double mark = 0;
    auto stageEnded = [&](const std::string& stage) {
        glFinish();
        const double now = threadMs();
        if (!stages.count(stage)) order.push_back(stage);
        stages[stage].push_back(now - mark);
        mark = now;
    };
    frame.setStageProbe(stageEnded);
    for (int i = 0; i < frames; ++i) {
        stepWorld();
        glFinish();
        mark = threadMs();
        drawFrame();
        stageEnded("read back");
    }

    std::printf("bench_kept: %s, %d frames after %g s, %dx%d at scale %g\n",
                settings.sceneMode().c_str(), frames, warm, width, height, scale);
    // The mean beside the median: what is redrawn on some frames only (lanterns taken
    // ten times a second) is left out of the median.
    double wholeSum = 0;
    for (double v : wholeMs) wholeSum += v;
    std::printf("  frame (draw and read back): %.3f ms CPU (median), %.3f (mean); world step %.3f ms (mean)\n",
                median(wholeMs), wholeSum / frames, worldMs);
    std::printf("  damage: %.1f kpx in %.0f rectangles per frame\n", double(damaged) / 2 / frames / 1000,
                double(rects) / 2 / frames);
    std::printf("  stages (GL finished after each), ms per frame (median, mean):\n");
    for (const std::string& s : order) {
        double sum = 0;
        for (double v : stages[s]) sum += v;
        std::printf("    %-14s %.3f  %.3f\n", s.c_str(), median(stages[s]), sum / frames);
    }
    return 0;
}
