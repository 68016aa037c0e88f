#include "platform/process/Install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, size_t(n));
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
    if (info.exists() || info.isSymLink()) {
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
    return true;
}

std::vector<pid_t> otherCopies() {
    std::vector<pid_t> out;
    struct stat self {};
    if (stat("/proc/self/exe", &self) != 0) return out;
    const pid_t me = getpid();
    const uid_t uid = getuid();
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end != '\0' || pid <= 0 || pid_t(pid) == me) continue;
        std::string base = std::string("/proc/") + e->d_name;
        struct stat proc {}, exe {};
        if (stat(base.c_str(), &proc) != 0 || proc.st_uid != uid) continue;
        if (stat((base + "/exe").c_str(), &exe) != 0) continue;  // another user's, or a kernel thread
        if (exe.st_dev == self.st_dev && exe.st_ino == self.st_ino) out.push_back(pid_t(pid));
    }
    closedir(d);
    return out;
}

int quitOtherCopies() {
    int n = 0;
    for (pid_t p : otherCopies())
        if (kill(p, SIGTERM) == 0) ++n;
    return n;
}

}  // namespace install
