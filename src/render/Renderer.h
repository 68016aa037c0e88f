// The one drawing service: six GL programs compiled from the embedded GLSL at
// start, the glyph atlas, the two optional pictures, and the encoding of one
// frame of records for one screen into the bound framebuffer.
//
// Frame order: far flakes, sky sprites, firework stars, piles, back sprites,
// figures, front sprites, labels, mid flakes, near flakes, glass sprites.
// Everything is premultiplied alpha (ONE, ONE_MINUS_SRC_ALPHA); no depth, no
// stencil: the order alone decides what covers what.
#pragma once

#include "render/FrameArena.h"
#include "render/GpuRecords.h"
#include "render/LabelAtlas.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A screen's rectangle in world points (top-left origin).
struct WorldRect {
    double x = 0, y = 0, width = 0, height = 0;
};

class Renderer {
public:
    // Needs a current OpenGL 4.3 core context. Null when vertex-stage storage
    // buffers are missing, a program does not compile or link (one line
    // "奥凡 shader error: ..." on syslog and stderr), or the atlas cannot be made.
    static std::unique_ptr<Renderer> create();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the frame's records for the screen `rect` at `scale` pixels per point
    // into the framebuffer and viewport currently bound, over what it holds (it
    // clears nothing). Leaves that framebuffer bound.
    void encode(const FrameRecords& world, FrameArena& arena, const WorldRect& rect, float scale);

    // A picture from the program's resources (installed share folder first,
    // then the source tree's resources/render); null when missing or unreadable.
    // Sampled as stored (no sRGB), with mipmaps.
    static unsigned loadTexture(const std::string& name, const std::string& ext);

    // One instanced draw of `count` records with a program of this renderer and a
    // U of the caller's own, for the production tools (backdrops, icons). The
    // occluder list is taken as given (`occ` may be empty).
    void drawInstances(unsigned program, FrameArena& arena, const char* bufferName, const void* records,
                       size_t count, size_t stride, const U& u, const std::vector<float4>& occ = {},
                       const std::vector<float>& heights = {});

    // The programs (the GL counterparts of render pipeline states).
    unsigned flakePSO = 0, pilePSO = 0, spritePSO = 0, figurePSO = 0, starPSO = 0, labelPSO = 0;

    LabelAtlas& labels() { return *labels_; }
    unsigned moonTex() const { return moonTex_; }
    unsigned skyTex() const { return skyTex_; }

    // Draw calls issued by the last encode, pass by pass (for tests and tools).
    struct PassDraw {
        const char* pass;
        int instances;
    };
    const std::vector<PassDraw>& lastDraws() const { return lastDraws_; }
    // How often the occluder mask was (re)made; steady frames make none.
    int occluderMaskAllocations() const { return maskAllocations_; }

private:
    Renderer() = default;
    bool build();
    void prepareMask(int width, int height);
    void drawOccluderMask(unsigned occBuffer, int count, const int vp[4]);
    void bindHeights(unsigned buffer, size_t count);
    void bindCommon(unsigned uniformRange);
    void bindDrawState(unsigned uniformRange);
    void draw(unsigned program, const char* pass, unsigned buffer, int base, int instances);
    void setUniforms(const U& u);

    unsigned occMaskPSO_ = 0;
    unsigned vao_ = 0;
    unsigned uniformBuffer_ = 0;  // two copies of U: pad 0, then pad 1 (sky pass)
    int uniformStride_ = 256;
    unsigned fwBuffer_ = 0;
    unsigned maskTex_ = 0, maskFbo_ = 0;
    int maskW_ = 0, maskH_ = 0;
    int maskAllocations_ = 0;
    unsigned moonTex_ = 0, skyTex_ = 0;  // the pictures, or 1x1 stand-ins
    unsigned sampler_ = 0;               // linear, mipmapped, clamped
    std::unique_ptr<LabelAtlas> labels_;
    std::vector<LabelGPU> labelScratch_;
    std::vector<float4> occScratch_;
    std::vector<PassDraw> lastDraws_;
};

// Writes "奥凡 shader error: " + message to syslog and stderr.
void logShaderError(const std::string& message);

// Compiles the vertex and fragment stages of one program from the given GLSL
// texts (each stage after its prelude) and links them. 0 on failure, which is
// logged as a shader error naming the program and stage.
unsigned compileProgram(const std::string& name, const std::vector<const char*>& bodies);
