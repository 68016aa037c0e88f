// One ledge on which falling material settles: a window's top edge, the Dock's top
// or a screen's bottom. A row of columns one point apart, each with a pile height
// measured upward from the baseline (y grows downward, so the pile's top at column
// i is y + base[i] - h[i]).
#pragma once

#include "world/Desk.h"

#include <cstdint>
#include <utility>
#include <vector>

struct Surface {
    enum class Kind : uint8_t { window = 0, dock = 1, ground = 2 };

    Surface(Kind kind, uint32_t id, float radius, float cap, float seed)
        : kind(kind), id(id), radius(radius), cap(cap), seed(seed) {}

    const Kind kind;
    const uint32_t id;           // window number; 0 for the Dock; screen index for a ground
    Rect rect;                   // the rectangle the ledge was made from
    float x0 = 0;                // world x of column 0
    float y = 0;                 // baseline y
    int n = 2;                   // columns, at least 2
    float radius;                // corner radius of the ends: window 13, Dock 15, ground 0
    float cap;                   // height toward which deposits flatten out
    int rank = 0;                // leading occluders that lie in front of this ledge
    std::vector<float> h;        // pile height per column, points
    std::vector<float> base;     // baseline drop per column at the rounded ends
    std::vector<uint8_t> vis;    // 1 where the column can receive material
    float alpha = 1;
    float seed;                  // [0, 100): varies the look of the pile and the Dock's wire
    float spill[2] = {0, 0};     // material slid off the left and right ends, not yet thrown
    bool alive = true;           // false once the world dropped the ledge

    struct Lost {
        float x, h;
    };

    // Fits the ledge to a rectangle and empties it.
    void reset(const Rect& r);
    void rebuildBase();
    // Moves the ledge and its pile to a rectangle of the same width; another width empties it.
    void carry(const Rect& r);
    // Fits the ledge to r keeping every column's height at the same world x; answers the
    // columns (higher than 0.3) that no longer have a place.
    std::vector<Lost> remap(const Rect& r);
    // y of the settled surface at world x (clamped to the ends).
    float topAt(float x) const;
    // A raised-cosine heap of `area` over about `width` + 2 columns, softened near the cap.
    void deposit(float x, float area, float width);
    // A triangular scoop; answers how much was taken.
    float dig(float x, float width, float depth);
    // Slopes settle, bumps smooth out; answers what spilled over the left and right ends.
    std::pair<float, float> relax(float dt, bool flip);

    float total() const;
};

// Rounded to the nearest whole number, halves away from zero.
int roundToInt(double v);
// Truncated toward zero, kept inside the int range (NaN gives 0).
int truncToInt(float v);
