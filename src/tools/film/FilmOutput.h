// Where a film and its stills land: whole or not at all.
//
// While a film records, its file and its stills carry temporary names that nothing
// takes for finished work (".film.mp4.partial", ".<still>.png.partial"); they take
// their real names only once the encoder has succeeded, the stills first and the
// film last. A failed or stopped film leaves the folder as it found it: an earlier
// film there and its stills stay untouched. The folder is locked for the film's
// life, so a second film into it is refused; what a killed film left is cleared by
// the next one.
#pragma once

#include <csignal>
#include <string>
#include <utility>
#include <vector>

class QImage;

namespace Film {

class Output {
public:
    // Takes `dir` for this film. Throws Failure as checkFolder() does, or when
    // another film is being recorded there.
    explicit Output(const std::string& dir);
    // Throws Failure when `dir` is missing, not a folder or cannot be written.
    static void checkFolder(const std::string& dir);
    // Removes what was not committed and lets the folder go.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The film's file as the encoder is told it: "file:" and an absolute path, so
    // that no folder name reads as a protocol or an option.
    std::string encoderTarget() const;
    // Saves `image` as the still `name` under its temporary name. A still that cannot
    // be written whole is dropped (false): no part of it stays.
    bool saveStill(const QImage& image, const std::string& name);
    // Gives the stills, then the film, their real names. Throws Failure.
    void commit();
    // Removes every temporary file of this film.
    void discard();

private:
    std::string dir_;
    std::string film_;                                       // the film's temporary path
    std::vector<std::pair<std::string, std::string>> stills_;  // temporary and real paths
    int lock_ = -1;                                          // the folder, locked
    bool committed_ = false;
};

// Stopping a film: SIGTERM, SIGINT and SIGHUP are noted while a film records, so
// that the film ends as a failure and leaves nothing half made.
class StopSignals {
public:
    StopSignals();
    // The handlers that were there before come back.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// The signal that asked the film to stop, or 0.
int stopSignal();
// Throws Failure when a signal asked the film to stop.
void checkStop();

}  // namespace Film
