#include "support/x11/XInput.h"

#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <string>
#include <utility>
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

std::pair<std::string, unsigned long> ReadClipboard(Display* display, const char* targetName) {
    const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom target = XInternAtom(display, targetName, False);
    const Atom property = XInternAtom(display, "TEST_PASTE", False);
    XConvertSelection(display, clipboard, target, property, requestor, CurrentTime);
    XSync(display, False);
    std::pair<std::string, unsigned long> result{"", None};
    XEvent event;
    if (!testsupport::WaitUntil([&] { return XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event); }) ||
        event.xselection.property == None) {
        XDestroyWindow(display, requestor);
        return result;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                       &data);
    if (data && format == 8)
        result.first.assign(reinterpret_cast<char*>(data), count);
    if (data && format == 32)
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
            result.first += std::string(result.first.empty() ? "" : " ") + name;
            XFree(name);
        }
    result.second = type;
    if (data)
        XFree(data);
    XDestroyWindow(display, requestor);
    return result;
}


namespace {

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

std::vector<RECT> ShownTopLevelWindows(Display* display) {
    // Windows come and go while the list is read: one that is gone by the time it is asked about is left out.
    XSync(display, False);
    const auto previousHandler = XSetErrorHandler(IgnoreXError);
    std::vector<RECT> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        XSetErrorHandler(previousHandler);
        return shown;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            shown.push_back(MakeRect(attributes.x, attributes.y, attributes.width, attributes.height));
    }
    if (children)
        XFree(children);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    return shown;
}

} // namespace testsupport
