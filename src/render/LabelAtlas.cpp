/*
 * Turns label texts into white coverage bitmaps packed in one texture, and a frame's label draws
 * into quads that sample them. Each draw looks its spec up in the entry map; on a miss the text is
 * measured in points, a region is claimed from the packer, the texture gets its storage if it has
 * none, and the pixels are uploaded. Later frames then cost one lookup a label. The packer's
 * cursor and the map grow together and are never rolled back, so a region once claimed stays
 * taken.
 */
#include "render/LabelAtlas.h"

#include <GL/glcorearb.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The fonts the labels ask for by PostScript name, and the Debian fonts that
// stand in for them (Kai for Kaiti, Noto Serif CJK for Songti).
struct FontAlias {
    const char* postScript;
    const char* family;
    bool bold;
};
constexpr FontAlias kAliases[] = {
    {"STKaitiTC-Bold", "AR PL UKai TW", true},
    {"STKaitiSC-Bold", "AR PL UKai CN", true},
    {"STKaiti", "AR PL UKai CN", false},
    {"STSongti-TC-Bold", "Noto Serif CJK TC", true},
    {"STSongti-SC-Bold", "Noto Serif CJK SC", true},
};

// Hinting is off so that glyph shapes scale evenly. Subpixel antialiasing is off because the atlas
// keeps a single coverage value a pixel and has no room for one per colour channel.
void prepare(QFont& f, double size) {
    f.setPointSizeF(size);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
}

// One line per grapheme for vertical labels, else the whole text.
QStringList linesOf(const LabelSpec& spec) {
    const QString text = QString::fromStdString(spec.text);
    QStringList lines;
    if (!spec.vertical) {
        lines << text;
        return lines;
    }
    // Cutting at grapheme boundaries keeps a combining mark or a surrogate pair with its base
    // character. An empty text gives no lines at all here, while a horizontal label gives one
    // empty line.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) lines << text.mid(start, end - start);
        start = end;
    }
    return lines;
}

}  // namespace

// Mixing depends on order, so the same fonts in another order hash differently. Whatever is hashed
// here must also count in LabelSpec's equality, or equal specs could miss each other in the map
// and be laid out twice.
size_t LabelSpecHash::operator()(const LabelSpec& s) const {
    size_t h = std::hash<std::string>{}(s.text);
    auto mixIn = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const std::string& f : s.fonts) mixIn(std::hash<std::string>{}(f));
    mixIn(std::hash<double>{}(s.size));
    mixIn(s.vertical ? 1 : 0);
    return h;
}

std::optional<std::pair<int, int>> AtlasPacker::place(int w, int h) {
    // Starts a new row below the tallest entry of this one. Three 1000 x 60 regions go to (2, 2),
    // (1004, 2) and, as 2006 + 1000 passes 2046, (2, 64).
    if (x + w > 2046) {
        x = 2;
        y = y + rowH + 2;
        rowH = 0;
    }
    // A region too tall for what is left does not advance the cursor, so a lower one may still be
    // placed later.
    if (y + h > 2045) return std::nullopt;
    const std::pair<int, int> at{x, y};
    // The gap keeps linear filtering at an entry's edge from picking up its neighbour's texels.
    x = x + w + 2;
    rowH = std::max(rowH, h);
    return at;
}

std::unique_ptr<LabelAtlas> LabelAtlas::create() {
    std::unique_ptr<LabelAtlas> atlas(new LabelAtlas);
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &atlas->texture_);
    glBindTexture(GL_TEXTURE_2D, atlas->texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The destructor of the abandoned atlas deletes the texture name.
    if (glGetError() != GL_NO_ERROR) return nullptr;
    return atlas;
}

// Gives the texture its storage, transparent (the shader reads the whole quad,
// margins included). Leaves the unit's binding as it was: called mid-frame.
bool LabelAtlas::store() {
    if (stored_) return true;
    // Old errors are drained first, so that the check at the end reports only on the calls made
    // here.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // White text, premultiplied: every channel is the coverage. One byte holds it,
    // read back as all four channels.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, W, H);
    const GLint coverage[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, coverage);
    // Cleared in strips of 64 rows, 32 uploads in all, to avoid a 4 MB temporary buffer.
    std::vector<uint8_t> zero(size_t(W) * 64, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (int y = 0; y < H; y += 64)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, W, 64, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    stored_ = glGetError() == GL_NO_ERROR;
    return stored_;
}

LabelAtlas::~LabelAtlas() {
    if (texture_) glDeleteTextures(1, &texture_);
}

QFont LabelAtlas::font(const LabelSpec& spec) {
    const QStringList families = QFontDatabase::families();
    for (const std::string& name : spec.fonts) {
        for (const FontAlias& alias : kAliases) {
            // An alias counts only when its family is installed; otherwise the search goes on to
            // the label's next name. A name missing from the table is passed over.
            if (name != alias.postScript || !families.contains(QString::fromLatin1(alias.family))) continue;
            QFont f(QString::fromLatin1(alias.family));
            f.setBold(alias.bold);
            prepare(f, spec.size);
            return f;
        }
    }
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (f.family().isEmpty()) f = QFont(QStringLiteral("Helvetica"));
    prepare(f, spec.size);
    return f;
}

std::optional<AtlasEntry> LabelAtlas::entry(const LabelSpec& spec) {
    auto it = entries_.find(spec);
    if (it != entries_.end()) return it->second;
    // Fonts need the GUI application; without one nothing is laid out (or cached).
    if (!QGuiApplication::instance() || !(spec.size > 0) || !std::isfinite(spec.size)) return std::nullopt;
    std::optional<AtlasEntry> e = render(spec);
    entries_.emplace(spec, e);
    return e;
}

std::optional<AtlasEntry> LabelAtlas::render(const LabelSpec& spec) {
    ++layouts_;
    const double size = spec.size;
    // Lay out at three pixels per point directly (72 dpi image, font at 3x size),
    // so glyphs are rasterised at their final resolution.
    QImage probe(1, 1, QImage::Format_RGBA8888_Premultiplied);
    // 2835 dots a metre is 72 dpi, which makes one point one pixel: a 20-point label is set at 60
    // pixels.
    probe.setDotsPerMeterX(2835);
    probe.setDotsPerMeterY(2835);
    LabelSpec big = spec;
    big.size = size * scale;
    const QFont f = font(big);
    const QFontMetricsF fm(f, &probe);
    const QStringList lines = linesOf(spec);
    double widest = 0;
    // The font is three times too big, so its measures are divided by scale to return to the
    // label's points.
    for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line) / scale);
    const double ascent = fm.ascent() / scale, descent = fm.descent() / scale;
    const double F = widest + 0.1 * size;
    const double G = spec.vertical ? 1.08 * size * double(lines.size()) : ascent + descent + 0.1 * size;
    // Two spare pixels on each side. Three vertical graphemes at size 20, the widest 20 points,
    // give F = 22 and G = 64.8, hence 70 x 199 pixels.
    const double wf = std::ceil(scale * F) + 4, hf = std::ceil(scale * G) + 4;
    // Written as negations so that a NaN measure is refused too, before the conversion to int.
    if (!(wf <= 2043) || !(hf <= 2043)) return std::nullopt;  // too large
    const int w = int(wf), h = int(hf);
    const std::optional<std::pair<int, int>> at = packer_.place(w, h);
    if (!at) return std::nullopt;  // the atlas is full

    if (!store()) return std::nullopt;
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull()) return std::nullopt;
    img.setDotsPerMeterX(2835);
    img.setDotsPerMeterY(2835);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::white);
        painter.setFont(f);
        const double step = spec.vertical ? 1.08 * size : ascent + descent;
        // Centres a vertical line within its step; a horizontal one gets half of the 0.1 x size
        // added to G.
        const double pad = spec.vertical ? (step - (ascent + descent)) / 2 : 0.05 * size;
        for (int i = 0; i < lines.size(); ++i) {
            const double width = fm.horizontalAdvance(lines[i]) / scale;
            const double x = (w / scale - width) / 2;
            // The 2/3 point is the two-pixel top margin. A horizontal label of size 20 with an
            // ascent of 18 has its baseline at 19.67 points, pixel 59.
            const double baseline = 2.0 / 3.0 + i * step + ascent + pad;  // points from the top
            painter.drawText(QPointF(x * scale, baseline * scale), lines[i]);
        }
    }
    // Called in the middle of a frame: leave the unit's binding as it was.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    std::vector<uint8_t> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = img.constScanLine(y);
        // The text is white and premultiplied, so alpha alone carries the coverage.
        for (int x = 0; x < w; ++x) alpha[size_t(y) * size_t(w) + size_t(x)] = row[4 * x + 3];
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows are packed without padding: with the default alignment of 4, a 70-pixel row would be
    // read as 72 bytes and the text would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, at->first, at->second, w, h, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));

    AtlasEntry e;
    e.uv = {float(at->first) / W, float(at->second) / H, float(at->first + w) / W, float(at->second + h) / H};
    e.aspect = float(w) / float(h);
    return e;
}

// Draws without an entry are skipped, so positions in `out` need not match those in `draws`.
void LabelAtlas::instances(const std::vector<LabelDraw>& draws, std::vector<LabelGPU>& out) {
    out.clear();
    for (const LabelDraw& d : draws) {
        const std::optional<AtlasEntry> e = entry(d.spec);
        if (!e) continue;
        // A reveal outside 0..1 would sample a neighbouring entry of the atlas.
        const float reveal = std::min(1.0f, std::max(0.0f, d.reveal));
        // A reveal that is NaN has become 0 by now, as std::max keeps its first argument when the
        // comparison fails.
        const float hv = d.height * reveal;
        const float width = e->aspect * d.height;
        // Half the hidden height, moved along the label's own rotated axis, keeps its top edge in
        // place while the bottom is cut. With height 40, reveal 0.5 and no rotation, the centre
        // moves up by 10 and the top stays at center.y - 20.
        const float shift = (d.height - hv) / 2;
        LabelGPU g;
        g.a = {d.center.x + std::sin(d.rot) * shift, d.center.y - std::cos(d.rot) * shift, width, hv};
        // The bottom of the uv shrinks by the same share as the quad, so the glyphs are cropped
        // and not squashed.
        g.b = {e->uv.x, e->uv.y, e->uv.z, e->uv.y + (e->uv.w - e->uv.y) * reveal};
        g.c = d.tint;
        g.d = {d.rot, d.sky ? 1.0f : 0.0f, 0, 0};
        out.push_back(g);
    }
}
