// The film director: stages a synthetic desktop, runs its own world and renderer
// without a user, and records one film through ffmpeg with PNG stills beside it.
//
//   int status = Film::run(dir);   // after a QGuiApplication exists (offscreen is fine)
//
// `dir` supplies "wallpaper.png", "win_notes.png" and "win_terminal.png" (an installed
// program takes a picture the folder lacks from its sample pictures, share/orvane/film)
// and receives "film.mp4" and the stills. The environment chooses the size, seed,
// lengths and switches (FilmOptions.h). On success the summary line "<dir>/film.mp4  <s> s" goes
// to standard output and the status is 0; on any failure one "film: " line goes to
// standard error, the encoder is stopped, its unfinished film and the stills already
// saved removed, and the status is 1. The caller ends the process with the status.
#pragma once

#include "tools/film/FilmFailure.h"
#include "tools/film/FilmOptions.h"

#include <QImage>
#include <QRectF>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class World;

namespace Film {

class Canvas;
class Encoder;

// Records the film the environment asks for; returns the process's exit status.
int run(const std::string& dir);
int run(const std::string& dir, const EnvLookup& env);

// The pointer a film script moves; the world sees it before every step.
struct ScriptPointer {
    float x = 0, y = 0;   // frame points
    bool option = false;  // Alt held alone
    bool button = false;  // primary button down
};

// One recording: the staged desktop, the world and renderer, the encoder and the
// run state that the films drive. Made and used by run(); a film script gets it.
class Recorder {
public:
    Recorder(std::string dir, Options options);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Set-up up to and including the warm-up: renderer, seed, world, staged desktop,
    // pictures, frame buffer, drawn Dock and menu bar. Throws Failure.
    void setUp();
    // Starts the encoder writing <dir>/film.mp4.
    void startEncoder();
    // Chooses and records the film; returns false when no summary line is due.
    bool dispatch();
    // Ends the encoder's input and waits for it; throws Failure unless it succeeded.
    void finish();
    // Stops the encoder after a failure and removes its unfinished film and the
    // stills saved so far.
    void abandon();

    // ---- What a film uses ----
    // One frame from the run state, saved as <dir>/<still>.png when a name is given.
    void step(const std::string* still = nullptr);
    // Int(60 x seconds) frames with the pointer left alone; a still named for time t
    // (seconds from the hold's start) lands on frame Int(60 t). Adds to the length.
    void hold(double seconds, const std::map<double, std::string>& stills = {});
    // The idle hold: the pointer off the frame, a still every two seconds.
    void idleHold();
    // Stages the desktop again (after the front window moved).
    void stageDesktop();

    ScriptPointer pointer;
    bool clickLatch = false;
    double clock = 1000;  // film clock, seconds
    double length = 0;    // recorded seconds, counted from the encoder's start
    QRectF frontWindow{500, 250, 500, 270};
    static constexpr QRectF backWindow{64, 96, 520, 340};

    const Options& options() const { return options_; }
    double W() const { return options_.size.w; }
    double H() const { return options_.size.h; }
    QRectF dockRect() const;
    World& world() { return *world_; }
    const QImage& frame() const { return bitmap_; }
    // Frames written to the encoder so far.
    long frames() const { return frames_; }

private:
    QImage load(const std::string& name);
    void checkWritable();
    void drawBackdrop();
    void drawMenuBarAndPointer();
    void saveStill(const std::string& name);

    std::string dir_;
    Options options_;
    std::unique_ptr<Canvas> canvas_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Encoder> encoder_;
    bool encoderStarted_ = false;

    QImage wallpaper_, notes_, terminal_;
    QImage bitmap_;                   // the frame, BGRA in memory, top row first
    QImage dock_;                     // the drawn Dock, cropped to what it covers
    QPoint dockAt_;                   // its place in the frame, pixels
    QImage menuBar_;
    QImage base_;                     // wallpaper and back window, drawn once
    QImage notesShadow_, terminalShadow_;
    QImage backdrop_;                 // base + front window + Dock, for backdropFor_
    std::optional<QRectF> backdropFor_;
    long frames_ = 0;
    std::vector<std::string> stills_;  // paths of the stills saved so far
};

}  // namespace Film
