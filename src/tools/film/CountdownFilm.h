// The New Year's Eve countdown scene's scripted film.
#pragma once

namespace Film {

class Recorder;

class CountdownFilm {
public:
    explicit CountdownFilm(Recorder& recorder);

    void record();

private:
    Recorder& rec_;
};

} // namespace Film
