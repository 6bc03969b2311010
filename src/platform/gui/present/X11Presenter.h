#pragma once
// Real windows on an X server: one top-level X window per visible top-level window, showing the window's
// pixels; a dialog that a background window carries exactly over itself (CWnd::HostedWindow) is shown inside the
// background's X window, so that a manager frames, stacks, minimises, moves and lists the two as one window. While a window manager runs, the windows are managed (X11ManagedWindow.h); without one they are
// override-redirect, placed and stacked by the window layer alone. Managers come and go while the launcher runs
// (DesktopWatch.h): the windows are then made anew for the one that runs. While a compositing manager runs, a
// window made with a 32-bit visual shows its per-pixel alpha as it is; otherwise nothing can blend it, and the
// window is shaped to the pixels it keeps, the mostly transparent ones (a soft shadow) cut away (ShapeMask.h),
// redrawn at once when a compositor comes or goes. Either way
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

union _XEvent;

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
    void ManagerCommandHandled(CWnd& topLevel) override;
    void CaretPlaced(CWnd& topLevel, const RECT& caret) override;
    void KeyboardMoved(CWnd& topLevel, bool composes) override;
    void InputHandled(uint64_t sequence) override;
    void RestackHandled() override;

    // True while windows made with a 32-bit visual run under a compositing manager (alpha shown as is).
    bool UsesArgbVisual() const;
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
    // Handles one event the reader took from the X server (the display locked).
    void HandleEvent(_XEvent& event);
    // Shows a dialog that `host` carries exactly over itself inside the host's X window, as a child window with
    // its own shape: the desktop sees the two as one window. Runs on the UI thread.
    void PresentHosted(CWnd& top, CWnd& host);
    // Makes every X window anew for the window manager that runs now (none: override-redirect windows), in the
    // state the window layer has them and in the order the player saw them; windows a manager that went had
    // minimised are shown again when no manager follows, as it mapped them back as it left. Runs on the UI
    // thread.
    void FollowWindowManager();
    std::unique_ptr<Impl> m_impl;
    std::shared_ptr<X11Desktop> m_desktop;
    std::thread m_reader;
};

} // namespace gui
