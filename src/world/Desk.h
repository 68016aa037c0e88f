// The world's view of the desktop: screens with the bottom of their top bars, the
// windows of other programs front to back, and the Dock (the bottom panel).
//
// All rectangles are world points: origin at the top-left corner of the primary
// screen, y growing downward. A `DeskSource` reads the live desktop (X11 in
// platform/x11); with none, or while `staged`, the fields are whatever the owner
// put there (the film director and the tests stage a synthetic desktop).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + w; }
    double maxY() const { return y + h; }
    double midX() const { return x + w * 0.5; }
    double midY() const { return y + h * 0.5; }
    // Half-open on the far edges, like a screen's pixels.
    bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The primary screen's height in points (1080 until the screens are first read).
struct GlobalGeometry {
    static inline double primaryHeight = 1080;
};

// One on-screen window of another program.
struct Win {
    uint32_t id = 0;  // the window's number (the X11 window id); 0 when unknown
    Rect rect;        // frame in world points, decorations included
    friend bool operator==(const Win&, const Win&) = default;
};

// One screen as the platform reports it.
struct ScreenInfo {
    Rect frame;           // world points; the primary screen is listed first
    double topInset = 0;  // height reserved at the top (top panels' struts), points
};

// One window as the platform reports it, before the desk's filter.
struct WindowInfo {
    enum class Layer : uint8_t { normal, floating, other };
    uint32_t id = 0;
    Rect rect;                    // frame in world points
    Layer layer = Layer::normal;  // normal and keep-above windows count; menus, docks, desktop do not
    std::optional<int32_t> pid;   // owner's process id, when the window says (_NET_WM_PID)
    std::optional<double> alpha;  // opacity 0..1, when the window says
};

// Which screen edge a panel lies along.
enum class DockEdge : uint8_t { bottom, top, left, right };

// A Dock found on the desktop.
struct DockReading {
    Rect rect;  // world points; for a bottom panel its top edge is where the ledge sits
    DockEdge edge = DockEdge::bottom;
};

// What the desk needs from the live desktop. Every call is made on the main thread.
class DeskSource {
public:
    virtual ~DeskSource() = default;

    // Every screen, the primary first. Empty when there is none.
    virtual std::vector<ScreenInfo> screens() = 0;

    // Every visible window, front to back, unfiltered. None when the list cannot be had
    // (the desk then keeps the previous list).
    virtual std::optional<std::vector<WindowInfo>> windows() = 0;

    // The Dock measured directly (a panel window along a screen edge), or none.
    virtual std::optional<DockReading> measuredDock() = 0;

    // The Dock estimated when none was measured (from the screens' reserved space), or none.
    virtual std::optional<DockReading> estimatedDock() = 0;

    // A counter that grows by one at every change of the current desktop (workspace).
    virtual uint64_t desktopChanges() = 0;

    // This process's id: windows that name it are never listed. Our own overlay windows
    // must not be listed by the source in any case (they may lack a process id).
    virtual int32_t ownPid() = 0;
};

class Desk {
public:
    explicit Desk(std::unique_ptr<DeskSource> source = nullptr);

    std::vector<Win> windows;            // front to back
    std::optional<Rect> dock;            // the Dock's rectangle, when known
    std::vector<Rect> screens;           // element 0 is the primary screen
    std::vector<double> menuBarBottom;   // per screen, y of the bottom of its top bar
    double lastDockQuery = -10;          // World time of the last Dock measurement
    double platterTopInset = 0;          // how far below the panel's top edge the ledge sits
    bool staged = false;                 // a synthetic desktop: refresh and polls keep the staged values
    std::optional<std::optional<Rect>> stagedDockSeen;  // staged Dock at the last poll

    // Re-reads the screens (nothing while staged).
    void refreshScreens();
    // Replaces `windows` with the current ones (nothing while staged).
    void pollWindows();
    // Remeasures the Dock at most once a second of World time; answers whether it changed.
    bool pollDock(double now);

    // Turns this into a staged desktop with these values. The first poll reports the Dock.
    void stage(std::vector<Rect> screenRects, std::vector<double> menuBottoms, std::vector<Win> wins,
               std::optional<Rect> dockRect);

    // The filter of the window poll, one window at a time.
    static bool keepsWindow(const WindowInfo& w, int32_t ownPid);
    // The rectangle a reading gives, or none for a panel the world cannot stand on.
    std::optional<Rect> dockRect(const std::optional<DockReading>& r) const;

    DeskSource* source() const { return source_.get(); }

private:
    std::unique_ptr<DeskSource> source_;
};
