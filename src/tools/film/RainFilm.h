// The rainy season's scripted film: a frog's tongue at the lingering pointer, the
// umbrella held over the frogs, then fireflies.
#pragma once

namespace Film {

class Recorder;

class RainFilm {
public:
    explicit RainFilm(Recorder& recorder);

    void record();

private:
    Recorder& rec_;
};

} // namespace Film
