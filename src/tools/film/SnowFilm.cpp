#include "tools/film/SnowFilm.h"

#include "residents/Cast.h"
#include "residents/Snowman.h"
#include "tools/film/Film.h"
#include "world/World.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Film {

namespace {

using Act = Snowman::Act;

// A coordinate as the log lines write it: truncated toward zero.
std::string whole(double v) {
    if (!std::isfinite(v)) return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(v));
    return text;
}

std::string pointText(float x, float y) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(x), static_cast<double>(y));
    return text;
}

// Points on a resident, read at every frame so that the pointer tracks it.
PointerTarget riderHandle(const std::shared_ptr<Snowman>& m) {
    return [m] {
        const float2 h = m->headCenter();
        return float2{h.x + 1, h.y - 1};
    };
}
PointerTarget targetHandle(const std::shared_ptr<Snowman>& m) {
    return [m] {
        const float2 h = m->headCenter();
        return float2{h.x, h.y + 4};
    };
}

} // namespace

std::shared_ptr<Snowman> snowman(World& world, float nearX, bool onStage) {
    const std::shared_ptr<Surface> stage = world.stage();
    std::shared_ptr<Snowman> best;
    float bestDistance = 0;
    for (const auto& m : world.cast().men) {
        if (Snowman::isBusy(m->act)) continue;
        // The very ledge object: a resident on another ledge at the same height is not on stage.
        if (onStage && m->surf.lock() != stage) continue;
        const float d = std::fabs(m->x - nearX);
        if (!best || d < bestDistance) {
            best = m;
            bestDistance = d;
        }
    }
    return best;
}

std::shared_ptr<Snowman> nearest640(const std::vector<std::shared_ptr<Snowman>>& men) {
    std::shared_ptr<Snowman> best;
    float bestDistance = 0;
    for (const auto& m : men) {
        const float d = std::fabs(m->x - 640.f);
        if (!best || d < bestDistance) {
            best = m;
            bestDistance = d;
        }
    }
    return best;
}

SnowFilm::SnowFilm(Recorder& recorder) : rec_(recorder) {}

void SnowFilm::record() {
    Recorder& r = rec_;
    Cast& cast = r.world().cast();
    const QRectF dock = r.dockRect();

    // The world runs on while the pointer waits beyond the right edge.
    r.hold(1.2);

    // Pick the rider off the Dock's left part.
    rider_ = snowman(r.world(), static_cast<float>(dock.x()) + 0.3f * static_cast<float>(dock.width()), true);
    if (!rider_) fail("no snowman on the Dock");
    const PointerTarget onRider = riderHandle(rider_);
    r.move(onRider, 1.4, 0);
    r.follow(onRider, 0.6);
    r.pointer.button = true;
    if (!cast.grab({r.pointer.x, r.pointer.y}) &&
        !cast.grab(rider_->world({0, rider_->bodyR * rider_->squash.x})))
        fail("grab missed " + std::to_string(rider_->id) + " at " + pointText(r.pointer.x, r.pointer.y));

    // Carry it over in a lifted curve and drop it just above the front window.
    r.move(
        [&r] {
            const QRectF f = r.frontWindow;
            return float2{static_cast<float>(f.x()) + 72, static_cast<float>(f.y()) - 56};
        },
        1.3, 50);
    r.move(
        [&r] {
            const QRectF f = r.frontWindow;
            return float2{static_cast<float>(f.x()) + 74, static_cast<float>(f.y()) - 50};
        },
        0.25, 0);
    r.pointer.button = false;
    cast.release();

    dragWindow();
    throwAtTarget();
}

void SnowFilm::dragWindow() {
    Recorder& r = rec_;
    const PointerTarget titleBar = [&r] {
        const QRectF f = r.frontWindow;
        return float2{static_cast<float>(f.x()) + 130, static_cast<float>(f.y()) + 13};
    };
    r.move(titleBar, 0.9, 0);
    r.hold(0.3);

    // Up and to the right, the rider on top.
    r.pointer.button = true;
    const QPointF from = r.frontWindow.topLeft();
    r.move(titleBar, 1.5, 0, [&r, from](double e) {
        r.frontWindow.moveTopLeft({from.x() + 170 * e, from.y() - 30 * e});
        r.restageDesktop();
    });

    // The first jerk goes the way the rider has less room, to shake it the hardest.
    const QRectF f = r.frontWindow;
    const float x = rider_->x;
    const float flick = static_cast<float>(f.right()) - x > x - static_cast<float>(f.left()) ? -1.f : 1.f;
    log("rider " + std::to_string(rider_->id) + " x=" + whole(x) +
        " act=" + std::string(Snowman::actName(rider_->act)) + " window " + whole(f.left()) + "\u2026" +
        whole(f.right()) + " flick " + (flick < 0 ? "-1.0" : "1.0"));

    struct Jerk {
        float dx;
        double seconds;
    };
    for (const Jerk& j : {Jerk{140 * flick, 0.1}, Jerk{-140 * flick, 0.12}, Jerk{0, 0.35}}) {
        const double x1 = r.frontWindow.x();
        r.move(titleBar, j.seconds, 0, [&r, x1, dx = static_cast<double>(j.dx)](double e) {
            r.frontWindow.moveLeft(x1 + dx * e);
            r.restageDesktop();
        });
    }
    r.pointer.button = false;
    r.hold(1.0);
}

void SnowFilm::throwAtTarget() {
    Recorder& r = rec_;
    World& world = r.world();
    const QRectF dock = r.dockRect();

    target_ =
        snowman(world, static_cast<float>(dock.right()) - 0.22f * static_cast<float>(dock.width()), true);
    if (!target_) fail("no target");
    const std::shared_ptr<Surface> stage = world.stage();
    for (const auto& m : world.cast().men)
        log("man " + std::to_string(m->id) + " x=" + whole(m->x) + " y=" + whole(m->y) +
            " act=" + std::string(Snowman::actName(m->act)) +
            " onStage=" + (m->surf.lock() == stage ? "true" : "false"));

    const PointerTarget onTarget = targetHandle(target_);
    r.move(onTarget, 1.2, 0);
    // Alt held alone long enough turns the gesture on; the throw goes through the
    // cast, not through a scripted click.
    r.pointer.option = true;
    r.follow(onTarget, 0.25);
    world.cast().userThrow({r.pointer.x, r.pointer.y});
    r.follow(onTarget, 0.25);
    r.pointer.option = false;

    const float2 away{static_cast<float>(r.W()) * 0.64f, static_cast<float>(r.H()) * 0.32f};
    r.move([away] { return away; }, 1.4, 0);
    r.hold(6.5, {{4.2, "still_splat"}});
}

} // namespace Film
