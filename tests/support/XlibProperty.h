// Reads a 32-bit window property through Xlib, for tests that check what a window
// announces (states, frame extents, the active window...).
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace orvane::test {

// The values of property `name` of type `type` on `w`; empty when it is missing or
// not 32-bit.
inline std::vector<unsigned long> windowProperty32(Display* d, Window w, const char* name, Atom type) {
    std::vector<unsigned long> out;
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
    if (data) XFree(data);
    return out;
}

}  // namespace orvane::test
