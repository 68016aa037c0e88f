#include "platform/tray/SnowflakeIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace snowflake {

QImage image(int pixels, QColor color) {
    QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (pixels <= 0) return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / kPoints, pixels / kPoints);

    // Drawn y-up around the middle, the first arm straight up.
    const double cx = kPoints / 2, cy = kPoints / 2, arm = 7.4;
    auto at = [&](double x, double y, double len, double deg) {
        double a = deg * M_PI / 180.0;
        return QPointF(x + len * std::cos(a), y - len * std::sin(a));  // image rows grow downward
    };
    QPainterPath path;
    for (int i = 0; i < 6; ++i) {
        double a = i * 60.0 + 90.0;
        QPointF tip = at(cx, cy, arm, a);
        path.moveTo(cx, cy);
        path.lineTo(tip);
        for (auto [along, twig] : {std::pair{0.5, 2.6}, std::pair{0.78, 1.7}}) {
            QPointF m = at(cx, cy, along * arm, a);
            for (double side : {-60.0, 60.0}) {
                path.moveTo(m);
                path.lineTo(at(m.x(), m.y(), twig, a + side));
            }
        }
    }
    QPen pen(color, 1.35);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, pen);
    return img;
}

QIcon icon(QColor color) {
    QIcon out;
    for (int px : {16, 22, 24, 32, 48, 64}) out.addPixmap(QPixmap::fromImage(image(px, color)));
    return out;
}

}  // namespace snowflake
