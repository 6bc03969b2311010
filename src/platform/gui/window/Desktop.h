#pragma once
// The desktop the windows live on, for what the shell functions of Shell.h and a few window operations need
// beyond the windows' own pixels: the system tray, global hot keys, the clipboard and the primary selection, the
// work area and activation. Without a desktop installed (headless runs, tests)
// those functions act on the models in Shell.cpp alone; the X11 presenter installs one that speaks to the X
// server. The models stay the record of what the process registered either way (the windows, ids and callback
// messages); the desktop only carries it out. Every member is called on the UI thread.
#include "platform/gui/window/WorkArea.h"
#include "platform/gui/window/Wnd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gui {

// The desktop's selections that carry text between programs: the clipboard (copy and paste) and the primary
// selection, the text the player selected last, which a middle click pastes (X11: CLIPBOARD and PRIMARY).
enum class Selection { Clipboard, Primary };

class Desktop {
public:
    virtual ~Desktop() = default;

    // True when a tray host shows icons now (X11: a client owns _NET_SYSTEM_TRAY_S<screen>). Callers that hide a
    // window into the tray check it first: without a host the window could not be reached again.
    virtual bool HasTrayHost() = 0;
    // Docks an icon for (window, id) showing `image` (null: the program's icon; the pixels are copied).
    // Clicks on it come back through ClickTrayIcon. False when no tray host takes it.
    virtual bool AddTrayIcon(HWND window, UINT id, const Bitmap* image) = 0;
    // Replaces the picture of a docked icon (null keeps the current one).
    virtual void SetTrayIconImage(HWND window, UINT id, const Bitmap* image) = 0;
    // Asks the tray host to show a balloon message at the icon for `timeoutMs`. False when the icon is not docked
    // (no host shows it); the caller notes that.
    virtual bool ShowTrayBalloon(HWND window, UINT id, const std::wstring& title, const std::wstring& text,
                                 unsigned timeoutMs) = 0;
    // Takes the icon out of the tray; nothing when it is not docked.
    virtual void RemoveTrayIcon(HWND window, UINT id) = 0;
    // True when a window manager runs (X11: a live _NET_SUPPORTING_WM_CHECK window or a WM_S<screen> owner): it
    // lists minimised windows on its taskbar and gives them back. Without one a minimised window can not be
    // reached again.
    virtual bool HasWindowManager() = 0;

    // Grabs the key combination (MOD_* bits, a virtual key) for the whole desktop. A press then comes back
    // through PressHotKey. False when another program holds it or the key has no key code; that key only.
    virtual bool GrabHotKey(UINT modifiers, UINT key) = 0;
    virtual void UngrabHotKey(UINT modifiers, UINT key) = 0;

    // Puts the text on one of the desktop's selections, owned by this process until another program takes it.
    virtual void OwnSelection(Selection selection, const std::wstring& text) = 0;
    // The text on one of the desktop's selections, whichever program put it there; nothing when it holds no text
    // or its owner does not answer within a short time (the caller's thread is never held longer).
    virtual std::optional<std::wstring> SelectionText(Selection selection) = 0;

    // The screen's monitors, the work area the manager announces, the panels and the pointer (X11: RandR,
    // _NET_WORKAREA of the current desktop, the docks' struts), from which WorkArea.h makes the desktop work area.
    virtual DesktopLayout Layout() = 0;

    // Brings a shown top-level window to the front and gives it the keyboard (X11: _NET_ACTIVE_WINDOW to the
    // window manager, or a raise and focus where none manages the window). False when the window is not shown.
    virtual bool Activate(HWND topLevel) = 0;
    // The manager gave the keyboard to `below`, which the modal run of `dialog` blocks, or restacked the windows
    // while it does: where the manager put `below` over the dialog, the dialog is raised over it once (X11: through the
    // manager's frame), and no more often than once per action of the player, so that a manager that insists is never
    // answered in a loop.
    virtual void KeepOver(HWND /*dialog*/, HWND /*below*/) {}
    // Another start of the program asks for its window: `show` brings it forward. The activations `show` makes
    // carry the time of that start (its startup time; 0 when it had none, then a fresh time of the desktop), which
    // a manager that keeps programs from taking the keyboard from the player's window accepts, and first move the
    // window onto the desktop the player is on. An activation that waits for its window to be shown carries them
    // when it happens.
    virtual void ShowForAnotherStart(uint32_t startTime, const std::function<void()>& show) = 0;
};

// Installs the desktop (null: the models alone) and returns the one before.
std::shared_ptr<Desktop> SetDesktop(std::shared_ptr<Desktop> desktop);
std::shared_ptr<Desktop> GetDesktop();

// Whether minimising into the tray can work: a tray host exists (the installed desktop says) or, without a
// desktop, the tray model stands in for one (tests switch that with SetModelTrayHost).
bool TrayHostAvailable();
void SetModelTrayHost(bool present);
// Whether a minimised window can be reached again: a window manager lists it (the installed desktop says) or,
// without a desktop, the model stands in for one (tests switch that with SetModelWindowManager).
bool MinimisedWindowsReachable();
void SetModelWindowManager(bool present);

} // namespace gui
