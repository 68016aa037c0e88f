// Where the synthesisers' samples go. The synthesis knows nothing of the sound
// device: it renders planar float buffers when an output asks it to. The desktop
// layer installs a factory for real devices; without one, outputs are "no device".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Called on the output's own thread: fill `count` planar buffers of n frames each.
// A buffer pointer may be null (no sample memory); `count` may be 0.
using RenderFn = std::function<void(float* const* buffers, int count, int n)>;

struct AudioOutput {
    virtual ~AudioOutput() = default;

    // Frames per second of the device; 0 when it reports none (callers then use 48000).
    virtual double sampleRate() const = 0;

    // Starts calling the render function. False (with a reason in *error) when the
    // device cannot run.
    virtual bool start(std::string* error) = 0;

    // Stops the calls; when this returns no call is in progress.
    virtual void pause() = 0;

    virtual bool running() const = 0;
};

// Makes an output with `channels` planar buffers per call that calls `render`.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(int channels, RenderFn render)>;

// The factory new synthesisers use by default; the desktop layer installs its own at
// start. Main thread.
void setAudioOutputFactory(AudioOutputFactory factory);
std::unique_ptr<AudioOutput> makeAudioOutput(int channels, RenderFn render);

// The output of a program without sound: reports no rate and never starts.
struct NoDeviceOutput final : AudioOutput {
    double sampleRate() const override { return 0; }
    bool start(std::string* error) override;
    void pause() override {}
    bool running() const override { return false; }
};

// Renders on demand, faster than real time: the caller pulls frames while it runs.
// Used to write sound to files and to examine it.
class OfflineOutput final : public AudioOutput {
public:
    OfflineOutput(int channels, RenderFn render, double sampleRate);

    double sampleRate() const override { return rate_; }
    bool start(std::string* error) override;
    void pause() override { running_ = false; }
    bool running() const override { return running_; }

    // Makes the next start fail with `reason` (empty: starts succeed again).
    void failStarts(std::string reason) { failure_ = std::move(reason); }
    int starts() const { return starts_; }

    // Renders n frames when running (zeros otherwise, and the render function is not
    // called). Channel c of the result is channel(c); valid until the next pull.
    void pull(int n);
    const std::vector<float>& channel(int c) const { return buffers_[static_cast<size_t>(c)]; }
    int channels() const { return static_cast<int>(buffers_.size()); }

private:
    RenderFn render_;
    double rate_;
    bool running_ = false;
    int starts_ = 0;
    std::string failure_;
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> pointers_;
};

// An AudioOutputFactory that makes OfflineOutputs at `sampleRate` and hands each one
// to `made` (so the caller can pull from it).
AudioOutputFactory offlineOutputs(double sampleRate, std::function<void(OfflineOutput&)> made);
