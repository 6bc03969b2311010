#include "support/x11/XInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace testsupport {

void ClickAt(Display* display, POINT screen, unsigned button) {
    XTestFakeMotionEvent(display, -1, screen.x, screen.y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void DragFromTo(Display* display, POINT from, POINT to) {
    constexpr int kSteps = 20;
    XTestFakeMotionEvent(display, -1, from.x, from.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    for (int step = 1; step <= kSteps; ++step) {
        // A little time between moves, as a hand gives: the program sees each one.
        XTestFakeMotionEvent(display, -1, from.x + (to.x - from.x) * step / kSteps,
                             from.y + (to.y - from.y) * step / kSteps, 10);
        XSync(display, False);
    }
    XTestFakeButtonEvent(display, 1, False, 10);
    XSync(display, False);
}

void TypeKeys(Display* display, std::initializer_list<unsigned long> modifiers, unsigned long key) {
    std::vector<KeyCode> held;
    for (unsigned long sym : modifiers) {
        held.push_back(XKeysymToKeycode(display, sym));
        XTestFakeKeyEvent(display, held.back(), True, CurrentTime);
    }
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
}

std::unique_ptr<gui::Bitmap> Screenshot(Display* display, unsigned long window, const RECT& area) {
    XImage* image = XGetImage(display, window ? window : DefaultRootWindow(display), area.left, area.top,
                              static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()), AllPlanes,
                              ZPixmap);
    if (!image)
        return nullptr;
    auto bitmap = std::make_unique<gui::Bitmap>(area.Width(), area.Height());
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x)
            bitmap->Row(y)[x] = 0xFF000000u | static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    bitmap->MarkDirty();
    XDestroyImage(image);
    return bitmap;
}

bool SaveScreenshot(Display* display, unsigned long window, const RECT& area, const std::filesystem::path& png) {
    const auto shot = Screenshot(display, window, area);
    return shot && shot->SavePng(png);
}

} // namespace testsupport
