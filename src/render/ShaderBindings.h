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
constexpr int piles = 4;      // the piles, read by the glint program
// Uniform buffers.
constexpr int uniforms = 1;  // U
constexpr int stars = 3;     // FW (star vertex stage)
// Texture units.
constexpr int atlasTex = 0;    // glyph atlas (labels)
constexpr int moonTex = 1;     // the moon picture
constexpr int skyTex = 2;      // the Milky Way picture
constexpr int occMaskTex = 3;  // per-pixel lowest covering occluder index
constexpr int layerTex = 4;    // a retained layer laid over the frame (patch program)
// Plain uniform locations.
constexpr int baseLoc = 0;  // first record of the pass in its buffer
}  // namespace Bind

// Vertex stages read at most the records and the occluders from storage buffers.
constexpr int kVertexStorageBlocksNeeded = 2;

enum class ShaderStage { vertex, fragment };

// "#version ..." and the binding #defines for one stage of a program, then
// `defines` (whole "#define ..." lines) for the program's own variant.
std::string shaderPrelude(ShaderStage stage, const std::string& defines = {});

// The flake program's drawings, as bits of its KINDS define (tumbling: scraps of
// paper and florets; petals and leaves have bits of their own).
namespace FlakeFamily {
constexpr int rain = 1, dot = 2, crystal = 4, tumbling = 8, blob = 16, petal = 32, leaf = 64, all = 127;
}
// The sprite program draws kinds 0..10, bit k of its KINDS define each.
constexpr int kAllSpriteKinds = (1 << 11) - 1;
// Its festive kinds 11..30, bit k - 11 of its FESTIVE define each.
constexpr int kAllFestiveKinds = (1 << 20) - 1;
// The pile program's materials (bit m for material m) in its MATERIALS define.
constexpr int kAllPileMaterials = 15;
