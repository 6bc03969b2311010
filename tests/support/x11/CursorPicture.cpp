/*
 * Turns the cursor an X server shows into a string that can be compared, and moves the pointer to
 * choose which cursor that is. FontCursorPicture makes the picture to compare with: it rests the
 * pointer on a short-lived window that has the font cursor and reads it through ShownCursor. The
 * pointer stays where it was moved.
 */
#include "support/x11/CursorPicture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace testsupport {

void MovePointerTo(Display* display, POINT screen) {
    XTestFakeMotionEvent(display, -1, screen.x, screen.y, CurrentTime);
    XSync(display, False);
}

std::string ShownCursor(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image)
        return "";
    // A 16 by 16 cursor with its hot spot at 8,8 gives "16x16@8,8:" and then 1024 raw bytes, four
    // per pixel.
    std::string picture = std::to_string(image->width) + "x" + std::to_string(image->height) + "@" +
                          std::to_string(image->xhot) + "," + std::to_string(image->yhot) + ":";
    for (size_t i = 0; i < static_cast<size_t>(image->width) * image->height; ++i) {
        const auto pixel = static_cast<uint32_t>(image->pixels[i]); // 32-bit ARGB held in longs
        picture.append(reinterpret_cast<const char*>(&pixel), sizeof pixel);
    }
    XFree(image);
    return picture;
}

std::string FontCursorPicture(Display* display, unsigned shape, POINT where) {
    XSetWindowAttributes attributes{};
    // Keeps a window manager from placing or framing the window.
    attributes.override_redirect = True;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), where.x, where.y, 8, 8, 0,
                                        CopyFromParent, InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    const Cursor cursor = XCreateFontCursor(display, shape);
    XDefineCursor(display, window, cursor);
    XMapRaised(display, window);
    MovePointerTo(display, {where.x + 4, where.y + 4});
    std::string picture = ShownCursor(display);
    XDestroyWindow(display, window);
    XFreeCursor(display, cursor);
    XSync(display, False);
    return picture;
}

} // namespace testsupport
