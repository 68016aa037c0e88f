// Qixi: the Milky Way, the magpie bridge and wish strips on the bamboo. Stepped every world step; inactive, it makes nothing new.
#pragma once

#include "render/GpuRecords.h"

#include <map>
#include <optional>
#include <vector>

class World;

class Qixi {
public:
    explicit Qixi(World& world) : world_(world) {}

    bool active = false;
    double clock = 0;  // seconds, advanced by the world's steps
    bool bridgeOn = false;     // the magpie bridge is up
    std::map<int, int> claims;  // resident magpie id -> the bridge slot (0..12) it holds

    void reset();
    void update(float dt, float2 pointer, bool held);
    void emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<FigureGPU>& figures, std::vector<LabelDraw>& labels, float fade);
    // The click action: hangs a wish strip (where the click was does not matter).
    void hangWish();

    // The resident magpies' side of the bridge: a slot for the magpie id near p (or
    // none), the bobbing point of its claimed slot, the way it faces there, and the
    // angle and facing of a slot.
    std::optional<int> claim(int id, float2 p);
    std::optional<float2> slot(int id) const;
    float side(int id) const;
    float slotAngle(int slot) const;
    float slotSide(int slot) const;

private:
    World& world_;
};
