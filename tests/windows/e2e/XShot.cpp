// Saves the whole screen of an X server as a PNG: xshot DISPLAY FILE.png [WIDTHxHEIGHT [WIDTHxHEIGHT]]. The demo
// keeps with it what the launcher's windows showed under Xvfb. With a size it first waits until a window of that
// size is shown and drawn (its pixels are not all of one colour), and, with a second size, until no window of
// that size is shown, so that the picture holds the one window and not the other.
#include "support/x11/XInput.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

bool Shown(Display* display, SIZE size) {
    for (const RECT& window : testsupport::ShownTopLevelWindows(display))
        if (window.Width() == size.cx && window.Height() == size.cy)
            return true;
    return false;
}

// The shown top-level window of the size, once something is drawn in it.
bool WindowDrawn(Display* display, SIZE size) {
    for (const RECT& window : testsupport::ShownTopLevelWindows(display)) {
        if (window.Width() != size.cx || window.Height() != size.cy)
            continue;
        const auto pixels = testsupport::Screenshot(display, 0, window);
        if (!pixels)
            continue;
        const gui::Argb first = pixels->Pixel(0, 0);
        for (int y = 0; y < pixels->Height(); ++y)
            for (int x = 0; x < pixels->Width(); ++x)
                if (pixels->Pixel(x, y) != first)
                    return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    SIZE sizes[2]{};
    bool usage = argc < 3 || argc > 5;
    for (int i = 3; i < argc && !usage; ++i) {
        int width = 0, height = 0;
        usage = std::sscanf(argv[i], "%dx%d", &width, &height) != 2;
        sizes[i - 3] = {width, height};
    }
    if (usage) {
        std::fprintf(stderr, "usage: xshot DISPLAY FILE.png [WIDTHxHEIGHT [WIDTHxHEIGHT]]\n");
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (!display) {
        std::fprintf(stderr, "xshot: cannot open display %s\n", argv[1]);
        return 1;
    }
    if (argc >= 4) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!WindowDrawn(display, sizes[0]) || (argc == 5 && Shown(display, sizes[1]))) {
            if (std::chrono::steady_clock::now() >= deadline) {
                std::fprintf(stderr, "xshot: the screen of %s never showed what was asked\n", argv[1]);
                XCloseDisplay(display);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const int screen = DefaultScreen(display);
    const RECT area = MakeRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    const bool saved = testsupport::SaveScreenshot(display, 0, area, argv[2]);
    XCloseDisplay(display);
    return saved ? 0 : 1;
}
