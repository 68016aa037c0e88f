#include "app/Instances.h"

#include "platform/process/Install.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace instances {

std::optional<std::string> displayOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while (at < env.size()) {
        const size_t end = env.find('\0', at);
        const std::string entry = env.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.rfind("DISPLAY=", 0) == 0) return entry.substr(8);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return std::string();  // readable, without a display
}

namespace {

// "host:display" with the screen number and a local "unix" host dropped.
std::string serverOf(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return display;
    std::string host = display.substr(0, colon), number = display.substr(colon + 1);
    const size_t dot = number.find('.');
    if (dot != std::string::npos) number.resize(dot);
    if (host == "unix") host.clear();
    return host + ":" + number;
}

}  // namespace

bool sameDisplay(const std::string& a, const std::string& b) { return serverOf(a) == serverOf(b); }

std::vector<pid_t> onThisDisplay() {
    const char* mine = std::getenv("DISPLAY");
    const std::string ours = mine ? mine : "";
    std::vector<pid_t> out;
    for (pid_t p : install::otherCopies()) {
        const auto theirs = displayOf(p);
        if (theirs && sameDisplay(*theirs, ours)) out.push_back(p);
    }
    return out;
}

bool catches(pid_t pid, int signal) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        return signal > 0 && signal <= 64 && ((mask >> (signal - 1)) & 1u);
    }
    return false;
}

std::vector<pid_t> panelHolders() {
    std::vector<pid_t> out;
    for (pid_t p : onThisDisplay())
        if (catches(p, SIGUSR1)) out.push_back(p);
    return out;
}

int quitOthers() {
    int n = 0;
    for (pid_t p : onThisDisplay())
        if (install::endCopy(p)) ++n;
    return n;
}

}  // namespace instances
