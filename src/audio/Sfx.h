// The firework sounds: launches, booms and crackle synthesised from noise and sines
// as they play, panned across the main screen, through a peak limiter and a soft
// clip. Whatever a caller passes, the output is finite and inside (-1, 1): requests
// with a NaN or infinite number are dropped, and the mix is cleaned before it leaves.
//
// Threads: everything but render() runs on the main thread; render() runs on the
// output's thread and waits for `state.lock`, which the main thread holds only to
// queue one voice or to empty the lists.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/SoundEffects.h"
#include "audio/SystemRandom.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Sfx final : public SoundEffects {
public:
    struct Voice {
        enum class Kind : uint8_t { boom = 0, crackle = 1, launch = 2 };
        Kind kind = Kind::boom;
        int64_t start = 0; // clock value of the first sample
        int64_t len = 0;   // samples
        float pan = 0;     // -0.7 left to 0.7 right
        float gain = 0;
        float size = 0; // boom: shell size; crackle: pop density
        float lp = 0, lp2 = 0;
        float phase = 0;   // cycles of a boom's thump
        uint32_t seed = 1; // the voice's own noise generator, never 0
    };

    // Voices playing and waiting together; a request beyond it is dropped, so the
    // audio thread never allocates.
    static constexpr size_t maxVoices = 1024;

    struct State {
        std::mutex lock;
        std::vector<Voice> voices;  // played by the render thread
        std::vector<Voice> pending; // queued by the main thread
        int64_t frame = 0;          // samples rendered since construction
        float volume = 0.5f;
        float limiter = 1;
    };

    struct Options {
        AudioOutputFactory output;      // empty: the installed factory
        RandomSource* random = nullptr; // null: the system's
    };

    Sfx();
    explicit Sfx(Options options);
    ~Sfx() override;
    Sfx(const Sfx&) = delete;
    Sfx& operator=(const Sfx&) = delete;

    void setEnabled(bool on) override;
    bool enabled() const override { return enabled_; }
    void setSpan(float minX, float width, float height) override;

    void launch(float x, float size) override;
    void boom(float atX, float atY, float size, bool crackle) override;
    void crackle(float x, int n) override;

    bool running() const { return running_; }
    double sr() const { return sr_; }

    // Where x lies in the stereo image, and how long a boom at (x, y) of this size
    // takes to be heard, in seconds.
    float panFor(float x) const;
    float boomDelay(float y, float size) const;

    State state;

    // The peak limiter and soft clip over one callback's samples: the gain falls by
    // 2 % of the way to 0.85 / peak per sample, rises back by 0.05 %. Samples that
    // are not finite become 0 first; every result lies strictly inside (-1, 1).
    static void limit(float* L, float* R, int n, float& limiter);

    // The output's callback: stereo (buffers 0 and 1); fewer buffers get nothing.
    void render(float* const* buffers, int count, int n);

private:
    void queue(Voice::Kind kind, float delay, float duration, float x, float gain, float size);

    Options options_;
    std::unique_ptr<AudioOutput> output_;
    double sr_ = 48000;
    bool running_ = false;
    bool enabled_ = false;
    float minX_ = 0, width_ = 1440, height_ = 900;
};
