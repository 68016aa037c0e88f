// The Lunar New Year scene's scripted film.
#pragma once

namespace Film {

class Recorder;

class NewYearFilm {
public:
    explicit NewYearFilm(Recorder& recorder);

    void record();

private:
    Recorder& rec_;
};

} // namespace Film
