// Index: [Blur] [Icons] [Dock] [Menu-bar symbols] [Menu bar] [Clock] [Pointer]
#include "tools/film/FilmDesktop.h"

#include "core/ChineseCalendar.h"
#include "platform/tray/SnowflakeIcon.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace Film {

// ==== [Blur] ====================================================================

namespace {

// Widths of three box filters whose sequence approximates a Gaussian of sigma.
std::array<int, 3> boxWidths(double sigma) {
    // Picks the two odd widths around the ideal one and mixes them, so that the summed variance of
    // the three boxes comes near sigma squared. For sigma 13 the ideal is 26.02, so wl is 25 and
    // wu 27; mIdeal is 1.5, which rounds to 2 and gives 25, 25, 27.
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = static_cast<int>(std::floor(ideal));
    // A box needs an odd width to be centred on a pixel; an even one would shift the picture by
    // half a pixel in each pass.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> w{};
    for (int i = 0; i < n; ++i) w[i] = i < m ? wl : wu;
    return w;
}

// One box pass along rows of `count` lines of `len` pixels, 4 channels, edges clamped.
// `step` is the distance between neighbours of a line and `lineStep` between lines.
void boxPass(const uint8_t* src, uint8_t* dst, int len, int count, ptrdiff_t step, ptrdiff_t lineStep, int r) {
    // A small sigma yields widths of 1, hence r = 0. The pixels must still be copied, because the
    // caller reads its next input from dst.
    if (r <= 0) {
        for (int l = 0; l < count; ++l)
            for (int i = 0; i < len; ++i)
                for (int c = 0; c < 4; ++c) dst[l * lineStep + i * step + c] = src[l * lineStep + i * step + c];
        return;
    }
    const int width = 2 * r + 1;
    for (int l = 0; l < count; ++l) {
        const uint8_t* s = src + l * lineStep;
        uint8_t* d = dst + l * lineStep;
        // Reading beyond either end repeats the end pixel. This needs len to be at least 1, which
        // blurred() ensures by returning early for a null image.
        auto at = [&](int i, int c) -> int { return s[std::clamp(i, 0, len - 1) * step + c]; };
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            // The first window is summed in full and then slides: each step adds the pixel that
            // enters and drops the one that leaves, so the cost per pixel doesn't grow with r. The
            // leaving pixel is read again from the source, so src and dst must not be the same
            // buffer.
            for (int i = -r; i <= r; ++i) sum += at(i, c);
            for (int i = 0; i < len; ++i) {
                // Adding half the width rounds to nearest instead of down. With r = 1 and a lone
                // 90 among zeros, the three windows that contain it each store (90 + 1) / 3 = 30.
                d[i * step + c] = static_cast<uint8_t>((sum + width / 2) / width);
                sum += at(i + r + 1, c) - at(i - r, c);
            }
        }
    }
}

}  // namespace

QImage blurred(const QImage& image, double sigma) {
    // Colours are averaged premultiplied, so a transparent pixel adds no colour of its own to its
    // neighbours. The conversion comes before the early return, so callers get this format even
    // when nothing is blurred.
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || a.isNull()) return a;
    QImage b(a.size(), a.format());
    const int w = a.width(), h = a.height();
    const ptrdiff_t row = a.bytesPerLine();
    for (int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        boxPass(a.constBits(), b.bits(), w, h, 4, row, r);  // along rows
        boxPass(b.constBits(), a.bits(), h, w, row, 4, r);  // along columns
    }
    return a;
}

QImage shadowOf(const QImage& picture, const QSizeF& size, double sigma, const QColor& color, int pad) {
    const int w = static_cast<int>(std::lround(size.width() * scale));
    const int h = static_cast<int>(std::lround(size.height() * scale));
    // The margin must hold the spread of the blur, which reaches as far as the three box radii
    // together: 12 + 12 + 13 = 37 pixels for sigma 13. With a smaller pad the shadow would be cut
    // off at the canvas edge. A 100 x 50 point size with pad 40 gives 280 x 180 pixels.
    QImage mask(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the mask before
        // blurred() reads it.
        QPainter p(&mask);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(pad, pad, w, h), picture);
        // Keep the picture's coverage, in the shadow's colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the colour by the alpha already in the mask, so a half-covered pixel
        // under a colour of alpha 0.4 ends at 0.2 and clear pixels stay clear.
        p.fillRect(mask.rect(), color);
    }
    return blurred(mask, sigma);
}

// ==== [Icons] ===================================================================

namespace {

// The Dock's pictures are drawn here, never taken from the machine's icon themes:
// a film looks the same wherever it is recorded. Each is a rounded tile in the
// application's colours with a simple white mark, inside an icon square `r`.

QRectF tileOf(const QRectF& r) {
    // The margin is 8% on each side: a 60 point icon holds a tile of 50.4 points. The marks are
    // laid out in fractions of this tile, not of the icon square.
    const double m = r.width() * 0.08;
    return r.adjusted(m, m, -m, -m);
}

void drawTile(QPainter& p, const QRectF& tile, const QColor& top, const QColor& bottom) {
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // The pen and brush set here stay on the painter; drawAppIcon() sets its own for each mark and
    // restores the caller's at the end.
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, tile.width() * 0.22, tile.width() * 0.22);
}

QPen markPen(const QRectF& t, double width, const QColor& c = Qt::white) {
    // The width is a fraction of the tile's width, so strokes grow with the icon: 0.05 on a 50.4
    // point tile is about 2.5 points.
    QPen pen(c, t.width() * width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A point of the tile in fractions of its size.
QPointF in(const QRectF& t, double fx, double fy) {
    return {t.x() + t.width() * fx, t.y() + t.height() * fy};
}
QRectF in(const QRectF& t, double fx, double fy, double fw, double fh) {
    // The last two fractions are a width and a height, not the opposite corner.
    return {t.x() + t.width() * fx, t.y() + t.height() * fy, t.width() * fw, t.height() * fh};
}

void drawAppIcon(QPainter& p, const QRectF& r, const std::string& role) {
    p.save();
    const QRectF t = tileOf(r);
    const double u = t.width();
    if (role == "files") {
        drawTile(p, t, QColor(120, 190, 250), QColor(30, 110, 220));
        QPainterPath folder;
        folder.addRoundedRect(in(t, 0.18, 0.34, 0.64, 0.42), u * 0.05, u * 0.05);
        folder.addRoundedRect(in(t, 0.18, 0.27, 0.26, 0.12), u * 0.04, u * 0.04);
        // The tab and the body overlap between 0.34 and 0.39 of the height. Under the path's
        // default odd-even rule that strip would be left unfilled, so simplified() merges the
        // outlines first.
        p.fillPath(folder.simplified(), Qt::white);
    } else if (role == "web") {
        drawTile(p, t, QColor(90, 200, 240), QColor(20, 90, 200));
        p.setPen(markPen(t, 0.05));
        p.setBrush(Qt::NoBrush);
        const QRectF globe = in(t, 0.2, 0.2, 0.6, 0.6);
        p.drawEllipse(globe);
        p.drawEllipse(in(t, 0.38, 0.2, 0.24, 0.6));
        p.drawLine(in(t, 0.2, 0.5), in(t, 0.8, 0.5));
        // At this height the globe's circle is 0.26 of the tile wide on either side of the middle.
        // The line reaches 0.23, so even its round caps stay inside the outline.
        p.drawLine(in(t, 0.27, 0.35), in(t, 0.73, 0.35));
        p.drawLine(in(t, 0.27, 0.65), in(t, 0.73, 0.65));
    } else if (role == "chat") {
        drawTile(p, t, QColor(120, 230, 120), QColor(30, 170, 60));
        QPainterPath bubble;
        bubble.addEllipse(in(t, 0.17, 0.2, 0.66, 0.5));
        QPainterPath tail;
        tail.moveTo(in(t, 0.3, 0.6));
        tail.lineTo(in(t, 0.22, 0.8));
        tail.lineTo(in(t, 0.45, 0.66));
        tail.closeSubpath();
        // united() keeps the overlap of tail and bubble filled, where one odd-even path of both
        // would leave a hole.
        p.fillPath(bubble.united(tail), Qt::white);
    } else if (role == "mail") {
        drawTile(p, t, QColor(110, 200, 255), QColor(20, 120, 230));
        const QRectF env = in(t, 0.17, 0.28, 0.66, 0.44);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(env, u * 0.04, u * 0.04);
        p.setPen(markPen(t, 0.04, QColor(40, 130, 230)));
        p.drawPolyline(QPolygonF({env.topLeft() + QPointF(u * 0.03, u * 0.03),
                                  QPointF(env.center().x(), env.y() + env.height() * 0.55),
                                  env.topRight() + QPointF(-u * 0.03, u * 0.03)}));
    } else if (role == "maps") {
        drawTile(p, t, QColor(225, 245, 215), QColor(170, 215, 160));
        p.setPen(markPen(t, 0.09, QColor(250, 210, 90)));
        p.drawLine(in(t, 0.1, 0.85), in(t, 0.9, 0.45));
        QPainterPath pin;
        // The outline starts and ends at the lower tip, and its right half mirrors the left around
        // x = 0.5.
        pin.moveTo(in(t, 0.5, 0.78));
        pin.cubicTo(in(t, 0.3, 0.55), in(t, 0.22, 0.42), in(t, 0.3, 0.28));
        pin.cubicTo(in(t, 0.4, 0.12), in(t, 0.6, 0.12), in(t, 0.7, 0.28));
        pin.cubicTo(in(t, 0.78, 0.42), in(t, 0.7, 0.55), in(t, 0.5, 0.78));
        p.fillPath(pin, QColor(230, 60, 50));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(in(t, 0.5, 0.36), u * 0.08, u * 0.08);
    } else if (role == "photos") {
        drawTile(p, t, QColor(255, 255, 255), QColor(232, 232, 236));
        const QColor petals[] = {QColor(250, 170, 40), QColor(240, 90, 60),  QColor(200, 70, 170),
                                 QColor(90, 110, 230), QColor(60, 180, 220), QColor(110, 200, 90)};
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 6; ++k) {
            p.save();
            // The origin moves to the tile's centre before turning, so one upright petal, reaching
            // from 0.06 to 0.36 of the tile above the centre, is repeated every 60 degrees. The
            // save and restore keep the turns from adding up. Alpha 210 lets overlapping petals
            // mix.
            p.translate(in(t, 0.5, 0.5));
            p.rotate(k * 60);
            p.setBrush(QColor(petals[k].red(), petals[k].green(), petals[k].blue(), 210));
            p.drawEllipse(QRectF(-u * 0.1, -u * 0.36, u * 0.2, u * 0.3));
            p.restore();
        }
    } else if (role == "video call") {
        drawTile(p, t, QColor(110, 225, 120), QColor(25, 160, 70));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(in(t, 0.16, 0.32, 0.44, 0.36), u * 0.07, u * 0.07);
        p.drawPolygon(
            QPolygonF({in(t, 0.62, 0.47), in(t, 0.84, 0.33), in(t, 0.84, 0.67), in(t, 0.62, 0.53)}));
    } else if (role == "calendar") {
        drawTile(p, t, QColor(255, 255, 255), QColor(236, 236, 240));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 70, 60));
        // Cutting the coloured strip out of the tile's own outline rounds its upper corners. The
        // 0.22 radius must match drawTile(), or the corners would show a fringe.
        QPainterPath band;
        band.addRoundedRect(t, u * 0.22, u * 0.22);
        QPainterPath top;
        top.addRect(in(t, 0, 0, 1, 0.27));
        p.drawPath(band.intersected(top));
        p.setBrush(QColor(60, 60, 66));
        // Columns start at 0.17, 0.35, 0.53 and 0.71, and the last ends at 0.83, which leaves
        // equal side margins of 0.17.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                p.drawRoundedRect(in(t, 0.17 + col * 0.18, 0.38 + row * 0.17, 0.12, 0.1), u * 0.02, u * 0.02);
    } else if (role == "notes") {
        drawTile(p, t, QColor(255, 255, 255), QColor(245, 242, 232));
        // The same cut as for the calendar's band, again tied to the corner radius in drawTile().
        QPainterPath paper;
        paper.addRoundedRect(t, u * 0.22, u * 0.22);
        QPainterPath top;
        top.addRect(in(t, 0, 0, 1, 0.26));
        p.fillPath(paper.intersected(top), QColor(250, 205, 60));
        p.setPen(markPen(t, 0.025, QColor(190, 190, 190)));
        for (int k = 0; k < 4; ++k)
            p.drawLine(in(t, 0.15, 0.42 + k * 0.13), in(t, 0.85, 0.42 + k * 0.13));
    } else if (role == "music") {
        drawTile(p, t, QColor(255, 110, 130), QColor(230, 40, 80));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(in(t, 0.24, 0.62, 0.2, 0.15));
        p.drawEllipse(in(t, 0.56, 0.56, 0.2, 0.15));
        p.setPen(markPen(t, 0.05));
        p.drawLine(in(t, 0.42, 0.69), in(t, 0.42, 0.25));
        p.drawLine(in(t, 0.74, 0.63), in(t, 0.74, 0.19));
        p.setPen(markPen(t, 0.09));
        // The beam rises by 0.06 across the two stems, as much as the right note head sits above
        // the left one, so both stems look equally long.
        p.drawLine(in(t, 0.42, 0.27), in(t, 0.74, 0.21));
    } else if (role == "software") {
        drawTile(p, t, QColor(100, 180, 255), QColor(30, 90, 230));
        p.setPen(markPen(t, 0.07));
        p.drawLine(in(t, 0.5, 0.2), in(t, 0.5, 0.6));
        p.drawPolyline(QPolygonF({in(t, 0.33, 0.45), in(t, 0.5, 0.62), in(t, 0.67, 0.45)}));
        p.drawPolyline(
            QPolygonF({in(t, 0.22, 0.62), in(t, 0.22, 0.78), in(t, 0.78, 0.78), in(t, 0.78, 0.62)}));
    } else if (role == "settings") {
        drawTile(p, t, QColor(190, 192, 200), QColor(110, 112, 122));
        QPainterPath gear;
        gear.addEllipse(in(t, 0.5, 0.5), u * 0.24, u * 0.24);
        // Each tooth starts 0.20 from the centre, inside the disc of radius 0.24, so that the
        // union joins them without a seam. The hole is subtracted last, which lets the tile's
        // gradient show through.
        for (int k = 0; k < 8; ++k) {
            QTransform turn;
            turn.translate(in(t, 0.5, 0.5).x(), in(t, 0.5, 0.5).y());
            turn.rotate(k * 45);
            QPainterPath tooth;
            tooth.addRoundedRect(QRectF(-u * 0.06, -u * 0.34, u * 0.12, u * 0.14), u * 0.02, u * 0.02);
            gear = gear.united(turn.map(tooth));
        }
        QPainterPath hole;
        hole.addEllipse(in(t, 0.5, 0.5), u * 0.1, u * 0.1);
        p.fillPath(gear.subtracted(hole), QColor(245, 245, 248));
    } else { // terminal
        // This branch also takes any role not named above: an unknown role is drawn as a terminal,
        // not reported.
        drawTile(p, t, QColor(70, 72, 80), QColor(28, 28, 32));
        p.setPen(markPen(t, 0.06, QColor(120, 230, 120)));
        p.drawPolyline(QPolygonF({in(t, 0.22, 0.3), in(t, 0.36, 0.42), in(t, 0.22, 0.54)}));
        p.setPen(markPen(t, 0.06, QColor(235, 235, 235)));
        p.drawLine(in(t, 0.42, 0.56), in(t, 0.62, 0.56));
    }
    p.restore();
}

// The trash: a translucent bin with a lid and ribs.
void drawTrash(QPainter& p, const QRectF& r) {
    p.save();
    const QRectF body(r.x() + r.width() * 0.24, r.y() + r.height() * 0.28, r.width() * 0.52,
                      r.height() * 0.62);
    p.setPen(QPen(QColor(90, 96, 110), r.width() * 0.03));
    p.setBrush(QColor(214, 220, 230));
    p.drawRoundedRect(body, r.width() * 0.05, r.width() * 0.05);
    p.drawRoundedRect(
        QRectF(r.x() + r.width() * 0.18, r.y() + r.height() * 0.18, r.width() * 0.64, r.height() * 0.09),
        r.width() * 0.03, r.width() * 0.03);
    // Dividing by 4 for three ribs places them at a quarter, half and three quarters of the width,
    // clear of the bin's sides.
    for (int i = 1; i <= 3; ++i) {
        const double x = body.x() + body.width() * i / 4;
        p.drawLine(QPointF(x, body.y() + body.height() * 0.15),
                   QPointF(x, body.bottom() - body.height() * 0.15));
    }
    p.restore();
}

} // namespace

// ==== [Dock] ====================================================================

const std::vector<DockApp>& dockApps() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The order matters twice: it is the order on screen, and dockRunning() refers to it by index.
    static const std::vector<DockApp> apps = {
        {"files"},
        {"web"},
        {"chat"},
        {"mail"},
        {"maps"},
        {"photos"},
        {"video call"},
        {"calendar"},
        {"notes"},
        {"music"},
        {"software"},
        {"settings"},
        {"terminal"},
    };
    return apps;
}

const std::set<int>& dockRunning() {
    // These indices follow the order in dockApps(); inserting or moving an application there means
    // changing them here.
    static const std::set<int> running = {0, 8, 12};
    return running;
}

QRectF dockPlatter(double w, double h) {
    // The width fits the default layout exactly: thirteen applications and the trash make 14 x
    // 62.382 = 873.348, the separator gap adds 28.08, and 2.5 at each end gives 906.428. A change
    // to the list, dockPitch or dockSep has to be carried over. The platter floats 8 points above
    // the frame's bottom.
    constexpr double width = 906.428, height = 72;
    return QRectF((w - width) * 0.5, h - 8 - height, width, height);
}

DockLayout dockLayout(const std::vector<bool>& present, const std::set<int>& running, const QRectF& platter,
                      double tile, double pitch, double sep) {
    DockLayout out;
    double x = platter.left() + 2.5;
    // One point above the middle leaves room for the dot. On a 72 point platter a 60 point icon
    // spans 5 to 65 from the top, and the dot 66.5 to 69.7.
    const double iconY = platter.center().y() - tile / 2 - 1;
    for (size_t i = 0; i < present.size(); ++i) {
        // Skipping before x advances closes the gap. The platter is not narrowed, so the freed
        // space ends up at its right end.
        if (!present[i]) continue;
        DockLayout::Tile slot;
        // The index in the full list is kept, not the slot number, since both the running set and
        // the role lookup in renderDock() use it. With present = {true, false, true} the second
        // tile has app = 2.
        slot.app = static_cast<int>(i);
        slot.icon = QRectF(x + (pitch - tile) / 2, iconY, tile, tile);
        if (running.count(static_cast<int>(i)))
            slot.dot = QRectF(x + pitch / 2 - 1.6, platter.bottom() - 5.5, 3.2, 3.2);
        out.tiles.push_back(slot);
        x += pitch;
    }
    // Here x is the end of the last slot. With all thirteen slots at the default sizes the trash
    // ends 3.691 points from the right edge, the same distance as the first icon from the left.
    out.separatorX = x + sep / 2;
    out.separatorTop = platter.top() + 10;
    out.separatorBottom = platter.bottom() - 10;
    out.trash = QRectF(x + sep + (pitch - tile) / 2, iconY, tile, tile);
    return out;
}

QImage renderDock(const std::vector<DockApp>& apps, const std::set<int>& running, const QRectF& platter,
                  double tile, double pitch, double sep, const QImage& wallpaper, const FrameSize& size,
                  const std::vector<bool>& presentIn) {
    QImage out(size.pw, size.ph, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const double r = 0.36 * platter.height();
    QPainterPath path;
    path.addRoundedRect(platter, r, r);

    // Shadowed base. Context shadows are measured in device pixels with y upward:
    // 8 pixels up, blur 26; the shadow takes the alpha of what casts it (0.2).
    {
        // Only the platter's neighbourhood is blurred: the rest stays clear.
        constexpr int pad = 60;
        // Worked in pixels, since the blur is. toAlignedRect() grows the area to whole pixels, so
        // the shadow can be put back at an integer position without resampling.
        const QRect around = QRectF(platter.x() * scale, platter.y() * scale, platter.width() * scale,
                                    platter.height() * scale)
                                 .toAlignedRect()
                                 .adjusted(-pad, -pad, pad, pad);
        QImage base(around.size(), out.format());
        base.fill(Qt::transparent);
        QPainter p(&base);
        p.setRenderHint(QPainter::Antialiasing);
        // The shift is given before the scaling and so counts in pixels, like `around`; after it
        // the path can be drawn in points.
        p.translate(-around.topLeft());
        p.scale(scale, scale);
        p.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.2 * 0.32));
        p.end();
        // Sigma is half the stated blur of 26. It spreads at most 37 pixels, well within the pad
        // of 60, so the clamped edges of the small canvas hold only clear pixels.
        const QImage shadow = blurred(base, 13);
        QPainter o(&out);
        // The shadow goes on before the painter is scaled because it is placed in pixels. Here y
        // grows downward, so up is negative.
        o.drawImage(around.topLeft() + QPoint(0, -8), shadow);
        o.setRenderHint(QPainter::Antialiasing);
        o.scale(scale, scale);
        o.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.2));
    }

    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);

    // Frosted picture and tint, clipped to the platter.
    p.save();
    // The clip gives the frosted picture its rounded corners. It is lifted again before the rim,
    // whose stroke lies half outside the path and would lose that half.
    p.setClipPath(path);
    // The blurred wallpaper is stretched over the whole frame, not the platter, so that what shows
    // through lines up with the wallpaper behind the Dock. Sigma counts in the wallpaper's own
    // pixels. Without a wallpaper the tint lies directly on the dark base.
    if (!wallpaper.isNull()) p.drawImage(QRectF(0, 0, size.w, size.h), blurred(wallpaper, 36));
    p.fillRect(platter, QColor::fromRgbF(0.85, 0.9, 1.0, 0.2));
    p.restore();

    // Rim and top highlight.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.28), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    {
        QPainterPath inner;
        // Inset by one point with the radius reduced by one, so the corners stay concentric with
        // the rim. The highlight is one point thick at 1.5, covering 1 to 2 points below the top
        // edge, and spans just the straight part between the corners.
        inner.addRoundedRect(platter.adjusted(1, 1, -1, -1), r - 1, r - 1);
        p.save();
        p.setClipPath(inner);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35), 1));
        p.drawLine(QPointF(platter.left() + r, platter.top() + 1.5), QPointF(platter.right() - r, platter.top() + 1.5));
        p.restore();
    }

    // Icons, running dots, separator and trash.
    std::vector<bool> present = presentIn;
    // An empty list is filled up with true, so all applications show. A list that is given but too
    // short is filled with false, and one too long is cut, which keeps slot.app a valid index into
    // apps.
    present.resize(apps.size(), presentIn.empty());
    const DockLayout layout = dockLayout(present, running, platter, tile, pitch, sep);
    for (const auto& slot : layout.tiles) {
        drawAppIcon(p, slot.icon, apps[slot.app].role);
        if (slot.dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(1, 1, 1, 0.8));
            p.drawEllipse(*slot.dot);
        }
    }
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.3), 1));
    p.drawLine(QPointF(layout.separatorX, layout.separatorTop), QPointF(layout.separatorX, layout.separatorBottom));
    drawTrash(p, layout.trash);
    return out;
}

// ==== [Menu-bar symbols] ========================================================

namespace {

using SymbolDraw = double (*)(QPainter&, double x, double top, double size);

// Our application-menu mark in place of a platform logo: four rounded squares.
double drawAppsMark(QPainter& p, double x, double top, double size) {
    // Two cells and the gap make 0.42 + 0.16 + 0.42 = 1, so the mark fills its square exactly.
    const double cell = size * 0.42, gap = size * 0.16;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            p.drawRoundedRect(QRectF(x + i * (cell + gap), top + j * (cell + gap), cell, cell), cell * 0.3, cell * 0.3);
    return size;
}

// Two toggle switches, one on, one off.
double drawSwitches(QPainter& p, double x, double top, double size) {
    const double w = size * 1.25, h = size * 0.4, gap = size * 0.2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, size * 0.09));
    for (int k = 0; k < 2; ++k) {
        const QRectF track(x, top + k * (h + gap), w, h);
        p.drawRoundedRect(track, h / 2, h / 2);
        const double knobX = k == 0 ? track.right() - h / 2 : track.left() + h / 2;
        // The knob needs a white fill and no outline; restoring brings back the hollow outline
        // style for the second track.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(knobX, track.center().y()), h * 0.32, h * 0.32);
        p.restore();
    }
    return w;
}

double drawMagnifier(QPainter& p, double x, double top, double size) {
    p.setBrush(Qt::NoBrush);
    QPen pen(Qt::white, size * 0.12);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double d = size * 0.7;
    // Moved in by half the pen width, so that the stroke doesn't stick out of the symbol's square.
    p.drawEllipse(QRectF(x + pen.widthF() / 2, top + pen.widthF() / 2, d, d));
    const QPointF c(x + pen.widthF() / 2 + d / 2, top + pen.widthF() / 2 + d / 2);
    // The offset from the lens centre to its circle at 45 degrees, in x and y alike, so the handle
    // starts on the ring. At size 13 the diameter is 9.1 and k about 3.2.
    const double k = d / 2 / std::numbers::sqrt2;
    p.drawLine(c + QPointF(k, k), QPointF(x + size * 0.95, top + size * 0.95));
    return size;
}

double drawWifi(QPainter& p, double x, double top, double size) {
    const double w = size * 1.3;
    const QPointF base(x + w / 2, top + size * 0.92);
    QPen pen(Qt::white, size * 0.13);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (int k = 1; k <= 3; ++k) {
        const double rad = size * 0.27 * k;
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right: from 45
        // degrees over a span of 90, a fan that opens upward from the dot.
        p.drawArc(QRectF(base.x() - rad, base.y() - rad, 2 * rad, 2 * rad), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(base, size * 0.09, size * 0.09);
    return w;
}

double drawBattery(QPainter& p, double x, double top, double size) {
    const double w = size * 1.9, h = size * 0.9, nub = size * 0.12;
    // The body leaves 1.6 nub widths free at the right for the gap and the contact, which keeps
    // the whole symbol within the returned width.
    const QRectF body(x, top + (size - h) / 2, w - nub * 1.6, h);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.55), size * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, h * 0.28, h * 0.28);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const QRectF inner = body.adjusted(size * 0.16, size * 0.16, -size * 0.16, -size * 0.16);
    // The charge is a fixed three quarters of the inner width.
    p.drawRoundedRect(QRectF(inner.x(), inner.y(), inner.width() * 0.75, inner.height()), h * 0.14, h * 0.14);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.55));
    p.drawRoundedRect(QRectF(body.right() + nub * 0.4, body.center().y() - h * 0.18, nub, h * 0.36), nub * 0.4, nub * 0.4);
    return w;
}


}  // namespace

// ==== [Menu bar] ================================================================

QImage renderMenuBar(double height, const FrameSize& size, SceneID scene) {
    const int pw = size.pw, ph = static_cast<int>(std::lround(height * scale));
    QImage texts(pw, ph, QImage::Format_ARGB32_Premultiplied);
    texts.fill(Qt::transparent);
    // Texts and symbols get separate layers because the shadow is made from the texts alone. The
    // copy is taken while the image is still clear and before a painter is opened on it.
    QImage symbols = texts;

    auto font = [](bool bold) {
        QFont f("DejaVu Sans");
        f.setPixelSize(13);  // points: the painters below draw in points
        f.setWeight(bold ? QFont::Bold : QFont::Medium);
        return f;
    };
    QPainter t(&texts);
    t.setRenderHint(QPainter::Antialiasing);
    t.setRenderHint(QPainter::TextAntialiasing);
    t.scale(scale, scale);
    t.setPen(Qt::white);
    // Draws a text with its top at the bar's middle less half its height; returns its width.
    auto text = [&](const QString& s, double x, bool bold) {
        t.setFont(font(bold));
        const QFontMetricsF m(t.font(), &texts);
        const double top = (height - m.height()) / 2;
        // drawText() takes the baseline, so the ascent is added to the top of the centred line.
        t.drawText(QPointF(x, top + m.ascent()), s);
        return m.horizontalAdvance(s);
    };
    auto textWidth = [&](const QString& s, bool bold) { return QFontMetricsF(font(bold), &texts).horizontalAdvance(s); };

    QPainter s(&symbols);
    s.setRenderHint(QPainter::Antialiasing);
    s.scale(scale, scale);
    auto symbol = [&](SymbolDraw draw, double x, double pt) { return draw(s, x, (height - pt) / 2, pt); };

    // From the left: our menu mark, the front application, its menus.
    const double logo = symbol(drawAppsMark, 20, 14);
    double x = 20 + logo + 20;
    x += text("Notes", x, true) + 20;
    for (const char* title : {"File", "Edit", "Format", "View", "Window", "Help"}) x += text(title, x, false) + 20;

    // From the right: the clock, the status symbols, our own icon.
    const QString clock = QString::fromStdString(stamp(scene));
    // The clock is measured before it is drawn, with the same font, so that it ends 16 points from
    // the right edge whatever its length.
    const double x0 = size.w - 16 - textWidth(clock, false);
    text(clock, x0, false);
    // The symbols stand at fixed steps left of the clock's start and ignore the widths that the
    // painters return. At these sizes the gaps between them come to about 14 to 19 points; a
    // larger symbol needs its steps adjusted by hand.
    const double x1 = x0 - 34, x2 = x1 - 32, x3 = x2 - 34;
    symbol(drawSwitches, x1, 13);
    symbol(drawMagnifier, x2, 13);
    symbol(drawWifi, x3, 13);
    symbol(drawBattery, x3 - 40, 12);
    snowflake::paint(s, QRectF(x3 - 72, (height - 18) / 2, 18, 18), Qt::white);  // our own status icon
    // Both painters must end before their images are read below.
    t.end();
    s.end();

    // Texts cast a soft shadow: black at 0.35, blur 3, half a point down.
    QImage shadow(texts.size(), texts.format());
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.drawImage(QPoint(0, 1), texts);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shadow.rect(), QColor::fromRgbF(0, 0, 0, 0.35));
    }
    // The blurred shadow serves as the canvas, with the texts laid over it and then the symbols,
    // which therefore cast no shadow.
    QImage out = blurred(shadow, 1.5);
    QPainter o(&out);
    o.drawImage(0, 0, texts);
    o.drawImage(0, 0, symbols);
    return out;
}

// ==== [Clock] ===================================================================

std::string stamp(SceneID scene) {
    using namespace std::chrono;
    struct Start {
        int y, m, d, hh, mm;
        std::optional<std::pair<int, int>> chinese;  // month, day to search for
    };
    // The ordinary scenes carry their full date. For the three festivals the date is just where
    // the search begins, and the pair is the Chinese month and day to find; the time of day is
    // used as given in both cases.
    Start s{};
    switch (scene) {
    case SceneID::snow: s = {2026, 12, 24, 21, 41, {}}; break;
    case SceneID::countdown: s = {2026, 12, 31, 23, 59, {}}; break;
    case SceneID::lunarNewYear: s = {2027, 1, 1, 20, 8, std::pair{1, 1}}; break;
    case SceneID::sakura: s = {2027, 4, 3, 14, 20, {}}; break;
    case SceneID::rain: s = {2027, 6, 18, 16, 5, {}}; break;
    case SceneID::qixi: s = {2027, 1, 1, 21, 30, std::pair{7, 7}}; break;
    case SceneID::fireworks: s = {2027, 8, 1, 20, 15, {}}; break;
    case SceneID::midAutumn: s = {2027, 1, 1, 21, 10, std::pair{8, 15}}; break;
    case SceneID::autumn: s = {2027, 11, 12, 17, 30, {}}; break;
    }
    // A local wall-clock time of a fixed day reads back unchanged in the local time
    // zone, so the date is worked out on the calendar alone.
    sys_days day = sys_days(year_month_day(year(s.y), month(s.m), std::chrono::day(s.d)));
    if (s.chinese) {
        const sys_days start = day;
        // The value kept if no day matches, one past the searched range. From 1 January 2027 the
        // loop looks at days up to 1 January 2028, and the fallback is 2 January 2028.
        day = start + days(366);
        for (int i = 0; i <= 365; ++i) {
            const auto cd = chineseDate(year_month_day(start + days(i)));
            // A leap month repeats the number of the month before it, so its days are passed over
            // and the festival falls in the regular month. Days for which no Chinese date is
            // returned are passed over too.
            if (cd && cd->month == s.chinese->first && cd->day == s.chinese->second && !cd->leap) {
                day = start + days(i);
                break;
            }
        }
    }
    const year_month_day ymd(day);
    const QDate date(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day())));
    // A fixed locale keeps the day and month names in English on any machine. The countdown scene
    // reads "Thu 31 Dec  23:59".
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    return (gb.toString(date, "ddd d MMM") + "  " + gb.toString(QTime(s.hh, s.mm), "HH:mm")).toStdString();
}

// ==== [Pointer] =================================================================

const Cursor& arrowCursor() {
    // Drawn on the first call and then shared by reference for the rest of the run.
    static const Cursor cursor = [] {
        // An arrow of our own, 17 x 25 points, its tip the hot spot.
        Cursor c;
        c.size = QSizeF(17, 25);
        c.hotSpot = QPointF(3, 3);
        c.image = QImage(static_cast<int>(c.size.width() * scale), static_cast<int>(c.size.height() * scale),
                         QImage::Format_ARGB32_Premultiplied);
        c.image.fill(Qt::transparent);
        QPainter p(&c.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // After this shift the path's origin, the tip, lies on the hot spot. The 3 points above
        // and left of it make room for the rim, which would otherwise be cut off.
        p.translate(c.hotSpot);
        QPainterPath arrow;
        arrow.moveTo(0, 0);
        arrow.lineTo(0, 16.5);
        arrow.lineTo(3.9, 12.9);
        arrow.lineTo(6.6, 19.2);
        arrow.lineTo(9.3, 18.0);
        arrow.lineTo(6.7, 11.9);
        arrow.lineTo(11.9, 11.9);
        arrow.closeSubpath();
        // A faint drop shadow, a white rim, a black body.
        p.fillPath(arrow.translated(0.6, 1.0), QColor::fromRgbF(0, 0, 0, 0.25));
        // The stroke is centred on the outline, 1.1 points to each side, and the black fill drawn
        // afterwards covers the inner half. Round joins keep the sharp tip from growing a long
        // white spike.
        QPen rim(Qt::white, 2.2);
        rim.setJoinStyle(Qt::RoundJoin);
        p.strokePath(arrow, rim);
        p.fillPath(arrow, Qt::black);
        return c;
    }();
    return cursor;
}

}  // namespace Film
