/*
 * Turns 64-bit words from the kernel into floating-point numbers or nonzero integers, with the
 * shaping functions taking their generator as an argument so they run on any RandomSource.
 */
#include "audio/SystemRandom.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <sys/random.h>

namespace {

struct OsRandom final : RandomSource {
    uint64_t bits() override {
        uint64_t v = 0;
        auto* p = reinterpret_cast<unsigned char*>(&v);
        size_t got = 0;
        while (got < sizeof v) {
            // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the
            // loop resumes at the first unfilled byte.
            const ssize_t r = getrandom(p + got, sizeof v - got, 0);
            if (r > 0) {
                got += static_cast<size_t>(r);
            } else if (r < 0 && errno != EINTR) {
                // A kernel without getrandom: the library's device, still non-deterministic.
                static std::random_device dev;
                return (static_cast<uint64_t>(dev()) << 32) ^ dev();
            }
        }
        return v;
    }
};

} // namespace

RandomSource& systemRandom() {
    static OsRandom r;
    return r;
}

double uniformClosed(RandomSource& r, double a, double b) {
    // 53 bits over 2^53 - 1 steps reach both 0 and 1.
    const double u = static_cast<double>(r.bits() >> 11) / 9007199254740991.0;
    // Rounding can push the sum just past an end, hence the clamp; it expects a <= b.
    return std::min(b, std::max(a, a + (b - a) * u));
}

float uniformClosed(RandomSource& r, float a, float b) {
    // 24 bits is what a float holds exactly, so 16777215 (2^24 - 1) maps to 1.
    const float u = static_cast<float>(r.bits() >> 40) / 16777215.0f;
    return std::min(b, std::max(a, a + (b - a) * u));
}

uint32_t nonZero32(RandomSource& r) {
    for (;;) {
        const auto v = static_cast<uint32_t>(r.bits() >> 32);
        if (v != 0) return v;
    }
}
