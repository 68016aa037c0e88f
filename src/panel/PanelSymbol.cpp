/*
 * Draws small one-colour vector pictures, chosen by name, inside a Qt Quick item. A static table
 * maps each name to a function that builds paths in a 16 by 16 box. paint() looks the name up,
 * centres and scales the painter to the item's shorter side, and hands the function a Pen with the
 * painter, colour and weight. The setters store a value, emit its signal and ask for an update, so
 * a changed property reaches the screen through the next paint().
 */
#include "panel/PanelSymbol.h"

#include <QPainter>

#include <cmath>
#include <functional>
#include <map>

namespace {

// Every picture is drawn in a 16 x 16 box; `ink` strokes, `fill` fills.
struct Pen {
    // Borrowed from paint(): a Pen must not outlive the call that made it.
    QPainter& p;
    QColor c;
    // Multiplies stroke widths only. fill() ignores it, so a picture made just of fills looks the
    // same at every weight.
    double w;
    // The width is in box units and grows with the painter's scale: 1.4 at weight 1.3 is 1.82
    // units, or 3.64 pixels in a 32-pixel item.
    void ink(const QPainterPath& path, double width = 1.4) {
        // Some pictures fill first and stroke afterwards; a brush left from fill() would also fill
        // the area under an open stroke.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, width * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    void fill(const QPainterPath& path) {
        // A pen left from ink() would outline the shape and make it larger.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path);
    }
};

// The parts reach from `top` down to top + 8, so cloud(1.5) ends at 9.5 and leaves the rest of the
// box for what falls from it.
QPainterPath cloud(double top = 3.5) {
    QPainterPath c;
    c.setFillRule(Qt::WindingFill); // the parts' union: their overlaps are no holes
    c.addEllipse(QRectF(2.5, top + 3, 6, 5));
    c.addEllipse(QRectF(5, top, 7, 7));
    c.addEllipse(QRectF(9, top + 2.5, 5, 5.5));
    c.addRect(QRectF(4.5, top + 4.5, 7.5, 3.5));
    // Reduced to the outer outline, so that ink() does not stroke the edges of the parts inside
    // the cloud.
    return c.simplified();
}

// Three lines through the centre make six arms, each `r` long.
QPainterPath flake(QPointF c, double r) {
    QPainterPath p;
    for (int i = 0; i < 3; ++i) {
        // The lines stand at 90, 150 and 210 degrees: the first is upright and the arms are 60
        // degrees apart.
        const double a = i * M_PI / 3 + M_PI / 2;
        const QPointF d(std::cos(a) * r, std::sin(a) * r);
        p.moveTo(c - d);
        p.lineTo(c + d);
    }
    return p;
}

// One curve runs from the stem at (3, 13) to the tip at (14, 2) and another runs back, so the
// outline closes itself for both stroking and filling.
QPainterPath leafShape() {
    QPainterPath p;
    p.moveTo(3, 13);
    p.cubicTo(2, 6, 7, 2, 14, 2);
    p.cubicTo(14, 9, 10, 14, 3, 13);
    return p;
}

using Draw = std::function<void(Pen&)>;

// Filled on the first call and only read afterwards. C++ makes the initialisation of a local
// static thread-safe, which matters because Qt Quick may call paint() on its render thread.
const std::map<QString, Draw>& pictures() {
    static const std::map<QString, Draw> table = {
        {"globe",
         [](Pen& d) {
             QPainterPath p;
             p.addEllipse(QRectF(2, 2, 12, 12));
             p.addEllipse(QRectF(5.5, 2, 5, 12));
             p.moveTo(2, 8);
             p.lineTo(14, 8);
             // The circle has radius 6 about (8, 8), so at y = 5 it spans about 2.8 to 13.2. The
             // line stops 0.4 short at either end, and its round cap closes the gap.
             p.moveTo(3.2, 5);
             p.lineTo(12.8, 5);
             p.moveTo(3.2, 11);
             p.lineTo(12.8, 11);
             d.ink(p, 1.1);
         }},
        {"checkmark",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(3, 8.5);
             p.lineTo(6.5, 12);
             p.lineTo(13, 4);
             d.ink(p, 1.7);
         }},
        {"play.fill",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(4.5, 2.5);
             p.lineTo(13.5, 8);
             p.lineTo(4.5, 13.5);
             p.closeSubpath();
             d.fill(p);
         }},
        {"pause.fill",
         [](Pen& d) {
             QPainterPath p;
             p.addRoundedRect(QRectF(3.5, 2.5, 3.2, 11), 1, 1);
             p.addRoundedRect(QRectF(9.3, 2.5, 3.2, 11), 1, 1);
             d.fill(p);
         }},
        {"forward.fill",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(1.5, 4);
             p.lineTo(8, 8);
             p.lineTo(1.5, 12);
             p.closeSubpath();
             // Starts at x = 8, where the first triangle's tip ends. They touch without
             // overlapping; under the path's default odd-even rule an overlap would stay unfilled.
             p.moveTo(8, 4);
             p.lineTo(14.5, 8);
             p.lineTo(8, 12);
             p.closeSubpath();
             d.fill(p);
         }},
        {"speaker.fill",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(2, 6);
             p.lineTo(5, 6);
             p.lineTo(9.5, 2.5);
             p.lineTo(9.5, 13.5);
             p.lineTo(5, 10);
             p.lineTo(2, 10);
             p.closeSubpath();
             d.fill(p);
             QPainterPath w;
             // Moves to the arc's start first; arcTo() alone would join it to the path's origin
             // with a line. From -50 degrees over 100, the arc lies evenly about the 3 o'clock
             // direction.
             w.arcMoveTo(QRectF(7, 5, 6, 6), -50);
             w.arcTo(QRectF(7, 5, 6, 6), -50, 100);
             d.ink(w, 1.3);
         }},
        {"wind",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(2, 6);
             p.lineTo(10, 6);
             p.cubicTo(13, 6, 13, 2.5, 10.5, 2.5);
             p.moveTo(2, 9.5);
             p.lineTo(12, 9.5);
             p.cubicTo(15, 9.5, 15, 13.5, 12, 13.5);
             p.moveTo(2, 12.5);
             p.lineTo(7, 12.5);
             d.ink(p, 1.3);
         }},
        {"timer",
         [](Pen& d) {
             QPainterPath p;
             p.addEllipse(QRectF(2, 3, 12, 12));
             p.moveTo(8, 9);
             p.lineTo(8, 5.5);
             p.moveTo(6, 1.5);
             p.lineTo(10, 1.5);
             d.ink(p, 1.3);
         }},
        {"arrow.left",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(14, 8);
             p.lineTo(2.5, 8);
             p.moveTo(7, 3.5);
             p.lineTo(2.5, 8);
             p.lineTo(7, 12.5);
             d.ink(p, 1.5);
         }},
        {"arrow.right",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(2, 8);
             p.lineTo(13.5, 8);
             p.moveTo(9, 3.5);
             p.lineTo(13.5, 8);
             p.lineTo(9, 12.5);
             d.ink(p, 1.5);
         }},
        {"hand.draw",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(2, 12);
             p.cubicTo(5, 6, 7, 14, 10, 8);
             p.moveTo(10.5, 2.5);
             p.lineTo(14, 6);
             p.lineTo(9, 11);
             p.lineTo(6.5, 11.5);
             p.lineTo(6.8, 8.8);
             // Closes only the outline begun at (10.5, 2.5); the wavy line before it is a subpath
             // of its own and stays open.
             p.closeSubpath();
             d.ink(p, 1.2);
         }},
        {"cursorarrow",
         [](Pen& d) {
             QPainterPath p;
             p.moveTo(4, 1.5);
             p.lineTo(4, 13);
             p.lineTo(6.8, 10.3);
             p.lineTo(9, 14.5);
             p.lineTo(10.8, 13.6);
             p.lineTo(8.7, 9.6);
             p.lineTo(12.5, 9.6);
             p.closeSubpath();
             d.fill(p);
         }},
        {"calendar",
         [](Pen& d) {
             QPainterPath p;
             p.addRoundedRect(QRectF(2, 3, 12, 11), 2, 2);
             p.moveTo(2, 6.5);
             p.lineTo(14, 6.5);
             p.moveTo(5, 1.5);
             p.lineTo(5, 4);
             p.moveTo(11, 1.5);
             p.lineTo(11, 4);
             d.ink(p, 1.2);
             // Kept apart from the frame because the dots are filled while the frame is stroked.
             QPainterPath dots;
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 3; ++c)
                     dots.addEllipse(QPointF(5 + c * 3, 9 + r * 2.6), 0.8, 0.8);
             d.fill(dots);
         }},
        {"snowflake", [](Pen& d) { d.ink(flake(QPointF(8, 8), 6.3), 1.3); }},
        {"cloud.snow.fill",
         [](Pen& d) {
             // Drawn at 12 px: few, large flakes with clear gaps read as snow there.
             QPainterPath body;  // wide and flat, so that it stays a cloud at 12 px
             body.setFillRule(Qt::WindingFill); // the overlaps filled, not cut out
             body.addEllipse(QRectF(1, 4, 6, 4.5));
             body.addEllipse(QRectF(4.5, 0.5, 7.5, 7.5));
             body.addEllipse(QRectF(9.5, 3, 5.5, 5.5));
             body.addRect(QRectF(3.5, 5.5, 9.5, 3));
             d.fill(body);
             QPainterPath dots;
             // The lowest flake reaches 14.6 + 1.3 = 15.9, just inside the box; moving it down or
             // enlarging it would cut it off in a square item.
             for (const QPointF at : {QPointF(4.5, 12), QPointF(11.5, 12), QPointF(8, 14.6)})
                 dots.addEllipse(at, 1.3, 1.3);
             d.fill(dots);
         }},
        {"cloud.drizzle",
         [](Pen& d) {
             d.ink(cloud(1.5), 1.1);
             QPainterPath p;
             for (double x : {5.5, 8.5, 11.5}) {
                 p.moveTo(x, 11.5);
                 p.lineTo(x - 0.8, 13.5);
             }
             d.ink(p, 1.2);
         }},
        {"cloud.heavyrain.fill",
         [](Pen& d) {
             // This cloud ends at y = 9 and the drops start at 10.5, which leaves a gap even after
             // their round caps.
             d.fill(cloud(1));
             QPainterPath p;
             for (double x : {4.5, 7.5, 10.5, 13.5}) {
                 p.moveTo(x, 10.5);
                 p.lineTo(x - 1.5, 14.5);
             }
             d.ink(p, 1.2);
         }},
        {"camera.macro",
         [](Pen& d) {
             // A blossom of five petals.
             QPainterPath p;
             for (int i = 0; i < 5; ++i) {
                 // Petals stand 72 degrees apart, the first straight up at (8, 3.9). With radius
                 // 2.6 and centres 3.6 from the middle, they leave the middle open.
                 const double a = i * 2 * M_PI / 5 - M_PI / 2;
                 p.addEllipse(QPointF(8 + std::cos(a) * 3.6, 7.5 + std::sin(a) * 3.6), 2.6, 2.6);
             }
             d.fill(p.simplified());
         }},
        {"leaf",
         [](Pen& d) {
             QPainterPath p = leafShape();
             // Starts a new subpath, so the vein is added without changing the leaf's outline.
             p.moveTo(3, 13);
             p.lineTo(10, 6);
             d.ink(p, 1.2);
         }},
        {"leaf.fill", [](Pen& d) { d.fill(leafShape()); }},
    };
    return table;
}

} // namespace

PanelSymbol::PanelSymbol(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// The value is stored before the signal, so a handler reads the new one; an equal value neither
// signals nor repaints. setColor() and setWeight() keep the same order.
void PanelSymbol::setName(const QString& n) {
    if (n == name_) return;
    name_ = n;
    Q_EMIT nameChanged();
    update();
}

void PanelSymbol::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    Q_EMIT colorChanged();
    update();
}

void PanelSymbol::setWeight(double w) {
    if (w == weight_) return;
    weight_ = w;
    Q_EMIT weightChanged();
    update();
}

// Asks the same table as paint(), so a new entry there needs no change here. Names must match
// exactly, including case.
bool PanelSymbol::known(const QString& name) {
    return pictures().count(name) > 0;
}

void PanelSymbol::paint(QPainter* painter) {
    const auto it = pictures().find(name_);
    if (it == pictures().end()) return;
    const double side = std::min(width(), height());
    // An item without width or height has nothing to draw on, and a scale of zero could not be
    // inverted.
    if (side <= 0) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Must come before the scaling, since the offset is in item units: a 40 by 24 item has side
    // 24, so the box moves 8 to the right and is then scaled by 1.5.
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(side / 16, side / 16);
    Pen pen{*painter, color_, weight_};
    it->second(pen);
    painter->restore();
}
