#include "platform/gui/present/X11WindowPicture.h"

#include <X11/Xlib.h>

namespace gui {

WindowPictures::WindowPictures(Display* display, int depth) : m_display(display), m_depth(depth) {}

WindowPictures::~WindowPictures() {
    for (const auto& [window, picture] : m_pictures)
        XFreePixmap(m_display, picture.pixmap);
    if (m_gc)
        XFreeGC(m_display, static_cast<GC>(m_gc));
}

void WindowPictures::Put(unsigned long window, XImage* image, unsigned width, unsigned height) {
    if (!window || !image || width == 0 || height == 0)
        return;
    Picture& picture = m_pictures[window];
    if (!picture.pixmap || picture.width != width || picture.height != height) {
        const Pixmap old = picture.pixmap;
        picture = {XCreatePixmap(m_display, window, width, height, static_cast<unsigned>(m_depth)), width, height};
        if (!m_gc)
            m_gc = XCreateGC(m_display, picture.pixmap, 0, nullptr);
        XSetWindowBackgroundPixmap(m_display, window, picture.pixmap);
        if (old)
            XFreePixmap(m_display, old);
    }
    XPutImage(m_display, picture.pixmap, static_cast<GC>(m_gc), image, 0, 0, 0, 0, width, height);
    // The server copies the picture into the window (nothing happens for one that is not viewable), without an
    // Expose: the picture is already what the window shows.
    XClearWindow(m_display, window);
}

void WindowPictures::Forget(unsigned long window) {
    auto it = m_pictures.find(window);
    if (it == m_pictures.end())
        return;
    XFreePixmap(m_display, it->second.pixmap);
    m_pictures.erase(it);
}

} // namespace gui
