#pragma once
// Mouse and keyboard input as the system delivers it, on the UI thread: the window under the pointer is the
// top-level window the event came in where the presenter tells it (the screen's own answer), else it is found
// through the top-level windows from the top down (pixels a layered window does not show, such as its colour
// key, let input through to the window below), then the child under it, whose WM_NCHITTEST decides:
// HTTRANSPARENT passes to its parent, HTCAPTION starts dragging the top-level window. The mouse messages are
// posted to the window's queue (so PreTranslateMessage sees them); keys go to the focus window. A press that
// completes a double click (ClickCounter.h) goes as WM_LBUTTONDBLCLK or WM_RBUTTONDBLCLK.
#include "platform/gui/window/Wnd.h"

#include <cstdint>

namespace gui {

struct InputEvent {
    // Leave: the pointer left the launcher's window it was over (at `screen`), for the desktop or another window.
    // HotKey: a registered hot key (`key` with `modifiers`) was pressed.
    enum class Kind { MouseMove, ButtonDown, ButtonUp, Wheel, KeyDown, KeyUp, Char, Leave, HotKey };
    Kind kind = Kind::MouseMove;
    POINT screen{};
    bool right = false;  // the right button instead of the left
    bool middle = false; // the middle button instead of the left
    int wheelDelta = 0;  // multiples of 120
    bool shift = false;  // Shift held with a wheel turn: the turn scrolls sideways
    UINT key = 0;        // virtual key, or the character of Char
    bool alt = false;    // Alt held with a key: the key-down goes as WM_SYSKEYDOWN, as the system sends it
    UINT modifiers = 0;  // a hot key's MOD_ALT, MOD_CONTROL and MOD_SHIFT
    uint32_t time = 0;   // when a press happened, in milliseconds (the X server's time): double clicks count by it
    // The top-level window a mouse event came in, as the screen showed it, and the point in it (from its top left
    // corner); null where the event tells no window (the headless presenter). A mouse event with a window goes to
    // that window at that point, wherever the window layer has it and whatever it has above it: a window manager
    // may have put it elsewhere, or stacked another way, without the window layer hearing of it yet. `screen` stays
    // the pointer's place on the screen, which a drag follows.
    HWND window = nullptr;
    POINT local{};
    // A presenter's number for a click or key, which hears when its handling is done (Presenter::InputHandled);
    // 0 for none.
    uint64_t sequence = 0;
};

// Delivers one event; must run on the UI thread (presenters with their own input thread post WM_GUI_INPUT).
void DeliverInput(const InputEvent& event);
// The visible top-level window whose shown pixels cover a screen point; null over the bare desktop.
CWnd* TopLevelAt(POINT screen);
// The window a mouse event at a screen point goes to and its hit-test answer; null when none takes it. With
// `shown`, the top-level window the screen showed there, which is taken when it covers the point.
CWnd* MouseTargetAt(POINT screen, LRESULT* hitTest = nullptr, CWnd* shown = nullptr);
// Forgets the pointer's window, drags and tracking (between tests).
void ResetInputState();

// The screen point of the last mouse input (GetMessagePos packs it as two signed 16-bit words).
POINT LastMousePoint();

// Called by the window layer as it dispatches a key message: WM_KEYDOWN and WM_KEYUP keep the state of their key
// that GetKeyState reads.
void NoteKeyMessage(UINT message, WPARAM key);

// Called by the window layer when a mouse capture ends: as on the system's desktop, the window under the pointer
// is found anew, so a window the pointer left while the capture held it (a button pressed, dragged off and
// released outside) hears WM_MOUSELEAVE, and the window the pointer is over now a WM_MOUSEMOVE.
void OnCaptureReleased();

// Called by the window layer when a modal loop starts (a dialog or box opens): as on the system's desktop, what
// the mouse was doing with a button held ends there. A caption drag or a resize by the border stops with the
// window where it is now, and a mouse capture is released; the pointer's further moves and the button's release
// go to the windows under it like any others.
void CancelMouseModes();

// Called by the window layer when a top-level window is hidden or minimised: the pointer is no longer over any
// of its windows, and the one that tracked it hears WM_MOUSELEAVE; a drag of the window ends.
void OnTopLevelHidden(CWnd& topLevel);

// The tip window (defined with the tool-tip control): a tool under the pointer asks for its tip, named by its
// `source` (a tool-tip control, or a window with tool tips on) and the tool's id there; the tip shows near the
// pointer once `delay` ms (0: the default) have passed with it still asked for, and goes after ten times as long.
// Asking again for the tip waiting or shown changes nothing.
void RequestToolTip(HWND source, intptr_t tool, const std::wstring& text, UINT delay = 0);
// Puts away the tip of `source`, waiting or shown (null: whichever tip there is).
void PopToolTip(HWND source = nullptr);
// The text of the tip window shown now; empty while none shows.
std::wstring ToolTipWindowText();
// A pop-up that never takes the keyboard, however it is shown: a tool tip, a drop-down list.
bool NeverActivates(const CWnd& topLevel);

// Called by the window layer when the hover timer of a tracked window fires.
void OnHoverTimer(CWnd& window);
constexpr UINT_PTR kHoverTimerId = 0xFFFF4F01;

} // namespace gui

DWORD GetMessagePos();
// The state of a key as of the key message the UI thread dispatched last (not as of now, which may be further on
// in the queue): the high bit is set while it is held. Shift, Ctrl and Alt chords are read this way.
short GetKeyState(int virtualKey);
BOOL GetCursorPos(POINT* point);
