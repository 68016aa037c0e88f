// Start-up duties of the application shell: offering to copy the program off
// removable media (or out of an AppImage's mount) into ~/Applications, and ending
// other running copies so that only one draws over the desktop.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace install {

// Where the running program lives, as far as moving it matters.
struct MovePlan {
    std::string source;       // the file to copy: the executable, or the AppImage file
    std::string destination;  // ~/Applications/<its file name>
};

// This process's executable (/proc/self/exe), or empty when it cannot be told.
std::string executablePath();

// The program path that the kernel's link text names. When the running file was
// deleted the link reads "<path> (deleted)": then the file now at <path> (an update
// put in its place) is the program, and with none there is no path at all.
std::string liveExecutable(const std::string& linkText);

// Whether a program at `exePath` should be offered the move, and where it goes.
// `appImage` is $APPIMAGE (may be null); `home` is $HOME. Offered for executables on
// removable media (/media, /run/media, /mnt) and for AppImages run from their mount
// that are not already in ~/Applications. Relative or empty paths give none.
std::optional<MovePlan> movePlan(const std::string& exePath, const char* appImage, const std::string& home);

// Carries the plan out: creates ~/Applications when missing, moves an older copy at
// the destination to the Trash, copies the source there under a temporary name and
// renames it into place, executable. False (and `why`) on any failure; the old copy is
// then still where it was unless the Trash took it.
bool moveToApplications(const MovePlan& plan, std::string* why = nullptr);

// Other running processes of this user whose executable is the same file as ours
// (same device and inode, never by name).
std::vector<pid_t> otherCopies();

// Sends SIGTERM to `pid` only if it is, at that moment, another copy of this program
// of this user. A pid read earlier may since belong to another process: the check
// and the signal go through one process handle (pidfd), so they meet the same one.
bool endCopy(pid_t pid);

// endCopy() on each of otherCopies() without waiting; answers how many were signalled.
int quitOtherCopies();

}  // namespace install
