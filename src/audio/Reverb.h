// A medium hall after the music box: eight damped combs in parallel, then four
// allpasses, per channel (the right channel's delays a little longer for width),
// behind a short pre-delay. Every buffer is made at construction; process() is
// real-time safe.
#pragma once

#include <cstddef>
#include <vector>

class Reverb {
public:
    explicit Reverb(double sampleRate);

    float mix = 0.28f; // share of the reverberated signal in the output

    // Mono in, stereo out; `in` may alias `left`. `right` may be null: the two
    // channels are then averaged into `left`. An input sample that is not finite is
    // taken as 0; every output lies strictly inside (-1, 1).
    void process(const float* in, float* left, float* right, int n);

    // Forgets the tail.
    void clear();

private:
    struct Comb {
        std::vector<float> buf;
        size_t i = 0;
        float store = 0;
    };
    struct Allpass {
        std::vector<float> buf;
        size_t i = 0;
    };
    struct Channel {
        Comb combs[8];
        Allpass allpasses[4];
        float run(float x);
        float feedback = 0, damp = 0;
    };

    std::vector<float> predelay_;
    size_t pre_ = 0;
    Channel ch_[2];
};
