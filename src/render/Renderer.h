// The one drawing service: six GL programs compiled from the embedded GLSL at
// start, the glyph atlas, the two optional pictures, and the encoding of one
// frame of records for one screen into the bound framebuffer.
//
// Frame order, in seven groups (see PassGroup): far flakes | sky sprites | firework
// stars | piles | pile glints | back sprites, figures, front sprites, labels | mid
// flakes, near flakes, glass sprites. Everything is premultiplied alpha (ONE,
// ONE_MINUS_SRC_ALPHA); no depth, no stencil: the order alone decides what
// covers what.
//
// The flake, sprite and pile programs are built in variants that leave out the
// drawings a pass does not use (a software renderer pays for every branch of a
// fragment); each pass picks the variant for what its records hold.
#pragma once

#include "render/Damage.h"
#include "render/FrameArena.h"
#include "render/GpuRecords.h"
#include "render/LabelAtlas.h"
#include "render/PileGlints.h"
#include "render/ShaderBindings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A screen's rectangle in world points (top-left origin).
struct WorldRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const WorldRect&, const WorldRect&) = default;
};

class KeptUnder;

class Renderer {
public:
    // Needs a current OpenGL 4.3 core context. Null when vertex-stage storage
    // buffers are missing, a program does not compile or link (one line
    // "奥凡 shader error: ..." on syslog and stderr), or the atlas cannot be made.
    // `Programs::onDemand` leaves the four programs that draw every kind of flake,
    // pile, sprite and figure unmade (they hold tens of MB in a software driver):
    // a frame draws with programs made for the kinds it holds, and a whole one is
    // made only when such a program cannot be; their members stay 0 until then.
    // The star and label programs are made with the first frame holding stars or
    // labels.
    enum class Programs { all, onDemand };
    static std::unique_ptr<Renderer> create(Programs programs = Programs::all);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the frame's records for the screen `rect` at `scale` pixels per point
    // into the framebuffer and viewport currently bound, over what it holds (it
    // clears nothing). Leaves that framebuffer bound. What lies under the figures
    // (sky sprites, stars, piles) is kept between these frames (KeptUnder) unless
    // `keepUnder(false)`.
    void encode(const FrameRecords& world, FrameArena& arena, const WorldRect& rect, float scale);
    void keepUnder(bool on) { keepUnder_ = on; }
    const KeptUnder* keptUnder() const { return keptUnder_.get(); }

    // The frame in parts, in the order they are drawn, for a frame kept between
    // draws (RetainedFrame): the groups it draws every time, and those it keeps as
    // layers.
    enum class PassGroup {
        far,     // far flakes
        sky,     // sky sprites
        stars,   // firework stars
        piles,   // the piles
        glints,  // the piles' twinkling cells
        over,    // back sprites, figures, front sprites, labels
        top,     // mid flakes, near flakes, glass sprites
    };
    // Sets up a frame of `world` for the screen `rect` at `scale` in the bound
    // framebuffer and viewport: the uniforms, the occluder mask (redrawn only when
    // the occluders or the view changed) and the twinkling cells. False when there
    // is nothing to draw into.
    bool beginFrame(const FrameRecords& world, FrameArena& arena, const WorldRect& rect, float scale);
    // Draws one group of the frame begun last, into the bound framebuffer.
    void drawGroup(PassGroup group, const FrameRecords& world, FrameArena& arena);
    // While set, drawGroup draws of the sky, stars, piles and over groups only the records
    // whose boxes reach `clip` (world points), each with the program it has in the
    // whole group: pixels within the clip come out as a whole draw makes them.
    void setClip(const WorldBox* clip);
    // Until the next beginFrame, drawGroup draws of the world's flakes only
    // `flakes` (some of them, in order, `ranges` their layers), each layer with the
    // program it has in the whole group.
    void drawOnlyFlakes(const std::vector<FlakeGPU>& flakes, const FlakeRanges& ranges, FrameArena& arena);
    // Until the next beginFrame, drawGroup draws of the glints only `glints` (some
    // of glints(), in order).
    void drawOnlyGlints(const std::vector<GlintGPU>& glints) { onlyGlints_ = &glints; }
    // The pile columns of the frame begun last, as drawn (to 1/32 of a point).
    const std::vector<float>& heights() const { return heights_; }
    // The cells twinkling in the frame begun last. They twinkle on the figures'
    // clock: a pacer that holds it holds them too.
    const std::vector<GlintGPU>& glints() const { return glints_.current(); }
    PileGlints& glintFinder() { return glints_; }
    // Pixel rectangles of the bound framebuffer: cleared to transparent when
    // `layerTexture` is 0, else that texture's pixels laid over them.
    void drawPatches(FrameArena& arena, const std::vector<DamageRect>& rects, unsigned layerTexture);

    // A picture from the program's resources (installed share folder first,
    // then the source tree's resources/render); null when missing or unreadable.
    // Sampled as stored (no sRGB), with mipmaps.
    static unsigned loadTexture(const std::string& name, const std::string& ext);
    // A 1x1 picture of one colour, standing in for one that is missing.
    static unsigned pictureStandIn(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    // One instanced draw of `count` records with a program of this renderer and a
    // U of the caller's own, for the production tools (backdrops, icons). The
    // occluder list is taken as given (`occ` may be empty).
    void drawInstances(unsigned program, FrameArena& arena, const char* bufferName, const void* records,
                       size_t count, size_t stride, const U& u, const std::vector<float4>& occ = {},
                       const std::vector<float>& heights = {});

    // The programs (the GL counterparts of render pipeline states).
    unsigned flakePSO = 0, pilePSO = 0, spritePSO = 0, figurePSO = 0, starPSO = 0, labelPSO = 0;

    LabelAtlas& labels() { return *labels_; }
    // The overlay's renderer (`Programs::onDemand`) loads the pictures with the
    // first sprites that draw them; until then both are 0.
    unsigned moonTex() const { return moonTex_; }
    unsigned skyTex() const { return skyTex_; }
    // Draws from here on as an install without the moon and Milky Way pictures does.
    void dropPictures();

    // Draw calls issued by the last encode, pass by pass (for tests and tools).
    struct PassDraw {
        const char* pass;
        int instances;
    };
    const std::vector<PassDraw>& lastDraws() const { return lastDraws_; }
    // Occluder indices the mask holds exactly in its narrow format.
    static constexpr size_t kByteIndices = 255;
    // How often the occluder mask was (re)made; steady frames make none.
    int occluderMaskAllocations() const { return maskAllocations_; }
    // The mask's texture (0 before the first frame).
    unsigned occluderMask() const { return maskTex_; }
    // How often the occluders were drawn into the mask; unchanged occluders are not.
    int occluderMaskDraws() const { return maskDraws_; }

    // The flake, sprite or pile program drawing only the kinds of `mask` (bits as
    // in ShaderBindings.h), or the figure program drawing only the hats (bit t - 1
    // for hat type t) and the species (bit s + 4 for species s) of `mask`; built on
    // first use. The program with every kind when the variant cannot be built.
    enum class Family { flake, sprite, pile, figure };
    // `festive` names the sprite program's festive kinds (its FESTIVE define).
    unsigned variant(Family family, int mask, int festive = 0);
    // Frames (begun by beginFrame) after which a variant no pass drew with is
    // released, and how often that is looked at. The programs with every drawing
    // stay for the renderer's life. Ten seconds at 30 frames a second: a variant
    // made again from its binary costs a few milliseconds (the driver finds its
    // compiled code in its shader cache), while one kept holds megabytes, and the
    // kinds that come and go (a snowman's hat, a puff of powder) would otherwise
    // keep theirs for a minute each.
    // A variant idle since another of its family was compiled (a snowman's new
    // set of hats in place of the old) goes at the first sweep after a whole sweep
    // idle: the one that replaced it is what the passes draw with now, and two
    // figure programs kept side by side hold ten megabytes.
    static constexpr uint64_t kVariantIdleFrames = 300, kVariantSweepFrames = 60;
    // How often the heap's free pages are given back (a multiple of the sweep):
    // at every sweep, since a frame's passing allocations leave megabytes of freed
    // pages resident within seconds (a trim costs a few milliseconds each two
    // seconds, under a fifth of a percent of a core).
    static constexpr uint64_t kHeapTrimFrames = 60;
    // Variants made and not released, the occluder mask's program and the shared
    // vertex stages counted with them.
    size_t liveVariants() const;
    // Whether variants made from now on share their family's vertex stage (the
    // default) or are linked whole, each with a vertex stage of its own; both draw
    // the same pictures. The shared vertex stages made and not released.
    void setSharedVertexStages(bool on) { shareVertexStages_ = on; }
    size_t sharedVertexStages() const;

private:
    Renderer() = default;
    bool build(Programs which);
    void loadPictures();
    void picturesFor(int festive);
    // `program`, made from the program list's entry `def` if it is not yet; 0 when
    // it cannot be (tried once).
    unsigned lateProgram(unsigned& program, size_t def);
    void prepareMask(int width, int height, size_t occluders);
    void drawOccluderMask(unsigned occBuffer, const std::vector<float4>& occ, const U& u, const int vp[4]);
    void bindHeights(unsigned buffer, size_t count);
    void bindCommon(unsigned uniformRange);
    void bindDrawState(unsigned uniformRange);
    void draw(unsigned program, const char* pass, unsigned buffer, int base, int instances);
    // The frame's uniforms; the figures' copy runs on `figureTime`.
    void setUniforms(const U& u, float figureTime);
    void drawFlakes(const char* pass, const FrameRecords& world, FlakeRange FlakeRanges::*layer, FrameArena& arena);
    bool drawDotsApart(const char* pass, const FlakeRange& drawn, FrameArena& arena);
    void drawSprites(const char* pass, const char* name, const std::vector<SpriteGPU>& list, FrameArena& arena);
    // Draws records[first, first + count) of `buffer` (named `name` in the arena),
    // `per` instances each; with a clip, only those whose `box` reaches it.
    template <class T, class BoxOf>
    void drawRecords(unsigned program, const char* pass, const char* name, unsigned buffer, const T* records,
                     size_t first, size_t count, BoxOf box, FrameArena& arena, int per = 1);
    bool reachesClip(const WorldBox& b) const;

    // What the mask holds, so an unchanged frame does not draw it again.
    struct MaskKey {
        std::vector<float4> occ;
        U u;
        int vp[4] = {0, 0, 0, 0};
    };
    bool maskCurrent(const std::vector<float4>& occ, const U& u, const int vp[4]) const;

    unsigned glintPSO_ = 0, patchClearPSO_ = 0, patchLayerPSO_ = 0;
    std::set<size_t> lateTried_;  // entries of the program list tried late
    struct Variant {
        unsigned program = 0;  // 0 while released, or when it could not be made
        bool whole = false;    // a program with every drawing, or one standing in for a variant
        uint64_t lastUse = 0;  // the frame it last drew in
        uint64_t made = 0;     // the frame it was last made (compiled or loaded)
        unsigned format = 0;   // while released: its binary, to make it again
        std::vector<char> binary;
        // A variant of a family whose vertex stage reads no kind: its fragment stage
        // alone (`program`, separable), drawn in a pipeline with the vertex stage
        // its family shares (the key in vertexStages_; -1 for a linked program).
        int64_t vertexKey = -1;
        unsigned pipeline = 0;
    };
    std::map<int64_t, Variant> variants_;  // variantKey(family, mask, festive) -> program
    // The vertex stages the variants of a family (and festive set) share: one vertex
    // program instead of one in each variant (half a megabyte each in Mesa). A stage
    // no live variant uses is released as an idle variant is.
    std::map<int64_t, Variant> vertexStages_;
    struct Stages {
        unsigned pipeline = 0, vertex = 0;
        bool fragmentBase = false;  // the fragment stage reads uBase too
    };
    std::map<unsigned, Stages> stagesOf_;  // a variant's fragment program -> its pipeline
    bool shareVertexStages_ = true;
    unsigned vertexStage(int64_t key, const std::string& name, const std::vector<const char*>& bodies,
                         const std::string& defines);
    unsigned joinStages(Variant& v);
    void dropStages(Variant& v);
    // The occluder mask's program: drawn only when the windows or the view change,
    // it is released when idle as the variants are.
    Variant occMask_;
    unsigned occMaskProgram();
    uint64_t frames_ = 0;                  // frames begun
    void releaseIdleVariants();
    bool compiled_ = false;  // a program was compiled since the compiler was last given back
    void releaseCompiler();
    MaskKey maskKey_;
    bool maskValid_ = false;
    int maskDraws_ = 0;
    PileGlints glints_;
    unsigned flakesBuffer_ = 0, pilesBuffer_ = 0, heightsBuffer_ = 0;  // this frame's, in its arena
    bool flakesOnly_ = false;  // flakesBuffer_ holds only some flakes (drawOnlyFlakes)
    FlakeRanges onlyRanges_;
    const std::vector<FlakeGPU>* onlyFlakes_ = nullptr;   // what flakesBuffer_ holds then
    const std::vector<GlintGPU>* onlyGlints_ = nullptr;   // drawOnlyGlints
    const std::vector<FlakeGPU>* worldFlakes_ = nullptr;  // the frame's flakes (beginFrame)
    float frameScale_ = 1;
    std::vector<FlakeGPU> dotsScratch_, restScratch_;
    std::vector<WorldBox> restBoxes_;
    std::vector<float4> patchScratch_;
    std::vector<float> heights_;
    std::vector<float> heightsLayout_, layoutScratch_;  // each pile's column count and offset
    double heightsTick_ = -1;
    double heightsTime_ = -1;  // the world's clock at the last take
    std::vector<uint8_t> leafColumns_;  // 1: a leaf pile's column whose drift waits for the clock
    void takeHeights(const FrameRecords& world);
    unsigned vao_ = 0;
    unsigned uniformBuffer_ = 0;  // two copies of U: pad 0, then pad 1 (sky pass)
    int uniformStride_ = 256;
    unsigned fwBuffer_ = 0;
    unsigned maskTex_ = 0, maskFbo_ = 0;
    int maskW_ = 0, maskH_ = 0;
    bool maskWide_ = false;  // full floats: more occluders than a byte counts
    int maskAllocations_ = 0;
    unsigned moonTex_ = 0, skyTex_ = 0;  // the pictures, or 1x1 stand-ins
    bool picturesLoaded_ = false;
    unsigned sampler_ = 0;               // linear, mipmapped, clamped
    std::unique_ptr<LabelAtlas> labels_;
    std::unique_ptr<KeptUnder> keptUnder_;  // made with the first whole frame that has something under
    bool keepUnder_ = true;
    std::vector<LabelGPU> labelScratch_;
    std::vector<float4> occScratch_;
    std::vector<PassDraw> lastDraws_;
    bool clipped_ = false;
    WorldBox clip_;
    std::vector<uint8_t> clipScratch_;
};

// Writes "奥凡 shader error: " + message to syslog and stderr.
void logShaderError(const std::string& message);

// Compiles the vertex and fragment stages of one program from the given GLSL
// texts (each stage after its prelude) and links them. 0 on failure, which is
// logged as a shader error naming the program and stage.
// `defines` are "#define ..." lines for the program's variant.
unsigned compileProgram(const std::string& name, const std::vector<const char*>& bodies,
                        const std::string& defines = {});
// The same for one stage alone, as a separable program to be joined with programs
// of the other stage in a pipeline.
unsigned compileStage(const std::string& name, ShaderStage stage, const std::vector<const char*>& bodies,
                      const std::string& defines = {});

// A linked program's binary and its format; empty when the driver gives none.
std::vector<char> programBinary(unsigned program, unsigned* format);
// A program made from such a binary (a separable one's as separable); 0 when it
// does not load.
unsigned programFromBinary(const std::vector<char>& binary, unsigned format, bool separable = false);
