#include "scenes/SkyVeil.h"

#include <cmath>

void addSkyVeil(std::vector<SpriteGPU>& sky, const std::vector<Rect>& screens, float alpha, float r, float g,
                float b, float horizon) {
    const float stepped = std::nearbyint(alpha * 255.0f) / 255.0f;
    if (!(stepped > 0)) return;
    for (const Rect& s : screens)
        sky.push_back({{static_cast<float>(s.x), static_cast<float>(s.y), 0, stepped},
                       {rawValue(SK::skyRect), r, g, b},
                       {static_cast<float>(s.w), static_cast<float>(s.h), horizon, 0}});
}
