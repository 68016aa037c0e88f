// The synthetic desktop of the films, drawn in code: the Dock with its frosted
// platter and application icons, the menu bar with its clock, and the pointer.
//
// Every image is drawn at two pixels per point; positions are in points with the
// origin at the top left and y growing downward, as in the film's frame.
#pragma once

#include "core/SceneID.h"
#include "tools/film/FilmOptions.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Film {

// Pixels per point of every film image.
inline constexpr double scale = 2;

// One application of the Dock: what it stands for, which picks its picture (drawn
// by us, never taken from the machine's icon themes).
struct DockApp {
    std::string role;
};

// The thirteen applications of the film's Dock, in slot order.
const std::vector<DockApp>& dockApps();
// Indices into dockApps() that show a running dot: file manager, notes, terminal.
const std::set<int>& dockRunning();

// The film's Dock rectangle for a frame of w x h points.
QRectF dockPlatter(double w, double h);

inline constexpr double dockTile = 60;      // icon edge, points
inline constexpr double dockPitch = 62.382; // advance from one slot to the next
inline constexpr double dockSep = 28.08;    // extra gap holding the separator before the trash

// Where each piece of the Dock lands. A missing application leaves no gap.
struct DockLayout {
    struct Tile {
        int app = 0;                // index into the application list
        QRectF icon;
        std::optional<QRectF> dot;  // the running dot, under the icon
    };
    std::vector<Tile> tiles;
    double separatorX = 0, separatorTop = 0, separatorBottom = 0;
    QRectF trash;
};
DockLayout dockLayout(const std::vector<bool>& present, const std::set<int>& running, const QRectF& platter,
                      double tile, double pitch, double sep);

// The Dock: a w x h-point image, transparent but for the platter, its shadow and
// its icons. `present` says which applications have a slot (all when empty).
QImage renderDock(const std::vector<DockApp>& apps, const std::set<int>& running, const QRectF& platter,
                  double tile, double pitch, double sep, const QImage& wallpaper, const FrameSize& size,
                  const std::vector<bool>& present = {});

// The menu bar: a w x height-point image with no background, only white texts
// (with a soft shadow), symbols, our status icon and the scene's clock.
QImage renderMenuBar(double height, const FrameSize& size, SceneID scene);

// The clock text of a scene's films, such as "Thu 24 Dec  21:41": a fixed date per
// scene (the festivals' found in the Chinese calendar).
std::string stamp(SceneID scene);

// The pointer drawn into the frames, and the point of it that is the position.
struct Cursor {
    QImage image;    // premultiplied, two pixels per point
    QPointF hotSpot; // points from the image's top left
    QSizeF size;     // points
};
const Cursor& arrowCursor();

// A Gaussian-like blur (three box passes each way) of a premultiplied image with
// standard deviation `sigma` pixels; edges are clamped, the size is kept.
QImage blurred(const QImage& image, double sigma);

// A soft shadow of a picture drawn into a rectangle of `size` points: the picture's
// alpha blurred with `sigma` pixels and tinted `color`, on a canvas grown by `pad`
// pixels on every side.
QImage shadowOf(const QImage& picture, const QSizeF& size, double sigma, const QColor& color, int pad);

}  // namespace Film
