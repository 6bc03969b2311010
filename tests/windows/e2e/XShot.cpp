// Saves the whole screen of an X server as a PNG: xshot DISPLAY FILE.png. The demo keeps with it what the
// launcher's windows showed under Xvfb.
#include "support/x11/XInput.h"

#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xshot DISPLAY FILE.png\n");
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (!display) {
        std::fprintf(stderr, "xshot: cannot open display %s\n", argv[1]);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const RECT area = MakeRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    const bool saved = testsupport::SaveScreenshot(display, 0, area, argv[2]);
    XCloseDisplay(display);
    return saved ? 0 : 1;
}
