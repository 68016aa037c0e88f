// The music box: four carols written in a small text notation, compiled into timed
// notes and played by an additive synthesiser of 24 music-box voices through a hall
// reverb.
//
// Threads: everything but render() runs on the main thread. render() runs on the
// output's thread; it only tries `synth.lock` and plays silence when it is busy.
// Time: the end watch (every 0.5 s while playing) and the engine pause (1.5 s after
// a stop) are run by tick(), which the application calls from its own timer at
// least every 0.1 s (or at nextWake()); tests inject the clock.
//
// Index: [Songs and notation]  [Synthesiser]  [Playback]
#pragma once

#include "audio/AudioOutput.h"
#include "audio/Reverb.h"
#include "audio/SystemRandom.h"
#include "core/Lang.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MusicBox {
public:
    // ---------------------------------------------------------------- [Songs and notation]

    struct Beat {
        double beat; // offset in beats from the start of the bar
        int tone;    // index into the bar's four chord tones
        float vel;
    };

    struct Song {
        std::array<std::string_view, 3> names; // Simplified Chinese, Traditional Chinese, English
        double bpm;
        double beats; // per bar
        std::string_view melody;
        std::vector<std::string_view> chords; // one per bar; "-" is none
        std::vector<Beat> pattern;

        std::string_view title(Lang l) const { return names[static_cast<size_t>(l)]; }
        // In the interface language of the moment.
        std::string_view title() const { return title(lang::current()); }
    };

    struct Event {
        int64_t frame; // sample at which the note is struck
        float freq;    // Hz
        float vel;     // 1 is a full-strength note
    };

    // A place in a song's notation that does not parse, and what was done with it.
    struct NotationIssue {
        int line = 0;   // 1-based, in the melody text; 0 for a chord symbol
        int column = 0; // 1-based
        int bar = 0;    // 0-based bar index
        std::string token;
        std::string problem;
        std::string text() const; // "line 2, column 7 (bar 9): "E5:x": ..."
    };

    struct Compiled {
        std::vector<Event> events; // sorted by frame, stable
        int64_t end = 0;           // frames, including the 3 s tail
        std::vector<NotationIssue> issues;
    };

    // The four built-in carols, in the order of play.
    static const std::vector<Song>& songs();

    static std::optional<int> midi(std::string_view name);
    static std::optional<std::array<int, 4>> chordTones(std::string_view symbol);

    // Every issue of a song's notation, without compiling it.
    static std::vector<NotationIssue> check(const Song& song);

    // Timed notes of one song, humanised with fresh draws from the random source.
    // Never fails: what does not parse is skipped or rested as the notation says, and
    // listed in `issues`.
    Compiled compile(const Song& song) const;

    // ---------------------------------------------------------------- [Synthesiser]

    static constexpr int voices = 24;
    static constexpr int partials = 5;
    static constexpr int tableSize = 4096;

    // Everything the render thread touches; `lock` guards all but `table`.
    struct Synth {
        std::mutex lock;
        std::vector<Event> events; // frames on this clock; empty when stopped
        size_t next = 0;
        int64_t frame = 0; // samples rendered by callbacks that got the lock
        int64_t endFrame = 0;
        float gain = 0;
        float targetGain = 0;
        float volume = 0.55f;
        bool finished = false;

        std::array<float, voices * partials> phase{}; // cycles, [0, 1)
        std::array<float, voices * partials> inc{};
        std::array<float, voices * partials> amp{};
        std::array<float, voices * partials> dec{};
        std::array<int64_t, voices> age{};
        std::array<bool, voices> live{};

        std::array<float, tableSize + 1> table{}; // one period of sine, closed

        Synth();

        // The source's mono samples: tries the lock; busy, it writes zeros and
        // changes nothing. Returns whether it rendered.
        bool render(float* out, int n, float sr);
    };

    // Assigns a voice and sets up its partials; the lock is held. A note whose
    // frequency is not above 0, or with a NaN or infinite number, is not struck.
    static void strike(Synth& s, float freq, float vel, float sr);

    // ---------------------------------------------------------------- [Playback]

    using Clock = std::function<double()>; // seconds, monotonic

    struct Options {
        AudioOutputFactory output;      // empty: the installed factory
        Clock clock;                    // empty: the steady clock
        RandomSource* random = nullptr; // null: the system's
    };

    MusicBox();
    explicit MusicBox(Options options);
    ~MusicBox();
    MusicBox(const MusicBox&) = delete;
    MusicBox& operator=(const MusicBox&) = delete;

    // Starts song `track` (wrapped into range) from its beginning, 0.25 s from now.
    void play(int track);
    // The sound glides out; the output pauses 1.5 s later unless play comes first.
    void stop();
    // Runs what has fallen due: the end watch and pending pauses.
    void tick();
    // The clock time at which tick() next has something to do (infinity: nothing).
    double nextWake() const;

    bool playing() const { return playing_; }
    int current() const { return current_; }
    double sr() const { return sr_; }
    bool outputRunning() const { return output_ && output_->running(); }

    // Writes the user's volume under the lock, held to 0..1; NaN keeps the volume.
    void setVolume(float volume);

    // Called with the new index when the box moves on to the next song by itself.
    std::function<void(int)> onTrackChange;

    Synth synth;

    // The output's callback: the synthesiser, then the reverb; the mono source is
    // spread into every buffer.
    void render(float* const* buffers, int count, int n);

private:
    void checkEnd();

    Options options_;
    double sr_ = 48000;
    std::unique_ptr<Reverb> reverb_;
    std::unique_ptr<AudioOutput> output_;
    bool playing_ = false;
    int current_ = 0;
    std::optional<double> nextCheck_; // end watch; absent when no timer runs
    std::vector<double> pauseAt_;     // one per stop still waiting
};
