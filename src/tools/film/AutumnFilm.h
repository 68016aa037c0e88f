// The autumn scene's scripted film.
#pragma once

namespace Film {

class Recorder;

class AutumnFilm {
public:
    explicit AutumnFilm(Recorder& recorder);

    void record();

private:
    Recorder& rec_;
};

} // namespace Film
