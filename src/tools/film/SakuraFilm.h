// The cherry-blossom scene's scripted film.
#pragma once

namespace Film {

class Recorder;

class SakuraFilm {
public:
    explicit SakuraFilm(Recorder& recorder);

    void record();

private:
    Recorder& rec_;
};

} // namespace Film
