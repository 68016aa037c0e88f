// Binding points shared by the renderer and the GLSL source. The shaders never
// spell a number: every stage is compiled after a prelude of #defines made from
// these constants (see shaderPrelude), so both sides read one table.
#pragma once

#include <string>

namespace Bind {
// Shader storage buffers.
constexpr int records = 0;    // the pass's instance records (vertex; pile and figure fragment too)
constexpr int occluders = 2;  // the occluder list, read by the occluder-mask pass
constexpr int heights = 3;    // pile column heights (pile fragment)
// Uniform buffers.
constexpr int uniforms = 1;  // U
constexpr int stars = 3;     // FW (star vertex stage)
// Texture units.
constexpr int atlasTex = 0;    // glyph atlas (labels)
constexpr int moonTex = 1;     // the moon picture
constexpr int skyTex = 2;      // the Milky Way picture
constexpr int occMaskTex = 3;  // per-pixel lowest covering occluder index
// Plain uniform locations.
constexpr int baseLoc = 0;  // first record of the pass in its buffer
}  // namespace Bind

// Vertex stages read at most the records and the occluders from storage buffers.
constexpr int kVertexStorageBlocksNeeded = 2;

enum class ShaderStage { vertex, fragment };

// "#version ..." and the binding #defines for one stage of a program.
std::string shaderPrelude(ShaderStage stage);
