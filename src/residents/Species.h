// The kinds of resident. The number of each is the species code the figure shader
// reads (FigureGPU f4.y), so the order is fixed.
#pragma once

#include "core/SceneID.h"

#include <cstdint>
#include <optional>
#include <string_view>

enum class Species : uint8_t { snowman, yukata, lion, rabbit, mejiro, frog, squirrel, magpie };

// The residents of a scene. Every scene has some; callers still treat none as a scene
// without residents.
inline std::optional<Species> speciesOf(SceneID scene) {
    switch (scene) {
    case SceneID::snow:
    case SceneID::countdown: return Species::snowman;
    case SceneID::fireworks: return Species::yukata;
    case SceneID::lunarNewYear: return Species::lion;
    case SceneID::midAutumn: return Species::rabbit;
    case SceneID::sakura: return Species::mejiro;
    case SceneID::rain: return Species::frog;
    case SceneID::autumn: return Species::squirrel;
    case SceneID::qixi: return Species::magpie;
    }
    return std::nullopt;
}

// The species code as the figure record carries it.
constexpr float speciesCode(Species s) { return static_cast<float>(static_cast<int>(s)); }

// White-eyes and magpies fly in and out instead of rising and sinking.
constexpr bool isBird(Species s) { return s == Species::mejiro || s == Species::magpie; }
