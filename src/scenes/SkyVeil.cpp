/*
 * Rounds a sky veil's opacity to whole 8-bit levels, in coarse steps while it falls, and appends
 * one rectangle per screen unless the veil rounds to nothing.
 */
#include "scenes/SkyVeil.h"

#include <algorithm>
#include <cmath>

float fallingVeil(float alpha, float full) {
    if (!(alpha * 255.0f >= 0.5f)) return 0;  // under half a level, and NaN: no veil yet
    const float end = std::nearbyint(full * 255.0f);
    // With `full` at 102 levels and `alpha` at 50, 52 / 3 rounds to 17 steps, giving level 51.
    const float stepsBack = std::nearbyint((end - alpha * 255.0f) / float(kVeilFallLevels));
    // An alpha beyond `full` gives negative steps; clamping them holds the veil at `full`.
    const float levels = end - std::max(stepsBack, 0.0f) * float(kVeilFallLevels);
    return levels > 0 ? levels / 255.0f : 0.0f;
}

void addSkyVeil(std::vector<SpriteGPU>& sky, const std::vector<Rect>& screens, float alpha, float r, float g,
                float b, float horizon) {
    const float stepped = std::nearbyint(alpha * 255.0f) / 255.0f;
    if (!(stepped > 0)) return;
    for (const Rect& s : screens)
        sky.push_back({{static_cast<float>(s.x), static_cast<float>(s.y), 0, stepped},
                       {rawValue(SK::skyRect), r, g, b},
                       {static_cast<float>(s.w), static_cast<float>(s.h), horizon, 0}});
}
