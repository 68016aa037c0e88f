// The bamboo at the right end of the home ledge and the wish strips on its hooks.
#include "scenes/Qixi.h"

#include "core/Lang.h"
#include "core/Random.h"
#include "render/SasaHooks.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

// The same twelve points the bamboo drawing grows its branches to.
const std::array<float2, 12> Qixi::hooks = std::to_array(kSasaHooks);

const std::array<const char*, 12> Qixi::wishes = {"心想事成", "平安喜乐", "岁岁平安", "万事胜意", "得偿所愿", "花好月圆",
                                                   "早日相见", "前程似锦", "喜乐常安", "天天开心", "金榜题名", "身体健康"};
const std::array<const char*, 12> Qixi::wishesTC = {"心想事成", "平安喜樂", "歲歲平安", "萬事勝意", "得償所願", "花好月圓",
                                                     "早日相見", "前程似錦", "喜樂常安", "天天開心", "金榜題名", "身體健康"};

std::optional<float2> Qixi::bambooBase() const {
    // The Dock's ledge when there is one, even a short one; else the first screen's bottom.
    const Surface* ledge = world_.dockSurf ? world_.dockSurf.get()
                                           : (world_.grounds.empty() ? nullptr : world_.grounds.front().get());
    if (!ledge || ledge->n < 201) return std::nullopt;
    return float2{ledge->x0 + static_cast<float>(ledge->n - 1) - 34, ledge->y + 1};
}

void Qixi::addStrip(int hook) {
    const auto& list = lang::current() == Lang::hant ? wishesTC : wishes;
    Strip s;
    s.wish = list[static_cast<size_t>(nextWish % 12)];
    // One or two on, so consecutive strips skip about every third text.
    nextWish += 1 + static_cast<int>(rng.next() & 1);
    s.hook = hook;
    s.len = 44 + 8 * rng.unit();
    s.ang = -0.1f + 0.2f * rng.unit();
    s.av = 0;
    s.color = static_cast<float>(strips.size() % 5);
    s.age = 0;
    strips.push_back(std::move(s));
}

void Qixi::hangWish() {
    if (!bambooBase()) return;
    int hook = -1;
    for (int h = 0; h < 12 && hook < 0; ++h) {
        const bool used = std::any_of(strips.begin(), strips.end(), [h](const Strip& s) { return s.hook == h; });
        if (!used) hook = h;
    }
    if (hook < 0) {
        // Every hook is taken: the oldest strip makes room.
        hook = strips.front().hook;
        strips.erase(strips.begin());
    }
    addStrip(hook);
    strips.back().av = -1.6f + 3.2f * rng.unit();
    swayV += 0.6f;
}

void Qixi::swingStrips(float dt, float2 pointer) {
    const float c = static_cast<float>(std::fmod(clock, 1e5));
    float target = 0.0004f * world_.wind + 0.02f * noise1(0.3f * c);
    if (const auto b = bambooBase()) {
        if (std::fabs(pointer.x - b->x) < 50 && pointer.y > b->y - 160 && pointer.y < b->y)
            target += std::clamp(0.00005f * world_.cursorV.x, -0.06f, 0.06f);
    }
    swayV += (18 * (target - sway) - 2.4f * swayV) * dt;
    sway += swayV * dt;
    for (size_t i = 0; i < strips.size(); ++i) {
        Strip& s = strips[i];
        s.age += dt;
        const float drive = -0.4f * swayV + 0.25f * noise1(3.1f * static_cast<float>(i) + 0.7f * c) + 0.003f * world_.wind;
        s.av += (8 * drive - (588 / s.len) * std::sin(s.ang) - 1.8f * s.av) * dt;
        s.ang += s.av * dt;
    }
}
