#include "platform/settings/IniSettingsStore.h"

#include "platform/settings/IniCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

QString keyOf(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

std::optional<std::string> textOf(const QVariant& v) {
    if (!v.isValid()) return std::nullopt;
    // A value written by hand as a list ("a, b") comes back as a list: not ours.
    if (!v.canConvert<QString>() || v.typeId() == QMetaType::QStringList) return std::nullopt;
    return v.toString().toStdString();
}

void say(const std::string& line) {
    std::fprintf(stderr, "orvane: %s\n", line.c_str());
}

// "line 3", "lines 3 and 7", "lines 1, 2, 3, 4, 5 and 12 more".
std::string describeLines(const std::vector<int>& lines) {
    constexpr size_t named = 5;
    std::string out = lines.size() == 1 ? "line " : "lines ";
    const size_t shown = lines.size() > named + 1 ? named : lines.size();
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) out += i + 1 == shown && shown == lines.size() ? " and " : ", ";
        out += std::to_string(lines[i]);
    }
    if (shown < lines.size()) out += " and " + std::to_string(lines.size() - shown) + " more";
    return out;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// Copies a damaged file beside itself before anything is written over it: to the
// first free name of F.broken, F.broken.1 ... F.broken.99, or to one that already
// holds the same bytes (a file that stays damaged is kept once). Never replaces an
// existing file. Returns the copy's name, or empty with the reason in *why.
QString keepCopy(const QString& path, const QByteArray& bytes, std::string* why) {
    for (int n = 0; n < 100; ++n) {
        const QString name = path + ".broken" + (n > 0 ? "." + QString::number(n) : QString());
        const QByteArray local = QFile::encodeName(name);
        const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) {
                *why = std::strerror(errno);
                return {};
            }
            QFile taken(name);
            if (taken.open(QIODevice::ReadOnly) && taken.readAll() == bytes) return name;
            continue;
        }
        // On disk before the file itself is rewritten.
        const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
        const int err = errno;
        ::close(fd);
        if (!ok) {
            ::unlink(local.constData());
            *why = std::strerror(err);
            return {};
        }
        const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return name;
    }
    *why = "every name up to .broken.99 is taken";
    return {};
}

// Every key of an INI text as QSettings reads it. It reads only files, so the text
// goes through a scratch one of its own: QSettings shares what it has read of a file
// between its objects, and a second object on the real file answers from memory.
std::map<std::string, std::string, std::less<>> parseIni(const QByteArray& text) {
    std::map<std::string, std::string, std::less<>> out;
    QTemporaryFile scratch;
    if (text.isEmpty() || !scratch.open() || scratch.write(text) != text.size() || !scratch.flush())
        return out;
    const QSettings parsed(scratch.fileName(), QSettings::IniFormat);
    for (const QString& key : parsed.allKeys())
        if (auto v = textOf(parsed.value(key))) out.insert_or_assign(key.toStdString(), std::move(*v));
    return out;
}

// Whether the file on disk gives `key` this value now.
bool fileGives(const QString& path, std::string_view key, std::string_view value) {
    QFile f(path);
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) return false;
    const auto all = parseIni(f.readAll());
    const auto it = all.find(key);
    return it != all.end() && it->second == value;
}

bool replaceWith(const QString& path, const std::string& text, std::string* why) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
        f.commit())
        return true;
    *why = f.errorString().toStdString();
    return false;
}

// Why the file at `path` must not be written by this user, or empty when it may (a
// file not made yet may). `*link` tells whether the path is a symbolic link.
std::string notOurs(const QString& path, bool* link) {
    const QByteArray local = QFile::encodeName(path);
    struct stat st {};
    *link = false;
    if (::lstat(local.constData(), &st) != 0) return errno == ENOENT ? std::string() : std::strerror(errno);
    const uid_t me = ::geteuid();
    if (S_ISLNK(st.st_mode)) {
        *link = true;
        if (st.st_uid != me) return "it is a link that another user made";
        // A link to nothing would have the write make a file wherever it points.
        if (::stat(local.constData(), &st) != 0) return "it is a link to nothing";
    }
    if (S_ISDIR(st.st_mode)) return *link ? "it is a link to a folder" : "it is a folder";
    if (!S_ISREG(st.st_mode)) return *link ? "it is a link to something that is not a file" : "it is not a regular file";
    if (st.st_uid != me) return "another user owns it";
    if ((st.st_mode & S_IWUSR) == 0) return "it is read-only";
    return {};
}

bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<int> merged(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> out;
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

} // namespace

std::string IniSettingsStore::defaultFile() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (home && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        base = std::string(pw->pw_dir) + "/.config";
    } else {
        return {};
    }
    return base + "/orvane/orvane.conf";
}

IniSettingsStore::IniSettingsStore(const std::string& file)
    : path_(QString::fromStdString(file.empty() ? defaultFile() : file)) {
    if (path_.isEmpty()) {
        say("no home folder (HOME is not set and the password database names none); settings last for this "
            "run only");
        leaveAlone({});
        return;
    }
    const QFileInfo info(path_);
    const std::string name = fileName();
    if (!info.exists()) {
        bool link = false;
        const std::string why = notOurs(path_, &link);
        if (link) {  // a link to nothing: a write would make a file wherever it points
            say("settings file " + name + " is never written (" + why + "); changes last for this run");
            leaveAlone({});
            return;
        }
        open();
        return;
    }
    QFile f(path_);
    QByteArray bytes;
    // Only a regular file is opened: a pipe would wait for a writer, a device never end.
    bool readWhole = isRegularFile(path_) && f.open(QIODevice::ReadOnly);
    if (readWhole) {
        bytes = f.readAll();
        readWhole = f.error() == QFileDevice::NoError;
    }
    if (!readWhole) {
        const std::string why = info.isDir()          ? "it is a folder"
                                : !isRegularFile(path_) ? "it is not a regular file"
                                                       : f.errorString().toStdString();
        say("settings file " + name + " cannot be read (" + why +
            "); it is left as it is, defaults apply and changes are not saved");
        leaveAlone({});
        return;
    }

    const IniCheck check = checkIni(std::string_view(bytes.constData(), size_t(bytes.size())));
    bool link = false;
    std::string why = notOurs(path_, &link);
    // A link leads somewhere else: it is written through only to a settings file.
    if (why.empty() && link && (!check.unreadable.empty() || !check.notes.empty()))
        why = "it is a link to a file that is not a settings file";
    if (!why.empty()) {
        say("settings file " + name + " is never written (" + why + "); its settings load, changes last for this run");
        leaveAlone(check.readable);
        return;
    }
    if (check.unreadable.empty()) {
        unkept_ = merged(check.comments, check.notes);
        open();
        return;
    }
    const std::string lost = check.settings == 0
                                 ? "settings file " + name + " could not be read, defaults apply"
                                 : "settings file " + name + ": " + describeLines(check.unreadable) +
                                       " could not be read, the rest loads";
    const QString kept = keepCopy(path_, bytes, &why);
    if (kept.isEmpty()) {
        say(lost + "; no copy could be kept (" + why +
            "), so the file is left as it is and changes are not saved");
        leaveAlone(check.readable);
        return;
    }
    if (!replaceWith(path_, check.readable, &why)) {
        say(lost + "; the file as it was is kept in " + kept.toStdString() + " but cannot be rewritten (" +
            why + "), so changes are not saved");
        leaveAlone(check.readable);
        return;
    }
    say(lost + "; the file as it was is kept in " + kept.toStdString());
    // The copy holds the comments and notes too.
    open();
}

IniSettingsStore::~IniSettingsStore() = default;

void IniSettingsStore::open() {
    s_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

void IniSettingsStore::leaveAlone(const std::string& readable) {
    memory_ = parseIni(QByteArray(readable.data(), qsizetype(readable.size())));
}

std::string IniSettingsStore::fileName() const {
    return path_.toStdString();
}

std::optional<std::string> IniSettingsStore::read(std::string_view key) const {
    if (memory_) {
        const auto it = memory_->find(key);
        if (it == memory_->end()) return std::nullopt;
        return it->second;
    }
    return textOf(s_->value(keyOf(key)));
}

bool IniSettingsStore::mayWrite(std::string* why) const {
    bool link = false;
    *why = notOurs(path_, &link);
    return why->empty();
}

bool IniSettingsStore::keepNotes() {
    if (unkept_.empty()) return true;
    QFile f(path_);
    std::string why;
    QString kept;
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        if (f.error() == QFileDevice::NoError) kept = keepCopy(path_, bytes, &why);
        else why = f.errorString().toStdString();
    } else {
        why = f.errorString().toStdString();
    }
    const std::string lines = "settings file " + fileName() + ": " + describeLines(unkept_) +
                              (unkept_.size() == 1 ? " is a comment or note" : " are comments or notes") +
                              " that saving drops";
    if (kept.isEmpty()) {
        say(lines + "; no copy could be kept (" + why + "), so the file is left as it is and changes are not saved");
        return false;
    }
    say(lines + "; the file as it was is kept in " + kept.toStdString());
    unkept_.clear();
    return true;
}

void IniSettingsStore::write(std::string_view key, std::string_view value) {
    if (memory_) {
        memory_->insert_or_assign(std::string(key), std::string(value));
        return;
    }
    std::string why;
    if (!mayWrite(&why)) {
        say("settings file " + fileName() + " cannot be written (" + why + "); changes last for this run");
    }
    if (!why.empty() || !keepNotes()) {
        // From now on in memory: what the file gave, and this change.
        std::map<std::string, std::string, std::less<>> values;
        for (const QString& k : s_->allKeys())
            if (auto v = textOf(s_->value(k))) values.insert_or_assign(k.toStdString(), std::move(*v));
        values.insert_or_assign(std::string(key), std::string(value));
        memory_ = std::move(values);
        s_.reset();
        return;
    }
    const QString k = keyOf(key);
    s_->setValue(k, QString::fromUtf8(value.data(), qsizetype(value.size())));
    s_->sync();
    if (s_->status() == QSettings::NoError) return;
    // QSettings keeps the first problem it met: a line it found odd while reading
    // hides a failed write behind it, so the file itself says whether this one landed.
    if (s_->status() == QSettings::FormatError && fileGives(path_, key, value)) {
        s_ = std::make_unique<QSettings>(path_, QSettings::IniFormat); // a clean slate for the next write
        return;
    }
    std::string what = "settings file " + fileName() + " cannot be written";
    std::fprintf(stderr, "orvane: %s\n", what.c_str());
    syslog(LOG_WARNING, "%s", what.c_str());
}
