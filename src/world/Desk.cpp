/*
 * Turns what a DeskSource reports into the plain fields the world reads. Screens must be read
 * before the Dock, because dockRect accepts a panel only when its ledge lies inside a known
 * screen. After stage has run, refreshes and polls leave the staged values alone.
 */
#include "world/Desk.h"

#include <algorithm>

Desk::Desk(std::unique_ptr<DeskSource> source) : source_(std::move(source)) {}

void Desk::refreshScreens() {
    if (staged) return;
    std::vector<ScreenInfo> list;
    if (source_) list = source_->screens();
    GlobalGeometry::primaryHeight = list.empty() ? 1080 : list.front().frame.h;
    screens.clear();
    menuBarBottom.clear();
    for (const ScreenInfo& s : list) {
        screens.push_back(s.frame);
        // The top bar ends at least 24 points below the screen's top.
        menuBarBottom.push_back(s.frame.minY() + std::max(24.0, s.topInset));
    }
}

bool Desk::keepsWindow(const WindowInfo& w, int32_t ownPid) {
    if (w.layer == WindowInfo::Layer::other) return false;
    // X11 clients need not name their process; only a window known to be ours is dropped.
    if (w.pid && *w.pid == ownPid) return false;
    // The negated test also drops an opacity of NaN, which fails every comparison. A window that
    // states no opacity passes.
    if (w.alpha && !(*w.alpha >= 0.05)) return false;
    return w.rect.w >= 120 && w.rect.h >= 60;
}

void Desk::pollWindows() {
    if (staged || !source_) return;
    std::optional<std::vector<WindowInfo>> list = source_->windows();
    // A failed read keeps the old list, while a list that was read but is empty clears it.
    if (!list) return;
    const int32_t own = source_->ownPid();
    windows.clear();
    for (const WindowInfo& w : *list) {
        if (keepsWindow(w, own)) windows.push_back(Win{w.id, w.rect});
    }
}

std::optional<Rect> Desk::dockRect(const std::optional<DockReading>& r) const {
    // Only a panel lying along a bottom edge carries a ledge; side and top panels do not.
    if (!r || r->edge != DockEdge::bottom) return std::nullopt;
    const Rect& d = r->rect;
    if (!(d.w > d.h) || !(d.w > 40)) return std::nullopt;
    Rect out{d.x, d.y + platterTopInset, d.w, d.h - platterTopInset};
    for (const Rect& s : screens) {
        // With 4 points trimmed at top and bottom, a screen from 0 to 800 accepts ledges from 4 up
        // to, but not including, 796.
        const Rect shrunk{s.x, s.y + 4, s.w, s.h - 8};
        if (shrunk.contains(out.midX(), out.minY())) return out;
    }
    return std::nullopt;
}

bool Desk::pollDock(double now) {
    if (staged) {
        // An empty outer optional means no poll since staging, so even a staged desktop without a
        // Dock reports one change.
        const bool changed = !stagedDockSeen || *stagedDockSeen != dock;
        stagedDockSeen = dock;
        return changed;
    }
    if (now - lastDockQuery <= 1) return false;
    lastDockQuery = now;
    const std::optional<Rect> old = dock;
    if (!source_) {
        dock.reset();
    } else {
        dock = dockRect(source_->measuredDock());
        // The estimate is also tried when a panel was measured but dockRect refused it.
        if (!dock) dock = dockRect(source_->estimatedDock());
    }
    return old != dock;
}

void Desk::stage(std::vector<Rect> screenRects, std::vector<double> menuBottoms, std::vector<Win> wins,
                 std::optional<Rect> dockRect) {
    staged = true;
    screens = std::move(screenRects);
    menuBarBottom = std::move(menuBottoms);
    windows = std::move(wins);
    dock = dockRect;
    stagedDockSeen.reset();
    GlobalGeometry::primaryHeight = screens.empty() ? 1080 : screens.front().h;
}
