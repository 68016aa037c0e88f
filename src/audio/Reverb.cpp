#include "audio/Reverb.h"

#include <algorithm>
#include <cmath>

namespace {

// Delay lengths in samples at 44.1 kHz: mutually prime-ish so the echoes do not
// pile onto one another.
constexpr int combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int allpassLengths[4] = {556, 441, 341, 225};
constexpr int stereoSpread = 23;

constexpr float combFeedback = 0.88f; // decay to -60 dB in about 1.6 s
constexpr float damping = 0.3f;       // high frequencies die sooner, as in a hall
constexpr float inputGain = 0.046f;   // the tail carries about the energy of its input
constexpr float allpassFeedback = 0.5f;
constexpr double predelaySeconds = 0.02;

constexpr float belowFullScale = 0.99999994f; // the largest float below 1

size_t scaled(int length, double sampleRate) {
    return std::max<size_t>(1, static_cast<size_t>(std::lround(length * sampleRate / 44100.0)));
}

// Values that tiny only cost time (denormals) and are inaudible.
inline float flush(float v) {
    return std::fabs(v) < 1e-20f ? 0.0f : v;
}

} // namespace

Reverb::Reverb(double sampleRate) {
    predelay_.assign(scaled(static_cast<int>(predelaySeconds * 44100), sampleRate), 0.0f);
    for (int c = 0; c < 2; ++c) {
        const int spread = c == 0 ? 0 : stereoSpread;
        for (int k = 0; k < 8; ++k)
            ch_[c].combs[k].buf.assign(scaled(combLengths[k] + spread, sampleRate), 0.0f);
        for (int k = 0; k < 4; ++k)
            ch_[c].allpasses[k].buf.assign(scaled(allpassLengths[k] + spread, sampleRate), 0.0f);
        ch_[c].feedback = combFeedback;
        ch_[c].damp = damping;
    }
}

void Reverb::clear() {
    std::fill(predelay_.begin(), predelay_.end(), 0.0f);
    for (auto& c : ch_) {
        for (auto& comb : c.combs) {
            std::fill(comb.buf.begin(), comb.buf.end(), 0.0f);
            comb.store = 0;
        }
        for (auto& ap : c.allpasses)
            std::fill(ap.buf.begin(), ap.buf.end(), 0.0f);
    }
}

float Reverb::Channel::run(float x) {
    float sum = 0;
    for (auto& c : combs) {
        const float out = c.buf[c.i];
        c.store = flush(out * (1 - damp) + c.store * damp);
        c.buf[c.i] = x + c.store * feedback;
        if (++c.i == c.buf.size()) c.i = 0;
        sum += out;
    }
    for (auto& a : allpasses) {
        const float held = a.buf[a.i];
        const float out = held - sum;
        a.buf[a.i] = flush(sum + held * allpassFeedback);
        if (++a.i == a.buf.size()) a.i = 0;
        sum = out;
    }
    return sum;
}

void Reverb::process(const float* in, float* left, float* right, int n) {
    const float dry = 1 - mix;
    for (int j = 0; j < n; ++j) {
        // One NaN in the combs would ring for ever: it is silence instead.
        const float x = std::isfinite(in[j]) ? in[j] : 0.0f;
        const float delayed = predelay_[pre_];
        predelay_[pre_] = x * inputGain;
        if (++pre_ == predelay_.size()) pre_ = 0;
        // Bounded inside full scale: a dense low chord can make the combs ring above it.
        const float l = std::clamp(dry * x + mix * ch_[0].run(delayed), -belowFullScale, belowFullScale);
        const float r = std::clamp(dry * x + mix * ch_[1].run(delayed), -belowFullScale, belowFullScale);
        if (right) {
            left[j] = l;
            right[j] = r;
        } else {
            left[j] = 0.5f * (l + r);
        }
    }
}
