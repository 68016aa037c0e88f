#include "platform/tray/SnowflakeIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace snowflake {

namespace {
constexpr double kRimmedScale = 0.85;
}

void paint(QPainter& p, const QRectF& square, QColor color, QColor rim) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.topLeft());
    p.scale(square.width() / kPoints, square.height() / kPoints);

    // A rimmed flake is drawn smaller so that its rim stays inside the square.
    if (rim.alpha() > 0) {
        p.translate(kPoints / 2, kPoints / 2);
        p.scale(kRimmedScale, kRimmedScale);
        p.translate(-kPoints / 2, -kPoints / 2);
    }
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
    auto stroke = [&](QColor c, double width) {
        QPen pen(c, width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(path, pen);
    };
    // The rim first: a wider stroke under the flake, at least a pixel each side.
    if (rim.alpha() > 0) stroke(rim, 1.35 + 2 * std::max(0.55, kPoints / (kRimmedScale * square.width())));
    stroke(color, 1.35);
    p.restore();
}

QImage image(int pixels, QColor color, QColor rim) {
    QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (pixels <= 0) return img;
    QPainter p(&img);
    paint(p, QRectF(0, 0, pixels, pixels), color, rim);
    return img;
}

namespace {

// Draws the flake afresh at whatever size and scale a tray asks for: a fixed set of
// pixmaps would be scaled to the sizes between them (and to high-density screens),
// which smears strokes a pixel or two wide.
class Engine final : public QIconEngine {
public:
    Engine(QColor color, QColor rim) : color_(color), rim_(rim) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0) return {};
        QImage out(size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.drawImage((size.width() - side) / 2, (size.height() - side) / 2, image(side, color_, rim_));
        p.end();
        return QPixmap::fromImage(out);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` is already in device pixels.
        QPixmap pm = pixmap(size, mode, state);
        pm.setDevicePixelRatio(scale > 0 ? scale : 1);
        return pm;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QSize px = (QSizeF(rect.size()) * dpr).toSize();
        QPixmap pm = pixmap(px, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect.topLeft(), pm);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> out;
        for (int px : {16, 22, 24, 32, 48, 64}) out.append(QSize(px, px));
        return out;
    }
    QString key() const override { return QStringLiteral("orvane-snowflake"); }
    QIconEngine* clone() const override { return new Engine(color_, rim_); }

private:
    QColor color_, rim_;
};

}  // namespace

QIcon icon(QColor color, QColor rim) { return QIcon(new Engine(color, rim)); }

}  // namespace snowflake
