#include "platform/x11/X11Desktop.h"

#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace {

// Atoms every query needs, interned in one batch at connection.
const char* const kAtoms[] = {
    "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP", "_NET_WM_DESKTOP",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SHADED", "_NET_WM_PID",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL", "_NET_WORKAREA",
};

constexpr uint32_t kAllDesktops = 0xFFFFFFFFu;
constexpr int kEdgeSlack = 2;  // pixels a panel may sit off a screen edge and still lie along it

// Keysyms of the modifier keys we look for.
constexpr uint32_t kAltL = 0xffe9, kAltR = 0xffea, kMetaL = 0xffe7, kMetaR = 0xffe8;
constexpr uint32_t kSuperL = 0xffeb, kSuperR = 0xffec, kNumLock = 0xff7f;

// A property's 32-bit items from a reply (which may be null: window gone, no property).
std::vector<uint32_t> items32(xcb_get_property_reply_t* r) {
    std::vector<uint32_t> v;
    if (r && r->format == 32 && r->type != XCB_ATOM_NONE) {
        auto* p = static_cast<const uint32_t*>(xcb_get_property_value(r));
        v.assign(p, p + xcb_get_property_value_length(r) / 4);
    }
    return v;
}

xcb_get_property_cookie_t ask(xcb_connection_t* c, uint32_t w, uint32_t atom, uint32_t length = 64) {
    return xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
}

// The window manager's lists on the root are read whole: a cut list would lose the
// windows on top, which come last. The server sends only what is there.
constexpr uint32_t kWholeList = 1u << 24;

// Reads a reply and drops any error with it, so that a window that vanished between
// the list and its properties costs nothing but its own entry.
std::vector<uint32_t> take(xcb_connection_t* c, xcb_get_property_cookie_t k) {
    xcb_generic_error_t* e = nullptr;
    auto* r = xcb_get_property_reply(c, k, &e);
    auto v = items32(r);
    free(r);
    free(e);
    return v;
}

template <class Reply, class Cookie, class Fn>
Reply* reply(xcb_connection_t* c, Cookie k, Fn fn) {
    xcb_generic_error_t* e = nullptr;
    Reply* r = fn(c, k, &e);
    free(e);
    return r;
}

bool overlaps(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

// The root window's size now: the connection's setup keeps the size it had when we
// connected, and RandR may have changed it since.
std::pair<int, int> rootSize(xcb_connection_t* c, uint32_t root) {
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::pair<int, int> size{s->width_in_pixels, s->height_in_pixels};
    if (auto* g = reply<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, root), xcb_get_geometry_reply)) {
        size = {g->width, g->height};
        free(g);
    }
    return size;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Connection

std::shared_ptr<X11Connection> X11Connection::open(const char* display, std::string* why) {
    std::shared_ptr<X11Connection> x(new X11Connection);
    x->c_ = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(x->c_)) {
        if (why) *why = std::string("cannot connect to the X server ") + (display ? display : (getenv("DISPLAY") ?: "(DISPLAY unset)"));
        return nullptr;
    }
    x->root_ = xcb_setup_roots_iterator(xcb_get_setup(x->c_)).data->root;
    std::vector<xcb_intern_atom_cookie_t> ks;
    for (const char* n : kAtoms) ks.push_back(xcb_intern_atom(x->c_, 0, uint16_t(strlen(n)), n));
    for (size_t i = 0; i < ks.size(); ++i) {
        auto* r = reply<xcb_intern_atom_reply_t>(x->c_, ks[i], xcb_intern_atom_reply);
        x->atoms_.push_back({kAtoms[i], r ? r->atom : uint32_t(XCB_ATOM_NONE)});
        free(r);
    }
    x->refreshModifiers();
    return x;
}

X11Connection::~X11Connection() {
    if (c_) xcb_disconnect(c_);
}

uint32_t X11Connection::atom(const char* name) {
    for (auto& [n, a] : atoms_)
        if (n == name) return a;
    auto* r = reply<xcb_intern_atom_reply_t>(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name),
                                             xcb_intern_atom_reply);
    uint32_t a = r ? r->atom : uint32_t(XCB_ATOM_NONE);
    free(r);
    atoms_.push_back({name, a});
    return a;
}

void X11Connection::refreshModifiers() { mods_ = readModifierBits(c_); }

ModifierBits readModifierBits(xcb_connection_t* c) {
    ModifierBits bits;
    const xcb_setup_t* setup = xcb_get_setup(c);
    uint8_t first = setup->min_keycode;
    uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    auto mk = xcb_get_modifier_mapping(c);
    auto kk = xcb_get_keyboard_mapping(c, first, count);
    auto* mods = reply<xcb_get_modifier_mapping_reply_t>(c, mk, xcb_get_modifier_mapping_reply);
    auto* keys = reply<xcb_get_keyboard_mapping_reply_t>(c, kk, xcb_get_keyboard_mapping_reply);
    if (mods && keys) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keys);
        int perCode = keys->keysyms_per_keycode;
        int symCount = xcb_get_keyboard_mapping_keysyms_length(keys);
        for (int mod = 0; mod < 8; ++mod) {
            for (int k = 0; k < mods->keycodes_per_modifier; ++k) {
                xcb_keycode_t code = codes[mod * mods->keycodes_per_modifier + k];
                if (code < first) continue;
                for (int s = 0; s < perCode; ++s) {
                    int at = (code - first) * perCode + s;
                    if (at >= symCount) break;
                    uint32_t sym = syms[at];
                    uint16_t bit = uint16_t(1u << mod);
                    if (sym == kAltL || sym == kAltR || sym == kMetaL || sym == kMetaR) bits.alt |= bit;
                    if (sym == kSuperL || sym == kSuperR) bits.super |= bit;
                    if (sym == kNumLock) bits.numLock |= bit;
                }
            }
        }
    }
    free(mods);
    free(keys);
    // The usual places when the map says nothing.
    if (!bits.alt) bits.alt = XCB_MOD_MASK_1;
    if (!bits.super) bits.super = XCB_MOD_MASK_4;
    return bits;
}

// ---------------------------------------------------------------------------------
// Desk source

X11DeskSource::X11DeskSource(std::shared_ptr<X11Connection> x, RatioOf ratioOf)
    : x_(std::move(x)), ratioOf_(std::move(ratioOf)) {
    monitors();
}

// As Qt maps a screen's native pixels to its device-independent ones: the monitor's
// top-left corner stays where it is, the rest shrinks toward it.
Rect X11DeskSource::toWorld(const Monitor& m, double x, double y, double w, double h) const {
    const double r = m.ratio;
    return Rect{m.x + (x - m.x) / r - originX_, m.y + (y - m.y) / r - originY_, w / r, h / r};
}

Rect X11DeskSource::frameOf(const Monitor& m) const { return toWorld(m, m.x, m.y, m.w, m.h); }

Rect X11DeskSource::toWorld(double x, double y, double w, double h) const {
    return toWorld(monitorAt(x + w / 2, y), x, y, w, h);
}

const X11DeskSource::Monitor& X11DeskSource::monitorAt(double x, double y) const {
    static const Monitor kNone;  // monitors() always leaves one; this is only a guard
    if (monitors_.empty()) return kNone;
    const Monitor* nearest = &monitors_.front();
    double best = -1;
    for (const Monitor& m : monitors_) {
        if (x >= m.x && x < m.x + m.w && y >= m.y && y < m.y + m.h) return m;
        const double dx = std::max({m.x - x, 0.0, x - (m.x + m.w)});
        const double dy = std::max({m.y - y, 0.0, y - (m.y + m.h)});
        const double d = dx * dx + dy * dy;
        if (best < 0 || d < best) {
            best = d;
            nearest = &m;
        }
    }
    return *nearest;
}

int32_t X11DeskSource::ownPid() { return int32_t(getpid()); }

std::vector<X11DeskSource::Monitor> X11DeskSource::monitors() {
    xcb_connection_t* c = x_->xcb();
    std::vector<Monitor> list;
    std::vector<uint32_t> nameAtoms;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (ext && ext->present) {
        auto* r = reply<xcb_randr_get_monitors_reply_t>(c, xcb_randr_get_monitors(c, x_->root(), 1),
                                                        xcb_randr_get_monitors_reply);
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem; xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                if (m->width == 0 || m->height == 0) continue;
                Monitor one;
                one.x = m->x;
                one.y = m->y;
                one.w = m->width;
                one.h = m->height;
                one.primary = m->primary != 0;
                list.push_back(one);
                nameAtoms.push_back(m->name);
            }
            free(r);
        }
    }
    // A name atom means the same for the server's life: each is asked for once, all
    // new ones in one round trip.
    std::vector<std::pair<uint32_t, xcb_get_atom_name_cookie_t>> asks;
    for (uint32_t a : nameAtoms)
        if (a != XCB_ATOM_NONE && !monitorNames_.count(a)) asks.push_back({a, xcb_get_atom_name(c, a)});
    for (auto& [a, k] : asks) {
        auto* r = reply<xcb_get_atom_name_reply_t>(c, k, xcb_get_atom_name_reply);
        monitorNames_[a] = r ? std::string(xcb_get_atom_name_name(r), size_t(xcb_get_atom_name_name_length(r))) : "";
        free(r);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        auto name = monitorNames_.find(nameAtoms[i]);
        if (name != monitorNames_.end()) list[i].name = name->second;
    }
    if (list.empty()) {
        // No RandR monitors: the whole root window is the one screen.
        Monitor root;
        std::tie(root.w, root.h) = rootSize(c, x_->root());
        root.primary = true;
        list.push_back(root);
    }
    auto primary = std::find_if(list.begin(), list.end(), [](const Monitor& m) { return m.primary; });
    if (primary != list.end()) std::rotate(list.begin(), primary, primary + 1);
    for (Monitor& m : list) {
        const double r = ratioOf_ ? ratioOf_(m) : 1.0;
        m.ratio = r >= kMinRatio && r <= kMaxRatio ? r : 1.0;  // NaN fails both tests
    }
    originX_ = list.front().x;
    originY_ = list.front().y;
    monitors_ = list;
    return list;
}

std::vector<X11DeskSource::Panel> X11DeskSource::panels() {
    xcb_connection_t* c = x_->xcb();
    const auto ids = take(c, ask(c, x_->root(), x_->atom("_NET_CLIENT_LIST"), kWholeList));
    auto out = readPanels(ids);
    if (std::any_of(out.begin(), out.end(), [](const Panel& p) { return p.dockType && p.visible; })) return out;
    // Some window managers keep their bars out of the client list (i3 with i3bar):
    // look for dock windows among the root's children and the windows framed by them.
    std::vector<uint32_t> top;
    if (auto* tree = reply<xcb_query_tree_reply_t>(c, xcb_query_tree(c, x_->root()), xcb_query_tree_reply)) {
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        top.assign(kids, kids + xcb_query_tree_children_length(tree));
        free(tree);
    }
    std::vector<xcb_query_tree_cookie_t> below;
    below.reserve(top.size());
    for (uint32_t w : top) below.push_back(xcb_query_tree(c, w));
    std::vector<uint32_t> more;
    for (size_t i = 0; i < top.size(); ++i) {
        more.push_back(top[i]);
        if (auto* tree = reply<xcb_query_tree_reply_t>(c, below[i], xcb_query_tree_reply)) {
            const xcb_window_t* kids = xcb_query_tree_children(tree);
            more.insert(more.end(), kids, kids + xcb_query_tree_children_length(tree));
            free(tree);
        }
    }
    std::erase_if(more, [&](uint32_t w) { return std::find(ids.begin(), ids.end(), w) != ids.end(); });
    for (const Panel& p : readPanels(more))
        if (p.dockType && p.visible) out.push_back(p);
    return out;
}

std::vector<X11DeskSource::Panel> X11DeskSource::readPanels(const std::vector<uint32_t>& ids) {
    xcb_connection_t* c = x_->xcb();
    struct Ask {
        xcb_get_property_cookie_t type, partial, strut, state;
        xcb_get_window_attributes_cookie_t attrs;
        xcb_get_geometry_cookie_t geo;
        xcb_translate_coordinates_cookie_t pos;
    };
    std::vector<Ask> asks;
    asks.reserve(ids.size());
    for (uint32_t w : ids) {
        asks.push_back({ask(c, w, x_->atom("_NET_WM_WINDOW_TYPE")), ask(c, w, x_->atom("_NET_WM_STRUT_PARTIAL")),
                        ask(c, w, x_->atom("_NET_WM_STRUT")), ask(c, w, x_->atom("_NET_WM_STATE")),
                        xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                        xcb_translate_coordinates(c, w, x_->root(), 0, 0)});
    }
    const uint32_t dockType = x_->atom("_NET_WM_WINDOW_TYPE_DOCK");
    const uint32_t hidden = x_->atom("_NET_WM_STATE_HIDDEN");
    const auto [rootW, rootH] = rootSize(c, x_->root());
    std::vector<Panel> out;
    for (auto& a : asks) {
        auto types = take(c, a.type);
        auto partial = take(c, a.partial);
        auto strut = take(c, a.strut);
        auto state = take(c, a.state);
        auto* attrs = reply<xcb_get_window_attributes_reply_t>(c, a.attrs, xcb_get_window_attributes_reply);
        auto* geo = reply<xcb_get_geometry_reply_t>(c, a.geo, xcb_get_geometry_reply);
        auto* pos = reply<xcb_translate_coordinates_reply_t>(c, a.pos, xcb_translate_coordinates_reply);
        Panel p;
        p.dockType = std::find(types.begin(), types.end(), dockType) != types.end();
        p.visible = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE &&
                    std::find(state.begin(), state.end(), hidden) == state.end();
        if (geo && pos) {
            p.x = pos->dst_x - geo->border_width;
            p.y = pos->dst_y - geo->border_width;
            p.w = geo->width + 2 * geo->border_width;
            p.h = geo->height + 2 * geo->border_width;
        }
        if (partial.size() >= 12) {
            std::copy_n(partial.begin(), 12, p.strut);
            p.hasStrut = true;
        } else if (strut.size() >= 4) {
            // The old form reserves each edge along its whole length.
            std::copy_n(strut.begin(), 4, p.strut);
            for (int i = 4; i < 12; i += 2) {
                p.strut[i] = 0;
                p.strut[i + 1] = 0xFFFFFFFFu;
            }
            p.hasStrut = true;
        }
        // A client's numbers are not trusted: an edge reserving more than the whole root
        // is ignored, and the ranges are cut to what X coordinates can be (16 bits), so
        // the sums below cannot overflow.
        for (int i = 0; i < 4; ++i)
            if (p.strut[i] > uint32_t(i < 2 ? rootW : rootH)) p.strut[i] = 0;
        for (int i = 4; i < 12; ++i) p.strut[i] = std::min<uint32_t>(p.strut[i], 0xFFFFu);
        if (p.hasStrut && std::all_of(p.strut, p.strut + 4, [](uint32_t v) { return v == 0; })) p.hasStrut = false;
        free(attrs);
        free(geo);
        free(pos);
        if (p.dockType || p.hasStrut) out.push_back(p);
    }
    return out;
}

std::optional<DockEdge> panelEdge(const X11DeskSource::Panel& p, const std::vector<X11DeskSource::Monitor>& ms,
                                  size_t* monitorIndex) {
    if (p.w <= 0 || p.h <= 0) return std::nullopt;
    for (size_t i = 0; i < ms.size(); ++i) {
        const auto& m = ms[i];
        bool acrossX = overlaps(p.x, p.x + p.w, m.x, m.x + m.w);
        bool acrossY = overlaps(p.y, p.y + p.h, m.y, m.y + m.h);
        std::optional<DockEdge> edge;
        if (p.w > p.h && acrossX && std::abs(p.y + p.h - (m.y + m.h)) <= kEdgeSlack) edge = DockEdge::bottom;
        else if (p.w > p.h && acrossX && std::abs(p.y - m.y) <= kEdgeSlack) edge = DockEdge::top;
        else if (p.h > p.w && acrossY && std::abs(p.x - m.x) <= kEdgeSlack) edge = DockEdge::left;
        else if (p.h > p.w && acrossY && std::abs(p.x + p.w - (m.x + m.w)) <= kEdgeSlack) edge = DockEdge::right;
        if (edge) {
            if (monitorIndex) *monitorIndex = i;
            return edge;
        }
    }
    return std::nullopt;
}

std::vector<ScreenInfo> X11DeskSource::screens() {
    auto ms = monitors();
    auto ps = panels();
    const auto area = workArea();
    const bool topReserved = std::any_of(ps.begin(), ps.end(), [&](const Panel& p) {
        size_t at = 0;
        return p.visible && (p.strut[2] > 0 || (p.dockType && panelEdge(p, ms, &at) == DockEdge::top));
    });
    std::vector<ScreenInfo> out;
    for (size_t i = 0; i < ms.size(); ++i) {
        const auto& m = ms[i];
        int inset = 0;
        for (const auto& p : ps) {
            if (!p.visible) continue;
            // A panel along this monitor's top edge, by its bounds.
            size_t at = 0;
            if (p.dockType && panelEdge(p, {m}, &at) == DockEdge::top) inset = std::max(inset, p.y + p.h - m.y);
            // Rows reserved from the root's top edge that reach into this monitor.
            uint32_t top = p.strut[2];
            if (top > 0 && overlaps(int(p.strut[8]), int(std::min<uint32_t>(p.strut[9], 0x7FFFFFFEu)) + 1, m.x,
                                    m.x + m.w))
                inset = std::max(inset, int(top) - m.y);
        }
        // A top bar that is no window (GNOME Shell's) shows only in the work area: its
        // top edge, where it spans a monitor on the root's top edge, bounds the sky.
        // Where panels reserve the top themselves, they say more than the work area,
        // which is one rectangle for all monitors.
        if (!topReserved && area && m.y == 0 && area->x <= m.x && area->x + area->w >= m.x + m.w)
            inset = std::max(inset, area->y);
        inset = std::clamp(inset, 0, m.h);
        out.push_back({frameOf(m), inset / m.ratio});
    }
    return out;
}

std::optional<DockReading> X11DeskSource::measuredDock() {
    auto ms = monitors();
    auto ps = panels();
    // A bottom panel first (where the Dock sits), then one at the left or right.
    for (DockEdge want : {DockEdge::bottom, DockEdge::left, DockEdge::right}) {
        for (size_t i = 0; i < ms.size(); ++i) {
            for (const auto& p : ps) {
                size_t at = 0;
                if (!p.dockType || !p.visible) continue;
                if (panelEdge(p, ms, &at) != want || at != i) continue;
                return DockReading{toWorld(ms[i], p.x, p.y, p.w, p.h), want};
            }
        }
    }
    return std::nullopt;
}

std::optional<DockReading> X11DeskSource::estimatedDock() {
    xcb_connection_t* c = x_->xcb();
    auto ms = monitors();
    auto ps = panels();
    const auto [rootW, rootH] = rootSize(c, x_->root());

    // Per monitor and edge, the space the struts of mapped windows reserve.
    struct Gaps { int bottom = 0, left = 0, right = 0; };
    std::vector<Gaps> gaps(ms.size());
    for (size_t i = 0; i < ms.size(); ++i) {
        const auto& m = ms[i];
        for (const auto& p : ps) {
            if (!p.visible || !p.hasStrut) continue;
            auto end = [](uint32_t v) { return int(std::min<uint32_t>(v, 0x7FFFFFFEu)) + 1; };
            uint32_t left = p.strut[0], right = p.strut[1], bottom = p.strut[3];
            if (bottom && overlaps(int(p.strut[10]), end(p.strut[11]), m.x, m.x + m.w))
                gaps[i].bottom = std::max(gaps[i].bottom, m.y + m.h - (rootH - int(bottom)));
            if (left && overlaps(int(p.strut[4]), end(p.strut[5]), m.y, m.y + m.h))
                gaps[i].left = std::max(gaps[i].left, int(left) - m.x);
            if (right && overlaps(int(p.strut[6]), end(p.strut[7]), m.y, m.y + m.h))
                gaps[i].right = std::max(gaps[i].right, m.x + m.w - (rootW - int(right)));
        }
    }
    // Without struts, the work area of the current desktop (one rectangle for all
    // monitors, so it only speaks for monitors on the root's edges).
    bool anyStrut = std::any_of(gaps.begin(), gaps.end(), [](const Gaps& g) { return g.bottom || g.left || g.right; });
    if (!anyStrut) {
        if (const auto area = workArea()) {
            const int ax = area->x, ay = area->y, aw = area->w, ah = area->h;
            for (size_t i = 0; i < ms.size(); ++i) {
                const auto& m = ms[i];
                if (m.y + m.h == rootH && ax <= m.x && ax + aw >= m.x + m.w) gaps[i].bottom = m.y + m.h - (ay + ah);
                if (m.x == 0 && ay <= m.y && ay + ah >= m.y + m.h) gaps[i].left = ax - m.x;
                if (m.x + m.w == rootW && ay <= m.y && ay + ah >= m.y + m.h) gaps[i].right = m.x + m.w - (ax + aw);
            }
        }
    }
    constexpr int kMinGap = 20;  // less is a thin border, not a panel
    for (DockEdge want : {DockEdge::bottom, DockEdge::left, DockEdge::right}) {
        for (size_t i = 0; i < ms.size(); ++i) {
            const auto& m = ms[i];
            const auto& g = gaps[i];
            if (want == DockEdge::bottom && g.bottom > kMinGap && g.bottom < m.h)
                return DockReading{toWorld(m, m.x, m.y + m.h - g.bottom, m.w, g.bottom), want};
            if (want == DockEdge::left && g.left > kMinGap && g.left < m.w)
                return DockReading{toWorld(m, m.x, m.y, g.left, m.h), want};
            if (want == DockEdge::right && g.right > kMinGap && g.right < m.w)
                return DockReading{toWorld(m, m.x + m.w - g.right, m.y, g.right, m.h), want};
        }
    }
    return std::nullopt;
}

std::optional<X11DeskSource::Area> X11DeskSource::workArea() {
    xcb_connection_t* c = x_->xcb();
    auto k1 = ask(c, x_->root(), x_->atom("_NET_WORKAREA"), kWholeList);
    auto k2 = ask(c, x_->root(), x_->atom("_NET_CURRENT_DESKTOP"));
    const auto area = take(c, k1);
    const auto desk = take(c, k2);
    const size_t at = desk.empty() ? 0 : size_t(desk[0]) * 4;
    if (area.size() < at + 4) return std::nullopt;
    auto coord = [](uint32_t v) { return int(std::min<uint32_t>(v, 0xFFFFu)); };
    return Area{coord(area[at]), coord(area[at + 1]), coord(area[at + 2]), coord(area[at + 3])};
}

uint64_t X11DeskSource::desktopChanges() {
    xcb_connection_t* c = x_->xcb();
    auto d = take(c, ask(c, x_->root(), x_->atom("_NET_CURRENT_DESKTOP")));
    if (!d.empty()) {
        if (lastDesktop_ && *lastDesktop_ != d[0]) ++desktopChanges_;
        lastDesktop_ = d[0];
    }
    return desktopChanges_;
}

std::optional<std::vector<WindowInfo>> X11DeskSource::windows() {
    xcb_connection_t* c = x_->xcb();
    if (xcb_connection_has_error(c)) return std::nullopt;
    auto kList = ask(c, x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), kWholeList);
    auto kDesk = ask(c, x_->root(), x_->atom("_NET_CURRENT_DESKTOP"));
    xcb_generic_error_t* e = nullptr;
    auto* listReply = xcb_get_property_reply(c, kList, &e);
    free(e);
    if (!listReply || listReply->type == XCB_ATOM_NONE) {
        // No window manager that keeps the list: nothing to go on.
        free(listReply);
        take(c, kDesk);
        return std::nullopt;
    }
    auto ids = items32(listReply);
    free(listReply);
    auto desk = take(c, kDesk);
    std::optional<uint32_t> current;
    if (!desk.empty()) current = desk[0];

    const uint32_t aType = x_->atom("_NET_WM_WINDOW_TYPE"), aState = x_->atom("_NET_WM_STATE"),
                   aDesk = x_->atom("_NET_WM_DESKTOP"), aPid = x_->atom("_NET_WM_PID"),
                   aOpacity = x_->atom("_NET_WM_WINDOW_OPACITY"), aFrame = x_->atom("_NET_FRAME_EXTENTS"),
                   aGtk = x_->atom("_GTK_FRAME_EXTENTS");
    struct Ask {
        uint32_t id;
        bool known;  // type and pid cached from an earlier poll
        xcb_get_geometry_cookie_t geo;
        xcb_translate_coordinates_cookie_t pos;
        xcb_get_property_cookie_t type, state, desk, pid, opacity, frame, gtk;
    };
    // Every request goes out before any reply is read: one round trip in all. A
    // window's type and owner are set before it is mapped and do not change, so
    // they are asked once per window.
    std::vector<Ask> asks;
    asks.reserve(ids.size());
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {  // the list runs bottom to top
        uint32_t w = *it;
        Ask a{};
        a.id = w;
        a.known = fixed_.count(w) != 0;
        a.geo = xcb_get_geometry(c, w);
        a.pos = xcb_translate_coordinates(c, w, x_->root(), 0, 0);
        if (!a.known) {
            a.type = ask(c, w, aType);
            a.pid = ask(c, w, aPid);
        }
        a.state = ask(c, w, aState);
        a.desk = ask(c, w, aDesk);
        a.opacity = ask(c, w, aOpacity);
        a.frame = ask(c, w, aFrame);
        a.gtk = ask(c, w, aGtk);
        asks.push_back(a);
    }

    const uint32_t tNormal = x_->atom("_NET_WM_WINDOW_TYPE_NORMAL"), tDialog = x_->atom("_NET_WM_WINDOW_TYPE_DIALOG"),
                   tUtility = x_->atom("_NET_WM_WINDOW_TYPE_UTILITY"),
                   tToolbar = x_->atom("_NET_WM_WINDOW_TYPE_TOOLBAR"), sHidden = x_->atom("_NET_WM_STATE_HIDDEN"),
                   sAbove = x_->atom("_NET_WM_STATE_ABOVE"), sShaded = x_->atom("_NET_WM_STATE_SHADED");
    std::vector<WindowInfo> out;
    out.reserve(asks.size());
    std::map<uint32_t, Fixed> seen;
    for (auto& a : asks) {
        auto* geo = reply<xcb_get_geometry_reply_t>(c, a.geo, xcb_get_geometry_reply);
        auto* pos = reply<xcb_translate_coordinates_reply_t>(c, a.pos, xcb_translate_coordinates_reply);
        Fixed fixed;
        if (a.known) {
            fixed = fixed_[a.id];
        } else {
            fixed.types = take(c, a.type);
            fixed.pid = take(c, a.pid);
        }
        auto state = take(c, a.state);
        auto onDesk = take(c, a.desk);
        auto opacity = take(c, a.opacity);
        auto frame = take(c, a.frame);
        auto gtk = take(c, a.gtk);
        const auto& types = fixed.types;
        const auto& pid = fixed.pid;
        if (geo && pos) seen[a.id] = fixed;  // a window that vanished is asked afresh if its id comes back
        // A managed window that is minimised carries the hidden state; one on another
        // desktop says so. (Sticky windows are on desktop 0xFFFFFFFF.)
        bool shown = geo && pos && std::find(state.begin(), state.end(), sHidden) == state.end() &&
                     (onDesk.empty() || !current || onDesk[0] == *current || onDesk[0] == kAllDesktops);
        if (shown) {
            WindowInfo info;
            info.id = a.id;
            // The first type we know decides (the list is in order of preference);
            // a window without one is a normal window.
            info.layer = types.empty() ? WindowInfo::Layer::normal : WindowInfo::Layer::other;
            for (uint32_t t : types) {
                if (t == tNormal || t == tDialog) {
                    info.layer = WindowInfo::Layer::normal;
                    break;
                }
                if (t == tUtility || t == tToolbar) {
                    info.layer = WindowInfo::Layer::floating;
                    break;
                }
                if (t == x_->atom("_NET_WM_WINDOW_TYPE_DOCK")) break;  // known, and not a window we keep
            }
            if (info.layer == WindowInfo::Layer::normal && std::find(state.begin(), state.end(), sAbove) != state.end())
                info.layer = WindowInfo::Layer::floating;
            if (!pid.empty()) info.pid = int32_t(pid[0]);
            if (!opacity.empty()) info.alpha = double(opacity[0]) / double(0xFFFFFFFFu);
            // The frame: the client's outer box grown by the decorations the window
            // manager put around it, less the shadows a client draws itself.
            double x = pos->dst_x - geo->border_width, y = pos->dst_y - geo->border_width;
            double w = geo->width + 2.0 * geo->border_width, h = geo->height + 2.0 * geo->border_width;
            if (frame.size() >= 4) {
                x -= frame[0];
                y -= frame[2];
                w += double(frame[0]) + frame[1];
                h += double(frame[2]) + frame[3];
            }
            if (gtk.size() >= 4 && double(gtk[0]) + gtk[1] < w && double(gtk[2]) + gtk[3] < h) {
                x += gtk[0];
                y += gtk[2];
                w -= double(gtk[0]) + gtk[1];
                h -= double(gtk[2]) + gtk[3];
            }
            // Rolled up, only the title bar shows (the window manager keeps the client
            // mapped behind it).
            if (std::find(state.begin(), state.end(), sShaded) != state.end())
                h = frame.size() >= 4 ? std::min<double>(h, frame[2]) : 0;
            info.rect = toWorld(x, y, w, h);
            out.push_back(info);
        }
        free(geo);
        free(pos);
    }
    fixed_ = std::move(seen);
    if (current) {
        if (lastDesktop_ && *lastDesktop_ != *current) ++desktopChanges_;
        lastDesktop_ = current;
    }
    return out;
}

// ---------------------------------------------------------------------------------
// Pointer

X11PointerSource::X11PointerSource(std::shared_ptr<X11Connection> x, const X11DeskSource* desk)
    : x_(std::move(x)), desk_(desk) {}

PointerReading X11PointerSource::read() {
    PointerReading p;
    xcb_connection_t* c = x_->xcb();
    auto* r = reply<xcb_query_pointer_reply_t>(c, xcb_query_pointer(c, x_->root()), xcb_query_pointer_reply);
    if (!r) return p;
    const Rect at = desk_ ? desk_->toWorld(r->root_x, r->root_y) : Rect{double(r->root_x), double(r->root_y)};
    p.x = float(at.x);
    p.y = float(at.y);
    p.leftDown = (r->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
    ModifierBits m = x_->modifiers();
    uint16_t others = uint16_t(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m.super);
    p.altAlone = (r->mask & m.alt) != 0 && (r->mask & others & ~m.alt) == 0;
    free(r);
    return p;
}
