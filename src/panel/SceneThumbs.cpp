/*
 * Finds scene pictures on disk, keeps the decoded images in a process-wide cache and crops
 * pictures into rounded frames. Folders and cache share one State, so setFolders() replaces the
 * folders and then clears what was read from the old ones. framed() stands apart and caches
 * nothing.
 */
#include "panel/SceneThumbs.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <array>
#include <climits>
#include <filesystem>
#include <unistd.h>

namespace SceneThumbs {

namespace {

Folders defaults() {
    Folders f;
    char exe[PATH_MAX] = {};
    // readlink() adds no terminating zero, so the string is built from the returned length. On
    // failure `installed` stays empty and image() skips it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        const auto dir =
            std::filesystem::path(std::string(exe, size_t(n))).parent_path() / "../share/orvane/thumbs";
        // Resolves the ".." in the text alone: /usr/bin/../share becomes /usr/share.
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
    // The scene's value is the index, so it must stay below allCases.size().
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
    state().folders = std::move(folders);
    forget();
}

void forget() {
    for (auto& c : state().cache)
        c.reset();
}

QImage framed(const QImage& picture, QSize size, double radius) {
    // Also keeps a zero height out of the division below.
    if (picture.isNull() || size.isEmpty()) return picture;
    // The largest centred part with the frame's proportions: filled, never stretched,
    // never letterboxed.
    const double want = double(size.width()) / size.height();
    QRectF part(picture.rect());
    // A 1600 x 900 picture for a square frame keeps a part 900 wide, starting at x = 350.
    if (part.width() / part.height() > want) {
        const double w = part.height() * want;
        part = QRectF(part.x() + (part.width() - w) / 2, part.y(), w, part.height());
    } else {
        const double h = part.width() / want;
        part = QRectF(part.x(), part.y() + (part.height() - h) / 2, part.width(), h);
    }
    QImage filled(size, QImage::Format_ARGB32_Premultiplied);
    {
        // Its block ends this painter before `filled` is read as a brush.
        QPainter p(&filled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), picture, part);
    }
    // Painted as a brush through the rounded shape: antialiased corners (a clip is not).
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the corners are never painted.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(filled));
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.end();
    return out;
}

} // namespace SceneThumbs
