#pragma once
// Real windows on an X server: one top-level X window per visible top-level window, showing the window's
// pixels. With a window manager running when the presenter opens, the windows are managed (X11ManagedWindow.h);
// without one they are override-redirect, placed and stacked by the window layer alone. With a compositing
// manager and a 32-bit visual the per-pixel alpha is shown as it is; otherwise nothing can blend it, and the window
// is shaped to the pixels it keeps, the mostly transparent ones (a soft shadow) cut away (ShapeMask.h). Either way
// the input shape leaves out the pixels the window does not show (its colour key), so clicks there reach whatever
// lies below. X input events are read by a thread of the presenter and posted to the
// windows' thread, which delivers them (gui::DeliverInput). Keys arrive as key-downs and key-ups with their
// virtual keys (Shift, Ctrl and Alt too) and their text as characters from the X input method: each X window has
// an input context, focused with the window, and every event passes the method first (XFilterEvent); without an
// input method a key types the character of its key symbol. Each X window carries the program's icon in all its
// sizes (_NET_WM_ICON) and shows the cursor the window layer set over it (font cursors).
#include "platform/gui/window/Wnd.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace gui {

class X11Desktop;

class X11Presenter : public Presenter, public std::enable_shared_from_this<X11Presenter> {
public:
    // Connects to `display` (null: $DISPLAY) and sets the screen size from it; null when that fails.
    static std::shared_ptr<X11Presenter> Open(const char* display = nullptr);
    // Stops and joins the input thread, then closes the X windows and the connection.
    ~X11Presenter() override;
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    void WindowChanged(CWnd& topLevel) override;
    void WindowDestroyed(CWnd& topLevel) override;
    void CursorChanged(CWnd& topLevel, CursorKind cursor) override;
    std::optional<POINT> TakeManagerPlace(CWnd& topLevel) override;

    // True when windows use a 32-bit visual under a compositing manager (alpha shown as is).
    bool UsesArgbVisual() const { return m_argb; }
    // The X window showing a top-level window; 0 when it has none.
    unsigned long XWindowOf(const CWnd& topLevel) const;
    // Waits until the X server has handled every request sent so far.
    void Sync();
    // The desktop services on this presenter's connection (tray, hot keys, clipboard, work area); the caller
    // installs it with SetDesktop. It turns inert when the presenter closes.
    std::shared_ptr<X11Desktop> Desktop() const { return m_desktop; }

private:
    struct Impl;
    explicit X11Presenter(std::unique_ptr<Impl> impl);
    void ReadInput();
    std::unique_ptr<Impl> m_impl;
    std::shared_ptr<X11Desktop> m_desktop;
    bool m_argb = false;
    std::thread m_reader;
};

} // namespace gui
