#include "tools/film/CountdownFilm.h"

#include "tools/film/Film.h"
#include "tools/film/FilmFailure.h"

namespace Film {

CountdownFilm::CountdownFilm(Recorder& recorder) : rec_(recorder) {}

void CountdownFilm::record() {
    log("the scripted film is not made yet: recording the idle hold");
    rec_.idleHold();
}

} // namespace Film
