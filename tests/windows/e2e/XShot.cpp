// Saves the whole screen of an X server as a PNG: xshot DISPLAY FILE.png. Used by the demo and the window
// end-to-end test to keep what the X server showed.
#include "platform/gui/canvas/Bitmap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        XCloseDisplay(display);
        std::fprintf(stderr, "xshot: the screen could not be read\n");
        return 1;
    }
    gui::Bitmap bitmap(attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            bitmap.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    bitmap.MarkDirty();
    XDestroyImage(image);
    XCloseDisplay(display);
    return bitmap.SavePng(argv[2]) ? 0 : 1;
}
