#pragma once
// The picture an X window of the launcher shows, kept on the X server as the window's background. The server then
// paints the picture itself wherever the window comes onto the screen: when a manager maps and reparents it, when
// a restore from the taskbar or the tray shows it again, when a compositor starts and redirects it, when a shape
// change uncovers part of it. The window is never seen without its picture, whatever its thread is busy with, and
// a picture put in before the map is what the window shows from its first moment on the screen.
struct _XDisplay;
struct _XImage;

#include <map>

namespace gui {

// Used with the display locked, from the UI thread.
class WindowPictures {
public:
    // `depth`: the depth of every window the presenter makes (their pictures' pixmaps have it too).
    WindowPictures(_XDisplay* display, int depth);
    WindowPictures(const WindowPictures&) = delete;
    WindowPictures& operator=(const WindowPictures&) = delete;
    // Frees the pictures and their GC; the connection must still be open.
    ~WindowPictures();

    // Puts `image` (the window's whole picture, width x height) into the window's background and paints the window
    // with it where it shows. A window that is not mapped shows it once it is.
    void Put(unsigned long window, _XImage* image, unsigned width, unsigned height);
    // Frees the picture of a window that is about to be destroyed.
    void Forget(unsigned long window);

private:
    struct Picture {
        unsigned long pixmap = 0;
        unsigned width = 0;
        unsigned height = 0;
    };
    _XDisplay* m_display;
    int m_depth;
    void* m_gc = nullptr; // one GC for every pixmap (they share the depth), made with the first
    std::map<unsigned long, Picture> m_pictures;
};

} // namespace gui
