// What a desktop test reads of the running program's overlays through Xlib: the
// overlay windows, whether they take clicks, and which window the user's click made
// active.
#pragma once

#include "support/XlibProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cstring>
#include <vector>

namespace orvane::test {

// The overlay windows of the running copy (override-redirect, so not among the
// window manager's clients).
inline std::vector<Window> overlays(Display* d) {
    std::vector<Window> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name && std::strcmp(name, "Orvane overlay") == 0)
            out.push_back(children[i]);
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return out;
}

// Rectangles of a window's input shape: none while clicks go through it.
inline int inputRects(Display* d, Window w) {
    int count = 0, ordering = 0;
    XRectangle* r = XShapeGetRectangles(d, w, ShapeInput, &count, &ordering);
    if (r) XFree(r);
    return count;
}

inline Window activeWindow(Display* d) {
    const auto v = windowProperty32(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : Window(v[0]);
}

}  // namespace orvane::test
