#include "render/Renderer.h"

#include "render/FigureBounds.h"
#include "render/KeptUnder.h"
#include "render/StarBounds.h"

#include "render/ShaderBindings.h"
#include "render/SasaHooks.h"
#include "render/ShaderSources.h"

#include <GL/glcorearb.h>

#include <QImage>

#include <malloc.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifndef ORVANE_RENDER_RESOURCES
#define ORVANE_RENDER_RESOURCES ""
#endif

namespace {

// Empty occluder list: one entry far off screen, with occN = 0.
const float4 kNoOccluder{-100000, -100000, 0, 0};

struct ProgramDef {
    const char* name;
    std::vector<const char*> files;  // after the prelude, in order
    std::string defines;             // the variant's "#define ..." lines
};

// The bamboo's hooks as a GLSL array, so the drawing and the scene share one list.
std::string sasaHooksDefine() {
    // Whole points, written without the locale's decimal mark.
    std::string d = "#define SASA_HOOK_LIST vec2[12](";
    for (size_t i = 0; i < std::size(kSasaHooks); ++i) {
        d += i ? ", vec2(" : "vec2(";
        d += std::to_string(std::lround(kSasaHooks[i].x)) + ".0, " + std::to_string(std::lround(kSasaHooks[i].y)) + ".0)";
    }
    return d + ")\n";
}

// The bamboo's leaves as GLSL arrays: a spray of five at each hook, of seven at the
// top. Each leaf's direction, length and width (vec4) and its shade (float) are
// worked out here once rather than for every pixel of every frame, and come out
// the same on every renderer.
std::string sasaLeavesDefine() {
    auto number = [](double v) {
        char s[32];
        const auto r = std::to_chars(s, s + sizeof s, float(v), std::chars_format::scientific, 8);
        return std::string(s, r.ptr);
    };
    constexpr double kPi = 3.14159265358979;
    std::string leaves, shades;
    auto add = [&](int spray, int j, bool top, bool left) {
        const double x = std::sin(double(7 * spray + j) * 12.9898) * 43758.5453;
        const double h = x - std::floor(x);
        double ang = top ? -2.6 + 0.62 * j + 0.2 * h : -0.55 + 0.46 * j + 0.25 * h;
        if (!top && left) ang = kPi - ang;
        const double len = (top ? 15.0 : 17.0) + 6.0 * h, wid = 4.2 + 0.8 * h;
        leaves += std::string(leaves.empty() ? "" : ", ") + "vec4(" + number(std::cos(ang)) + ", " +
                  number(std::sin(ang)) + ", " + number(len) + ", " + number(wid) + ")";
        shades += (shades.empty() ? "" : ", ") + number(h);
    };
    for (size_t i = 0; i < std::size(kSasaHooks); ++i)
        for (int j = 0; j < 5; ++j) add(int(i), j, false, kSasaHooks[i].x < 0);
    for (int j = 0; j < 7; ++j) add(int(std::size(kSasaHooks)), j, true, false);
    return "#define SASA_LEAVES " + std::to_string(5 * std::size(kSasaHooks) + 7) + "\n#define SASA_TOP_LEAF " +
           std::to_string(5 * std::size(kSasaHooks)) + "\n#define SASA_LEAF_LIST vec4[SASA_LEAVES](" + leaves +
           ")\n#define SASA_LEAF_SHADES float[SASA_LEAVES](" + shades + ")\n";
}

std::string kindsDefine(const char* name, int mask) {
    return std::string("#define ") + name + " " + std::to_string(mask) + "\n";
}

// Which of the flake program's drawings the flakes of `range` use (as flakeF
// chooses them); a kind that is not a finite number may take any.
int flakeFamilies(const std::vector<FlakeGPU>& flakes, const FlakeRange& range) {
    int mask = 0;
    for (size_t i = range.start; i < size_t(range.start) + range.count && i < flakes.size(); ++i) {
        const float kind = flakes[i].b.y;
        if (!std::isfinite(kind)) return FlakeFamily::all;
        const int k = recordCode(kind);
        if (k == 7 || k == 8) mask |= FlakeFamily::rain;
        else if (kind < 0.5f) mask |= FlakeFamily::dot;
        else if (kind < 1.5f) mask |= FlakeFamily::crystal;
        else if (k == 4) mask |= FlakeFamily::petal;
        else if (k == 5 || k == 9 || k == 10) mask |= FlakeFamily::leaf;
        else if (k == 3 || k == 6) mask |= FlakeFamily::tumbling;
        else mask |= FlakeFamily::blob;
        if (mask == FlakeFamily::all) break;
    }
    return mask;
}

// Most draws one sprite list is split into by its runs of one kind.
constexpr size_t kMaxSpriteRuns = 8;

// Which sprite kinds (bit k) a list draws, as spriteF chooses them.
int spriteKinds(const std::vector<SpriteGPU>& list) {
    int mask = 0;
    for (const SpriteGPU& s : list) {
        if (!std::isfinite(s.b.x)) return kAllSpriteKinds;
        const int k = recordCode(s.b.x);
        if (k < 11) mask |= 1 << std::max(k, 0);
    }
    return mask;
}

// Which materials (bit m) the piles hold, as pileF reads them.
int pileMaterials(const std::vector<PileGPU>& piles) {
    int mask = 0;
    for (const PileGPU& p : piles) {
        const int m = pileMaterial(p);
        if (m < 0) return kAllPileMaterials;
        mask |= 1 << m;
    }
    return mask;
}

// Which festive kinds (bit k - 11 for kind k) a list draws, as festiveF chooses
// them: codes past 30 draw the qing (14); a kind that is not a number may take any.
int festiveKinds(const std::vector<SpriteGPU>& list) {
    int mask = 0;
    for (const SpriteGPU& s : list) {
        if (!std::isfinite(s.b.x)) return kAllFestiveKinds;
        const int k = recordCode(s.b.x);
        if (k > 30) mask |= 1 << (14 - 11);
        else if (k >= 11) mask |= 1 << (k - 11);
    }
    return mask;
}

// Where a sprite list is cut into pieces drawn one after the other (the first
// record of each): at every change of kind while that makes no more than
// kMaxSpriteRuns runs. A longer list of runs is cut only where its kinds change
// for a while: a short run joined by the next runs while they take turns between
// its kind and one other (a string of lights: glow, bulb, glow, glow, bulb...)
// makes a piece of two kinds, and a long run (the lights' wire) a piece of its
// own. More than kMaxSpriteRuns pieces either way: the caller draws the list whole.
std::vector<size_t> spritePieces(const std::vector<SpriteGPU>& list) {
    constexpr size_t kShortRun = 4;
    auto kindOf = [&](size_t i) { return std::isfinite(list[i].b.x) ? recordCode(list[i].b.x) : -1; };
    std::vector<size_t> runs{0};
    for (size_t i = 1; i < list.size(); ++i)
        if (kindOf(i) != kindOf(i - 1)) runs.push_back(i);
    if (runs.size() <= kMaxSpriteRuns) return runs;
    std::vector<size_t> cuts{0};
    int first = kindOf(0), second = first;  // the current piece's kinds
    for (size_t r = 1; r < runs.size() && cuts.size() <= kMaxSpriteRuns; ++r) {
        const int k = kindOf(runs[r]);
        if (k == first || k == second) continue;
        const bool oneKind = first == second, shortPiece = runs[r] - cuts.back() < kShortRun;
        if (oneKind && shortPiece && r + 1 < runs.size() && kindOf(runs[r + 1]) == first) {
            second = k;
            continue;
        }
        cuts.push_back(runs[r]);
        first = second = k;
    }
    return cuts;
}

// The key of a program variant; every family's mask stays below 65536.
int64_t variantKey(Renderer::Family family, int mask, int festive) {
    return (int64_t(family) << 40) | (int64_t(festive) << 16) | int64_t(mask);
}

int64_t familyOf(int64_t variantKey) { return variantKey >> 40; }

constexpr int kAllHats = 15;
// Festive kinds that sample the pictures: the moon (16) and the Qixi sky (28 to 30).
constexpr int kPictureKinds = 1 << (16 - 11) | 7 << (28 - 11);
constexpr int kAllSpecies = 255;

// Which drawings a figure pass needs: the hats worn (bit t - 1 for hat type t,
// as figF reads the hat lane: clamped to 0..5, rounded) in the low four bits and
// the species drawn (bit s for species s, 0 the snowman) above them. Loose hats
// add no species. An unreadable lane may stand for any hat or species.
int figureDrawings(const std::vector<FigureGPU>& figures) {
    int hats = 0, species = 0;
    for (const FigureGPU& f : figures) {
        if (!std::isfinite(f.f4.x) || !std::isfinite(f.f4.y) || !std::isfinite(f.f4.w))
            return kAllHats | kAllSpecies << 4;
        const int t = std::clamp(recordCode(std::clamp(f.f4.x, -1.0f, 6.0f)), 0, 5);
        const bool hatAlone = f.f4.w > 0.5f;
        const int s = hatAlone ? -1 : std::clamp(recordCode(std::clamp(f.f4.y, -2.0f, 9.0f)), -1, 8);
        // Only snowmen and loose hats wear one: the other species' hat lane is their
        // own (a lion's costume colour), and figF draws them bare.
        if ((hatAlone || s == 0) && t >= 1 && t <= 4) hats |= 1 << (t - 1);
        if (s >= 0 && s <= 7) species |= 1 << s;
    }
    return hats | species << 4;
}

std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string text(size_t(std::max(length, 1)), '\0');
    if (program) glGetProgramInfoLog(object, length, nullptr, text.data());
    else glGetShaderInfoLog(object, length, nullptr, text.data());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    return text;
}

}  // namespace

std::vector<char> programBinary(unsigned program, unsigned* format) {
    GLint formats = 0, length = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats < 1) return {};
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return {};
    std::vector<char> binary(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum f = 0;
    glGetProgramBinary(program, length, &written, &f, binary.data());
    if (written <= 0) return {};
    binary.resize(size_t(written));
    *format = f;
    return binary;
}

unsigned programFromBinary(const std::vector<char>& binary, unsigned format, bool separable) {
    if (binary.empty()) return 0;
    const GLuint program = glCreateProgram();
    if (separable) glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glProgramBinary(program, format, binary.data(), GLsizei(binary.size()));
    GLint loaded = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &loaded);
    if (!loaded) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

namespace {

// A linked program holds the compiler's working form of its shaders for as long as
// it lives (a third of its memory in Mesa, over a megabyte for the big ones). The
// same program loaded from its own binary holds only what drawing needs, and draws
// the same. Where the driver offers no binary, or the copy does not load, the
// program stays as linked.
GLuint reloadedFromBinary(GLuint program, bool separable) {
    unsigned format = 0;
    const std::vector<char> binary = programBinary(program, &format);
    const GLuint copy = programFromBinary(binary, format, separable);
    if (!copy) return program;
    glDeleteProgram(program);
    return copy;
}

}  // namespace

void logShaderError(const std::string& message) {
    const std::string line = "奥凡 shader error: " + message;
    syslog(LOG_ERR, "%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string shaderPrelude(ShaderStage stage, const std::string& defines) {
    std::string p = "#version 430 core\n";
    p += stage == ShaderStage::vertex ? "#define VERTEX_STAGE 1\n" : "#define FRAGMENT_STAGE 1\n";
    auto def = [&p](const char* name, int value) {
        p += "#define ";
        p += name;
        p += ' ';
        p += std::to_string(value);
        p += '\n';
    };
    def("BIND_RECORDS", Bind::records);
    def("BIND_OCCLUDERS", Bind::occluders);
    def("BIND_HEIGHTS", Bind::heights);
    def("BIND_UNIFORMS", Bind::uniforms);
    def("BIND_STARS", Bind::stars);
    def("BIND_ATLAS_TEX", Bind::atlasTex);
    def("BIND_MOON_TEX", Bind::moonTex);
    def("BIND_SKY_TEX", Bind::skyTex);
    def("BIND_OCC_MASK_TEX", Bind::occMaskTex);
    def("BIND_PILES", Bind::piles);
    def("BIND_LAYER_TEX", Bind::layerTex);
    def("LOC_BASE", Bind::baseLoc);
    def("FLAKE_RAIN", FlakeFamily::rain);
    def("FLAKE_DOT", FlakeFamily::dot);
    def("FLAKE_CRYSTAL", FlakeFamily::crystal);
    def("FLAKE_TUMBLING", FlakeFamily::tumbling);
    def("FLAKE_BLOB", FlakeFamily::blob);
    def("FLAKE_PETAL", FlakeFamily::petal);
    def("FLAKE_LEAF", FlakeFamily::leaf);
    p += sasaHooksDefine();
    p += sasaLeavesDefine();
    p += defines;
    p += "#line 1\n";
    return p;
}

namespace {

// Links the given stages of one program (both, or one as a separable program).
unsigned linkStages(const std::string& name, const std::vector<const char*>& bodies, const std::string& defines,
                    const std::vector<ShaderStage>& stages) {
    const bool separable = stages.size() == 1;
    GLuint program = glCreateProgram();
    if (separable) glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    GLuint shaders[2] = {0, 0};
    bool ok = true;
    for (size_t s = 0; s < stages.size() && ok; ++s) {
        const ShaderStage stage = stages[s];
        const std::string prelude = shaderPrelude(stage, defines);
        std::vector<const char*> parts{prelude.c_str()};
        parts.insert(parts.end(), bodies.begin(), bodies.end());
        shaders[s] = glCreateShader(stage == ShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        glShaderSource(shaders[s], GLsizei(parts.size()), parts.data(), nullptr);
        glCompileShader(shaders[s]);
        GLint compiled = 0;
        glGetShaderiv(shaders[s], GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            logShaderError(name + (stage == ShaderStage::vertex ? " vertex: " : " fragment: ") +
                           infoLog(shaders[s], false));
            ok = false;
            break;
        }
        glAttachShader(program, shaders[s]);
    }
    if (ok) {
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            logShaderError(name + ": " + infoLog(program, true));
            ok = false;
        }
    }
    // Detached first: a shader still attached is only marked for deletion, and its
    // compiled form stays for the program's life (megabytes each in Mesa).
    for (GLuint sh : shaders)
        if (sh) {
            if (ok) glDetachShader(program, sh);
            glDeleteShader(sh);
        }
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    program = reloadedFromBinary(program, separable);
    // Compiling a program takes many times what the program keeps, in small pieces
    // that leave the heap's pages resident once freed: the free pages go back now.
    malloc_trim(0);
    return program;
}

}  // namespace

unsigned compileProgram(const std::string& name, const std::vector<const char*>& bodies, const std::string& defines) {
    return linkStages(name, bodies, defines, {ShaderStage::vertex, ShaderStage::fragment});
}

unsigned compileStage(const std::string& name, ShaderStage stage, const std::vector<const char*>& bodies,
                      const std::string& defines) {
    return linkStages(name, bodies, defines, {stage});
}

std::unique_ptr<Renderer> Renderer::create(Programs programs) {
    GLint vertexBlocks = 0, fragmentBlocks = 0;
    glGetIntegerv(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, &vertexBlocks);
    glGetIntegerv(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, &fragmentBlocks);
    if (vertexBlocks < kVertexStorageBlocksNeeded || fragmentBlocks < 2) return nullptr;
    std::unique_ptr<Renderer> r(new Renderer);
    if (!r->build(programs)) return nullptr;
    return r;
}

namespace {

const std::vector<ProgramDef>& programDefs() {
    static const std::vector<ProgramDef> defs = {
        {"flake", {"common", "leaves", "flake"}, kindsDefine("KINDS", FlakeFamily::all)},
        {"pile", {"common", "leaves", "pile"}, kindsDefine("MATERIALS", kAllPileMaterials)},
        {"sprite", kSpriteProgramFiles, kindsDefine("KINDS", kAllSpriteKinds)},
        {"figure", kFigureProgramFiles, ""},
        {"star", {"common", "star"}, ""},
        {"label", {"common", "label"}, ""},
        {"occluder mask", {"common", "occmask"}, ""},
        {"glint", {"common", "leaves", "pile"}, "#define GLINTS 1\n" + kindsDefine("MATERIALS", 1)},
        {"patch clear", {"common", "patch"}, "#define CLEAR 1\n"},
        {"patch layer", {"common", "patch"}, ""},
    };
    return defs;
}

// programDefs()'s entries for the star, the label, the occluder mask and the patch clear programs.
constexpr size_t kStarDef = 4, kLabelDef = 5, kOccMaskDef = 6, kPatchClearDef = 8;

unsigned compileDef(const ProgramDef& def) {
    std::vector<const char*> bodies;
    for (const char* file : def.files) {
        const char* text = shaderFile(file);
        if (!text) {
            logShaderError(std::string(def.name) + ": no shader file " + file);
            return 0;
        }
        bodies.push_back(text);
    }
    return compileProgram(def.name, bodies, def.defines);
}

}  // namespace

bool Renderer::build(Programs which) {
    const std::vector<ProgramDef>& defs = programDefs();
    unsigned* programs[] = {&flakePSO, &pilePSO, &spritePSO, &figurePSO, &starPSO,
                            &labelPSO, &occMask_.program, &glintPSO_, &patchClearPSO_, &patchLayerPSO_};
    for (size_t i = 0; i < defs.size(); ++i) {
        // Made when a frame first holds what they draw; the patch clear only where the
        // damage cannot be cleared in the picture's storage.
        const bool late = programs[i] == &flakePSO || programs[i] == &pilePSO || programs[i] == &spritePSO ||
                          programs[i] == &figurePSO || programs[i] == &starPSO || programs[i] == &labelPSO ||
                          programs[i] == &patchClearPSO_;
        if (late && which == Programs::onDemand) continue;
        *programs[i] = compileDef(defs[i]);
        compiled_ = true;
        if (!*programs[i]) return false;
    }
    auto whole = [this](int64_t key, unsigned program) {
        if (program) variants_[key] = Variant{program, true, 0, 0, 0, {}};
    };
    whole(variantKey(Family::flake, FlakeFamily::all, 0), flakePSO);
    whole(variantKey(Family::sprite, kAllSpriteKinds, kAllFestiveKinds), spritePSO);  // FESTIVE unset: all
    whole(variantKey(Family::pile, kAllPileMaterials, 0), pilePSO);
    whole(variantKey(Family::figure, kAllHats | kAllSpecies << 4, 0), figurePSO);

    labels_ = LabelAtlas::create();
    if (!labels_) return false;

    glGenVertexArrays(1, &vao_);
    GLint align = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    uniformStride_ = std::max<int>(int(sizeof(U)), align);
    glGenBuffers(1, &uniformBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_);
    glBufferData(GL_UNIFORM_BUFFER, 3 * uniformStride_, nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &fwBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, fwBuffer_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FW), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);

    glGenSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    if (which == Programs::all) loadPictures();
    releaseCompiler();
    return true;
}

// The GL compiler keeps its built-in functions (megabytes in Mesa) from the first
// compile on, for every later one. Programs are made in bursts (at the start, with
// the first frames of a scene), so it is given back after each burst and made again
// for the next.
void Renderer::releaseCompiler() {
    if (!compiled_) return;
    compiled_ = false;
    glReleaseShaderCompiler();
    malloc_trim(0);
}

// The moon and the Milky Way: megabytes with their mipmaps, drawn by two scenes.
void Renderer::loadPictures() {
    if (picturesLoaded_) return;
    picturesLoaded_ = true;
    moonTex_ = loadTexture("moon", "jpg");
    if (!moonTex_) moonTex_ = pictureStandIn(191, 191, 191, 255);
    skyTex_ = loadTexture("milkyway", "jpg");
    if (!skyTex_) skyTex_ = pictureStandIn(0, 0, 0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Loads the pictures when sprites of `festive` kinds draw them, in the middle of a
// frame: they take their units as bindDrawState gives them.
void Renderer::picturesFor(int festive) {
    if (picturesLoaded_ || (festive & kPictureKinds) == 0) return;
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + Bind::moonTex);  // loading binds on the active unit
    loadPictures();
    for (const auto& [unit, texture] : {std::pair<int, unsigned>{Bind::moonTex, moonTex_}, {Bind::skyTex, skyTex_}}) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindSampler(unit, sampler_);
    }
    glActiveTexture(GLenum(active));
}

// A missing picture is no failure: a flat grey moon and a Milky Way that adds nothing.
unsigned Renderer::pictureStandIn(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    GLuint t = 0;
    const uint8_t px[4] = {r, g, b, a};
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return t;
}

void Renderer::dropPictures() {
    keptUnder_.reset();  // drawn with the pictures
    picturesLoaded_ = true;
    if (moonTex_) glDeleteTextures(1, &moonTex_);
    if (skyTex_) glDeleteTextures(1, &skyTex_);
    moonTex_ = pictureStandIn(191, 191, 191, 255);
    skyTex_ = pictureStandIn(0, 0, 0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

Renderer::~Renderer() {
    for (auto& [key, v] : variants_) {
        if (v.pipeline) glDeleteProgramPipelines(1, &v.pipeline);
        if (!v.whole && v.program) glDeleteProgram(v.program);
    }
    for (const auto& [key, v] : vertexStages_)
        if (v.program) glDeleteProgram(v.program);
    for (unsigned p : {flakePSO, pilePSO, spritePSO, figurePSO, starPSO, labelPSO, occMask_.program, glintPSO_,
                       patchClearPSO_, patchLayerPSO_})
        if (p) glDeleteProgram(p);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (uniformBuffer_) glDeleteBuffers(1, &uniformBuffer_);
    if (fwBuffer_) glDeleteBuffers(1, &fwBuffer_);
    if (maskFbo_) glDeleteFramebuffers(1, &maskFbo_);
    if (maskTex_) glDeleteTextures(1, &maskTex_);
    if (moonTex_) glDeleteTextures(1, &moonTex_);
    if (skyTex_) glDeleteTextures(1, &skyTex_);
    if (sampler_) glDeleteSamplers(1, &sampler_);
}

unsigned Renderer::loadTexture(const std::string& name, const std::string& ext) {
    namespace fs = std::filesystem;
    const std::string file = name + "." + ext;
    std::vector<fs::path> places;
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) places.push_back(fs::path(std::string(exe, size_t(n))).parent_path() / "../share/orvane/render" / file);
    if (std::strlen(ORVANE_RENDER_RESOURCES) > 0) places.push_back(fs::path(ORVANE_RENDER_RESOURCES) / file);
    for (const fs::path& path : places) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        QImage img(QString::fromStdString(path.lexically_normal().string()));
        if (img.isNull()) return 0;
        img = img.convertToFormat(QImage::Format_RGBA8888);
        const int levels = 1 + int(std::floor(std::log2(std::max(img.width(), img.height()))));
        GLuint t = 0;
        while (glGetError() != GL_NO_ERROR) {
        }
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, img.width(), img.height());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, int(img.bytesPerLine() / 4));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.width(), img.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        img.constBits());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glGenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &t);
            return 0;
        }
        return t;
    }
    return 0;
}

// The mask only grows: screens of different sizes drawn in turn share it, and
// each frame uses the corner that its viewport covers. It holds each index over
// 255, which one byte a pixel keeps exactly up to 254 with 255 (1.0) for none, at
// a quarter of the memory of full floats; more occluders than that take full floats.
void Renderer::prepareMask(int width, int height, size_t occluders) {
    const bool wide = occluders > kByteIndices || maskWide_;
    if (maskTex_ && maskW_ >= width && maskH_ >= height && wide == maskWide_) return;
    width = std::max(width, maskW_);
    height = std::max(height, maskH_);
    maskWide_ = wide;
    if (maskFbo_) glDeleteFramebuffers(1, &maskFbo_);
    if (maskTex_) glDeleteTextures(1, &maskTex_);
    glGenTextures(1, &maskTex_);
    glBindTexture(GL_TEXTURE_2D, maskTex_);
    glTexStorage2D(GL_TEXTURE_2D, 1, wide ? GL_R32F : GL_R8, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &maskFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, maskFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, maskTex_, 0);
    maskW_ = width;
    maskH_ = height;
    ++maskAllocations_;
    maskValid_ = false;
}

bool Renderer::maskCurrent(const std::vector<float4>& occ, const U& u, const int vp[4]) const {
    const U& k = maskKey_.u;
    return maskValid_ && maskKey_.occ == occ && k.origin == u.origin && k.size == u.size && k.scale == u.scale &&
           k.occN == u.occN && std::equal(vp, vp + 4, maskKey_.vp);
}

// Draws every occluder's rounded rectangle with its index into the mask,
// keeping the lowest index per pixel. Costs the occluders' area, not a loop per
// fragment of the frame. The mask is drawn through the caller's own viewport
// `vp`, so a fragment of the frame finds its entry at its gl_FragCoord. Frames
// whose occluders and view are those the mask holds leave it as it is.
void Renderer::drawOccluderMask(unsigned occBuffer, const std::vector<float4>& occ, const U& u, const int vp[4]) {
    GLint drawTarget = 0, readTarget = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawTarget);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readTarget);
    prepareMask(std::max(vp[0], 0) + vp[2], std::max(vp[1], 0) + vp[3], occ.size());
    if (maskCurrent(occ, u, vp)) return;  // a mask made anew by prepareMask is never current
    bindCommon(0);  // the mask pass maps world points through U as well
    glBindVertexArray(vao_);  // core profile draws nothing without one
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, maskFbo_);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    const float none[4] = {1e9f, 0, 0, 0};  // above every index (1.0 in bytes)
    glClearBufferfv(GL_COLOR, 0, none);
    const int count = occBuffer ? u.occN : 0;
    if (count > 0) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_MIN);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, Bind::occluders, occBuffer);
        glUseProgram(occMaskProgram());
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawTarget));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readTarget));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    ++maskDraws_;
    maskKey_.occ = occ;
    maskKey_.u = u;
    std::copy(vp, vp + 4, maskKey_.vp);
    maskValid_ = occBuffer != 0;
}

void Renderer::setUniforms(const U& u, float figureTime) {
    U sky = u, figures = u;
    sky.pad = 1;
    figures.time = figureTime;
    glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffer_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(U), &u);
    glBufferSubData(GL_UNIFORM_BUFFER, uniformStride_, sizeof(U), &sky);
    glBufferSubData(GL_UNIFORM_BUFFER, 2 * uniformStride_, sizeof(U), &figures);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// U at binding 1: copy 0 (pad 0), copy 1 (pad 1, the sky pass) or copy 2 (the
// figures' own clock, see FrameRecords::heldFigureTime).
// Premultiplied blending, the uniform copy, the occluder mask and every texture the
// programs sample: what each draw of a frame (or of a tool) starts from.
void Renderer::bindDrawState(unsigned uniformRange) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    bindCommon(uniformRange);
    const std::pair<int, unsigned> textures[] = {{Bind::occMaskTex, maskTex_},
                                                 {Bind::moonTex, moonTex_},
                                                 {Bind::skyTex, skyTex_},
                                                 {Bind::atlasTex, labels_->texture()}};
    for (const auto& [unit, texture] : textures) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The pictures are mipmapped and filtered; the mask and the atlas are read as stored.
        glBindSampler(unit, unit == Bind::moonTex || unit == Bind::skyTex ? sampler_ : 0);
    }
}

void Renderer::bindCommon(unsigned uniformRange) {
    glBindBufferRange(GL_UNIFORM_BUFFER, Bind::uniforms, uniformBuffer_, GLintptr(uniformRange) * uniformStride_,
                      sizeof(U));
}

// Binds only this frame's heights: the buffer may be longer and still hold an
// earlier frame's columns, which a pile pointing past the array must not read.
void Renderer::bindHeights(unsigned buffer, size_t count) {
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, Bind::heights, buffer, 0, GLsizeiptr(count * sizeof(float)));
}

void Renderer::draw(unsigned program, const char* pass, unsigned buffer, int base, int instances) {
    if (!program || !buffer || instances <= 0) return;
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, Bind::records, buffer);
    if (const auto s = stagesOf_.find(program); s != stagesOf_.end()) {
        glUseProgram(0);  // a program in use would stand before the pipeline
        glBindProgramPipeline(s->second.pipeline);
        glProgramUniform1i(s->second.vertex, Bind::baseLoc, base);
        if (s->second.fragmentBase) glProgramUniform1i(program, Bind::baseLoc, base);
    } else {
        glUseProgram(program);
        glProgramUniform1i(program, Bind::baseLoc, base);
    }
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, instances);
    lastDraws_.push_back({pass, instances});
}

unsigned Renderer::variant(Family family, int mask, int festive) {
    if (family != Family::sprite) festive = 0;
    const int64_t key = variantKey(family, mask, festive);
    if (auto it = variants_.find(key); it != variants_.end()) {
        Variant& v = it->second;
        v.lastUse = frames_;
        if (v.vertexKey >= 0) vertexStages_[v.vertexKey].lastUse = frames_;
        if (v.program || v.binary.empty()) return v.program;  // made, or failed for good
        v.program = programFromBinary(v.binary, v.format, v.vertexKey >= 0);
        std::vector<char>().swap(v.binary);
        v.made = frames_;
        const bool joined =
            v.program && (v.vertexKey < 0 || (vertexStage(v.vertexKey, "", {}, "") && joinStages(v)));
        if (joined) return v.program;
        // A binary the driver no longer takes: compiled again.
        if (v.program) glDeleteProgram(v.program);
    }
    struct Kind {
        const char* name;
        std::vector<const char*> files;
        const char* define;
        unsigned* whole;  // the program with every drawing, if the variant cannot be made
        int all;          // its mask (the figure's whole program has none)
    };
    const Kind kind =
        family == Family::flake    ? Kind{"flake", {"common", "leaves", "flake"}, "KINDS", &flakePSO, FlakeFamily::all}
        : family == Family::sprite ? Kind{"sprite", kSpriteProgramFiles, "KINDS", &spritePSO, kAllSpriteKinds}
        : family == Family::pile ? Kind{"pile", {"common", "leaves", "pile"}, "MATERIALS", &pilePSO, kAllPileMaterials}
                                 : Kind{"figure", kFigureProgramFiles, "HATS", &figurePSO, -1};
    std::vector<const char*> bodies;
    for (const char* f : kind.files) bodies.push_back(shaderFile(f));
    std::string defines = family == Family::figure
                              ? kindsDefine("HATS", mask & kAllHats) + kindsDefine("SPECIES", mask >> 4)
                              : kindsDefine(kind.define, mask);
    if (family == Family::sprite) defines += kindsDefine("FESTIVE", festive);
    compiled_ = true;
    // The vertex stage is compiled without the kinds: it reads none (else it would
    // not compile, and the variant is linked whole), so one serves every variant of
    // the family and festive set. The figure program gives its hats and species
    // defaults, which would hide such a read: its variants stay linked whole.
    if (family != Family::figure && shareVertexStages_) {
        const std::string vertexDefines = family == Family::sprite ? kindsDefine("FESTIVE", festive) : "";
        Variant v{compileStage(kind.name, ShaderStage::fragment, bodies, defines), false, frames_, frames_, 0, {}};
        v.vertexKey = variantKey(family, 0, festive);
        if (v.program && vertexStage(v.vertexKey, kind.name, bodies, vertexDefines) && joinStages(v)) {
            const unsigned program = v.program;
            variants_[key] = std::move(v);
            return program;
        }
        if (v.program) glDeleteProgram(v.program);
    }
    unsigned program = compileProgram(kind.name, bodies, defines);
    if (!program && !*kind.whole)  // left unmade at the start
        *kind.whole = compileProgram(kind.name, bodies, kind.all < 0 ? "" : kindsDefine(kind.define, kind.all));
    if (!program) program = *kind.whole;
    variants_[key] = Variant{program, program == *kind.whole, frames_, frames_, 0, {}};
    return program;
}

// The vertex stage of `key`: kept, made again from its binary, or else compiled
// from `bodies` (none: not compiled); 0 when it cannot be made.
unsigned Renderer::vertexStage(int64_t key, const std::string& name, const std::vector<const char*>& bodies,
                               const std::string& defines) {
    Variant& v = vertexStages_[key];
    v.lastUse = frames_;
    if (v.program) return v.program;
    v.program = programFromBinary(v.binary, v.format, true);
    if (v.program) std::vector<char>().swap(v.binary);
    else if (!bodies.empty()) v.program = compileStage(name, ShaderStage::vertex, bodies, defines);
    v.made = frames_;
    return v.program;
}

// Puts the fragment stage of `v` in a pipeline with its family's vertex stage and
// answers the pipeline; 0 when its vertex stage is gone or the two do not make a
// working pipeline.
unsigned Renderer::joinStages(Variant& v) {
    const auto vs = vertexStages_.find(v.vertexKey);
    if (vs == vertexStages_.end() || !vs->second.program) return 0;
    vs->second.lastUse = frames_;
    GLuint pipeline = 0;
    glGenProgramPipelines(1, &pipeline);
    glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs->second.program);
    glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, v.program);
    glValidateProgramPipeline(pipeline);
    GLint valid = 0;
    glGetProgramPipelineiv(pipeline, GL_VALIDATE_STATUS, &valid);
    if (!valid) {
        glDeleteProgramPipelines(1, &pipeline);
        return 0;
    }
    v.pipeline = pipeline;
    stagesOf_[v.program] = Stages{pipeline, vs->second.program,
                                  glGetUniformLocation(v.program, "uBase") == GLint(Bind::baseLoc)};
    return pipeline;
}

void Renderer::dropStages(Variant& v) {
    if (!v.pipeline) return;
    stagesOf_.erase(v.program);
    glBindProgramPipeline(0);  // a bound pipeline is only marked for deletion
    glDeleteProgramPipelines(1, &v.pipeline);
    v.pipeline = 0;
}

// A variant no pass has drawn with for kVariantIdleFrames frames gives its program
// back (megabytes in a software driver) and keeps only its binary, a small part of
// that, from which it is made again when a pass needs it.
// The heap's free pages go back then, and every kHeapTrimFrames frames besides: a
// frame's passing allocations (a software driver's bins, the records' copies) leave
// freed pages resident in holes of the heap, megabytes of them, which malloc
// returns only from its top.
void Renderer::releaseIdleVariants() {
    // The frame each family last made a variant in.
    std::map<int64_t, uint64_t> lastMade;
    for (const auto& [key, v] : variants_)
        if (!v.whole) lastMade[familyOf(key)] = std::max(lastMade[familyOf(key)], v.made);
    bool released = false;
    auto release = [&](Variant& v, uint64_t familyMade) {
        const uint64_t idle = frames_ - v.lastUse;
        const bool replaced = familyMade > v.lastUse && idle >= kVariantSweepFrames;
        if (v.whole || !v.program || (idle < kVariantIdleFrames && !replaced)) return;
        v.binary = programBinary(v.program, &v.format);
        if (v.binary.empty()) return;  // it could not come back but by compiling
        if (!released) glUseProgram(0);  // a program in use is only marked for deletion
        dropStages(v);
        glDeleteProgram(v.program);
        v.program = 0;
        released = true;
    };
    for (auto& [key, v] : variants_) release(v, lastMade[familyOf(key)]);
    release(occMask_, 0);
    // A vertex stage goes once no variant drawing with it is left.
    for (auto& [key, stage] : vertexStages_) {
        const bool used = std::any_of(variants_.begin(), variants_.end(), [&, k = key](const auto& e) {
            return e.second.vertexKey == k && e.second.program;
        });
        if (!used) release(stage, 0);
    }
    if (released || frames_ % kHeapTrimFrames == 0) malloc_trim(0);
}

size_t Renderer::liveVariants() const {
    auto live = [](const auto& e) { return !e.second.whole && e.second.program; };
    return size_t(std::count_if(variants_.begin(), variants_.end(), live)) +
           size_t(std::count_if(vertexStages_.begin(), vertexStages_.end(), live)) + (occMask_.program ? 1 : 0);
}

size_t Renderer::sharedVertexStages() const {
    return size_t(std::count_if(vertexStages_.begin(), vertexStages_.end(),
                                [](const auto& e) { return e.second.program != 0; }));
}

unsigned Renderer::occMaskProgram() {
    Variant& v = occMask_;
    v.lastUse = frames_;
    if (v.program || v.binary.empty()) return v.program;
    v.program = programFromBinary(v.binary, v.format);
    std::vector<char>().swap(v.binary);
    if (!v.program) {  // a binary the driver no longer takes
        v.program = compileDef(programDefs()[kOccMaskDef]);
        compiled_ = true;
    }
    return v.program;
}

unsigned Renderer::lateProgram(unsigned& program, size_t def) {
    if (!program && lateTried_.insert(def).second) {
        program = compileDef(programDefs()[def]);
        compiled_ = true;
    }
    return program;
}

void Renderer::drawFlakes(const char* pass, const FrameRecords& world, FlakeRange FlakeRanges::*layer,
                          FrameArena& arena) {
    const FlakeRange& range = world.flakeRanges.*layer;
    const size_t end = size_t(range.start) + range.count;
    if (range.count == 0 || end > world.gFlakes.size()) return;  // a range past the array draws nothing
    const int families = flakeFamilies(world.gFlakes, range);
    const unsigned program = variant(Family::flake, families);
    const FlakeRange drawn = flakesOnly_ ? onlyRanges_.*layer : range;
    if (drawn.count == 0) return;
    if (families != FlakeFamily::dot && (families & FlakeFamily::dot) && drawDotsApart(pass, drawn, arena)) return;
    draw(program, pass, flakesBuffer_, int(drawn.start), int(drawn.count));
}

// Dots are most of a snowfall and the cheapest drawing; drawn by a program that
// also holds crystals or blobs, each of their pixels works those out too. So the
// dots are drawn first by a program of their own and the rest after them, which
// gives the same picture as long as no dot is drawn before a flake it lies under:
// a dot that touches a flake before it in the list is drawn with the rest, in order.
bool Renderer::drawDotsApart(const char* pass, const FlakeRange& drawn, FrameArena& arena) {
    const std::vector<FlakeGPU>& flakes = flakesOnly_ ? *onlyFlakes_ : *worldFlakes_;
    const size_t end = std::min(size_t(drawn.start) + drawn.count, flakes.size());
    dotsScratch_.clear();
    restScratch_.clear();
    restBoxes_.clear();
    // Boxes a pixel wider than the quads: a pixel both quads cover lies in both.
    const float pad = 1.f / frameScale_;
    auto widened = [&](const FlakeGPU& f) {
        const WorldBox b = flakeBox(f, frameScale_);
        return WorldBox{b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad, b.all};
    };
    for (size_t i = drawn.start; i < end; ++i) {
        const FlakeGPU& f = flakes[i];
        const bool dot = std::isfinite(f.b.y) && f.b.y < 0.5f;
        const WorldBox b = widened(f);
        bool under = !dot || b.all;
        for (size_t j = 0; j < restBoxes_.size() && !under; ++j) {
            const WorldBox& r = restBoxes_[j];
            under = r.all || (b.x0 < r.x1 && r.x0 < b.x1 && b.y0 < r.y1 && r.y0 < b.y1);
        }
        if (under) {
            restScratch_.push_back(f);
            restBoxes_.push_back(b);
        } else {
            dotsScratch_.push_back(f);
        }
    }
    if (dotsScratch_.empty() || restScratch_.empty()) return false;
    const size_t dots = dotsScratch_.size();
    dotsScratch_.insert(dotsScratch_.end(), restScratch_.begin(), restScratch_.end());
    const unsigned buffer = arena.put("flakes apart", dotsScratch_);
    const FlakeRange rest{uint32_t(dots), uint32_t(restScratch_.size())};
    draw(variant(Family::flake, FlakeFamily::dot), pass, buffer, 0, int(dots));
    draw(variant(Family::flake, flakeFamilies(dotsScratch_, rest)), pass, buffer, int(dots), int(rest.count));
    return true;
}

void Renderer::drawOnlyFlakes(const std::vector<FlakeGPU>& flakes, const FlakeRanges& ranges, FrameArena& arena) {
    flakesOnly_ = true;
    onlyRanges_ = ranges;
    onlyFlakes_ = &flakes;
    if (flakes.empty()) onlyRanges_ = {};
    else flakesBuffer_ = arena.put("drawn flakes", flakes);
}

void Renderer::drawSprites(const char* pass, const char* name, const std::vector<SpriteGPU>& list,
                           FrameArena& arena) {
    if (list.empty()) return;
    const unsigned buffer = arena.put(name, list);
    // A software renderer runs every drawing a program holds for all its pixels: a
    // list of a few runs of one kind each (a veil over the whole screen, then a moon,
    // then clouds) is drawn run by run, each with a program of its own drawing. The
    // list's order stays the drawing order; a list of many short runs is cut only
    // where its kinds change for a while, or drawn in one.
    std::vector<size_t> cuts = spritePieces(list);
    if (cuts.size() == 1 || cuts.size() > kMaxSpriteRuns) {
        picturesFor(festiveKinds(list));
        drawRecords(variant(Family::sprite, spriteKinds(list), festiveKinds(list)), pass, name, buffer, list.data(), 0,
                    list.size(), spriteBox, arena);
        return;
    }
    cuts.push_back(list.size());
    for (size_t r = 0; r + 1 < cuts.size(); ++r) {
        const std::vector<SpriteGPU> run(list.begin() + long(cuts[r]), list.begin() + long(cuts[r + 1]));
        picturesFor(festiveKinds(run));
        drawRecords(variant(Family::sprite, spriteKinds(run), festiveKinds(run)), pass, name, buffer, list.data(),
                    cuts[r], run.size(), spriteBox, arena);
    }
}

void Renderer::setClip(const WorldBox* clip) {
    clipped_ = clip != nullptr;
    if (clip) clip_ = *clip;
}

bool Renderer::reachesClip(const WorldBox& b) const {
    return !clipped_ || clip_.all || b.all ||
           (!b.empty() && b.x0 < clip_.x1 && b.x1 > clip_.x0 && b.y0 < clip_.y1 && b.y1 > clip_.y0);
}

// A layer redrawn rectangle by rectangle would otherwise run every record of a
// pass in every rectangle; those outside it shade no pixel but still cost their
// vertices and their setup.
template <class T, class BoxOf>
void Renderer::drawRecords(unsigned program, const char* pass, const char* name, unsigned buffer, const T* records,
                           size_t first, size_t count, BoxOf box, FrameArena& arena, int per) {
    if (!clipped_) {
        draw(program, pass, buffer, int(first), int(count) * per);
        return;
    }
    clipScratch_.clear();
    size_t kept = 0;
    for (size_t i = first; i < first + count; ++i)
        if (reachesClip(box(records[i]))) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&records[i]);
            clipScratch_.insert(clipScratch_.end(), bytes, bytes + sizeof(T));
            ++kept;
        }
    if (kept == 0) return;
    if (kept == count) {
        draw(program, pass, buffer, int(first), int(count) * per);
        return;
    }
    draw(program, pass, arena.put(std::string(name) + " clipped", clipScratch_.data(), kept, sizeof(T)), 0,
         int(kept) * per);
}

void Renderer::encode(const FrameRecords& world, FrameArena& arena, const WorldRect& rect, float scale) {
    if (!beginFrame(world, arena, rect, scale)) return;
    const bool under = !world.gSky.empty() || !world.gStars.empty() || !world.gPiles.empty();
    if (!under) keptUnder_.reset();  // a frame's worth of pixels kept for nothing
    // Firework stars move on every frame, so a layer would be redrawn under them
    // anyway; and their light, many stars deep, drawn into a layer first rounds
    // otherwise than drawn straight (by a few levels): such frames are drawn straight.
    const bool keep = keepUnder_ && under && world.gStars.empty();
    for (PassGroup g : {PassGroup::far, PassGroup::sky, PassGroup::stars, PassGroup::piles, PassGroup::glints,
                        PassGroup::over, PassGroup::top}) {
        if (keep && (g == PassGroup::sky || g == PassGroup::stars || g == PassGroup::piles)) {
            if (g != PassGroup::sky) continue;  // drawn into the kept layer with the sky
            if (!keptUnder_) keptUnder_ = std::make_unique<KeptUnder>();
            keptUnder_->draw(*this, world, arena, rect, scale);
        } else {
            drawGroup(g, world, arena);
        }
    }
}

bool Renderer::beginFrame(const FrameRecords& world, FrameArena& arena, const WorldRect& rect, float scale) {
    lastDraws_.clear();
    releaseCompiler();
    if (++frames_ % kVariantSweepFrames == 0) releaseIdleVariants();
    if (!(rect.width > 0) || !(rect.height > 0) || !(scale > 0) || !std::isfinite(scale)) return false;
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] <= 0 || vp[3] <= 0) return false;

    // U for this screen.
    U u;
    u.origin = {float(rect.x), float(rect.y)};
    u.size = {float(rect.width), float(rect.height)};
    u.time = gpuTime(world.time);
    u.scale = scale;
    u.occN = int32_t(world.gOcc.size());
    u.pad = 0;
    setUniforms(u, gpuTime(world.heldFigureTime.value_or(world.time)));

    // The occluder list (a far-off dummy when empty), drawn into the mask when it changed.
    const float4* occ = world.gOcc.empty() ? &kNoOccluder : world.gOcc.data();
    const unsigned occBuffer = arena.put("occ", occ, std::max<size_t>(world.gOcc.size(), 1), sizeof(float4));
    drawOccluderMask(occBuffer, world.gOcc, u, vp);
    glViewport(vp[0], vp[1], vp[2], vp[3]);

    // State and bindings that hold for every pass.
    glBindVertexArray(vao_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FRAMEBUFFER_SRGB);
    bindDrawState(0);

    // One buffer for all three flake layers; the piles and their columns serve
    // the pile and the glint passes.
    flakesBuffer_ = arena.put("flakes", world.gFlakes);
    flakesOnly_ = false;
    worldFlakes_ = &world.gFlakes;
    frameScale_ = scale;
    pilesBuffer_ = heightsBuffer_ = 0;
    if (!world.gPiles.empty() && !world.gHeights.empty()) {  // every pile has columns
        takeHeights(world);
        pilesBuffer_ = arena.put("piles", world.gPiles);
        heightsBuffer_ = arena.put("heights", heights_);
        if (pilesBuffer_ && heightsBuffer_) bindHeights(heightsBuffer_, heights_.size());
    } else {
        heights_.clear();
        heightsLayout_.clear();
    }
    onlyGlints_ = nullptr;
    glints_.update(world.gPiles, heights_, gpuTime(world.heldFigureTime.value_or(world.time)));
    return true;
}

// Piles settle by a smoothing that moves every column a little on every step, far
// below what a pixel shows. Drawn to 1/32 of a point (a 16th of a pixel at twice
// the scale), a pile's columns stay the same from frame to frame until a change
// is big enough to matter, and a pile that does not grow is not drawn again.
// While it snows, though, some column of every pile crosses such a step on almost
// every frame. Growth that slow is not followed frame by frame: the drawn columns
// are taken anew twice a second of world time (a snowfall raises them by a few
// hundredths of a point in that time), all of them at once when piles come, go or
// change their number of columns, and a column that moved by a quarter point or
// more (a dig, a shed, a clump landing, another world drawn) at once on its own: a
// growing pile is redrawn on one frame in fifteen, each change still within a
// quarter point of what is drawn.
// Fallen leaves are whole leaves laid at fixed places, each shown once its column
// reaches it, and each redraw of a column costs a search among the leaves of a
// dozen columns about it. A leaf landing on or lifted from a pile moves its columns
// by half a point or more, drawn at once. Settling, and leaves landing on a pile
// near its cap (which add less), move columns past a quarter point one at a time,
// over a hundred a second across the piles: drawn each on its own, that was most of
// autumn's redrawing. Such drift is drawn within a second instead, the columns of a
// block together.
void Renderer::takeHeights(const FrameRecords& world) {
    constexpr double kTakesPerSecond = 2;
    constexpr float kStep = 0.25f;  // points
    constexpr float kLeafJump = 0.5f;   // points: a leaf landed or lifted
    constexpr size_t kLeafGather = 16;  // columns: as far as a redrawn column's box reaches
    constexpr size_t kLeafBlock = 128;  // columns whose drift is taken together
    layoutScratch_.clear();
    for (const PileGPU& p : world.gPiles) {
        layoutScratch_.push_back(p.p0.z);
        layoutScratch_.push_back(p.p0.w);
    }
    const std::vector<float>& heights = world.gHeights;
    auto take = [&](size_t i) { heights_[i] = std::nearbyint(heights[i] * 32.0f) / 32.0f; };
    const double tick = std::floor(world.time * kTakesPerSecond);
    if (heights_.size() != heights.size() || layoutScratch_ != heightsLayout_) {
        heightsTick_ = tick;
        heightsTime_ = world.time;
        heightsLayout_.swap(layoutScratch_);
        heights_.resize(heights.size());
        for (size_t i = 0; i < heights.size(); ++i) take(i);
        return;
    }
    const bool ticked = tick != heightsTick_;
    heightsTick_ = tick;
    const double was = heightsTime_;
    heightsTime_ = world.time;
    auto off = [&](size_t i) { return !(std::fabs(heights[i] - heights_[i]) < kStep); };
    leafColumns_.assign(heights.size(), 0);
    for (const PileGPU& p : world.gPiles) {
        if (!std::isfinite(p.p0.z) || !std::isfinite(p.p0.w)) continue;
        const size_t n = static_cast<size_t>(std::clamp(p.p0.z + 0.5f, 1.f, 1e12f));
        const size_t first = static_cast<size_t>(std::clamp(p.p0.w + 0.5f, 0.f, 1e12f));
        const size_t end = std::min(first + n, heights.size());
        if (pileMaterial(p) != 3) {
            if (ticked)
                for (size_t i = first; i < end; ++i) take(i);
            continue;
        }
        // Leaves: a column a leaf's landing or lifting moved is taken at once, and
        // with it the columns about it that drifted a quarter point (their pixels
        // are redrawn with it anyway). Other drift waits for its block's second,
        // the blocks' seconds staggered: the columns a pile's settling moves are
        // then redrawn together rather than one at a time, and not all at once.
        size_t near = first;  // columns before this one were gathered already
        for (size_t i = first; i < end; ++i) {
            const double phase = double((i - first) / kLeafBlock % 8) / 8;
            leafColumns_[i] = std::floor(world.time + phase) != std::floor(was + phase) ? 2 : 1;
            if (std::fabs(heights[i] - heights_[i]) < kLeafJump) continue;
            for (size_t j = std::max(near, i > kLeafGather ? i - kLeafGather : 0); j <= std::min(i + kLeafGather, end - 1); ++j)
                if (off(j)) take(j);
            near = std::min(i + kLeafGather, end - 1) + 1;
        }
    }
    for (size_t i = 0; i < heights_.size(); ++i)
        if (off(i) && leafColumns_[i] != 1) take(i);
}

void Renderer::drawGroup(PassGroup group, const FrameRecords& world, FrameArena& arena) {
    const bool piles = pilesBuffer_ && heightsBuffer_;
    switch (group) {
    case PassGroup::far:
        drawFlakes("far flakes", world, &FlakeRanges::far, arena);
        break;

    case PassGroup::sky:
        if (!world.gSky.empty()) {
            bindCommon(1);  // pad = 1: sky sprites hide behind every occluder
            drawSprites("sky sprites", "sky", world.gSky, arena);
            bindCommon(0);
        }
        break;

    case PassGroup::stars:
        if (!world.gStars.empty()) {
            const FW fw{starClock(world.fireworksClock), starWind(world.wind), 0, 0};
            glBindBuffer(GL_UNIFORM_BUFFER, fwBuffer_);
            glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(FW), &fw);
            glBindBuffer(GL_UNIFORM_BUFFER, 0);
            glBindBufferBase(GL_UNIFORM_BUFFER, Bind::stars, fwBuffer_);
            const float clock = starClock(world.fireworksClock), wind = starWind(world.wind);
            drawRecords(lateProgram(starPSO, kStarDef), "firework stars", "stars", arena.put("stars", world.gStars), world.gStars.data(), 0,
                        world.gStars.size(), [&](const StarGPU& s) { return starShownBox(s, clock, wind, world.gOcc); }, arena, 8);
        }
        break;

    case PassGroup::piles:
        if (piles)
            drawRecords(variant(Family::pile, pileMaterials(world.gPiles)), "piles", "piles", pilesBuffer_,
                        world.gPiles.data(), 0, world.gPiles.size(), pileBox, arena);
        break;

    case PassGroup::glints: {
        const std::vector<GlintGPU>& list = onlyGlints_ ? *onlyGlints_ : glints();
        if (piles && !list.empty()) {
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, Bind::piles, pilesBuffer_);
            bindCommon(2);  // the figures' clock, which they were found at
            draw(glintPSO_, "pile glints", arena.put("glints", list), 0, int(list.size()));
            bindCommon(0);
        }
        break;
    }

    case PassGroup::over:
        drawSprites("back sprites", "back", world.gBack, arena);
        if (!world.gFigures.empty()) {
            bindCommon(2);
            drawRecords(variant(Family::figure, figureDrawings(world.gFigures)), "figures", "figs",
                        arena.put("figs", world.gFigures), world.gFigures.data(), 0, world.gFigures.size(), figureBox,
                        arena);
            bindCommon(0);
        }
        drawSprites("front sprites", "front", world.gFront, arena);
        if (!world.gLabels.empty()) {
            labels_->instances(world.gLabels, labelScratch_);
            if (!labelScratch_.empty())
                drawRecords(lateProgram(labelPSO, kLabelDef), "labels", "labels", arena.put("labels", labelScratch_), labelScratch_.data(), 0,
                            labelScratch_.size(), labelBox, arena);
        }
        break;

    case PassGroup::top:
        drawFlakes("mid flakes", world, &FlakeRanges::mid, arena);
        drawFlakes("near flakes", world, &FlakeRanges::near, arena);
        drawSprites("glass sprites", "glass", world.gGlass, arena);
        break;
    }
}

void Renderer::drawPatches(FrameArena& arena, const std::vector<DamageRect>& rects, unsigned layerTexture) {
    if (rects.empty()) return;
    patchScratch_.clear();
    for (const DamageRect& r : rects) patchScratch_.push_back({float(r.x), float(r.y), float(r.w), float(r.h)});
    const unsigned buffer = arena.put(layerTexture ? "layer patches" : "clear patches", patchScratch_);
    if (layerTexture) {
        glActiveTexture(GL_TEXTURE0 + Bind::layerTex);
        glBindTexture(GL_TEXTURE_2D, layerTexture);
        glBindSampler(Bind::layerTex, 0);
        draw(patchLayerPSO_, "layer patches", buffer, 0, int(rects.size()));
    } else {
        glDisable(GL_BLEND);  // the pixels become transparent, whatever they held
        draw(lateProgram(patchClearPSO_, kPatchClearDef), "clear patches", buffer, 0, int(rects.size()));
        glEnable(GL_BLEND);
    }
}

void Renderer::drawInstances(unsigned program, FrameArena& arena, const char* bufferName, const void* records,
                             size_t count, size_t stride, const U& u, const std::vector<float4>& occ,
                             const std::vector<float>& heights) {
    lastDraws_.clear();
    if (count == 0 || !program) return;
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] <= 0 || vp[3] <= 0) return;
    U uu = u;
    uu.occN = int32_t(occ.size());
    setUniforms(uu, uu.time);
    const unsigned occBuffer =
        arena.put("occ", occ.empty() ? &kNoOccluder : occ.data(), std::max<size_t>(occ.size(), 1), sizeof(float4));
    drawOccluderMask(occBuffer, occ, uu, vp);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    glBindVertexArray(vao_);
    bindDrawState(u.pad == 1 ? 1 : 0);
    if (program == pilePSO) {
        const unsigned h = heights.empty() ? 0 : arena.put("heights", heights);
        if (!h) return;
        bindHeights(h, heights.size());
    }
    const int instances = int(program == starPSO ? count * 8 : count);
    draw(program, bufferName, arena.put(bufferName, records, count, stride), 0, instances);
}
