#include "tools/film/NewYearFilm.h"

#include "tools/film/Film.h"
#include "tools/film/FilmFailure.h"

namespace Film {

NewYearFilm::NewYearFilm(Recorder& recorder) : rec_(recorder) {}

void NewYearFilm::record() {
    log("the scripted film is not made yet: recording the idle hold");
    rec_.idleHold();
}

} // namespace Film
