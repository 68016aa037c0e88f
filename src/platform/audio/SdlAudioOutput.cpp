#include "platform/audio/SdlAudioOutput.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ORVANE_HAVE_MXCSR 1
#endif

namespace {

// libasound prints each step of a failed opening on stderr (eight "ALSA lib ..." lines
// on a machine without a sound card) at every start, and again whenever the device
// is looked for. SDL hands the reason on through SDL_GetError, which our own one
// line carries; libasound's printer stays quiet.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

constexpr int fallbackRate = 48000;
constexpr int deviceFrames = 512; // about 11 ms at 48 kHz
constexpr int maxSources = 8;
constexpr int maxChannels = 2;

struct Source {
    RenderFn render;
    int channels = 2;
    std::atomic<bool> running{false};
};

// The one device and the sources mixed into it. Main-thread operations are
// serialised by `mutex`; the callback sees the sources under SDL's device lock.
class Hub {
public:
    static Hub& get() {
        static Hub* hub = new Hub; // outlives every output, even at exit
        return *hub;
    }

    // Before SDL first opens audio: SDL loads the same libasound, whose printer is
    // one for the whole process.
    Hub() { snd_lib_error_set_handler(&quietAlsa); }

    // Opens the device when it is not open. False with a reason when no driver,
    // not even the dummy one, gives a device.
    bool ensureOpen(std::string* error) {
        if (device_ != 0) return true;
        if (onDummy_) {
            // The dummy stood in for a device that failed (a sound server not up yet,
            // a card held by another program): look for a real one again first.
            SDL_AudioQuit();
            onDummy_ = false;
            if (SDL_AudioInit(nullptr) == 0 && open()) return true;
        } else {
            if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) inited_ = true;
            if (SDL_WasInit(SDL_INIT_AUDIO) && open()) return true;
        }
        const std::string first = SDL_GetError();
        // No sound device: the dummy driver keeps a real-time paced callback thread.
        SDL_AudioQuit();
        if (SDL_AudioInit("dummy") == 0 && open()) {
            onDummy_ = true;
            if (!warned_)
                std::fprintf(stderr, "audio: no sound device (%s); playing to the dummy driver\n", first.c_str());
            warned_ = true;
            return true;
        }
        if (error) *error = first.empty() ? std::string(SDL_GetError()) : first;
        return false;
    }

    // The rate every synthesiser was told; the device is opened at it ever after.
    double rate() const { return rate_; }
    // The rate of the open device; 0 while it is closed.
    int deviceRate() const { return device_ ? have_.freq : 0; }
    std::string driver() const {
        const char* d = device_ ? SDL_GetCurrentAudioDriver() : nullptr;
        return d ? d : "";
    }

    void setRateProbe(std::function<int()> probe) {
        std::lock_guard<std::mutex> g(mutex_);
        probe_ = std::move(probe);
    }

    Source* add(int channels, RenderFn render) {
        std::lock_guard<std::mutex> g(mutex_);
        std::string ignored;
        ensureOpen(&ignored);
        // Without any device the synthesisers take the fallback rate; hold to it.
        if (rate_ <= 0) rate_ = fallbackRate;
        for (auto& s : sources_) {
            if (s) continue;
            auto src = std::make_unique<Source>();
            src->render = std::move(render);
            src->channels = std::clamp(channels, 1, maxChannels);
            Source* raw = src.get();
            lockDevice();
            s = std::move(src);
            unlockDevice();
            closeIfIdle();  // opened only to learn the device's rate
            return raw;
        }
        return nullptr;
    }

    void remove(Source* src) {
        std::lock_guard<std::mutex> g(mutex_);
        lockDevice();
        for (auto& s : sources_)
            if (s.get() == src) s.reset();
        unlockDevice();
        const bool any = std::any_of(sources_.begin(), sources_.end(), [](auto& s) { return s != nullptr; });
        if (!any && device_) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
            onDummy_ = false;
            if (inited_) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                inited_ = false;
            } else {
                SDL_AudioQuit();
            }
        }
    }

    bool start(Source* src, std::string* error) {
        std::lock_guard<std::mutex> g(mutex_);
        if (!ensureOpen(error)) return false;
        src->running = true;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // When this returns, the callback is not inside the source.
    void pause(Source* src) {
        std::lock_guard<std::mutex> g(mutex_);
        lockDevice();
        src->running = false;
        unlockDevice();
        closeIfIdle();
    }

private:
    // A paused SDL device still wakes its thread every period; with nothing to play
    // the device is closed (its rate is remembered), and the next start opens it again.
    void closeIfIdle() {
        const bool any =
            std::any_of(sources_.begin(), sources_.end(), [](auto& s) { return s && s->running; });
        if (!any && device_) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
    }

    // The synthesisers fix their rate when they are made, so only the first opening
    // may take the device's own rate; every later one asks for that same rate and
    // lets SDL convert, even when the default device has changed in between.
    bool open() {
        SDL_AudioSpec want{};
        int freq = rate_;
        int allowed = 0;
        if (freq <= 0) {
            const int reported = probe_ ? probe_() : defaultDeviceRate();
            freq = reported > 0 ? reported : fallbackRate;
            allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
        }
        want.freq = freq;
        want.format = AUDIO_F32SYS;
        want.channels = maxChannels;
        want.samples = deviceFrames;
        want.callback = &Hub::callback;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, allowed);
        if (device_ == 0) return false;
        if (rate_ <= 0) rate_ = have_.freq;
        frames_ = std::max<int>(have_.samples, deviceFrames);
        for (auto& p : planar_)
            p.assign(static_cast<size_t>(frames_), 0.0f);
        return true;
    }

    static int defaultDeviceRate() {
        SDL_AudioSpec reported{};
        char* name = nullptr;
        const int ok = SDL_GetDefaultAudioInfo(&name, &reported, 0);
        SDL_free(name);
        return ok == 0 ? reported.freq : 0;
    }

    void lockDevice() {
        if (device_) SDL_LockAudioDevice(device_);
    }
    void unlockDevice() {
        if (device_) SDL_UnlockAudioDevice(device_);
    }

    static void callback(void* userdata, Uint8* stream, int len) {
#ifdef ORVANE_HAVE_MXCSR
        // Decaying tails reach denormals, which cost far more than they are worth.
        _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
        static_cast<Hub*>(userdata)->mix(reinterpret_cast<float*>(stream),
                                         len / static_cast<int>(sizeof(float)));
    }

    void mix(float* out, int samples) {
        std::fill(out, out + samples, 0.0f);
        const int total = samples / maxChannels;
        for (int done = 0; done < total;) {
            const int n = std::min(frames_, total - done);
            for (auto& s : sources_) {
                if (!s || !s->running) continue;
                std::array<float*, maxChannels> bufs{};
                for (int c = 0; c < s->channels; ++c) {
                    bufs[static_cast<size_t>(c)] = planar_[static_cast<size_t>(c)].data();
                    std::fill(bufs[static_cast<size_t>(c)], bufs[static_cast<size_t>(c)] + n, 0.0f);
                }
                s->render(bufs.data(), s->channels, n);
                float* o = out + static_cast<size_t>(done) * maxChannels;
                for (int j = 0; j < n; ++j)
                    for (int c = 0; c < maxChannels; ++c)
                        o[j * maxChannels + c] += bufs[static_cast<size_t>(std::min(c, s->channels - 1))][j];
            }
            done += n;
        }
        // Two sources together may pass full scale; the device gets no more than it.
        for (int i = 0; i < samples; ++i)
            out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }

    std::mutex mutex_;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec have_{};
    bool inited_ = false;
    bool onDummy_ = false; // the dummy stands in for a device that failed to open
    bool warned_ = false;
    int rate_ = 0; // 0 until a device or the fallback has given one
    std::function<int()> probe_;
    int frames_ = deviceFrames;
    std::array<std::vector<float>, maxChannels> planar_;
    std::array<std::unique_ptr<Source>, maxSources> sources_;
};

class SdlOutput final : public AudioOutput {
public:
    SdlOutput(int channels, RenderFn render) : src_(Hub::get().add(channels, std::move(render))) {}
    ~SdlOutput() override {
        if (src_) Hub::get().remove(src_);
    }

    double sampleRate() const override { return Hub::get().rate(); }
    bool start(std::string* error) override {
        if (!src_) {
            if (error) *error = "too many audio sources";
            return false;
        }
        return Hub::get().start(src_, error);
    }
    void pause() override {
        if (src_) Hub::get().pause(src_);
    }
    bool running() const override { return src_ && src_->running; }

private:
    Source* src_;
};

} // namespace

std::unique_ptr<AudioOutput> makeSdlAudioOutput(int channels, RenderFn render) {
    return std::make_unique<SdlOutput>(channels, std::move(render));
}

void installSdlAudioOutput() {
    setAudioOutputFactory(makeSdlAudioOutput);
}

std::string sdlAudioDriver() {
    return Hub::get().driver();
}

int sdlAudioDeviceRate() {
    return Hub::get().deviceRate();
}

void setSdlDefaultRateProbe(std::function<int()> probe) {
    Hub::get().setRateProbe(std::move(probe));
}
