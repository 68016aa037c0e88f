// The cast's records of a frame: contact shadows and sparkles behind the figures,
// one figure per visible resident and per loose hat, balls and snowballs in front,
// splats and the pointer's snowball on the glass; and the light that the scene
// objects cast on each figure. The lanes are those of FigureGPU and SpriteGPU.
#include "residents/Cast.h"

#include "core/Lang.h"
#include "residents/CastMath.h"
#include "scenes/Autumn.h"
#include "scenes/Fireworks.h"
#include "scenes/MidAutumn.h"
#include "scenes/NewYear.h"
#include "world/Surface.h"
#include "world/World.h"

#include <cmath>

using namespace castmath;

namespace {
using Act = Snowman::Act;

constexpr float4 kShadowColour{0.16f, 0.22f, 0.38f, 1};
constexpr float4 kWhite{1, 1, 1, 0};

float flag(bool b) { return b ? 1.f : 0.f; }

// The arm written as the figure's right arm and the one written as its left: the
// front arm is always the one on the side the resident faces.
std::pair<float, float> rightAndLeftArms(const Snowman& m) {
    return m.side > 0 ? std::pair{m.armF.x, m.armB.x} : std::pair{m.armB.x, m.armF.x};
}

FigureGPU figureOf(const Snowman& m, float fade, float4 light, bool halloween) {
    const float S = 1.3f * m.scale;
    FigureGPU f;
    f.f0 = {m.x, m.y, S, m.alpha * fade};
    f.f1 = {m.facing.x, m.squash.x, m.lean.x, m.headDx.x};
    f.f2 = {m.headDy.x, 0, 0, m.blink};
    f.f3 = {m.look.x, m.look.y, 0, m.side};
    f.f4 = {0, speciesCode(m.species), 0, 0};
    f.f5 = {m.seed, 0, m.squint, m.wake};
    f.f6 = {m.bodyR, m.headR, 0, 0};
    f.f7 = light;
    const float hat = static_cast<float>(m.hat);
    switch (m.species) {
    case Species::snowman:
    case Species::yukata: {
        const auto [right, left] = rightAndLeftArms(m);
        f.f2.y = right;
        f.f2.z = left;
        f.f3.z = m.held;
        f.f4.x = m.species == Species::snowman ? (m.hatOn ? static_cast<float>(std::max(0, m.hat)) : 0.f) : hat;
        f.f4.z = static_cast<float>(m.scarf);
        f.f5.y = m.species == Species::snowman ? m.tail : m.fanAng;
        f.f6.z = flag(m.armsFront);
        f.f6.w = m.mouth;
        break;
    }
    case Species::lion:
        f.f2.y = m.gait;
        f.f2.z = m.rear.x;
        f.f4.x = hat;
        f.f5.y = m.tailWag;
        f.f6.w = m.jaw;
        break;
    case Species::rabbit:
        f.f2.y = m.earA.x;
        f.f2.z = m.earB.x;
        f.f3.z = m.prop;
        f.f4.x = hat;
        f.f5.y = m.propAng;
        f.f6.w = m.nose;
        break;
    case Species::mejiro:
    case Species::magpie: {
        const bool flying = m.act == Act::carried || m.act == Act::air || m.act == Act::fly ||
                            (m.species == Species::magpie && m.act == Act::perch);
        f.f2.y = m.flap;
        f.f2.z = flag(flying);
        f.f3.z = m.peck;
        f.f4.x = hat;
        f.f5.y = m.tail;
        f.f6.w = m.beak;
        break;
    }
    case Species::frog: {
        f.f2.y = m.croak;
        f.f2.z = m.tongue;
        f.f4.x = hat;
        f.f5.y = flag(m.lift > 2 || m.act == Act::carried || m.act == Act::air);
        if (m.tongue > 0.01f) {
            // The tongue's target in the figure's own frame (y up).
            f.f6.z = (m.tongueTgt.x - m.x) / S;
            f.f6.w = (m.y - m.tongueTgt.y) / S;
        }
        break;
    }
    case Species::squirrel:
        f.f2.y = m.flick;
        f.f2.z = m.up.x;
        f.f3.z = m.stretch;
        f.f4.x = hat;
        f.f4.z = flag(halloween && m.witch);
        f.f5.y = m.cheek;
        f.f6.z = m.prop;
        f.f6.w = m.nib;
        break;
    }
    return f;
}
} // namespace

void Cast::emit(std::vector<SpriteGPU>& back, std::vector<FigureGPU>& figures, std::vector<SpriteGPU>& front,
                std::vector<SpriteGPU>& glass) {
    const float F = world_.fade;

    // Contact shadows, shrinking to half as a hop lifts the resident 13 points.
    for (const auto& mp : men) {
        const Snowman& m = *mp;
        if (!(m.alpha > 0.01f)) continue;
        if (m.act == Act::carried || m.act == Act::air || m.act == Act::offstage || m.act == Act::fly ||
            m.act == Act::perch)
            continue;
        const float S = 1.3f * m.scale;
        back.push_back({{m.x, m.groundY + 0.2f, 1.25f * m.bodyR * S * (1 - std::min(0.5f, m.lift / 26)), 0.26f * m.alpha * F},
                        {rawValue(SK::shadow), 0, 0, 0.3f},
                        kShadowColour});
    }
    for (const auto& b : balls) {
        const auto s = b->surf.lock();
        if (b->carried || !s || !s->alive) continue;
        back.push_back({{b->p.x, b->p.y + b->r - 0.4f, 1.15f * b->r, 0.22f * F}, {rawValue(SK::shadow), 0, 0, 0.3f}, kShadowColour});
    }

    // Residents.
    const bool halloween = world_.autumn().halloween;
    for (const auto& mp : men) {
        const Snowman& m = *mp;
        if (!(m.alpha > 0.01f)) continue;
        if (m.species == Species::lion) emitScroll(m, front, F);
        figures.push_back(figureOf(m, F, lit(m), halloween));
    }

    // Loose hats: hat-only figures at their own scale.
    for (const Hat& h : hats) {
        FigureGPU f;
        f.f0 = {h.p.x, h.p.y, 1.3f, F};
        f.f1 = {0, 1, h.rot, 0};
        f.f4 = {static_cast<float>(h.type), 0, static_cast<float>(h.scarf), 1};  // in the wool it was worn in
        f.f5 = {0, 0, 0, 1};
        f.f6 = {10, h.headR, 0, 0};
        figures.push_back(f);
    }

    for (const auto& b : balls) {
        front.push_back({{b->p.x, b->p.y, b->r, F}, {rawValue(SK::snowball), b->rot, b->seed, 0}, kWhite});
    }
    for (const Shot& s : shots) {
        // Every flying ball shows the same round outline.
        if (s.kind == Shot::Kind::arc) {
            front.push_back({{s.p.x, s.p.y, s.r, F}, {rawValue(SK::snowball), s.rot, 3, 0.08f}, kWhite});
        } else {
            glass.push_back({{s.p.x, s.p.y, s.r, F}, {rawValue(SK::snowball), s.rot, 5, 0.08f}, kWhite});
        }
    }

    for (const Star& s : stars) {
        const float k = s.life / s.maxLife;
        back.push_back({{s.p.x, s.p.y, s.r * (0.6f + 0.4f * k), k * F}, {rawValue(SK::sparkle), 0.4f, 0, 0}, s.c});
    }

    for (const Splat& s : splats) {
        // Opens from half size with a slight overshoot, fades over its last 1.4 s, drips.
        const float g = std::min(1.f, s.age / 0.16f);
        const float A = 0.5f + 0.5f * (1 - (1 - g) * (1 - g));
        const float B = 1 + 0.12f * std::sin(kPi * g) * (1 - g);
        const float q = std::min(1.f, s.life / 1.4f);
        const float drip = 2.2f * std::pow(std::max(s.age - 1.4f, 0.f), 1.6f);
        glass.push_back({{s.p.x, s.p.y + drip, s.r * A * B, q * F}, {rawValue(SK::splat), 0, s.seed, std::min(1.f, 0.6f * s.age)}, kWhite});
    }

    if (world_.playMode && world_.scene.hasSnowmen()) {
        const float spin = static_cast<float>(std::fmod(0.5 * world_.time, 6.283185307179586));
        glass.push_back({{world_.cursor.x + 11, world_.cursor.y + 13, 5.2f, F}, {rawValue(SK::snowball), spin, 9, 0.06f}, kWhite});
    }
}

float4 Cast::lit(const Snowman& m) const {
    Fireworks& fw = world_.fireworks();
    NewYear& ny = world_.newYear();
    MidAutumn& ma = world_.midAutumn();
    Autumn& au = world_.autumn();
    if (!(fw.active || fw.showing || scenehooks::sparklerHeld(world_) || ny.active || ma.active || au.halloween)) {
        return {};
    }
    const float2 H = m.headCenter();
    const float4 a = fw.light({H.x, H.y - 30});
    const float4 b = ny.light(H);
    const float4 c = ma.light(H);
    const float4 d = au.light(H);
    return {std::min(a.x + b.x + c.x + d.x, 1.2f), std::min(a.y + b.y + c.y + d.y, 1.2f),
            std::min(a.z + b.z + c.z + d.z, 1.2f), 0};
}

void Cast::emitScroll(const Snowman& lion, std::vector<SpriteGPU>& front, float fade) {
    if (lion.act != Act::chew) return;
    // Opens from 2.9 s to 3.5 s of chewing and rolls up from 6.4 s to 6.8 s.
    const float a = smoothstep01((lion.t - 2.9f) / 0.6f);
    const float b = smoothstep01((lion.t - 6.4f) / 0.4f);
    const float unroll = (1 - b) * a;
    if (!(unroll > 0.01f)) return;
    const float2 M = lion.lionMouth();
    front.push_back({{M.x, M.y + 1, 16, fade}, {rawValue(SK::scroll), 0, unroll, 54}, {0, 0, 0, 0}});

    LabelDraw label;
    label.spec = LabelSpec::brush(lang::current() == Lang::hans ? "恭喜发财" : "恭喜發財", 30, true);
    label.center = {M.x, M.y + 29};
    label.height = 46;
    label.rot = 0;
    label.tint = {0.98f, 0.8f, 0.36f, fade * std::min(1.f, 1.4f * unroll)};
    label.reveal = unroll;
    label.sky = false;
    world_.frame.gLabels.push_back(std::move(label));
}
