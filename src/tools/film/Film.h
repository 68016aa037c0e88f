// The film director: stages a synthetic desktop, runs its own world and renderer
// without a user, and records one film through ffmpeg with PNG stills beside it.
//
//   int status = Film::run(dir);   // after a QGuiApplication exists (offscreen is fine)
//
// `dir` supplies "wallpaper.png", "win_notes.png" and "win_terminal.png" (an installed
// program takes a picture the folder lacks from its sample pictures, share/orvane/film)
// and receives "film.mp4" and the stills. The environment chooses the size, seed,
// lengths and switches (FilmOptions.h). On success the summary line "<dir>/film.mp4  <s> s" goes
// to standard output (not after the long sparkler film) and the status is 0; on any failure one "film: " line goes to
// standard error, the encoder is stopped, its unfinished film and the stills already
// saved removed, and the status is 1. The caller ends the process with the status.
#pragma once

#include "tools/film/FilmFailure.h"
#include "tools/film/FilmOptions.h"
#include "tools/film/FilmPointer.h"

#include <QImage>
#include <QRectF>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Coach;
class World;

namespace Film {

class Canvas;
class Encoder;
class Output;

// Records the film the environment asks for; returns the process's exit status.
int run(const std::string& dir);
int run(const std::string& dir, const EnvLookup& env);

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
    // Takes the folder (refused while another film records there) and starts the
    // encoder writing the film under a temporary name.
    void startEncoder();
    // Instead of the encoder: the film's frames only step the world; nothing is drawn,
    // encoded or saved. The world goes exactly as in the recorded film, in a fraction
    // of the time (tests, benchmarks). (Stills drawn alone would not be the recorded
    // ones: the renderer's piles depend on the frames drawn before.)
    void startRehearsal();
    // Chooses and records the film; returns false when no summary line is due.
    bool dispatch();
    // Ends the encoder's input and waits for it; throws Failure unless it succeeded.
    // Then the stills and the film take their real names.
    void finish();
    // Stops the encoder after a failure and removes its unfinished film and the
    // stills saved so far; what the folder held before stays.
    void abandon();

    // ---- What a film uses ----
    // One frame from the run state, saved as <dir>/<still>.png when a name is given.
    // Throws Failure before the encoder or a rehearsal has started.
    void step(const std::string* still = nullptr);
    // Int(60 x seconds) frames with the pointer left alone; a still named for time t
    // (seconds from the hold's start) lands on frame Int(60 t). Adds to the length.
    void hold(double seconds, const std::map<double, std::string>& stills = {});
    // The idle hold: the pointer off the frame, a still every two seconds.
    void idleHold();
    // Glides the pointer to a target, lifting the path by `arc` points (FilmPointer.h).
    void move(const PointerTarget& to, double seconds, float arc, const During& during = {});
    // Keeps the pointer on a target.
    void follow(const PointerTarget& to, double seconds);
    // Writes the staged desktop into the world's desk again after the front window
    // moved. The world sees the window move at its next window poll, as a drag.
    void restageDesktop();

    // Called after every frame (a benchmark times the world's steps with it).
    std::function<void()> afterFrame;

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
    // The coach of ORVANE_FILM_COACH, else null.
    Coach* coach() { return coach_.get(); }
    const QImage& frame() const { return bitmap_; }
    // Frames recorded (or rehearsed) so far.
    long frames() const { return frames_; }

private:
    QImage load(const std::string& name);
    // The desktop at set-up: the desk, then the screens-changed sequence.
    void stageDesktop();
    // The staged screens, menu bar, windows and Dock.
    void writeDesk();
    void drawBackdrop();
    void drawMenuBarAndPointer();
    void saveStill(const std::string& name);

    std::string dir_;
    Options options_;
    std::unique_ptr<Canvas> canvas_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Coach> coach_;  // refers to the world: declared after it, gone before it
    std::unique_ptr<Output> output_;  // before the encoder: it outlives the encoder's file
    std::unique_ptr<Encoder> encoder_;
    bool rehearsing_ = false;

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
};

}  // namespace Film
