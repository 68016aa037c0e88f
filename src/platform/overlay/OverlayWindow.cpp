/*
 * Keeps one Xlib connection and the see-through windows on it stacked, shaped and filled. drain()
 * turns queued events into clicks and into the flags restackNeeded, coverageChanged and
 * compositorChanged; the flags are only raised here, and the caller answers them with
 * stackOverlays(), fullScreenCovers() and compositorRunning(). Frames drawn into a framebuffer
 * object go out through present(), either as a whole-frame swap or as damaged rectangles. Each
 * window holds a plain pointer to its display and uses it even in its destructor, so the display
 * must outlive its windows.
 */
#include "platform/overlay/OverlayWindow.h"

#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>

// Must come before glcorearb.h, which otherwise declares only the function pointer types and not
// glBindFramebuffer and its like.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Atomic because the error handler serves the whole process and runs on whichever thread is
// reading a connection. Nothing here sets it back to 0, so an old error stays until a newer one
// replaces it.
std::atomic<int> gLastError{0};

// Xlib's own handler ends the process on any error. Windows of other programs come
// and go between our requests (BadWindow, BadDrawable, BadMatch on a vanished
// window): those are expected and only remembered; anything else is reported.
int onXError(Display* d, XErrorEvent* e) {
    // Stored before the expected errors are sorted out, so lastError() reports those too.
    gLastError = e->error_code;
    if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) return 0;
    char text[160] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "orvane: X error %s (request %d.%d)\n", text, e->request_code, e->minor_code);
    return 0;
}

Display* X(void* p) { return static_cast<Display*>(p); }

// The 32-bit items of a window property; empty when it is missing.
std::vector<unsigned long> cardinals(Display* d, Window w, Atom prop, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units: a list of more than 1024 items is cut there, and `after` is
    // not looked at. A property of another type than asked for comes back with n = 0, hence also
    // as an empty list.
    if (XGetWindowProperty(d, w, prop, 0, 1024, False, type, &actual, &format, &n, &after, &data) == Success &&
        data && format == 32) {
        auto* v = reinterpret_cast<unsigned long*>(data);  // Xlib hands 32-bit items as longs
        out.assign(v, v + n);
    }
    if (data) XFree(data);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- OverlayDisplay

std::unique_ptr<OverlayDisplay> OverlayDisplay::open(const char* display, std::string* why) {
    // Process-wide, not tied to this connection, and left in place when the display closes. The
    // calls below rely on it: a request on a vanished window must fail quietly instead of ending
    // the process.
    XSetErrorHandler(onXError);
    Display* d = XOpenDisplay(display);
    if (!d) {
        if (why) *why = "cannot open the X display";
        return nullptr;
    }
    int evBase = 0, errBase = 0, major = 5, minor = 0;
    // XFixes wants its version agreed before any other request of the extension is sent. Version 2
    // brought the regions that setTakesClicks() needs.
    if (!XFixesQueryExtension(d, &evBase, &errBase) || !XFixesQueryVersion(d, &major, &minor) || major < 2) {
        XCloseDisplay(d);
        if (why) *why = "the X server lacks XFixes 2 (needed for click-through windows)";
        return nullptr;
    }
    // From here on the object owns the connection and its destructor closes it; the failures above
    // had to close it by hand.
    std::unique_ptr<OverlayDisplay> o(new OverlayDisplay);
    o->dpy_ = d;
    o->screen_ = DefaultScreen(d);
    o->root_ = RootWindow(d, o->screen_);
    // The server hands out extension event numbers at run time, so drain() needs this base to know
    // an XFixes event.
    o->fixesEvent_ = evBase;
    // A compositor that ends leaves our see-through windows as opaque sheets over the
    // desktop: its going (and a new one coming) must be seen, even while hidden.
    const std::string cm = "_NET_WM_CM_S" + std::to_string(o->screen_);
    // All three masks are needed: a compositor that crashes does not hand the selection over, it
    // shows only as a destroyed window or a closed client. On screen 0 the selection is
    // _NET_WM_CM_S0.
    XFixesSelectSelectionInput(d, o->root_, o->atom(cm.c_str()),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(d);
    return o;
}

OverlayDisplay::~OverlayDisplay() {
    if (dpy_) XCloseDisplay(X(dpy_));
}

int OverlayDisplay::fd() const { return ConnectionNumber(X(dpy_)); }

// Interning costs a round trip, so each name is asked for once; an atom keeps its value for the
// life of the connection. False makes the server create a missing atom, so a name nobody has used
// yet still gets one.
unsigned long OverlayDisplay::atom(const char* name) {
    for (auto& [n, a] : atoms_)
        if (n == name) return a;
    const unsigned long a = XInternAtom(X(dpy_), name, False);
    atoms_.emplace_back(name, a);
    return a;
}

bool OverlayDisplay::compositorRunning() {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
    return XGetSelectionOwner(X(dpy_), atom(name.c_str())) != None;
}

void OverlayDisplay::watchRoot(bool on) {
    if (on == watching_) return;
    watching_ = on;
    // XSelectInput replaces this client's whole mask on the root window: any further root event
    // must be added to this expression, not selected elsewhere.
    XSelectInput(X(dpy_), root_, on ? (SubstructureNotifyMask | PropertyChangeMask) : NoEventMask);
    XFlush(X(dpy_));
    // Changes made while unwatched sent no events, so both flags are raised as if everything had
    // moved.
    if (on) restackNeeded = coverageChanged = true;
}

// Does not look for duplicates; disown() removes every entry of the id, so a window entered twice
// still goes in one call.
void OverlayDisplay::own(unsigned long w) { own_.push_back(w); }
void OverlayDisplay::disown(unsigned long w) { own_.erase(std::remove(own_.begin(), own_.end(), w), own_.end()); }

void OverlayDisplay::keepAbove(unsigned long w) {
    if (std::find(above_.begin(), above_.end(), w) != above_.end()) return;
    above_.push_back(w);
    own(w);
}

void OverlayDisplay::raiseKeptAbove() {
    // The panel and the coach give their windows back while hidden and make new
    // ones when shown again: a window that has gone is forgotten here.
    Display* d = X(dpy_);
    // Asking for the attributes is the test for existence: a destroyed window gives BadWindow,
    // which onXError swallows, and a zero result. Windows are raised in the order they were added,
    // so the latest ends on top.
    for (auto it = above_.begin(); it != above_.end();) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, *it, &a)) {
            XRaiseWindow(d, *it);
            ++it;
        } else {
            disown(*it);
            it = above_.erase(it);
        }
    }
    XFlush(d);
}

// The cache is looked at first because an unknown window costs several round trips. forget() drops
// an entry when the window is mapped again or destroyed, since its kind may change and the server
// may reuse its id.
bool OverlayDisplay::ordinary(unsigned long topLevel) {
    for (const auto& [w, yes] : ordinary_)
        if (w == topLevel) return yes;
    Display* d = X(dpy_);
    // `yes` is the answer, `known` whether it may be remembered.
    bool yes = false, known = false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, topLevel, &a)) return false;
    // Menus, tooltips and the like manage themselves: the answer is a firm no, and it is cached.
    if (a.override_redirect) {
        known = true;
    } else {
        // The client is the top-level window itself (panels are seldom framed) or a
        // child of the window manager's frame that carries WM_STATE.
        const Atom typeAtom = atom("_NET_WM_WINDOW_TYPE"), wmState = atom("WM_STATE");
        auto isClient = [&](Window w) {
            Atom actual = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            // Reads zero bytes, as only the presence of WM_STATE matters: the actual type stays
            // None when the property is missing.
            const bool has = XGetWindowProperty(d, w, wmState, 0, 0, False, AnyPropertyType, &actual, &format, &n,
                                                &after, &data) == Success &&
                             actual != None;
            if (data) XFree(data);
            return has;
        };
        Window client = None;
        if (isClient(topLevel)) {
            client = topLevel;
        } else {
            Window r = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (XQueryTree(d, topLevel, &r, &parent, &children, &n)) {
                // The direct children are all tried before any grandchild, and `client == None` in
                // the loop conditions ends the search at the first hit.
                for (unsigned i = 0; i < n && client == None; ++i)
                    if (isClient(children[i])) client = children[i];
                // Frames of some window managers hold the client one level deeper.
                for (unsigned i = 0; i < n && client == None; ++i) {
                    Window r2 = 0, p2 = 0, *grand = nullptr;
                    unsigned m = 0;
                    if (XQueryTree(d, children[i], &r2, &p2, &grand, &m)) {
                        for (unsigned j = 0; j < m && client == None; ++j)
                            if (isClient(grand[j])) client = grand[j];
                        if (grand) XFree(grand);
                    }
                }
                if (children) XFree(children);
            }
        }
        if (client != None) {
            known = true;
            const auto types = cardinals(d, client, typeAtom, XA_ATOM);
            // No type means a normal window; otherwise the first type the client
            // names is the one it wants.
            yes = types.empty();
            // Only types[0] is compared: a list of SPLASH, NORMAL gives false although NORMAL is
            // in it. Menus, tooltips and notifications match nothing here and stay above the
            // overlays.
            for (const char* t : {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                  "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",
                                  "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP"})
                if (!types.empty() && types[0] == atom(t)) yes = true;
        }
    }
    // A window not yet managed is asked about again next time.
    if (known) ordinary_.emplace_back(topLevel, yes);
    return yes;
}

void OverlayDisplay::forget(unsigned long w) {
    std::erase_if(ordinary_, [w](const auto& entry) { return entry.first == w; });
    // With the sibling gone too, the next ConfigureNotify of this id counts as a first sighting
    // and asks for a restack.
    std::erase_if(siblings_, [w](const auto& entry) { return entry.first == w; });
}

// False means either that the order was already right or that the window tree could not be read;
// in both cases nothing was moved.
bool OverlayDisplay::stackOverlays(const std::vector<unsigned long>& overlays) {
    Display* d = X(dpy_);
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root_, &r, &parent, &children, &n)) return false;
    auto ours = [&](Window w) { return std::find(own_.begin(), own_.end(), w) != own_.end(); };
    // Bottom to top: which children are overlays, which are other programs' windows
    // on screen, and the highest ordinary one among those.
    std::vector<char> overlay(n, 0), foreign(n, 0);
    // An index into children; -1 means no ordinary window, which makes the loops below start at 0
    // or not run at all.
    long ceiling = -1;
    for (unsigned i = 0; i < n; ++i) {
        const Window w = children[i];
        if (std::find(overlays.begin(), overlays.end(), w) != overlays.end()) {
            overlay[i] = 1;
            continue;
        }
        // Our other windows, such as the panel, neither set the ceiling nor count as something the
        // overlays must stay under.
        if (ours(w)) continue;
        XWindowAttributes a;
        // Unmapped windows cover nothing, and one destroyed since the tree was read fails here;
        // both are passed over.
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) continue;
        foreign[i] = 1;
        if (ordinary(w)) ceiling = long(i);
    }
    // The id is copied out because the array is freed on the next line.
    const Window top = ceiling >= 0 ? children[ceiling] : None;
    if (children) XFree(children);
    // In place: every overlay above the ceiling and under every other window on
    // screen that lies above it (a menu, a notification).
    bool inPlace = true, foreignSeen = false;
    // With desktop, editor, overlay, menu from bottom to top, the ceiling is 1 and the overlay at
    // 2 comes before the menu at 3: in place. With desktop, overlay, editor, menu the ceiling is 2
    // and the overlay at 1 is caught by the second loop.
    for (long i = ceiling + 1; i < long(n); ++i) {
        if (foreign[size_t(i)]) foreignSeen = true;
        if (overlay[size_t(i)] && foreignSeen) inPlace = false;
    }
    for (long i = 0; i <= ceiling; ++i)
        if (overlay[size_t(i)]) inPlace = false;
    // Leaves before raiseKeptAbove(), so the windows kept above are not raised on this path
    // either.
    if (inPlace) return false;
    // Every overlay goes directly above the same sibling and pushes the earlier ones up: A then B
    // over T gives T, B, A. Lowering them one by one ends in the same order.
    for (const unsigned long o : overlays) {
        if (top == None) {
            XLowerWindow(d, o);
        } else {
            // Overlays are override-redirect, so the request takes effect without passing through
            // the window manager. If the sibling has vanished meanwhile, the request fails with an
            // error that onXError swallows and the overlay stays where it was.
            XWindowChanges ch{};
            ch.sibling = top;
            ch.stack_mode = Above;
            XConfigureWindow(d, o, CWSibling | CWStackMode, &ch);
        }
    }
    raiseKeptAbove();
    return true;
}

std::vector<OverlayDisplay::Click> OverlayDisplay::drain() {
    std::vector<Click> clicks;
    Display* d = X(dpy_);
    auto ours = [&](Window w) { return std::find(own_.begin(), own_.end(), w) != own_.end(); };
    const Atom active = atom("_NET_ACTIVE_WINDOW"), stacking = atom("_NET_CLIENT_LIST_STACKING");
    // XPending also flushes our requests and reads what the socket holds without waiting, so
    // XNextEvent never blocks here. Events that arrive during the loop are taken as well.
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case ButtonPress:
        case ButtonRelease:
            // X reports wheel turns as buttons too (4 and up), so the caller must look at the
            // number before treating an entry as a click.
            if (ours(e.xbutton.window))
                clicks.push_back({e.xbutton.window, e.type == ButtonPress, int(e.xbutton.button)});
            break;
        case ConfigureNotify:
            if (!ours(e.xconfigure.window)) {
                coverageChanged = true;
                // A window dragged about keeps its place in the stack: only a new
                // sibling beneath it means it was raised or lowered.
                auto it = std::find_if(siblings_.begin(), siblings_.end(),
                                       [&](const auto& p) { return p.first == e.xconfigure.window; });
                // The earlier neighbour of a window seen for the first time is unknown, so it is
                // taken as restacked. After that, a drag that sends fifty events with the same
                // `above` raises coverageChanged alone.
                if (it == siblings_.end()) {
                    siblings_.emplace_back(e.xconfigure.window, e.xconfigure.above);
                    restackNeeded = true;
                } else if (it->second != (unsigned long)e.xconfigure.above) {
                    it->second = e.xconfigure.above;
                    restackNeeded = true;
                }
            }
            break;
        case MapNotify:
            forget(e.xmap.window);  // mapped anew: its kind may have changed
            if (!ours(e.xmap.window)) restackNeeded = coverageChanged = true;
            break;
        case UnmapNotify:
            // Taking a window away leaves the order of the others as it was, so no restack is
            // asked for.
            coverageChanged = true;
            break;
        case DestroyNotify:
            coverageChanged = true;
            forget(e.xdestroywindow.window);
            break;
        case PropertyNotify:
            if (e.xproperty.atom == active || e.xproperty.atom == stacking) coverageChanged = true;
            break;
        default:
            // Not a case label, because the number is known only at run time.
            if (e.type == fixesEvent_ + XFixesSelectionNotify) compositorChanged = true;
            break;
        }
    }
    return clicks;
}

// Unlike XPending, this mode reads the socket without flushing our own requests.
bool OverlayDisplay::pending() { return XEventsQueued(X(dpy_), QueuedAfterReading) > 0; }

bool OverlayDisplay::fullScreenCovers(const PixelRect& r) {
    Display* d = X(dpy_);
    const auto act = cardinals(d, root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // Window managers set the property to None when no window is active.
    if (act.empty() || act[0] == None) return false;
    const Window w = act[0];
    // The active window may be gone by now: the list is then empty and the answer below is false.
    const auto states = cardinals(d, w, atom("_NET_WM_STATE"), XA_ATOM);
    const unsigned long full = atom("_NET_WM_STATE_FULLSCREEN"), hidden = atom("_NET_WM_STATE_HIDDEN");
    if (std::find(states.begin(), states.end(), full) == states.end()) return false;
    // A minimised window can keep its full-screen state while it shows nothing.
    if (std::find(states.begin(), states.end(), hidden) != states.end()) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    int x = 0, y = 0;
    Window child = None;
    // a.x and a.y are relative to the parent, which may be a window manager's frame, so the origin
    // is translated to root pixels.
    if (!XTranslateCoordinates(d, w, root_, 0, 0, &x, &y, &child)) return false;
    // A window of 1920x1080 at 0,0 covers that same rectangle, but not one of equal size at
    // 1920,0, as 3840 exceeds its right edge of 1920.
    return PixelRect{x, y, a.width, a.height}.contains(r);
}

void OverlayDisplay::flush() { XFlush(X(dpy_)); }

int OverlayDisplay::lastError() { return gLastError; }

// ---------------------------------------------------------------- OverlayWindow

std::unique_ptr<OverlayWindow> OverlayWindow::create(OverlayDisplay& display, const PixelRect& rect,
                                                     std::string* why) {
    Display* d = X(display.xlib());
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    // X refuses a window without area, and a negative side would turn into a huge one in the
    // unsigned casts below.
    if (rect.w <= 0 || rect.h <= 0) {
        if (why) *why = "an empty screen rectangle";
        return nullptr;
    }
    XVisualInfo vi;
    if (!XMatchVisualInfo(d, screen, 32, TrueColor, &vi)) {
        if (why) *why = "the X server offers no 32-bit ARGB visual";
        return nullptr;
    }
    std::unique_ptr<OverlayWindow> o(new OverlayWindow);
    // Set before anything is created: the destructor does nothing without it, and the failure
    // returns further down count on the destructor to free the window and colormap.
    o->display_ = &display;
    o->rect_ = rect;
    o->colormap_ = XCreateColormap(d, root, vi.visual, AllocNone);

    XSetWindowAttributes attrs{};
    attrs.colormap = o->colormap_;
    // Needed even with a border of width 0: the default border is copied from the parent, and the
    // server answers BadMatch when the root's depth is not 32.
    attrs.border_pixel = 0;
    attrs.background_pixel = 0;  // transparent until the first frame
    attrs.override_redirect = True;
    // No Expose events are selected; show() itself notes that the content is lost.
    attrs.event_mask = ButtonPressMask | ButtonReleaseMask;
    o->window_ = XCreateWindow(d, root, rect.x, rect.y, unsigned(rect.w), unsigned(rect.h), 0, 32, InputOutput,
                               vi.visual, CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask,
                               &attrs);
    const Window w = o->window_;

    // Names that compositor rules and tools can match.
    XClassHint cls{const_cast<char*>("orvane-overlay"), const_cast<char*>("Orvane")};
    XSetClassHint(d, w, &cls);
    XStoreName(d, w, "Orvane overlay");
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const char* title = "Orvane overlay";
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));

    // Never focused.
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(d, w, &hints);

    auto setAtoms = [&](const char* prop, std::initializer_list<const char*> names) {
        // Xlib takes 32-bit property items as an array of long, also where a long has 64 bits.
        std::vector<long> v;
        for (const char* n : names) v.push_back(long(XInternAtom(d, n, False)));
        XChangeProperty(d, w, XInternAtom(d, prop, False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(v.data()), int(v.size()));
    };
    auto setCardinal = [&](const char* prop, long value) {
        XChangeProperty(d, w, XInternAtom(d, prop, False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    };
    setAtoms("_NET_WM_STATE",
             {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    setAtoms("_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NOTIFICATION"});
    setCardinal("_NET_WM_DESKTOP", long(0xFFFFFFFF));  // every desktop
    setCardinal("_NET_WM_BYPASS_COMPOSITOR", 2);        // never unredirect: we must stay see-through
    setCardinal("_COMPTON_SHADOW", 0);                  // no shadow (picom, compton)
    setCardinal("_NET_WM_PID", long(getpid()));
    // One byte is held back from gethostname, so even a name that was cut ends in a zero. The host
    // name gives _NET_WM_PID its meaning, since a pid counts only on its own machine.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        XTextProperty tp;
        char* list[] = {host};
        if (XStringListToTextProperty(list, 1, &tp)) {
            XSetWMClientMachine(d, w, &tp);
            XFree(tp.value);
        }
    }

    // Not dropped as a repeat, because takes_ starts out true. Done before the first mapping, so
    // the window is click-through from the moment it appears.
    o->setTakesClicks(false);
    // Owned before it can be mapped, or drain() would take our own MapNotify for another program's
    // window.
    display.own(w);

    // The window's own surface is a back buffer as big as the window, used only
    // when frames are swapped: made once that is the way they are shown.
    o->gl_ = GlContext::forX11Window(d, w, why, GlContext::Surface::later);
    if (!o->gl_) return nullptr;
    // Frames are paced by our own timer; several windows must never wait on each
    // other's vertical blank.
    o->gl_->setSwapInterval(0);
    o->visual_ = vi.visual;
    const char* forced = std::getenv("ORVANE_PRESENT");
    // An unset or empty variable leaves the choice to the renderer without a message; any other
    // unknown word does so with one.
    if (forced && std::strcmp(forced, "swap") == 0) o->mode_ = PresentMode::swap;
    else if (forced && std::strcmp(forced, "damage") == 0) o->mode_ = PresentMode::damage;
    else {
        if (forced && *forced)
            std::fprintf(stderr, "orvane: ORVANE_PRESENT wants swap or damage, not '%s'; chosen by the renderer\n",
                         forced);
        o->mode_ = o->gl_->isSoftware() ? PresentMode::damage : PresentMode::swap;
    }
    // Damage mode goes without the surface, and its back buffer, until present() has to fall back
    // to swapping.
    if (o->mode_ == PresentMode::swap && !o->gl_->makeWindowSurface(why)) return nullptr;
    XFlush(d);
    return o;
}

OverlayWindow::~OverlayWindow() {
    if (!display_) return;
    Display* d = X(display_->xlib());
    // The presenter and the GL context both work on the window, so they go before it does.
    presenter_.reset();
    gl_.reset();
    if (window_) {
        display_->disown(window_);
        XDestroyWindow(d, window_);
    }
    if (colormap_) XFreeColormap(d, colormap_);
    XFlush(d);
}

void OverlayWindow::show() {
    Display* d = X(display_->xlib());
    if (!shown_) {
        XMapRaised(d, window_);
        exposed_ = true;
        // Raised by hand, as drain() ignores map events of our own windows.
        display_->restackNeeded = true;  // then just above the ordinary windows, under any menu
    }
    shown_ = true;
    XFlush(d);
}

void OverlayWindow::hide() {
    Display* d = X(display_->xlib());
    // Only the mapping ends: context, presenter and input shape are kept for the next show().
    if (shown_) XUnmapWindow(d, window_);
    shown_ = false;
    XFlush(d);
}

void OverlayWindow::setTakesClicks(bool take) {
    if (take == takes_) return;
    Display* d = X(display_->xlib());
    if (take) {
        XFixesSetWindowShapeRegion(d, window_, ShapeInput, 0, 0, None);  // back to the whole window
    } else {
        // The server copies the region into the window's shape, so it can be destroyed straight
        // away.
        XserverRegion empty = XFixesCreateRegion(d, nullptr, 0);
        XFixesSetWindowShapeRegion(d, window_, ShapeInput, 0, 0, empty);
        XFixesDestroyRegion(d, empty);
    }
    XFlush(d);
    takes_ = take;
}

bool OverlayWindow::makeCurrent() { return gl_->makeCurrent(); }

bool OverlayWindow::takeExposed() { return std::exchange(exposed_, false); }

bool OverlayWindow::present(unsigned framebuffer, const std::vector<ShmPresenter::Rect>& rects) {
    // No damage counts as success. In swap mode this is the only use of `rects`: any non-empty
    // list shows the whole frame.
    if (rects.empty()) return true;
    if (mode_ == PresentMode::swap) {
        // The whole frame, turned over: the window's framebuffer is bottom-first.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // A scissor box left on by the drawing code would clip the blit.
        glDisable(GL_SCISSOR_TEST);
        // The target's y runs from rect_.h down to 0, which mirrors the rows: at a height of 1080,
        // source row 0 lands in row 1079, the top of the window.
        glBlitFramebuffer(0, 0, rect_.w, rect_.h, 0, rect_.h, rect_.w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return gl_->swapBuffers();
    }
    if (!presenter_) {
        // Both ways have failed before; without this, every frame would try and report them again.
        if (unshowable_) return false;
        std::string why;
        presenter_ = ShmPresenter::create(display_->xlib(), window_, visual_, rect_.w, rect_.h, &why);
        if (!presenter_) {
            std::fprintf(stderr, "orvane: damaged frames cannot be shown (%s); whole frames from now on\n",
                         why.c_str());
            if (!gl_->makeWindowSurface(&why)) {
                std::fprintf(stderr, "orvane: whole frames cannot be shown either (%s)\n", why.c_str());
                unshowable_ = true;
                return false;
            }
            mode_ = PresentMode::swap;
            // Goes one level deep at most, since mode_ is now swap. The list only has to be
            // non-empty.
            return present(framebuffer, {{0, 0, rect_.w, rect_.h}});
        }
    }
    // What is read back follows from the gathered rectangles, not from `rects`, because gathering
    // widens them: columns 0 to 10 and 50 to 60 in one band become 0 to 60. The 40 columns between
    // are sent too, so they must be read as well or stale pixels would show.
    ShmPresenter::gather(rects, rect_.w, rect_.h, gathered_);
    ShmPresenter::stripes(gathered_, rect_.w, rect_.h, reads_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Counted in pixels: a stride of 7680 bytes makes 1920. Each rectangle's rows then land one
    // full picture row apart.
    glPixelStorei(GL_PACK_ROW_LENGTH, presenter_->stride() / 4);
    uint8_t* pixels = presenter_->pixels();
    // Rows are top-first on both sides, so nothing is turned over. A rectangle at x 16, y 2 with a
    // stride of 7680 starts at byte 2 * 7680 + 64 = 15424. Overwriting is fine here because the
    // last present() waited until the server had read the picture.
    for (const ShmPresenter::Rect& r : reads_)
        glReadPixels(r.x, r.y, r.w, r.h, GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels + size_t(r.y) * size_t(presenter_->stride()) + size_t(r.x) * 4);
    // Back to the default, or later reads in this context would use this picture's row length.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return presenter_->present(gathered_);
}
