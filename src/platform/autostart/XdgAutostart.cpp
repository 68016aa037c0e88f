/*
 * Turns launch at login on and off by writing or removing an XDG autostart entry, and reads that
 * entry to tell whether it is on. The constructor settles the entry's path and the program to
 * start; without a path, enabled() answers false and setEnabled() only logs. Nothing read from the
 * file is kept, so enabled() also sees changes made by other programs.
 */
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

#include "platform/process/Install.h"

namespace {

void logProblem(const std::string& what) {
    std::fprintf(stderr, "orvane: %s\n", what.c_str());
    syslog(LOG_WARNING, "%s", what.c_str());
}

// Carriage returns count as blanks, so a file with CRLF line ends reads the same.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Creates each leading part in turn: "/a/b" tries "/a", then "/a/b". Starting at 1 skips the empty
// name before the first slash, and parts that already exist are passed over.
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
    if (executable_.empty()) executable_ = install::executablePath();
}

bool XdgAutostart::enabled() const {
    if (path_.empty()) return false;
    // Only a file is an entry (a folder of that name opens, and reads as empty).
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path_);
    if (!in) return false;
    bool inEntry = false;
    // An entry is on unless a key says otherwise; either key below is enough to switch it off, in
    // any order.
    bool on = true;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Other groups may hold the same keys, which say nothing about this entry.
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

// Escapes in two layers, first the quoting of an Exec argument, then the escapes of a desktop file
// string. The path /opt/a$b is quoted as "/opt/a\$b" and written as "/opt/a\\$b".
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
    // Must run over the quoted text, so that the backslashes added by quoting are doubled too.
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

// Accepts strictly valid UTF-8 without control characters, except tab, newline and carriage
// return, for which execValue() has escapes.
bool XdgAutostart::fitsEntry(const std::string& program) {
    for (size_t i = 0; i < program.size();) {
        const auto b = static_cast<unsigned char>(program[i]);
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) return false;
            ++i;
            continue;
        }
        // One UTF-8 sequence: its length from the lead byte, then continuation bytes.
        size_t len = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        // Length 0 means a byte that cannot start a sequence; the second test catches one cut off
        // at the end and keeps the loop below inside the string.
        if (len == 0 || i + len > program.size()) return false;
        uint32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(program[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF. Two-byte sequences need no
        // test, as lead bytes start at C2.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

void XdgAutostart::setEnabled(bool on) {
    if (path_.empty()) {
        logProblem("launch at login: no configuration folder (HOME unset)");
        return;
    }
    if (!on) {
        // A missing file means it is already off.
        if (unlink(path_.c_str()) != 0 && errno != ENOENT)
            logProblem("launch at login: cannot remove " + path_ + ": " + std::strerror(errno));
        return;
    }
    // Checked only after the removal above, so switching off works even when the program's path is
    // unknown.
    if (executable_.empty()) {
        logProblem("launch at login: cannot tell where this program is");
        return;
    }
    if (!fitsEntry(executable_)) {
        // Such an entry would be refused by the desktop, or start something else.
        logProblem("launch at login: the program's path cannot be written in an autostart entry");
        return;
    }
    std::string dir = path_.substr(0, path_.rfind('/'));
    if (!mkdirs(dir)) {
        logProblem("launch at login: cannot create " + dir + ": " + std::strerror(errno));
        return;
    }
    std::string text = "[Desktop Entry]\nType=Application\nName=Orvane\nComment=A small seasonal scene on the desktop\n"
                       "Exec=" + execValue(executable_) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // In the same folder, so the rename stays on one file system and replaces the entry in one
    // step; a reader sees the old file or the new one.
    std::string temp = path_ + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        logProblem("launch at login: cannot write in " + dir + ": " + std::strerror(errno));
        return;
    }
    // A short write counts as failure. mkstemp() makes the file private, hence the chmod, and the
    // data is synced before the rename gives it the final name.
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close() stands on the left so that it runs even after a failure.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path_.c_str()) != 0) {
        logProblem("launch at login: cannot write " + path_ + ": " + std::strerror(errno));
        unlink(temp.c_str());
        return;
    }
    // The rename itself lasts once the folder is on disk.
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // Best effort: the entry is already in place, so a failure here is not reported.
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}
