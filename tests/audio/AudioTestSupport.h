// Small tools shared by the audio tests: a random source pinned to one value (to
// reach the ends of the humanising ranges) and a WAV writer.
#pragma once

#include "audio/SystemRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Every draw gives the same bits: 0 gives each range's low end, ~0 its high end,
// 1 << 63 its middle.
struct PinnedRandom final : RandomSource {
    explicit PinnedRandom(uint64_t v) : value(v) {}
    uint64_t value;
    uint64_t bits() override { return value; }
};

inline constexpr uint64_t randomLow = 0;
inline constexpr uint64_t randomHigh = ~uint64_t{0};
inline constexpr uint64_t randomMid = uint64_t{1} << 63;

// 16-bit PCM, interleaved channels. Returns false when the file cannot be written.
inline bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                     int rate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t frames = static_cast<uint32_t>(left.size());
    const uint32_t data = frames * 4;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(data);
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < frames; ++i) {
        pcm[2 * i] = static_cast<int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, left[i])) * 32767));
        pcm[2 * i + 1] =
            static_cast<int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, right[i])) * 32767));
    }
    const bool ok = std::fwrite(pcm.data(), 2, pcm.size(), f) == pcm.size();
    return std::fclose(f) == 0 && ok;
}

// Magnitude of one frequency in a Hann-windowed stretch of samples (Goertzel).
inline double magnitudeAt(const float* x, int n, double freq, double rate) {
    const double w = 2 * M_PI * freq / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        const double s0 = x[i] * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

// The frequency between lo and hi (Hz) with the greatest magnitude: a coarse scan,
// then a fine one around the best.
inline double strongestFrequency(const float* x, int n, double rate, double lo, double hi) {
    double best = 0, bestF = lo;
    for (double f = lo; f <= hi; f += 4) {
        const double m = magnitudeAt(x, n, f, rate);
        if (m > best) best = m, bestF = f;
    }
    const double around = bestF;
    for (double f = around - 4; f <= around + 4; f += 0.25) {
        const double m = magnitudeAt(x, n, f, rate);
        if (m > best) best = m, bestF = f;
    }
    return bestF;
}
