// Index: [Set-up] [Frame step] [Pointer moves] [Holds] [Dispatch] [End] [run]
#include "tools/film/Film.h"

#include "core/Random.h"
#include "core/ShownValue.h"
#include "core/Settings.h"
#include "panel/Coach.h"
#include "tools/film/FilmCanvas.h"
#include "tools/film/FilmDesktop.h"
#include "tools/film/FilmEncoder.h"
#include "tools/film/FilmOutput.h"
#include "tools/film/CountdownFilm.h"
#include "tools/film/FireworksFilm.h"
#include "tools/film/MidAutumnFilm.h"
#include "tools/film/NewYearFilm.h"
#include "tools/film/RainFilm.h"
#include "tools/film/SakuraFilm.h"
#include "tools/film/AutumnFilm.h"
#include "tools/film/QixiFilm.h"
#include "tools/film/SnowFilm.h"
#include "world/World.h"

#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace Film {

namespace {

// Bounding box of the pixels that are not fully transparent.
QRect opaqueBounds(const QImage& image) {
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] >> 24) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// The sample pictures an installed program brings: <prefix>/share/orvane/film beside
// <prefix>/bin/orvane. Empty when the executable cannot be found.
std::filesystem::path installedSamples() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return (exe.parent_path() / "../share/orvane/film").lexically_normal();
}

// Window shadows: context shadows count in device pixels with y upward, so an
// offset of (0, -16) is 16 pixels down; a blur of 46 is a sigma of 23 pixels.
constexpr int windowShadowDown = 16;
constexpr double windowShadowSigma = 23;
constexpr int windowShadowPad = 72;

}  // namespace

Recorder::Recorder(std::string dir, Options options) : dir_(std::move(dir)), options_(std::move(options)) {}

Recorder::~Recorder() = default;

QRectF Recorder::dockRect() const { return dockPlatter(W(), H()); }

// ==== [Set-up] ==================================================================

QImage Recorder::load(const std::string& name) {
    // The folder's own picture wins; only one it does not have at all comes from the
    // installed samples (one of the folder's that does not read still fails the run).
    const std::string own = dir_ + "/" + name;
    std::error_code ec;
    std::string path = own;
    if (!std::filesystem::exists(own, ec)) {
        const std::filesystem::path samples = installedSamples();
        if (!samples.empty() && std::filesystem::is_regular_file(samples / name, ec)) path = samples / name;
    }
    QImage image;
    if (!image.load(QString::fromStdString(path))) fail("missing " + shownValue(dir_) + "/" + name);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void Recorder::writeDesk() {
    std::vector<Win> windows;
    if (!options_.bare) {
        const QRectF f = frontWindow, b = backWindow;
        windows = {Win{2, Rect{f.x(), f.y(), f.width(), f.height()}}, Win{1, Rect{b.x(), b.y(), b.width(), b.height()}}};
    }
    const QRectF d = dockRect();
    world_->desk.stage({Rect{0, 0, W(), H()}}, {0 + 25.0}, windows, Rect{d.x(), d.y(), d.width(), d.height()});
    GlobalGeometry::primaryHeight = H();
}

void Recorder::stageDesktop() {
    writeDesk();
    world_->screensChanged();
}

void Recorder::restageDesktop() {
    // Not the screens-changed sequence: the ledges stay, and a moved window's pile and
    // riders go with it. The Dock is the one the desk last reported, so it stays put.
    const std::optional<std::optional<Rect>> dockSeen = world_->desk.stagedDockSeen;
    writeDesk();
    world_->desk.stagedDockSeen = dockSeen;
}

void Recorder::setUp() {
    const FrameSize& size = options_.size;
    canvas_ = std::make_unique<Canvas>();
    rng.s = options_.seed;
    // The film's settings live in memory only: choosing its scene touches no user's file.
    if (!options_.scene.empty()) Settings::shared().sceneMode.set(options_.scene);
    world_ = std::make_unique<World>(Settings::shared());
    stageDesktop();

    Output::checkFolder(dir_);  // a folder that is missing is said as such
    wallpaper_ = load("wallpaper.png");
    if (!options_.bare) {
        notes_ = load("win_notes.png");
        terminal_ = load("win_terminal.png");
    }

    bitmap_ = QImage(size.pw, size.ph, QImage::Format_ARGB32_Premultiplied);
    if (bitmap_.isNull()) fail("no memory for a frame of " + std::to_string(size.pw) + " x " + std::to_string(size.ph));

    // The drawn Dock, kept cropped to what it covers; then the menu bar.
    const QImage dock = renderDock(dockApps(), dockRunning(), dockRect(), dockTile, dockPitch, dockSep, wallpaper_, size);
    const QRect covered = opaqueBounds(dock);
    dock_ = dock.copy(covered);
    dockAt_ = covered.topLeft();
    menuBar_ = renderMenuBar(25, size, Settings::shared().chosenScene());

    // The still part of the backdrop: wallpaper (copied over black), the back window.
    base_ = QImage(size.pw, size.ph, QImage::Format_ARGB32_Premultiplied);
    base_.fill(Qt::black);
    {
        QPainter p(&base_);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(0, 0, size.pw, size.ph), wallpaper_);
        if (!options_.bare) {
            const QColor shade = QColor::fromRgbF(0, 0, 0, 0.55);
            notesShadow_ = shadowOf(notes_, backWindow.size(), windowShadowSigma, shade, windowShadowPad);
            terminalShadow_ = shadowOf(terminal_, frontWindow.size(), windowShadowSigma, shade, windowShadowPad);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawImage(QPointF(backWindow.x() * scale - windowShadowPad,
                                backWindow.y() * scale - windowShadowPad + windowShadowDown),
                        notesShadow_);
            p.scale(scale, scale);
            p.drawImage(backWindow, notes_);
        }
    }

    canvas_->makeTarget(size.pw, size.ph);

    pointer = ScriptPointer{static_cast<float>(W()) + 60, static_cast<float>(H()) * 0.55f, false, false};
    clickLatch = false;
    clock = 1000;
    length = 0;

    if (options_.coach) {
        // No capsule in films: the coach's lines on standard output tell what it does.
        coach_ = std::make_unique<Coach>(*world_);
        coach_->log = [this](const std::string& line) {
            std::printf("coach %6.2f %s\n", world_->time, line.c_str());
            std::fflush(stdout);
        };
    }
    if (options_.welcome) world_->firstSnowAt = world_->time;
    // The countdown film's clock is pinned before the warm-up too, so that what the
    // warm-up rehearses (and draws from the seed) does not depend on today's date.
    if (world_->scene == SceneID::countdown && options_.play)
        CountdownFilm::pinWallClock(*world_, world_->time + options_.warmSteps / 60.0);

    for (int i = 0; i < options_.warmSteps; ++i) {
        checkStop();
        world_->scripted = ScriptedPointer{float2{pointer.x, pointer.y}, false, false};
        clock += 1.0 / 60;
        world_->advance(clock);
        if (coach_) coach_->tick(clock);
    }
    clickLatch = false;
}

void Recorder::startEncoder() {
    const FrameSize& size = options_.size;
    output_ = std::make_unique<Output>(dir_);
    encoder_ = std::make_unique<Encoder>(options_.ffmpeg, encoderArguments(size.pw, size.ph, output_->encoderTarget()));
    length = 0;
}

void Recorder::startRehearsal() {
    rehearsing_ = true;
    length = 0;
}

// ==== [Frame step] ==============================================================

void Recorder::drawBackdrop() {
    // Wallpaper and back window never change; the front window and the Dock over
    // them are redrawn only when the front window has moved.
    if (!backdropFor_ || *backdropFor_ != frontWindow) {
        backdrop_ = base_.copy();
        QPainter p(&backdrop_);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!options_.bare) {
            p.drawImage(QPointF(frontWindow.x() * scale - windowShadowPad,
                                frontWindow.y() * scale - windowShadowPad + windowShadowDown),
                        frontWindow.size() == QSizeF(500, 270)
                            ? terminalShadow_
                            : shadowOf(terminal_, frontWindow.size(), windowShadowSigma, QColor::fromRgbF(0, 0, 0, 0.55),
                                       windowShadowPad));
            p.save();
            p.scale(scale, scale);
            p.drawImage(frontWindow, terminal_);
            p.restore();
        }
        p.drawImage(dockAt_, dock_);
        backdropFor_ = frontWindow;
    }
    std::memcpy(bitmap_.bits(), backdrop_.constBits(), bitmap_.sizeInBytes());
}

void Recorder::drawMenuBarAndPointer() {
    QPainter p(&bitmap_);
    p.drawImage(QPoint(0, 0), menuBar_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    const Cursor& c = arrowCursor();
    p.drawImage(QRectF(pointer.x - c.hotSpot.x(), pointer.y - c.hotSpot.y(), c.size.width(), c.size.height()), c.image);
}

void Recorder::saveStill(const std::string& name) {
    // A still that cannot be written whole is skipped; the film goes on.
    output_->saveStill(bitmap_, name);
}

void Recorder::step(const std::string* still) {
    if (!encoder_ && !rehearsing_) fail("a frame was asked for before the encoder started");
    checkStop();
    World& w = *world_;
    w.scripted = ScriptedPointer{float2{pointer.x, pointer.y}, pointer.option, pointer.button};
    // A scripted press clicks once, on its first frame, and only inside the gesture.
    if (pointer.button) {
        if (!clickLatch && w.playMode) w.userClick(float2{pointer.x, pointer.y});
        clickLatch = true;
    } else {
        clickLatch = false;
    }
    clock += 1.0 / 60;
    w.advance(clock);
    if (coach_) coach_->tick(clock);

    if (!rehearsing_) {
        drawBackdrop();
        canvas_->render(w.frame, bitmap_, W(), H());
        if (!options_.bare) drawMenuBarAndPointer();
        encoder_->write(bitmap_.constBits(), static_cast<size_t>(bitmap_.sizeInBytes()));
        if (still) saveStill(*still);
    }
    ++frames_;
    if (afterFrame) afterFrame();
}

// ==== [Pointer moves] ===========================================================

void Recorder::move(const PointerTarget& to, double seconds, float arc, const During& during) {
    PointerMoves(pointer, length, [this] { step(); }).move(to, seconds, arc, during);
}

void Recorder::follow(const PointerTarget& to, double seconds) {
    PointerMoves(pointer, length, [this] { step(); }).follow(to, seconds);
}

// ==== [Holds] ===================================================================

void Recorder::hold(double seconds, const std::map<double, std::string>& stills) {
    const int n = static_cast<int>(60 * seconds);
    for (int i = 0; i < n; ++i) {
        // Of two stills on one frame the earlier time wins.
        const std::string* still = nullptr;
        for (const auto& [t, name] : stills)
            if (static_cast<int>(t * 60) == i) {
                still = &name;
                break;
            }
        step(still);
    }
    length += seconds;
}

void Recorder::idleHold() {
    const double seconds = options_.idleSeconds;
    const std::string scene(world_->scene.rawValue());
    std::map<double, std::string> stills;
    for (int t = 2; t < seconds; t += 2) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%02d", scene.c_str(), t);
        stills[t] = name;
    }
    hold(seconds, stills);
}

// ==== [Dispatch] ================================================================

bool Recorder::dispatch() {
    const SceneID scene = world_->scene;
    const std::string raw(scene.rawValue());
    if (scene == SceneID::snow && !options_.idle) {
        SnowFilm(*this).record();
        return true;
    }
    if (scene == SceneID::lunarNewYear && options_.play) {
        NewYearFilm(*this).record();
        return true;
    }
    if (scene == SceneID::countdown && options_.play) {
        CountdownFilm(*this).record();
        return true;
    }
    if (scene == SceneID::rain && options_.play) {
        RainFilm(*this).record();
        return true;
    }
    if (scene == SceneID::sakura && options_.play) {
        SakuraFilm(*this).record();
        return true;
    }
    if (scene == SceneID::autumn && options_.play) {
        AutumnFilm(*this).record();
        return true;
    }
    if (scene == SceneID::qixi && options_.play) {
        QixiFilm(*this).record();
        return true;
    }
    if (scene == SceneID::midAutumn && options_.play) {
        MidAutumnFilm(*this).record();
        return true;
    }
    // The other scenes' scripted films are not made yet: each records the idle hold.
    switch (scene) {
    case SceneID::autumn:
    case SceneID::sakura:
        if (options_.play) {
            log("the " + raw + " film is not made yet: recording the idle hold");
            idleHold();
            return true;
        }
        break;
    default: break;
    }
    if (!options_.play) {
        idleHold();
        return true;
    }
    // Every other scene, snow sent here by the idle switch included, plays the
    // fireworks festival's script. The long sparkler ends without a summary line.
    FireworksFilm film(*this);
    if (options_.senko) {
        film.recordSparkler();
        return false;
    }
    film.record();
    return true;
}

// ==== [End] =====================================================================

void Recorder::finish() {
    if (frames_ == 0) fail("the film has no frames");
    if (encoder_) encoder_->finish();
    encoder_.reset();
    checkStop();
    if (output_) output_->commit();
    output_.reset();
}

void Recorder::abandon() {
    if (encoder_) encoder_->abort();
    encoder_.reset();
    // Only this film's temporary files go: an earlier film in the folder stays.
    output_.reset();
}

// ==== [run] =====================================================================

int run(const std::string& dir) { return run(dir, processEnv()); }

int run(const std::string& dir, const EnvLookup& env) {
    // A dead encoder must come back as a failed write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const StopSignals stops;
    std::unique_ptr<Recorder> rec;
    try {
        rec = std::make_unique<Recorder>(dir, readOptions(env));
        rec->setUp();
        rec->startEncoder();
        const bool summary = rec->dispatch();
        rec->finish();
        if (summary) {
            std::printf("%s/film.mp4  %.1f s\n", dir.c_str(), rec->length);
            std::fflush(stdout);
        }
        return 0;
    } catch (const Failure& f) {
        if (rec) rec->abandon();
        log(f.what());
        // Stopped by a signal: end as that signal would have, now that nothing is left.
        if (const int sig = stopSignal()) {
            rec.reset();
            std::signal(sig, SIG_DFL);
            std::raise(sig);
        }
    } catch (const std::exception& e) {
        if (rec) rec->abandon();
        log(e.what());
    }
    return 1;
}

}  // namespace Film
