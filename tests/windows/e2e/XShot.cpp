// Saves the whole screen of an X server as a PNG:
//     xshot [--colour-at=X,Y,RRGGBB] DISPLAY FILE.png [WIDTHxHEIGHT [WIDTHxHEIGHT]]
// The demo keeps with it what the launcher's windows showed under Xvfb. With a size it first waits until a window
// of that size is shown and drawn (its pixels are not all of one colour), and, with a second size, until no window
// of that size is shown, so that the picture holds the one window and not the other. With --colour-at the window
// counts as drawn only once it also shows that colour (a little either way) at that point of its own: a part
// drawn later than the rest, such as a web page, is then in the picture too. It waits a minute at most.
#include "ScreenCompare.h"
#include "support/x11/XInput.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace {

bool Shown(Display* display, SIZE size) {
    for (const RECT& window : testsupport::ShownTopLevelWindows(display))
        if (window.Width() == size.cx && window.Height() == size.cy)
            return true;
    return false;
}

// A colour the window must show at a point of its own before it counts as drawn.
struct ColourAt {
    POINT at{};
    uint32_t colour = 0; // 0xRRGGBB
};

// The shown top-level window of the size, once something is drawn in it (and the colour asked for shows).
bool WindowDrawn(Display* display, SIZE size, const std::optional<ColourAt>& wanted) {
    for (const RECT& window : testsupport::ShownTopLevelWindows(display)) {
        if (window.Width() != size.cx || window.Height() != size.cy)
            continue;
        const auto pixels = testsupport::Screenshot(display, 0, window);
        if (!pixels)
            continue;
        if (wanted && (wanted->at.x >= pixels->Width() || wanted->at.y >= pixels->Height() ||
                       !testsupport::NearColour(pixels->Row(wanted->at.y)[wanted->at.x], wanted->colour, 8)))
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
    std::optional<ColourAt> wanted;
    constexpr const char* kColourOption = "--colour-at=";
    bool usage = false;
    if (argc > 1 && std::strncmp(argv[1], kColourOption, std::strlen(kColourOption)) == 0) {
        int x = -1, y = -1, used = 0;
        unsigned colour = 0;
        const char* value = argv[1] + std::strlen(kColourOption);
        usage = std::sscanf(value, "%d,%d,%6x%n", &x, &y, &colour, &used) != 3 || value[used] != '\0' || x < 0 || y < 0;
        wanted = ColourAt{{x, y}, colour};
        --argc;
        ++argv;
    }
    SIZE sizes[2]{};
    usage = usage || argc < 3 || argc > 5 || (wanted && argc < 4);
    for (int i = 3; i < argc && !usage; ++i) {
        int width = 0, height = 0;
        usage = std::sscanf(argv[i], "%dx%d", &width, &height) != 2;
        sizes[i - 3] = {width, height};
    }
    if (usage) {
        std::fprintf(stderr, "usage: xshot [--colour-at=X,Y,RRGGBB] DISPLAY FILE.png [WIDTHxHEIGHT [WIDTHxHEIGHT]]\n");
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (!display) {
        std::fprintf(stderr, "xshot: cannot open display %s\n", argv[1]);
        return 1;
    }
    if (argc >= 4) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!WindowDrawn(display, sizes[0], wanted) || (argc == 5 && Shown(display, sizes[1]))) {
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
