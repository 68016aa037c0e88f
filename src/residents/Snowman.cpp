/*
 * Sets up a resident and turns its pose springs into the points where hands, heads and effects go.
 * Local points are built from body size, squash and head offsets; `world` then applies lean, scale
 * and the y flip. Outside construction no field changes, so a result holds only for the pose at
 * the moment of the call.
 */
#include "residents/Snowman.h"

#include "residents/CastRecords.h"
#include "world/Surface.h"

#include <algorithm>
#include <cmath>

std::string_view Snowman::actName(Act a) {
    // Entries must keep the order of `Act`. A list shorter than `actCount` still compiles and
    // yields empty names at its end.
    static constexpr std::array<std::string_view, actCount> names = {
        "rise",     "idle",  "walk",   "scoop", "windup", "recoil", "dizzy", "carried", "air",   "offstage",
        "fetchHat", "build", "wave",   "sink",  "senko",  "qing",   "chew",  "pounce",  "shake", "pound",
        "nibble",   "gaze",  "binky",  "fly",   "perch",  "forage", "cache", "dive",
    };
    const size_t i = static_cast<size_t>(a);
    return i < names.size() ? names[i] : std::string_view("?");
}

bool Snowman::isFree() const {
    return (act == Act::idle || act == Act::walk || act == Act::wave) && !project;
}

Snowman::Snowman() = default;

Snowman::Snowman(int id_, float x_, const std::shared_ptr<Surface>& surf_, float bodyR_, float headR_, int hat_,
                 int scarf_)
    : id(id_), x(x_), surf(surf_), bodyR(bodyR_), headR(headR_), hat(hat_), scarf(scarf_) {
    seed = 100 * rng.unit();
    side = rng.unit() < 0.5f ? -1.f : 1.f;
    y = groundY = surf_ ? surf_->topAt(x) + 1.3f : 0.f;
}

Snowman::~Snowman() = default;

float2 Snowman::world(float2 p) const {
    const float L = lean.x;
    const float g = 1.3f * scale;
    const float c = std::cos(L), s = std::sin(L);
    // Positive lean tips the head left: a point straight above the feet gets x - g * p.y * sin(L).
    return {x + g * (p.x * c - p.y * s), y - g * (p.x * s + p.y * c)};
}

float2 Snowman::headTopLocal() const {
    return {headDx.x, 2 * bodyR * squash.x + 1.6f * headR + headDy.x};
}

float2 Snowman::headCenter() const {
    if (species == Species::squirrel) return world(sqHeadLocal());
    return world({headDx.x, 2 * bodyR * squash.x + 0.72f * headR + headDy.x});
}

float2 Snowman::sqHeadLocal() const {
    // The spring overshoots; only 0..1 places the head.
    const float s = std::min(1.f, std::max(0.f, up.x));
    return {side * bodyR * (1.08f + (0.28f - 1.08f) * s) + headDx.x,
            bodyR * (1.3f + (2.3f * squash.x - 1.3f) * s) + headDy.x};
}

float2 Snowman::lionMouth() const {
    const float2 h = headCenter();
    const float g = 1.3f * scale;
    // Added after `world`, so lean moves the head centre but does not turn this offset. At scale
    // 1, full rearing lifts the mouth 19.5 points.
    return {h.x + g * (0.3f * headR * facing.x - 2.25f * side * rear.x), h.y + g * (0.45f * headR - 15 * rear.x)};
}

float2 Snowman::hand(float s) const {
    const float A = s == side ? armF.x : armB.x;
    // Squashing pushes the shoulders outward: 0.62 at rest, at most about 0.98, because the 0.4
    // floor also keeps the root above zero.
    const float widen = 0.62f / std::sqrt(std::max(0.4f, squash.x));
    return world({s * bodyR * (1.35f * std::cos(A) + widen), bodyR * (1.38f * squash.x + 1.35f * std::sin(A))});
}

float2 Snowman::kidHand(float s) const {
    const float A = (s == side ? armF.x : armB.x) - 0.6f;
    return world({s * bodyR * (0.57f + 0.95f * std::cos(A)), 2 * bodyR * squash.x + 0.95f * bodyR * std::sin(A) - 2});
}
