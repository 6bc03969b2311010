#pragma once
// The desktop services over Xlib, on the X11 presenter's connection: tray icons as XEmbed clients of the system
// tray (_NET_SYSTEM_TRAY_S<screen>; docked again in a tray host that starts later, as after a panel restart),
// hot keys as passive key grabs on the root window, the CLIPBOARD and PRIMARY selections, the desktop's layout
// (X11Monitors.h) and activation. The presenter's input thread hands it the X events that belong to it (HandleEvent);
// the rest of its members run on the UI thread. X errors of the connection do not end the process: they are logged, and
// the key grabs catch theirs to report a key another program holds.
#include "platform/gui/window/Desktop.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

struct _XDisplay;
union _XEvent;

namespace gui {

class X11Desktop : public Desktop {
public:
    // `windowOf` maps a top-level window to the presenter's top-level X window that shows it (0: none); `wakeReader`
    // wakes the presenter's input thread; `userTime` is the X time of the player's last key or button (0: none yet).
    // The display stays the presenter's; Detach must be called before it is closed.
    X11Desktop(_XDisplay* display, int screen, std::function<unsigned long(HWND)> windowOf,
               std::function<void()> wakeReader, std::function<unsigned long()> userTime);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Destroys the desktop's own X windows and turns every later call into nothing (the connection closes).
    void Detach();
    // Handles an event of the tray icons, the key grabs or the selections; false for any other event. Called by
    // the presenter's input thread with the display locked.
    bool HandleEvent(_XEvent& event);
    // The presenter mapped the X window of a top-level window: an activation asked for before it was shown
    // happens now.
    void WindowMapped(HWND topLevel);
    // Asks the manager to bring a shown X window of the launcher forward and give it the keyboard. Called by the
    // presenter's input thread with the display locked.
    void BringForward(unsigned long window);
    // A moment after the launcher gave one of its windows the keyboard, looks whether the manager left it to nobody
    // (None: a manager whose keyboard follows the pointer does so as a window under the pointer goes; or a window of
    // the manager's own, where xfwm4 parks it); then the window is asked for once more, and only once. Where the
    // window still has the keyboard, it is looked at once more a little later, for a manager slow to answer. Returns
    // when to look next, if a look waits. Called by the presenter's input thread with the display locked.
    std::optional<std::chrono::steady_clock::time_point> LookAtTheKeyboard();
    // The system tray went and no other took its place (its panel or manager ended): the icons are destroyed,
    // never left on the desktop as windows of their own, and their owners told (gui::LoseTrayIcon). Called by
    // the presenter's input thread with the display locked.
    void TrayHostGone();

    bool HasTrayHost() override;
    bool HasWindowManager() override;
    bool AddTrayIcon(HWND window, UINT id, const Bitmap* image) override;
    void SetTrayIconImage(HWND window, UINT id, const Bitmap* image) override;
    bool ShowTrayBalloon(HWND window, UINT id, const std::wstring& title, const std::wstring& text,
                         unsigned timeoutMs) override;
    void RemoveTrayIcon(HWND window, UINT id) override;
    bool GrabHotKey(UINT modifiers, UINT key) override;
    void UngrabHotKey(UINT modifiers, UINT key) override;
    void OwnSelection(Selection selection, const std::wstring& text) override;
    // Asks the owner of CLIPBOARD or PRIMARY for UTF8_STRING, then STRING, and waits for the answer that the
    // input thread hands over, at most two seconds in all; the launcher's own text without asking the owner.
    std::optional<std::wstring> SelectionText(Selection selection) override;
    DesktopLayout Layout() override;
    bool Activate(HWND topLevel) override;
    // Whether the launcher asked for the window to have the keyboard and has not yet looked at the answer.
    bool KeyboardAskedFor(HWND topLevel);
    void KeepOver(HWND dialog, HWND below) override;
    void ShowForAnotherStart(uint32_t startTime, const std::function<void()>& show) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace gui
