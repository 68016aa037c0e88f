// The instance records the simulation writes and the shaders read.
//
// Every record is a run of four-float vectors laid out exactly as the std430
// structs of render/shaders (16-byte lanes, no gaps), so an array of them is
// copied byte for byte into a shader storage buffer. This header is plain C++:
// the world, the cast and the scenes fill these arrays without knowing GL.
//
// Conventions every writer keeps:
//  - positions and lengths in world points (origin top-left of the primary
//    screen, y down); times in seconds; angles in radians; colours linear RGB;
//  - integer codes travel as whole-numbered floats (read back as int(v + 0.5)),
//    flags as 1.0 / 0.0 (set above 0.5).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct float4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const float4&, const float4&) = default;
};
static_assert(sizeof(float4) == 16);

struct float2 {
    float x = 0, y = 0;
    friend bool operator==(const float2&, const float2&) = default;
};

// One falling particle. a = (x, y, size, alpha*fade); b = (rot, kind, seed, layer);
// c = (vx, vy, hiddenBehindOccluders 1/0, 0).
struct FlakeGPU {
    float4 a, b, c;
};

// One ledge's settled material; its column heights live in the separate heights array.
// p0 = (x0, baselineY, columns, firstHeightIndex); p1 = (cornerRadius, cap, rank, kind);
// p2 = (alpha, 0, seed, material).
struct PileGPU {
    float4 p0, p1, p2;
};

// Everything that is not a figure, star or label. b.x is the kind code (SK).
struct SpriteGPU {
    float4 a, b, c;
};

// One resident or loose hat: eight vectors whose lanes depend on the species.
struct FigureGPU {
    float4 f0, f1, f2, f3, f4, f5, f6, f7;
};

// One firework star, moved analytically by the star shader (drawn as 8 tail segments).
struct StarGPU {
    float4 a, b, c, d, e;
};

// One text label placed from the glyph atlas.
struct LabelGPU {
    float4 a, b, c, d;
};

// World time as the GPU gets it, and as the looks made from it on the CPU use it:
// wrapped every hour, so a float keeps its precision however long the program
// runs (a one-frame jump every hour).
inline float gpuTime(double worldTime) {
    return static_cast<float>(std::fmod(std::max(worldTime, 0.0), 3600.0));
}

// Per-draw uniform block, identical for every program.
struct U {
    float2 origin;  // world point of the drawn screen's top-left corner
    float2 size;    // points
    float time;     // World time, seconds
    float scale;    // pixels per point
    int32_t occN;   // entries of the occluder list
    int32_t pad;    // 1 during the sky pass, else 0
};

// Star program constants.
struct FW {
    float now;   // fireworks clock, seconds
    float wind;  // sideways pull on stars, points/s^2
    float pad0 = 0, pad1 = 0;
};

static_assert(sizeof(FlakeGPU) == 48 && offsetof(FlakeGPU, c) == 32);
static_assert(sizeof(PileGPU) == 48 && offsetof(PileGPU, p2) == 32);
static_assert(sizeof(SpriteGPU) == 48 && offsetof(SpriteGPU, c) == 32);
static_assert(sizeof(FigureGPU) == 128 && offsetof(FigureGPU, f7) == 112);
static_assert(sizeof(StarGPU) == 80 && offsetof(StarGPU, e) == 64);
static_assert(sizeof(LabelGPU) == 64 && offsetof(LabelGPU, d) == 48);
static_assert(sizeof(U) == 32 && offsetof(U, time) == 16 && offsetof(U, occN) == 24 && offsetof(U, pad) == 28);
static_assert(sizeof(FW) == 16);

// Sprite kinds: the code in SpriteGPU.b.x chooses the drawing.
enum class SK : int {
    snowball = 0,
    powder = 1,
    shadow = 2,
    bulb = 3,
    glow = 4,
    splat = 5,
    sparkle = 6,
    wire = 7,
    smoke = 8,
    beam = 9,
    skyRect = 10,
    lantern = 11,
    skyLantern = 12,
    cracker = 13,
    qing = 14,
    scroll = 15,
    moon = 16,
    rabbitLantern = 17,
    mortar = 18,
    mooncake = 19,
    sprig = 20,
    drop = 21,
    teru = 22,
    umbrella = 23,
    acorn = 24,
    rake = 25,
    pumpkin = 26,
    bat = 27,
    milkyWay = 28,
    sasa = 29,
    tanzaku = 30,
};

// The code of a kind as the float a record carries.
constexpr float rawValue(SK kind) { return static_cast<float>(static_cast<int>(kind)); }

// Star flags (summed into the integer part of StarGPU.e.w).
namespace StarFlag {
constexpr int cool = 2, wide = 4, wider = 8, thin = 16, handSpark = 32;
}

// A text to render into the glyph atlas; the atlas's key.
struct LabelSpec {
    std::string text;
    std::vector<std::string> fonts;  // PostScript names, in order of preference
    double size = 0;                 // font size, points
    bool vertical = false;           // one character per line, stacked downward
    friend bool operator==(const LabelSpec&, const LabelSpec&) = default;

    // The brush-script faces every label asks for, in order of preference.
    static const std::vector<std::string>& brushFonts() {
        static const std::vector<std::string> fonts = {"STKaitiTC-Bold", "STKaitiSC-Bold", "STKaiti",
                                                       "STSongti-TC-Bold", "STSongti-SC-Bold"};
        return fonts;
    }
    // A label in the brush-script faces.
    static LabelSpec brush(std::string text, double size, bool vertical = false) {
        return {std::move(text), brushFonts(), size, vertical};
    }
};

// One label placed in a frame.
struct LabelDraw {
    LabelSpec spec;
    float2 center;   // world points
    float height = 0;  // drawn height of the whole label, points
    float rot = 0;     // radians, positive clockwise on screen
    float4 tint;       // colour and opacity of the glyphs
    float reveal = 1;  // 0..1, how much shows from the top down
    bool sky = false;  // hides behind windows and the Dock
};

// Index range of one depth layer within the flake array.
struct FlakeRange {
    uint32_t start = 0, count = 0;
};
struct FlakeRanges {
    FlakeRange far, mid, near;
};

// Everything one step hands the renderer: the world's per-frame arrays plus the
// few scalars the passes need. Arrays are cleared and refilled keeping their storage.
struct FrameRecords {
    std::vector<FlakeGPU> gFlakes;  // far, then mid, then near
    FlakeRanges flakeRanges;
    std::vector<PileGPU> gPiles;
    std::vector<float> gHeights;  // all piles' columns end to end
    std::vector<SpriteGPU> gSky, gBack, gFront, gGlass;
    std::vector<FigureGPU> gFigures;
    std::vector<StarGPU> gStars;
    std::vector<LabelDraw> gLabels;
    std::vector<float4> gOcc;  // occluders: the Dock first, then windows front to back

    double time = 0;            // World time, seconds
    // Set while the figures are last step's records, held so that they need not be
    // drawn again (RecordPacer): the clock they were taken at, which their snow's
    // twinkle follows. Unset: the figures are this step's and follow `time`.
    std::optional<double> heldFigureTime;
    double wind = 0;            // World wind
    double fireworksClock = 0;  // the fireworks clock as star birth times count it, seconds
};
