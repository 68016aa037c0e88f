/*
 * Carries a film's files from temporary to real names inside one locked folder. Constructing an
 * Output checks and locks the folder, clears leftovers and creates the empty film file; the
 * encoder is then pointed at encoderTarget, while saveStill adds pairs of paths to stills_. commit
 * works through that list, and the destructor discards whatever was not committed. Signals join in
 * through gStop: the handler stores a number there and checkStop turns it into a Failure, so
 * cleanup runs by ordinary unwinding.
 */
#include "tools/film/FilmOutput.h"

#include "core/ShownValue.h"
#include "tools/film/FilmFailure.h"

#include <QFile>
#include <QImage>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Film {

namespace {

constexpr const char* kPartial = ".partial";

volatile std::sig_atomic_t gStop = 0;

// Only a store happens here, since little else may be done inside a signal handler; messages and
// cleanup wait for checkStop.
void noteStop(int sig) { gStop = sig; }

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The former actions, at the same indices as kStopSignals.
struct sigaction gBefore[std::size(kStopSignals)];

bool endsWith(const std::string& s, const std::string& end) {
    // The size test comes first because the unsigned subtraction would wrap for a shorter s.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// On disk before it takes its real name.
bool syncFile(const std::string& path) {
    // Read access is enough: fsync flushes the file itself, including what another process wrote
    // to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

void Output::checkFolder(const std::string& dir) {
    const std::string shown = shownValue(dir);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) fail("the film folder " + shown + " does not exist");
        fail("cannot use the film folder " + shown + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) fail("the film folder " + shown + " is not a folder");
    // mkstemp replaces the X's in place, so probe holds the real name when it is unlinked.
    // Creating a file tests the folder directly, without interpreting permission bits.
    std::string probe = dir + "/.film-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) fail("cannot write into " + shown + ": " + std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

Output::Output(const std::string& dir) : dir_(dir) {
    checkFolder(dir);
    const std::string shown = shownValue(dir);
    // The lock belongs to this open descriptor and goes when it closes, even if the process is
    // killed. O_CLOEXEC keeps a started program from inheriting it and holding the folder locked.
    lock_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ < 0) fail("cannot use the film folder " + shown + ": " + std::strerror(errno));
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close can change errno. The descriptor is closed by hand because the
        // destructor does not run when a constructor throws.
        const int err = errno;
        ::close(lock_);
        lock_ = -1;
        if (err == EWOULDBLOCK) fail(shown + " is busy: another film is being recorded there");
        fail("cannot lock " + shown + ": " + std::strerror(err));
    }
    // Ours now: what a killed film left under a temporary name goes.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Matches ".film.mp4.partial" and names like ".moon_a.png.partial"; other hidden files
            // stay. Doing this before the lock was held could delete the files of a film still
            // recording.
            if (name.size() > 1 && name[0] == '.' && endsWith(name, kPartial) &&
                (name == ".film.mp4.partial" || endsWith(name, std::string(".png") + kPartial)))
                ::unlinkat(::dirfd(d), name.c_str(), 0);
        }
        ::closedir(d);
    }
    film_ = dir + "/.film.mp4" + kPartial;
    // Creating the file now reveals an unusable name before any frame is rendered. O_NOFOLLOW
    // makes a symbolic link under that name an error, so its target is not truncated.
    const int probe = ::open(film_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (probe < 0) {
        const int err = errno;
        ::close(lock_);
        lock_ = -1;
        fail("cannot write into " + shown + ": " + std::strerror(err));
    }
    ::close(probe);
}

Output::~Output() {
    // Discarding comes before the unlock, because the next film in this folder uses the same
    // temporary names.
    if (!committed_) discard();
    if (lock_ >= 0) ::close(lock_);
}

std::string Output::encoderTarget() const {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(film_, ec);
    // If no absolute path can be formed, the path is passed as it was given.
    return "file:" + (ec ? film_ : absolute.string());
}

bool Output::saveStill(const QImage& image, const std::string& name) {
    const std::string real = dir_ + "/" + name + ".png";
    const std::string partial = dir_ + "/." + name + ".png" + kPartial;
    QFile f(QString::fromStdString(partial));
    // The order matters: flush hands Qt's buffer to the system, and only then can fsync put the
    // whole image on disk.
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && image.save(&f, "PNG") && f.flush() &&
              f.error() == QFileDevice::NoError && ::fsync(f.handle()) == 0;
    f.close();
    ok = ok && f.error() == QFileDevice::NoError;
    if (!ok) {
        ::unlink(partial.c_str());
        return false;
    }
    // A still saved again under the same name has overwritten its file, so it is listed once; a
    // second rename of it in commit would find nothing.
    for (const auto& [p, r] : stills_)
        if (p == partial) return true;
    stills_.emplace_back(partial, real);
    return true;
}

void Output::commit() {
    // Synced before the rename, so that a crash cannot leave the real name on a half-written film.
    if (!syncFile(film_)) fail("cannot keep " + shownValue(dir_) + "/film.mp4: " + std::strerror(errno));
    // The film last: once film.mp4 is there, so is every still of it.
    std::string failure;
    size_t named = 0;
    for (; named < stills_.size(); ++named) {
        const auto& [partial, real] = stills_[named];
        if (::rename(partial.c_str(), real.c_str()) != 0) {
            failure = "cannot name the still " + shownValue(real) + ": " + std::strerror(errno);
            break;
        }
    }
    // Both names lie in the same folder, so rename replaces an earlier film.mp4 in one step.
    if (failure.empty() && ::rename(film_.c_str(), (dir_ + "/film.mp4").c_str()) != 0)
        failure = "cannot name the film " + shownValue(dir_) + "/film.mp4: " + std::strerror(errno);
    if (!failure.empty()) {
        for (size_t i = 0; i < named; ++i) ::unlink(stills_[i].second.c_str());
        fail(failure);
    }
    // From here on discard leaves the files alone. The fsync after it is for the folder, which
    // holds the new names; its result is not checked.
    committed_ = true;
    ::fsync(lock_);
}

void Output::discard() {
    // Stills already named stay only when the film did too.
    if (!committed_) {
        ::unlink(film_.c_str());
        for (const auto& [partial, real] : stills_) ::unlink(partial.c_str());
    }
    // With the list empty, a later call from the destructor has no stills left to remove.
    stills_.clear();
}

StopSignals::StopSignals() {
    // Cleared before the handlers go in, so an earlier film's stop does not end this one and a new
    // signal is not lost.
    gStop = 0;
    struct sigaction sa {};
    sa.sa_handler = noteStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a write to the encoder returns and sees the stop
    // gBefore is shared, so only one StopSignals may live at a time: a nested one would save
    // noteStop over the original handlers.
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &sa, &gBefore[i]);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &gBefore[i], nullptr);
}

int stopSignal() { return gStop; }

void checkStop() {
    if (const int sig = gStop) {
        // The name comes without its prefix, "TERM" for SIGTERM, and is null for an unknown
        // number.
        const char* name = sigabbrev_np(sig);
        fail(std::string("stopped by ") + (name ? std::string("SIG") + name : "a signal") +
             "; nothing of this film is kept");
    }
}

}  // namespace Film
