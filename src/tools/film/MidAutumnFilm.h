// The Mid-Autumn scene's scripted film.
#pragma once

namespace Film {

class Recorder;

class MidAutumnFilm {
public:
    explicit MidAutumnFilm(Recorder& recorder);

    void record();

private:
    Recorder& rec_;
};

} // namespace Film
