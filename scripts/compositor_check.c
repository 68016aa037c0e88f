/* compositor_check: whether a compositing manager runs on $DISPLAY, asked the way
 * Orvane asks it (an owner of the _NET_WM_CM_S<screen> selection). Without one it
 * says how to start one. scripts/run calls it before it starts the program.
 *
 * Exit status: 0 a compositor runs, 1 none runs (the hint is printed), 2 no display. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) return 2; /* the program says itself that it needs a display */
    char name[32];
    snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(dpy));
    const Window owner = XGetSelectionOwner(dpy, XInternAtom(dpy, name, False));
    XCloseDisplay(dpy);
    if (owner != None) return 0;
    /* Desktops like KDE, Xfce and GNOME composite by themselves; plain window managers
     * (openbox, i3, ...) need picom beside them. */
    if (access("/usr/bin/picom", X_OK) == 0)
        fputs("No compositor is running: start one (e.g. `picom &`) to see the snow.\n", stdout);
    else
        fputs("No compositor is running: install one and start it (e.g. `sudo apt-get install picom`, "
              "then `picom &`) to see the snow.\n",
              stdout);
    return 1;
}
