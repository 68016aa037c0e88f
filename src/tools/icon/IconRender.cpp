#include "tools/icon/IconRender.h"

#include "core/ShownValue.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/FrameArena.h"
#include "render/Renderer.h"
#include "world/World.h"

#include <QImage>
#include <QSaveFile>

#include <GL/glcorearb.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace IconRender {

namespace {

constexpr float kBase = 968;  // the snow front's base line
constexpr int kBulbs = 7;

float fract(float v) { return v - std::floor(v); }

// The uniforms of every layer: the whole square, a still moment, one pixel per point.
U layerUniforms() { return U{{0, 0}, {float(kSide), float(kSide)}, 1.3f, 1, 0, 0}; }

struct Bulb {
    float x, y, tilt;
    float4 colour;
};

std::vector<Bulb> bulbs(const std::vector<float>& h) {
    std::vector<Bulb> out;
    for (int i = 0; i < kBulbs; ++i) {
        const float x = float(170 + 114 * i);
        const float y = kBase - h[size_t(int(x))] + 4;  // just under the snow's top
        const float tilt = (fract(std::sin(1.37f * float(i) * 127.1f + 311.7f) * 43758.547f) - 0.5f) * 0.7f;
        out.push_back({x, y, tilt, World::bulbColors()[size_t(i) % World::bulbColors().size()]});
    }
    return out;
}

// The bulb's lamp sits 2.4 units up its tilted base, 7 points a unit.
constexpr float kLampUp = 2.4f * 7, kLampR = 2.15f * 7, kGlowUp = 1.2f * 7;

void say(const std::string& line) { std::fprintf(stderr, "orvane: %s\n", line.c_str()); }

}  // namespace

std::vector<float> frontHeights() {
    std::vector<float> h(kSide);
    for (int c = 0; c < kSide; ++c) {
        const float fc = float(c);
        h[size_t(c)] = 150.0f + 16.0f * std::sin(0.0062f * fc + 0.4f) + 7.0f * std::sin(0.019f * fc + 2.1f) +
                       3.0f * std::sin(0.05f * fc);
    }
    return h;
}

Layer man() {
    FigureGPU g;
    g.f0 = {512, 902, 15, 1};        // feet, scale, alpha
    g.f1 = {0.22f, 1, -0.04f, 0};    // facing a little right, a slight lean
    g.f2 = {0, 0.95f, -0.15f, 0};    // right arm raised, left arm down
    g.f3 = {0.28f, -0.12f, 0, 1};    // looking right and a little up
    g.f4 = {1, 0, 0, 0};             // top hat, snowman, first scarf colour
    g.f5 = {31, 0.35f, 0, 1};        // seed, scarf tail, awake
    g.f6 = {10, 7.4f, 0, 0.9f};      // body and head radii, a smile
    Layer l;
    l.figures = {g};
    return l;
}

Layer front() {
    Layer l;
    l.heights = frontHeights();
    PileGPU p;
    p.p0 = {0, kBase, float(kSide), 0};
    p.p1 = {0, 200, 0, 2};  // square ends, ground ledge
    p.p2 = {1, 0, 7.3f, 0};  // snow
    l.piles = {p};
    for (const Bulb& b : bulbs(l.heights)) {
        const float s = std::sin(b.tilt), k = std::cos(b.tilt);
        SpriteGPU lamp;
        lamp.a = {b.x + kLampUp * s, b.y - kLampUp * k, kLampR, 1};
        lamp.b = {rawValue(SK::bulb), b.tilt, 1, 0};
        lamp.c = b.colour;
        l.sprites.push_back(lamp);
    }
    return l;
}

Layer glow() {
    Layer l;
    l.black = true;
    for (const Bulb& b : bulbs(frontHeights())) {
        const float s = std::sin(b.tilt), k = std::cos(b.tilt);
        SpriteGPU ground;  // a flat pool of light on the snow
        ground.a = {b.x, b.y + 4, 26 * 7, 0.55f};
        ground.b = {rawValue(SK::glow), 0, 0, 0.32f};
        ground.c = b.colour;
        SpriteGPU halo;  // round, about the lamp
        halo.a = {b.x + kLampUp * s + kGlowUp * s, b.y - kLampUp * k - kGlowUp, 13 * 7, 0.75f};
        halo.b = {rawValue(SK::glow), 0, 0, 1};
        halo.c = b.colour;
        l.sprites.push_back(ground);
        l.sprites.push_back(halo);
    }
    return l;
}

bool write(Renderer& renderer, const Layer& layer, const std::string& path, std::string* why) {
    auto target = OffscreenTarget::create(kSide, kSide);
    if (!target) {
        *why = "no offscreen target of 1024 x 1024";
        return false;
    }
    FrameArena arena;
    target->bind();
    target->clear(0, 0, 0, layer.black ? 1 : 0);
    const U u = layerUniforms();
    if (!layer.piles.empty())
        renderer.drawInstances(renderer.pilePSO, arena, "piles", layer.piles.data(), layer.piles.size(),
                               sizeof(PileGPU), u, {}, layer.heights);
    if (!layer.figures.empty())
        renderer.drawInstances(renderer.figurePSO, arena, "figures", layer.figures.data(), layer.figures.size(),
                               sizeof(FigureGPU), u);
    if (!layer.sprites.empty())
        renderer.drawInstances(renderer.spritePSO, arena, "sprites", layer.sprites.data(), layer.sprites.size(),
                               sizeof(SpriteGPU), u);
    glFinish();
    const std::vector<uint8_t> pixels = target->readBGRA();
    // BGRA bytes are Qt's premultiplied ARGB32 on a little-endian machine.
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kSide; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + size_t(y) * kSide * 4, size_t(kSide) * 4);

    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        *why = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    return true;
}

int run(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        say("cannot make the icon folder '" + shownValue(dir) + "': " + ec.message());
        return 1;
    }
    std::string why;
    const std::unique_ptr<GlContext> gl = GlContext::headless(&why);
    if (!gl) {
        say("cannot render the icon layers: no GPU renderer: " + why);
        return 1;
    }
    std::unique_ptr<Renderer> renderer = Renderer::create();
    if (!renderer) {
        say("cannot render the icon layers: no GPU renderer: the shaders did not build");
        return 1;
    }
    const struct {
        const char* name;
        Layer layer;
    } layers[] = {{"man.png", man()}, {"front.png", front()}, {"glow.png", glow()}};
    int status = 0;
    for (const auto& l : layers) {
        const std::string path = dir + "/" + l.name;
        if (!write(*renderer, l.layer, path, &why)) {
            say("cannot write the icon layer '" + shownValue(path) + "': " + why);
            status = 1;
            break;
        }
    }
    renderer.reset();  // its GL objects go while the context is current
    return status;
}

}  // namespace IconRender
