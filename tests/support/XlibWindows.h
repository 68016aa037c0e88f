// Finds windows by their WM_CLASS name through Xlib, for tests and benchmarks that
// look for the program's own windows (the tray icon, the panel) on a desktop.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace orvane::test {

// A window's place on the root window and its size.
struct WindowBox {
    int x = 0, y = 0, w = 0, h = 0;
};

// The viewable windows whose WM_CLASS name is `name`, anywhere in the tree;
// `embedded`: only those whose parent is not the root (a tray's icon).
inline std::vector<WindowBox> viewableWindowsNamed(Display* d, const std::string& name, bool embedded) {
    std::vector<WindowBox> out;
    std::vector<Window> todo{DefaultRootWindow(d)};
    while (!todo.empty()) {
        Window w = todo.back(), root, parent, *kids = nullptr;
        todo.pop_back();
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) continue;
        for (unsigned i = 0; i < n; ++i) {
            todo.push_back(kids[i]);
            XClassHint cls{};
            if (!XGetClassHint(d, kids[i], &cls)) continue;
            const bool match = cls.res_name && name == cls.res_name && (!embedded || w != root);
            XFree(cls.res_name);
            XFree(cls.res_class);
            XWindowAttributes a;
            if (!match || !XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
            int rx = 0, ry = 0;
            Window child;
            XTranslateCoordinates(d, kids[i], DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
            out.push_back({rx, ry, a.width, a.height});
        }
        if (kids) XFree(kids);
    }
    return out;
}

}  // namespace orvane::test
