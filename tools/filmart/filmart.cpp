// Draws the sample inputs of the film director: a winter landscape wallpaper and
// two window pictures (a notes window and a terminal). Deterministic: the same
// program draws the same bytes.
//
//   filmart <folder>     writes wallpaper.png, win_notes.png, win_terminal.png
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A small generator of our own so the pictures never change between builds.
struct Lcg {
    // This field is the whole state, wrapping modulo 2^32, so a given seed fixes the entire
    // sequence. Each drawing below starts its own generator, and adding a draw to one leaves the
    // others unchanged.
    uint32_t s;
    double next() {
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits keeps the better-mixed upper 24, and dividing by 2^24 gives a
        // value from 0 up to but not including 1. Seed 0 steps to 1013904223, which gives 3960563
        // / 16777216, about 0.236.
        return (s >> 8) * (1.0 / 16777216.0);
    }
    double in(double a, double b) { return a + (b - a) * next(); }
};

// A mountain ridge across the width: a sum of a few sine waves.
QPainterPath ridge(double w, double h, double base, double amp, uint32_t seed) {
    Lcg r{seed};
    // The draws happen in the order written, so reordering these declarations changes every ridge.
    const double f1 = r.in(1.5, 2.5), f2 = r.in(4, 6), f3 = r.in(9, 13);
    const double p1 = r.in(0, 6.28), p2 = r.in(0, 6.28), p3 = r.in(0, 6.28);
    QPainterPath path;
    path.moveTo(0, h);
    for (int i = 0; i <= 200; ++i) {
        // t runs from 0 to about one full turn, so f1, f2 and f3 count the waves across the width.
        const double x = w * i / 200, t = x / w * 6.283;
        // The weights add up to 1 and the last term is never negative, so y stays between base -
        // amp and base + 0.85 * amp. With base 430 and amp 150 that is 280 to 557.5; smaller y is
        // higher up.
        const double y = base - amp * (0.55 * std::sin(f1 * t + p1) + 0.3 * std::sin(f2 * t + p2) +
                                       0.15 * std::abs(std::sin(f3 * t + p3)));
        path.lineTo(x, y);
    }
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

// Sets the brush but not the pen, so the caller must have switched the pen off or the tiers get
// outlines.
void pine(QPainter& p, double x, double ground, double height, const QColor& color) {
    const double w = height * 0.42;
    p.setBrush(color);
    for (int k = 0; k < 3; ++k) {
        // Each tier starts a quarter of the height below the last but is 0.45 tall, so they
        // overlap. For ground 640 and height 100 they span 540 to 585, 565 to 610 and 590 to 635;
        // the trunk, from 630 to 640, closes the gap to the ground.
        const double top = ground - height + k * height * 0.25;
        const double bottom = top + height * 0.45;
        const double half = w * (0.55 + 0.22 * k) / 2;
        QPainterPath tier;
        tier.moveTo(x, top);
        tier.lineTo(x + half, bottom);
        tier.lineTo(x - half, bottom);
        tier.closeSubpath();
        p.drawPath(tier);
    }
    p.drawRect(QRectF(x - height * 0.03, ground - height * 0.1, height * 0.06, height * 0.1));
}

QImage wallpaper() {
    const int w = 1280, h = 800;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // Evening sky, a low moon and a few stars.
    QLinearGradient sky(0, 0, 0, h * 0.7);
    sky.setColorAt(0, QColor(18, 28, 62));
    sky.setColorAt(0.6, QColor(58, 78, 128));
    sky.setColorAt(1, QColor(150, 160, 196));
    // A new QImage has undefined pixels, so this fill must cover the whole picture. Below the
    // gradient's end at y 560 the last colour simply continues.
    p.fillRect(img.rect(), sky);
    QRadialGradient halo(QPointF(960, 170), 120);
    halo.setColorAt(0, QColor(255, 250, 230, 90));
    // The same colour at alpha 0, reached exactly at the ellipse's radius, lets the glow fade out
    // without a visible rim.
    halo.setColorAt(1, QColor(255, 250, 230, 0));
    p.setBrush(halo);
    p.drawEllipse(QPointF(960, 170), 120, 120);
    p.setBrush(QColor(250, 246, 228));
    p.drawEllipse(QPointF(960, 170), 34, 34);
    Lcg stars{7};
    for (int i = 0; i < 90; ++i) {
        const double x = stars.in(0, w), y = stars.in(0, h * 0.45), r = stars.in(0.5, 1.4);
        p.setBrush(QColor(255, 255, 255, static_cast<int>(stars.in(90, 220))));
        p.drawEllipse(QPointF(x, y), r, r);
    }

    // Three ridges, far to near, each with snow on its crest.
    struct Ridge {
        double base, amp;
        QColor rock, snow;
        uint32_t seed;
    };
    // The order matters: each nearer ridge is painted over the farther ones.
    for (const Ridge& rg : {Ridge{430, 150, QColor(86, 100, 140), QColor(214, 222, 240), 11},
                            Ridge{500, 110, QColor(64, 80, 118), QColor(226, 232, 246), 23},
                            Ridge{570, 70, QColor(48, 62, 98), QColor(236, 240, 250), 37}}) {
        const QPainterPath body = ridge(w, h, rg.base, rg.amp, rg.seed);
        p.setBrush(rg.rock);
        p.drawPath(body);
        // The clip must end with this ridge, otherwise the next body and the foreground would be
        // cut to its outline.
        p.save();
        p.setClipPath(body);
        p.setBrush(rg.snow);
        p.drawPath(body.translated(0, 0));
        p.setBrush(rg.rock);
        // The same seed gives the same waves, slightly flatter and lower, so rock covers all but a
        // band of snow along the crest. The band is 0.35 * amp plus a tenth of the wave, thicker
        // on peaks: for amp 150, between about 40 and 67.5 pixels.
        p.drawPath(ridge(w, h, rg.base + rg.amp * 0.35, rg.amp * 0.9, rg.seed));
        p.restore();
    }

    // Snowy foreground with a line of pines.
    QLinearGradient snow(0, 600, 0, h);
    snow.setColorAt(0, QColor(222, 230, 246));
    snow.setColorAt(1, QColor(184, 198, 228));
    QPainterPath field;
    field.moveTo(0, 640);
    field.cubicTo(320, 590, 760, 660, w, 610);
    field.lineTo(w, h);
    field.lineTo(0, h);
    field.closeSubpath();
    p.setBrush(snow);
    p.drawPath(field);
    Lcg trees{5};
    for (int i = 0; i < 26; ++i) {
        const double x = trees.in(0, w), height = trees.in(50, 130);
        // Follows the straight line between the ends of the field's curve, 640 on the left and 610
        // on the right, with some scatter. At x 640 the base is 625, so a tree stands between 619
        // and 637.
        const double ground = 640 - (x / w) * 30 + trees.in(-6, 12);
        pine(p, x, ground, height, QColor(30, 52, 66));
    }
    return img;
}

// A window frame with a title bar; returns the content rectangle.
QRectF windowFrame(QPainter& p, const QSizeF& size, const QColor& bar, const QColor& body, const QString& title,
                   const QColor& titleColor) {
    const double r = 20;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), size), r, r);
    // The clip stays on the painter after returning, so whatever the caller draws next is also
    // kept inside the rounded corners.
    p.setClipPath(shape);
    p.fillRect(QRectF(QPointF(0, 0), size), body);
    p.fillRect(QRectF(0, 0, size.width(), 56), bar);
    p.setPen(Qt::NoPen);
    const QColor lights[] = {QColor(236, 95, 86), QColor(244, 190, 80), QColor(98, 196, 92)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lights[i]);
        p.drawEllipse(QPointF(34 + i * 40, 28), 12, 12);
    }
    QFont f("DejaVu Sans");
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(titleColor);
    p.drawText(QRectF(0, 0, size.width(), 56), Qt::AlignCenter, title);
    // Callers place their content from this top edge, 56, which must match the bar's height above.
    return QRectF(0, 56, size.width(), size.height() - 56);
}

QImage notesWindow() {
    const QSize size(1040, 680);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // Clears the undefined pixels, and leaves the corners outside the frame transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF content = windowFrame(p, size, QColor(236, 236, 238), QColor(255, 253, 246), "Notes", QColor(60, 60, 66));
    // The list of notes on the left.
    const QRectF list(0, content.top(), 320, content.height());
    p.fillRect(list, QColor(244, 242, 236));
    // Starts at the same y as row 0 below, marking the first note as the one open on the right.
    p.fillRect(QRectF(list.left() + 12, list.top() + 14, list.width() - 24, 86), QColor(250, 216, 110));
    QFont head("DejaVu Sans");
    head.setPixelSize(22);
    head.setBold(true);
    QFont body("DejaVu Sans");
    body.setPixelSize(20);
    const char* titles[] = {"Winter list", "Snowman plans", "Recipes", "Books to read", "Trip to the hills"};
    const char* firsts[] = {"Scarf, mittens, hot cocoa", "Carrot nose, coal buttons", "Ginger biscuits",
                            "A long quiet novel", "Train leaves at nine"};
    // The count must match both arrays; a new note needs a title, a first line and a higher bound.
    for (int i = 0; i < 5; ++i) {
        const double y = list.top() + 14 + i * 96;
        p.setPen(QColor(40, 40, 44));
        p.setFont(head);
        p.drawText(QPointF(list.left() + 28, y + 36), titles[i]);
        p.setPen(QColor(110, 110, 116));
        p.setFont(body);
        p.drawText(QPointF(list.left() + 28, y + 68), firsts[i]);
    }
    // The open note.
    QFont big("DejaVu Sans");
    big.setPixelSize(34);
    big.setBold(true);
    p.setFont(big);
    p.setPen(QColor(34, 34, 38));
    p.drawText(QPointF(360, content.top() + 64), "Winter list");
    p.setFont(body);
    const char* lines[] = {"- Scarf, mittens, hot cocoa", "- Wax the old sledge", "- Feed the birds every morning",
                           "- Lights along the porch", "- Build a snowman by the gate", "- Write the holiday cards",
                           "- Fresh batteries for the torch"};
    for (int i = 0; i < 7; ++i) p.drawText(QPointF(360, content.top() + 120 + i * 44), lines[i]);
    return img;
}

QImage terminalWindow() {
    const QSize size(1000, 540);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF content = windowFrame(p, size, QColor(52, 54, 60), QColor(28, 30, 36), "terminal", QColor(210, 212, 218));
    QFont mono("DejaVu Sans Mono");
    mono.setPixelSize(22);
    p.setFont(mono);
    struct Line {
        const char* text;
        QColor color;
    };
    const QColor prompt(120, 220, 140), out(214, 216, 222), dim(140, 146, 160);
    // The total is the sum of the four counts, 182 + 240 + 96 + 131 = 649, so change them
    // together.
    const Line lines[] = {{"$ date", prompt},
                          {"Thu Dec 24 21:40:02 CET 2026", out},
                          {"$ ls ~/cards", prompt},
                          {"aunt.txt  grandpa.txt  neighbours.txt  school.txt", out},
                          {"$ wc -w ~/cards/*.txt", prompt},
                          {"   182 aunt.txt", dim},
                          {"   240 grandpa.txt", dim},
                          {"    96 neighbours.txt", dim},
                          {"   131 school.txt", dim},
                          {"   649 total", out},
                          {"$ _", prompt}};
    // Baselines run from 96 in steps of 38, so the eleventh line sits at 476. A twelfth would fit
    // at 514, but a thirteenth would fall below the 540-pixel window.
    double y = content.top() + 40;
    for (const Line& l : lines) {
        p.setPen(l.color);
        p.drawText(QPointF(24, y), l.text);
        y += 38;
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: filmart <folder>\n");
        return 2;
    }
    // Qt needs the application object before any text is drawn, even into an image.
    QGuiApplication app(argc, argv);
    const std::string dir = argv[1];
    struct Out {
        const char* name;
        QImage image;
    };
    // All three pictures are drawn before the first is saved.
    for (const Out& o : {Out{"wallpaper.png", wallpaper()}, Out{"win_notes.png", notesWindow()},
                         Out{"win_terminal.png", terminalWindow()}}) {
        const std::string path = dir + "/" + o.name;
        // For PNG, quality 0 means the strongest compression, with no loss of pixels. The folder
        // must already exist; a failure stops here and leaves earlier files in place.
        if (!o.image.save(QString::fromStdString(path), "PNG", 0)) {
            std::fprintf(stderr, "filmart: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
