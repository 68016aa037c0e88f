#include "platform/autostart/XdgAutostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

void logProblem(const std::string& what) {
    std::fprintf(stderr, "orvane: %s\n", what.c_str());
    syslog(LOG_WARNING, "%s", what.c_str());
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool mkdirs(const std::string& dir) {
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at == dir.size() || dir[at] == '/') {
            std::string part = dir.substr(0, at);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

}  // namespace

XdgAutostart::XdgAutostart(std::string configHome, std::string executable) : executable_(std::move(executable)) {
    if (configHome.empty()) {
        const char* xdg = getenv("XDG_CONFIG_HOME");
        const char* home = getenv("HOME");
        // Relative values are to be ignored.
        if (xdg && xdg[0] == '/') configHome = xdg;
        else if (home && home[0] == '/') configHome = std::string(home) + "/.config";
    }
    if (!configHome.empty()) path_ = configHome + "/autostart/orvane.desktop";
    if (executable_.empty()) {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) executable_.assign(buf, size_t(n));
    }
}

bool XdgAutostart::enabled() const {
    if (path_.empty()) return false;
    std::ifstream in(path_);
    if (!in) return false;
    bool inEntry = false;
    bool on = true;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (key == "Hidden" && value == "true") on = false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") on = false;
    }
    return on;
}

std::string XdgAutostart::execValue(const std::string& program) {
    static const char* reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string arg;
    if (program.find_first_of(reserved) == std::string::npos) {
        arg = program;
    } else {
        arg = "\"";
        for (char ch : program) {
            if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') arg += '\\';
            arg += ch;
        }
        arg += "\"";
    }
    // '%' starts a field code; then the string escapes of every value.
    std::string out;
    for (char ch : arg) {
        switch (ch) {
            case '%': out += "%%"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += ch;
        }
    }
    return out;
}

void XdgAutostart::setEnabled(bool on) {
    if (path_.empty()) {
        logProblem("launch at login: no configuration folder (HOME unset)");
        return;
    }
    if (!on) {
        if (unlink(path_.c_str()) != 0 && errno != ENOENT)
            logProblem("launch at login: cannot remove " + path_ + ": " + std::strerror(errno));
        return;
    }
    if (executable_.empty()) {
        logProblem("launch at login: cannot tell where this program is");
        return;
    }
    std::string dir = path_.substr(0, path_.rfind('/'));
    if (!mkdirs(dir)) {
        logProblem("launch at login: cannot create " + dir + ": " + std::strerror(errno));
        return;
    }
    std::string text = "[Desktop Entry]\nType=Application\nName=Orvane\nComment=A small seasonal scene on the desktop\n"
                       "Exec=" + execValue(executable_) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    std::string temp = path_ + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        logProblem("launch at login: cannot write in " + dir + ": " + std::strerror(errno));
        return;
    }
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path_.c_str()) != 0) {
        logProblem("launch at login: cannot write " + path_ + ": " + std::strerror(errno));
        unlink(temp.c_str());
    }
}
