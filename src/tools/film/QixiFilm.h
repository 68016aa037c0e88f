// The Qixi scene's scripted film: a wish hung on the bamboo, then the magpie bridge
// called by a long hold.
#pragma once

namespace Film {

class Recorder;

class QixiFilm {
public:
    explicit QixiFilm(Recorder& recorder);

    void record();

private:
    Recorder& rec_;
};

} // namespace Film
