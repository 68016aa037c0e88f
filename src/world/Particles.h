// The loose material of the world, kept as plain value records in dense lists.
#pragma once

#include "render/GpuRecords.h"

#include <cstdint>

// One falling flake, petal, leaf, paper bit or rain streak.
struct Flake {
    float2 p;           // position, points
    float2 v;           // velocity, points/s
    float fall = 0;     // terminal fall speed, points/s
    float size = 0;     // diameter or span; a rain streak's length
    float alpha = 0;    // 0..1
    uint8_t layer = 0;  // 0 far, 1 mid, 2 near
    uint8_t kind = 0;   // 0 dot, 1 crystal, 2 soft blob, 3 paper, 4 petal, 5 leaf, 6 floret, 7 rain, 8 drip, 9/10 leaves
    float phase = 0;    // sway phase, radians
    float sway = 0;     // sway velocity amplitude, points/s
    float swayF = 0;    // sway frequency factor
    float rot = 0;      // radians
    float spin = 0;     // radians/s
    float seed = 0;     // 0..1
};

// A lump of settled material thrown off a ledge.
struct Clump {
    float2 p, v;
    float r = 0;     // radius, points
    float rot = 0;   // radians
    float vr = 0;    // radians/s
    float seed = 0;  // 0..100
    float age = 0;   // seconds since release
};

// A short-lived powder puff.
struct Puff {
    float2 p, v;
    float r = 0;        // radius, points
    float life = 0;     // seconds left
    float maxLife = 0;  // seconds at birth
    float a = 0;        // opacity at birth
};

// Limits of the lists: a new one is added only while the list is below these.
constexpr size_t kMaxFlakes = 9000;  // added while at most 8999
constexpr size_t kMaxClumps = 1101;  // added while fewer than 1101
constexpr size_t kMaxPuffs = 1601;   // added while at most 1600
