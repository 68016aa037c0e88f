#include "platform/process/Install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace install {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string fileName(const std::string& path) {
    auto at = path.find_last_of('/');
    return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

std::string executablePath() {
    std::string buf(4096, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n <= 0) return {};
        if (size_t(n) < buf.size()) return liveExecutable(buf.substr(0, size_t(n)));
        if (buf.size() >= (1u << 20)) return {};
        buf.resize(buf.size() * 2);  // cut short: ask again with room
    }
}

std::string liveExecutable(const std::string& linkText) {
    struct stat st {};
    if (linkText.empty() || linkText[0] != '/') return {};
    if (lstat(linkText.c_str(), &st) == 0) return linkText;
    static const std::string deleted = " (deleted)";
    if (linkText.size() > deleted.size() &&
        linkText.compare(linkText.size() - deleted.size(), deleted.size(), deleted) == 0) {
        const std::string path = linkText.substr(0, linkText.size() - deleted.size());
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return {};
}

std::optional<MovePlan> movePlan(const std::string& exePath, const char* appImage, const std::string& home) {
    if (exePath.empty() || exePath[0] != '/' || home.empty() || home[0] != '/') return std::nullopt;
    const std::string apps = QDir::cleanPath(QString::fromStdString(home + "/Applications")).toStdString();
    std::string source;
    // An AppImage runs from a private mount; what to copy is the AppImage file,
    // which the runtime names in $APPIMAGE. Trust it only from inside such a mount.
    if (appImage && *appImage == '/' && exePath.find("/.mount_") != std::string::npos) {
        source = QDir::cleanPath(QString::fromUtf8(appImage)).toStdString();
    } else if (startsWith(exePath, "/media/") || startsWith(exePath, "/run/media/") || startsWith(exePath, "/mnt/")) {
        source = QDir::cleanPath(QString::fromStdString(exePath)).toStdString();
    } else {
        return std::nullopt;
    }
    if (startsWith(source, (apps + "/").c_str())) return std::nullopt;
    // The same folder may be reached through a link (a home under /var/home, say).
    const std::string realApps = QFileInfo(QString::fromStdString(apps)).canonicalFilePath().toStdString();
    const std::string realSource = QFileInfo(QString::fromStdString(source)).canonicalFilePath().toStdString();
    if (!realApps.empty() && !realSource.empty() && startsWith(realSource, (realApps + "/").c_str()))
        return std::nullopt;
    std::string name = fileName(source);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return MovePlan{source, apps + "/" + name};
}

bool moveToApplications(const MovePlan& plan, std::string* why) {
    auto fail = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    QString dest = QString::fromStdString(plan.destination);
    QFileInfo info(dest);
    if (!QDir().mkpath(info.absolutePath())) return fail("cannot create " + info.absolutePath().toStdString());
    QFileInfo src(QString::fromStdString(plan.source));
    if (!src.isFile()) return fail(plan.source + " is not a file");
    // Copy next to the destination first, so that a failed copy leaves the old one.
    QString temp = dest + ".part";
    QFile::remove(temp);
    if (!QFile::copy(src.absoluteFilePath(), temp)) return fail("cannot copy " + plan.source);
    // Make the copy last before it takes the older one's place.
    if (int fd = ::open(temp.toLocal8Bit().constData(), O_RDONLY); fd >= 0) {
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!synced) {
            QFile::remove(temp);
            return fail("cannot write the copy to disk");
        }
    }
    // A link there is no older copy (it may point nowhere): the rename replaces the
    // link itself and leaves what it pointed at alone.
    if (info.exists() && !info.isSymLink()) {
        if (!QFile::moveToTrash(dest)) {
            QFile::remove(temp);
            return fail("cannot move the older " + plan.destination + " to the Trash");
        }
    }
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    if (::rename(temp.toLocal8Bit().constData(), dest.toLocal8Bit().constData()) != 0) {
        std::string e = std::strerror(errno);
        QFile::remove(temp);
        return fail("cannot put the copy in place: " + e);
    }
    if (int fd = ::open(info.absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

namespace {

// Whether process `pid` (not this one) is of this user and runs this very file.
bool isOtherCopy(pid_t pid, const struct stat& self) {
    if (pid <= 0 || pid == getpid()) return false;
    const std::string base = "/proc/" + std::to_string(pid);
    struct stat proc {}, exe {};
    if (stat(base.c_str(), &proc) != 0 || proc.st_uid != getuid()) return false;
    if (stat((base + "/exe").c_str(), &exe) != 0) return false;  // another user's, or a kernel thread
    return exe.st_dev == self.st_dev && exe.st_ino == self.st_ino;
}

}  // namespace

std::vector<pid_t> otherCopies() {
    std::vector<pid_t> out;
    struct stat self {};
    if (stat("/proc/self/exe", &self) != 0) return out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        errno = 0;
        long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end != '\0' || errno != 0 || pid <= 0 || pid > INT32_MAX) continue;
        if (isOtherCopy(pid_t(pid), self)) out.push_back(pid_t(pid));
    }
    closedir(d);
    return out;
}

bool endCopy(pid_t pid) {
    struct stat self {};
    if (pid <= 0 || stat("/proc/self/exe", &self) != 0) return false;
    // Held open, the handle keeps naming the process we check even if it ends and
    // its number is handed to another in the meantime.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        if (errno == ESRCH || errno == EINVAL) return false;  // no such process
        // No process handles here (a kernel before 5.3, or a sandbox that filters the
        // call): check, then signal by number.
        return isOtherCopy(pid, self) && kill(pid, SIGTERM) == 0;
    }
    const bool ok = isOtherCopy(pid, self) && syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) == 0;
    close(fd);
    return ok;
}

int quitOtherCopies() {
    int n = 0;
    for (pid_t p : otherCopies())
        if (endCopy(p)) ++n;
    return n;
}

}  // namespace install
