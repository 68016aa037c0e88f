// The scene cards' pictures: found, read once and kept until forget() (the panel
// gives them back with its window).
//
// A scene's picture is <id>.jpg, looked for first among the installed pictures
// (<prefix>/share/orvane/thumbs beside the binary), then in the source tree's
// resources/thumbs for builds run from the build tree. A missing or unreadable picture
// gives none (the card shows a black frame) and is looked for again next time, so a
// picture added later is picked up without a restart.
#pragma once

#include "core/SceneID.h"

#include <QImage>
#include <QString>

#include <optional>

namespace SceneThumbs {

struct Folders {
    QString installed;   // searched first
    QString development; // only when the file exists there
};

// The picture of a scene, or none.
std::optional<QImage> image(SceneID scene);

// `picture` cropped about its centre to the proportions of `size`, scaled to it, and
// cut to a frame with corners of `radius` pixels (transparent outside, antialiased).
QImage framed(const QImage& picture, QSize size, double radius);

// Empties the cache: pictures are read again when next asked for.
void forget();

// Where pictures are looked for; the default is the installed folder beside the binary
// and the source tree's. Changing the folders empties the cache.
Folders folders();
void setFolders(Folders folders);

} // namespace SceneThumbs
