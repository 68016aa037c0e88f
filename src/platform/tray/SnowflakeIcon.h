// The status item's icon: a six-armed snowflake of strokes on an 18-point square,
// drawn by us at any pixel size. Trays do no template tinting and rarely say their
// colour, so the tray's flake is light with a dark rim: it reads on light and dark
// panels alike.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace snowflake {

constexpr double kPoints = 18.0;  // the icon's side in points

// The tray's colours: a near-white flake in a dark rim.
inline const QColor kTrayInk{248, 251, 255};
inline const QColor kTrayRim{22, 30, 44, 230};

// The flake stroked into `square` (any size, in the painter's own units), with a
// rim of `rim` around its strokes unless that is transparent.
void paint(QPainter& p, const QRectF& square, QColor color, QColor rim = Qt::transparent);

// The icon on a transparent square of `pixels` x `pixels` (premultiplied ARGB).
QImage image(int pixels, QColor color = kTrayInk, QColor rim = kTrayRim);

// An icon drawn afresh at every size and device scale it is asked for (it names the
// usual tray sizes, 16 to 64 pixels, as its own).
QIcon icon(QColor color = kTrayInk, QColor rim = kTrayRim);

}  // namespace snowflake
