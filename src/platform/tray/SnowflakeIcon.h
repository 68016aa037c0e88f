// The status item's icon: a six-armed snowflake of strokes on an 18-point square,
// drawn by us at any pixel size. There is no template tinting in trays: the caller
// picks the colour (dark on light panels, light on dark ones).
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace snowflake {

constexpr double kPoints = 18.0;  // the icon's side in points

// The flake stroked into `square` (any size, in the painter's own units).
void paint(QPainter& p, const QRectF& square, QColor color);

// The icon on a transparent square of `pixels` x `pixels` (premultiplied ARGB).
QImage image(int pixels, QColor color = Qt::black);

// An icon drawn afresh at every size and device scale it is asked for (it names the
// usual tray sizes, 16 to 64 pixels, as its own).
QIcon icon(QColor color = Qt::black);

}  // namespace snowflake
