// The other running copies of this program that share our X display. One copy per
// display draws over the desktop; a copy on another display (a second X server of
// the same user) is left alone.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace instances {

// The DISPLAY value of a process, from /proc/PID/environ; none when it cannot be
// read or the process has none.
std::optional<std::string> displayOf(pid_t pid);

// Whether two DISPLAY values name the same X server: ":0", ":0.0" and "unix:0" do
// (the screen number and the local "unix" host name the same server).
bool sameDisplay(const std::string& a, const std::string& b);

// Other copies (same user, same executable file) whose DISPLAY is ours. A process
// whose environment cannot be read (one in the middle of starting) is left alone:
// nothing is signalled that cannot be identified.
std::vector<pid_t> onThisDisplay();

// Sends SIGTERM to each of onThisDisplay() without waiting; answers how many.
int quitOthers();

// Whether a process has a handler for `signal` (from /proc/PID/status). A copy that
// runs on the desktop catches SIGUSR1, which asks it for its panel; any other copy
// (one printing its version, one still starting) would be ended by it.
bool catches(pid_t pid, int signal);

// Copies on this display that are running on the desktop and can be asked for the panel.
std::vector<pid_t> panelHolders();

}  // namespace instances
