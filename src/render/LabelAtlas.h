// The glyph atlas: each distinct label text is laid out once with Qt's fonts
// (fontconfig) into one 2048 x 2048 texture, and every frame's LabelDraws become
// LabelGPU instances that sample it. Texts that cannot be placed are remembered
// as failed and never laid out again. The texture's 4 MB (a byte a pixel: the
// text's coverage) are given storage with the first text: most scenes never show
// one. Needs a current GL context and, for the fonts, a QGuiApplication.
#pragma once

#include "render/GpuRecords.h"

#include <QFont>

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct LabelSpecHash {
    size_t operator()(const LabelSpec& s) const;
};

// Where a rendered text lies: uv = (left, top, right, bottom) in 0..1 of the
// atlas (downward), aspect = pixel width / pixel height.
struct AtlasEntry {
    float4 uv;
    float aspect = 1;
};

// Shelf packing of rectangles into the atlas with 2-pixel gaps. Nothing is ever
// evicted; once a row is left it is not returned to.
struct AtlasPacker {
    int x = 2, y = 2;  // cursor, pixels
    int rowH = 0;      // tallest entry of the current row

    // Top-left corner for a w x h region, or nothing when it does not fit.
    std::optional<std::pair<int, int>> place(int w, int h);
};

class LabelAtlas {
public:
    static constexpr int W = 2048, H = 2048;
    static constexpr double scale = 3;  // pixels per point of font size

    // Null when the texture cannot be made.
    static std::unique_ptr<LabelAtlas> create();
    ~LabelAtlas();
    LabelAtlas(const LabelAtlas&) = delete;
    LabelAtlas& operator=(const LabelAtlas&) = delete;

    // The label's place in the atlas; lays out and packs the text on first use.
    std::optional<AtlasEntry> entry(const LabelSpec& spec);
    // One instance per draw whose text has an entry, in order, into `out` (cleared).
    void instances(const std::vector<LabelDraw>& draws, std::vector<LabelGPU>& out);

    // The first installed font of the label's list (PostScript names mapped to the
    // Debian fonts that stand in for them), else the system font, else "Helvetica";
    // at the label's size in points.
    static QFont font(const LabelSpec& spec);

    unsigned texture() const { return texture_; }
    // Whether the texture has its storage yet (the first text gives it).
    bool stored() const { return stored_; }
    const AtlasPacker& packer() const { return packer_; }
    // How many texts were laid out (each distinct spec at most once).
    int layouts() const { return layouts_; }

private:
    LabelAtlas() = default;
    std::optional<AtlasEntry> render(const LabelSpec& spec);
    bool store();

    unsigned texture_ = 0;
    bool stored_ = false;
    std::unordered_map<LabelSpec, std::optional<AtlasEntry>, LabelSpecHash> entries_;
    AtlasPacker packer_;
    int layouts_ = 0;
};
