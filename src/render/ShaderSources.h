// The GLSL files of render/shaders, embedded into the program at build time.
#pragma once

struct ShaderFile {
    const char* name;  // file name without ".glsl"
    const char* text;
};

extern const ShaderFile kShaderFiles[];
extern const int kShaderFileCount;

// The text of one file, or null when there is none of that name.
const char* shaderFile(const char* name);

#include <vector>

// The files of the sprite and figure programs, after the prelude and in order: each
// scene's drawings live in a file of their own.
inline const std::vector<const char*> kSpriteProgramFiles = {"common", "rain", "sprite", "autumn", "qixi", "midautumn"};
inline const std::vector<const char*> kFigureProgramFiles = {"common", "figure", "resident", "frog",
                                                             "squirrel", "magpie", "rabbit"};

// Those files' texts, for a program built by hand (tests and tools).
inline std::vector<const char*> shaderBodies(const std::vector<const char*>& files) {
    std::vector<const char*> out;
    for (const char* f : files) out.push_back(shaderFile(f));
    return out;
}
