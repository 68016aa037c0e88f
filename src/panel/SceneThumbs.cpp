#include "panel/SceneThumbs.h"

#include <QFileInfo>
#include <QImageReader>

#include <array>
#include <climits>
#include <filesystem>
#include <unistd.h>

namespace SceneThumbs {

namespace {

Folders defaults() {
    Folders f;
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        const auto dir =
            std::filesystem::path(std::string(exe, size_t(n))).parent_path() / "../share/orvane/thumbs";
        f.installed = QString::fromStdString(dir.lexically_normal().string());
    }
    f.development = QStringLiteral(ORVANE_THUMBS_SOURCE);
    return f;
}

struct State {
    Folders folders = defaults();
    std::array<std::optional<QImage>, SceneID::allCases.size()> cache; // main thread only
};

State& state() {
    static State s;
    return s;
}

} // namespace

std::optional<QImage> image(SceneID scene) {
    State& s = state();
    auto& cached = s.cache[size_t(scene)];
    if (cached) return cached;
    const QString file =
        QString::fromUtf8(scene.rawValue().data(), qsizetype(scene.rawValue().size())) + ".jpg";
    QString path;
    for (const QString& dir : {s.folders.installed, s.folders.development}) {
        if (dir.isEmpty()) continue;
        const QString candidate = dir + "/" + file;
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) return std::nullopt;
    QImageReader reader(path);
    QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    cached = picture;
    return cached;
}

Folders folders() {
    return state().folders;
}

void setFolders(Folders folders) {
    State& s = state();
    s.folders = std::move(folders);
    for (auto& c : s.cache)
        c.reset();
}

} // namespace SceneThumbs
