// The live desktop under X11: screens from RandR monitors, windows from the window
// manager's EWMH hints, the bottom panel as the Dock, and the pointer.
//
// One X connection (X11Connection) is shared by the desk source and the pointer
// source. Every query sends all of its requests before reading any reply, so a poll
// of the window list costs one round trip to the server, not one per property.
//
// Units: X counts in pixels from the root window's top-left corner; the world counts
// in points (Qt's device-independent pixels) from the primary monitor's. Each
// monitor has its ratio of pixels to points (Qt's device pixel ratio of its screen,
// 1 on most desktops) and maps as Qt maps it: the monitor keeps its top-left corner,
// every length inside it is divided by its ratio. On a desktop whose screens differ
// the points of two screens may leave a gap or overlap, as Qt's do.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "world/Desk.h"
#include "world/PointerSource.h"

struct xcb_connection_t;

// Which modifier bits (of the X state mask) carry Alt, Super and NumLock on this
// keyboard, read from the server's modifier map.
struct ModifierBits {
    uint16_t alt = 0;
    uint16_t super = 0;
    uint16_t numLock = 0;
};

class X11Connection {
public:
    // Connects to `display` (null: $DISPLAY). Null on failure; `why` says why.
    static std::shared_ptr<X11Connection> open(const char* display = nullptr, std::string* why = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return c_; }
    uint32_t root() const { return root_; }
    // Interned once at connection (atoms are never freed by the server).
    uint32_t atom(const char* name);
    ModifierBits modifiers() const { return mods_; }
    // Re-reads the modifier map (after a keyboard mapping change).
    void refreshModifiers();

private:
    X11Connection() = default;
    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0;
    ModifierBits mods_;
    std::vector<std::pair<std::string, uint32_t>> atoms_;
};

// Reads the modifier map: which of the eight modifier bits hold which keysyms.
ModifierBits readModifierBits(xcb_connection_t* c);

class X11DeskSource final : public DeskSource {
public:
    struct Monitor;
    // Pixels per point of a monitor; empty: 1 everywhere.
    using RatioOf = std::function<double(const Monitor&)>;
    // Ratios outside this range (or not numbers) are not used: the monitor counts 1.
    static constexpr double kMinRatio = 0.25, kMaxRatio = 8;

    explicit X11DeskSource(std::shared_ptr<X11Connection> x, RatioOf ratioOf = {});

    std::vector<ScreenInfo> screens() override;
    std::optional<std::vector<WindowInfo>> windows() override;
    std::optional<DockReading> measuredDock() override;
    std::optional<DockReading> estimatedDock() override;
    uint64_t desktopChanges() override;
    int32_t ownPid() override;

    // The primary monitor's top-left corner in root pixels: the world's origin.
    int originX() const { return originX_; }
    int originY() const { return originY_; }

    // Screens and panels in root pixels, as read from the server; public so the
    // pointer source and tests can share them.
    struct Monitor {
        int x = 0, y = 0, w = 0, h = 0;
        bool primary = false;
        std::string name;   // the RandR monitor's name; empty for the bare root window
        double ratio = 1;   // pixels per point: Qt's device pixel ratio of its screen
    };
    struct Panel {            // a dock-type window, or any window's reserved struts
        int x = 0, y = 0, w = 0, h = 0;  // frame in root pixels (0 size for a strut-only window)
        bool dockType = false;
        bool visible = false;
        // _NET_WM_STRUT_PARTIAL (or _NET_WM_STRUT, spanning the whole edge)
        uint32_t strut[12] = {};
        bool hasStrut = false;
    };
    std::vector<Monitor> monitors();   // primary first; also what the mappings below use
    // Every managed window that is a dock or reserves space; where the client list holds
    // no dock, also the dock windows it leaves out (bars the window manager keeps apart).
    std::vector<Panel> panels();
    // The current desktop's work area in root pixels (_NET_WORKAREA), if the window
    // manager says it.
    struct Area {
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::optional<Area> workArea();

    // A monitor's frame in world points.
    Rect frameOf(const Monitor& m) const;
    // Root pixels in world points, at the ratio of the monitor under the middle of the
    // rectangle's top edge (where snow lies on a window), or of the nearest monitor
    // when none is under it. A point is a rectangle of no size.
    Rect toWorld(double x, double y, double w = 0, double h = 0) const;

private:
    std::vector<Panel> readPanels(const std::vector<uint32_t>& windows);
    Rect toWorld(const Monitor& m, double x, double y, double w, double h) const;
    const Monitor& monitorAt(double x, double y) const;

    std::shared_ptr<X11Connection> x_;
    RatioOf ratioOf_;
    std::vector<Monitor> monitors_;                 // as last read
    std::map<uint32_t, std::string> monitorNames_;  // RandR name atoms already asked for
    int originX_ = 0, originY_ = 0;
    uint64_t desktopChanges_ = 0;
    std::optional<uint32_t> lastDesktop_;
    struct Fixed {
        std::vector<uint32_t> types, pid;
    };
    std::map<uint32_t, Fixed> fixed_;  // per listed window, what never changes once mapped
};

class X11PointerSource final : public PointerSource {
public:
    // `desk` maps root pixels to world points (null: pixels are points); it must
    // outlive this source.
    X11PointerSource(std::shared_ptr<X11Connection> x, const X11DeskSource* desk);
    PointerReading read() override;

private:
    std::shared_ptr<X11Connection> x_;
    const X11DeskSource* desk_;
};

// Which way a panel of these root-pixel bounds lies along one of the monitors'
// edges, or none when it lies along none. A top panel is never the Dock: it plays
// the menu bar's part.
std::optional<DockEdge> panelEdge(const X11DeskSource::Panel& p, const std::vector<X11DeskSource::Monitor>& ms,
                                  size_t* monitorIndex = nullptr);
