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
