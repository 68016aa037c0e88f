#include "audio/Sfx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <syslog.h>

namespace {

constexpr float twoPi = 6.2831853f;

// The loudest a voice is asked to be: a finale's biggest boom is about 1.35, a
// niagara curtain's crackle 1.1. Anything above only ducks every other sound.
constexpr float maxGain = 4.0f;

// The largest float below 1: tanh rounds to exactly 1 from about 9 on.
constexpr float belowFullScale = 0.99999994f;

bool finite(const Sfx::Voice& v) {
    return std::isfinite(v.pan) && std::isfinite(v.gain) && std::isfinite(v.size) && std::isfinite(v.lp) &&
           std::isfinite(v.lp2) && std::isfinite(v.phase);
}

void logStartFailure(const std::string& why) {
    const std::string line = "奥凡 sfx: " + why;
    syslog(LOG_ERR, "%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

Sfx::Sfx() : Sfx(Options{}) {}

Sfx::Sfx(Options options) : options_(std::move(options)) {
    state.voices.reserve(maxVoices);
    state.pending.reserve(maxVoices);
    RenderFn fn = [this](float* const* buffers, int count, int n) { render(buffers, count, n); };
    output_ = options_.output ? options_.output(2, std::move(fn)) : makeAudioOutput(2, std::move(fn));
    const double rate = output_ ? output_->sampleRate() : 0;
    sr_ = rate > 0 ? rate : 48000;
}

Sfx::~Sfx() {
    if (output_) output_->pause();
    output_.reset();
}

void Sfx::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on && !running_) {
        std::string why;
        if (output_ && output_->start(&why))
            running_ = true;
        else
            logStartFailure(why.empty() ? "no audio output" : why);
    } else if (!on && running_) {
        if (output_) output_->pause();
        running_ = false;
        std::lock_guard<std::mutex> held(state.lock);
        state.voices.clear();
        state.pending.clear();
    }
}

void Sfx::setSpan(float minX, float width, float height) {
    minX_ = minX;
    width_ = width;
    height_ = height;
}

float Sfx::panFor(float x) const {
    const float g = (x - minX_) / std::max(1.0f, width_) * 2.0f - 1.0f;
    if (g <= -1.0f) return -0.7f;
    return std::min(1.0f, g) * 0.7f;
}

float Sfx::boomDelay(float y, float size) const {
    const float h = height_;
    const float d = (0.6f * std::max(0.0f, h - y) + 0.5f * h) * (0.8f + 0.4f * size) / h * 0.9f;
    if (d <= 0.25f) return 0.25f;
    return std::min(1.8f, d); // a NaN (no height) comes out as 1.8
}

void Sfx::queue(Voice::Kind kind, float delay, float duration, float x, float gain, float size) {
    if (!enabled_ || !running_) return;
    // A shell without a place or a size (NaN, infinity) has nothing to say: it would
    // only fill the mix with NaN. Delay, length and level follow from these.
    if (!std::isfinite(x) || !std::isfinite(size)) return;
    Voice v;
    v.kind = kind;
    v.pan = panFor(x);
    v.gain = std::min(maxGain, std::max(0.0f, gain));
    v.size = size;
    v.seed = nonZero32(options_.random ? *options_.random : systemRandom());
    std::lock_guard<std::mutex> held(state.lock);
    if (state.voices.size() + state.pending.size() >= maxVoices) return;
    v.start = state.frame + static_cast<int64_t>(static_cast<double>(delay) * sr_);
    v.len = static_cast<int64_t>(static_cast<double>(duration) * sr_);
    state.pending.push_back(v);
}

void Sfx::launch(float x, float size) {
    queue(Voice::Kind::launch, 0, 0.9f, x, 0.25f + 0.15f * size, size);
}

void Sfx::boom(float atX, float atY, float size, bool crackle) {
    // A burst without a place or a size is dropped whole, its crackle too.
    if (!std::isfinite(atX) || !std::isfinite(atY) || !std::isfinite(size)) return;
    const float d = boomDelay(atY, size);
    queue(Voice::Kind::boom, d, 3.2f, atX, 0.5f + 0.35f * size, size);
    if (crackle) queue(Voice::Kind::crackle, d + 0.35f, 2.2f, atX, 0.32f, 1);
}

void Sfx::crackle(float x, int n) {
    const float fn = static_cast<float>(n);
    queue(Voice::Kind::crackle, 0.3f, 0.8f + 0.12f * fn, x, 0.18f + 0.03f * fn, 0.4f + 0.1f * fn);
}

void Sfx::render(float* const* buffers, int count, int n) {
    if (count < 2 || !buffers[0] || !buffers[1] || n <= 0) return;
    float* L = buffers[0];
    float* R = buffers[1];
    std::fill(L, L + n, 0.0f);
    std::fill(R, R + n, 0.0f);

    std::lock_guard<std::mutex> held(state.lock);
    // Capacity was reserved and the main thread keeps both lists within it together.
    // A voice put on the list by hand with a NaN in it is not played.
    for (const auto& v : state.pending)
        if (finite(v)) state.voices.push_back(v);
    state.pending.clear();

    const float sr = static_cast<float>(sr_);
    const float vol = state.volume;
    const int64_t f0 = state.frame;
    auto& voices = state.voices;
    for (size_t i = 0; i < voices.size();) {
        Voice& v = voices[i];
        const float gL = std::sqrt((1 - v.pan) * 0.5f) * v.gain * vol;
        const float gR = std::sqrt((1 + v.pan) * 0.5f) * v.gain * vol;
        const float k = 2.4f / std::max(0.4f, v.size);
        // Only the samples inside [start, start + len) sound; elsewhere nothing changes.
        const int64_t from = std::max<int64_t>(0, v.start - f0);
        const int64_t to = std::min<int64_t>(n, v.start + v.len - f0);
        uint32_t seed = v.seed;
        float lp = v.lp, lp2 = v.lp2, phase = v.phase;
        for (int64_t j = from; j < to; ++j) {
            const float t = static_cast<float>(f0 + j - v.start) / sr;
            seed = seed * 1664525u + 1013904223u;
            const float w = static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
            float s;
            switch (v.kind) {
            case Voice::Kind::boom: {
                const float c = 0.06f * std::exp(-2.2f * t) + 0.012f;
                lp += (w - lp) * c;
                lp2 += (lp - lp2) * c;
                phase += (46.0f + 70.0f * std::exp(-9.0f * t)) / sr;
                const float thump = std::sin(twoPi * phase) * std::exp(-5.5f * t) * 0.9f;
                s = (7.0f * lp2 + thump) * std::exp(-k * t) * (1.0f - std::exp(-260.0f * t));
                break;
            }
            case Voice::Kind::crackle: {
                const float p = 900.0f * v.size * std::exp(-2.6f * t) / sr;
                const float u = static_cast<float>(seed % 65536u) / 65536.0f;
                if (u < p) lp = 1;
                lp *= 0.86f;
                s = w * lp * 0.7f;
                break;
            }
            case Voice::Kind::launch:
            default: {
                const float thump = std::sin(twoPi * (70.0f - 30.0f * t) * t) * std::exp(-30.0f * t) * 0.8f;
                lp += (w - lp) * 0.08f;
                s = thump + 0.25f * lp * std::exp(-3.0f * t) * (1.0f - std::exp(-40.0f * t));
                break;
            }
            }
            L[j] += gL * s;
            R[j] += gR * s;
        }
        v.seed = seed;
        v.lp = lp;
        v.lp2 = lp2;
        v.phase = phase;
        if (f0 + n - v.start >= v.len) {
            v = voices.back();
            voices.pop_back();
        } else {
            ++i;
        }
    }

    limit(L, R, n, state.limiter);
    state.frame += n;
}

void Sfx::limit(float* L, float* R, int n, float& limiter) {
    // Whatever reached the mix, only finite samples inside (-1, 1) leave it: a sample
    // that is not a number is silence, and it must not steer the limiter either.
    float peak = 0;
    for (int j = 0; j < n; ++j) {
        if (!std::isfinite(L[j])) L[j] = 0;
        if (!std::isfinite(R[j])) R[j] = 0;
        peak = std::max(peak, std::max(std::fabs(L[j]), std::fabs(R[j])));
    }
    const float target = peak > 0.85f ? 0.85f / peak : 1.0f;
    float lim = limiter > 0 && limiter <= 1 ? limiter : 1.0f;
    for (int j = 0; j < n; ++j) {
        lim += (target - lim) * (lim > target ? 0.02f : 0.0005f);
        L[j] = std::min(belowFullScale, std::max(-belowFullScale, std::tanh(lim * L[j])));
        R[j] = std::min(belowFullScale, std::max(-belowFullScale, std::tanh(lim * R[j])));
    }
    limiter = lim;
}
