#pragma once
// Real input and pictures on an X server for end-to-end tests: XTest clicks and key presses as a user makes
// them, and screenshots of the root window or of one window. Xlib stays out of this header (its macros clash
// with other test headers); pass the connection and key symbols as plain values.
#include "platform/gui/canvas/Bitmap.h"
#include "platform/gui/window/WinDefs.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace testsupport {

// While it lives, the X errors of the test's connections are ignored (a window of another program may go while a
// test asks about it, as a window manager's windows do when it ends); the handler before comes back after.
class XErrorsIgnored {
public:
    XErrorsIgnored();
    ~XErrorsIgnored();
    XErrorsIgnored(const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

private:
    void (*m_previous)() = nullptr; // Xlib's handler type, kept without Xlib's header
};

// Moves the pointer to the screen point and presses and releases the button (1 left, 3 right), the press
// `afterMs` milliseconds later as the server times it (a click of its own after a press just before, not the second
// of a double click); waits until the server has handled it.
void ClickAt(_XDisplay* display, POINT screen, unsigned button = 1, unsigned afterMs = 0);
// Moves the pointer to the screen point with no button held; waits until the server has handled it.
void MovePointer(_XDisplay* display, POINT screen);
// Two left clicks at the screen point, the second pressed `gapMs` milliseconds after the first was released (timed
// by the server, so the events carry that gap); waits until the server has handled them.
void DoubleClickAt(_XDisplay* display, POINT screen, unsigned gapMs);
// Presses the left button at `from`, moves the pointer to `to` in small steps and releases it there, as a
// player drags a window; waits until the server has handled it.
void DragFromTo(_XDisplay* display, POINT from, POINT to);
// The parts of DragFromTo, to look at the screen while the button is held: the left button pressed at a screen
// point; the pointer moved from `from` to `to` in small steps (as often as wanted); the button released where the
// pointer is. Each waits until the server has handled it.
void PressAt(_XDisplay* display, POINT screen);
void DragTo(_XDisplay* display, POINT from, POINT to);
void ReleaseButton(_XDisplay* display);
// Presses the modifier keys (key symbols such as XK_Control_L), presses and releases `key` (given a spare key
// code when no key carries it, as TypeText does), releases the modifiers in reverse order.
void TypeKeys(_XDisplay* display, std::initializer_list<unsigned long> modifiers, unsigned long key);
// Holds a key down (a key symbol such as XK_Alt_L), and lets it go: for chords held across other input (Alt held
// while Tab goes through a manager's window list, or while the pointer drags a window).
void HoldKey(_XDisplay* display, unsigned long key);
void ReleaseKey(_XDisplay* display, unsigned long key);
// Types `text` as a player's keyboard does: each character on its key, with Shift where the key needs it; a
// character no key carries (Chinese, accented Latin) is first given a spare key code (XChangeKeyboardMapping),
// which keeps it for the rest of the server's run. Waits until the server has handled the keys.
void TypeText(_XDisplay* display, const std::wstring& text);
// The pixels of `area` (in the window's coordinates) of a window (0: the root window, the whole screen), opaque.
// Null when the area can not be read.
std::unique_ptr<gui::Bitmap> Screenshot(_XDisplay* display, unsigned long window, const RECT& area);
// Writes the screenshot to a PNG file; false when it could not be taken or written.
bool SaveScreenshot(_XDisplay* display, unsigned long window, const RECT& area, const std::filesystem::path& png);

// Asks the owner of a selection (CLIPBOARD, PRIMARY) for its content in one target (such as "UTF8_STRING"), as a
// pasting program does: the bytes and their type (0 with no bytes when nobody answers or the owner refuses the
// target).
std::pair<std::string, unsigned long> ReadClipboard(_XDisplay* display, const char* targetName,
                                                    const char* selection = "CLIPBOARD");
// Sends the window manager a request about a client window (a client message to the root window), as pagers and
// panels do: `message` names its type, `data` its values.
void AskWindowManager(_XDisplay* display, unsigned long client, const char* message, std::initializer_list<long> data);
// A fresh time of the X server, as programs take one: a change that changes nothing made to a property of `window`
// (a window of the test's connection), whose notice carries the server's time.
unsigned long ServerTime(_XDisplay* display, unsigned long window);
// A top-level window shown on the screen: its X window and its place (its inside, where its pixels show: a border
// a manager draws on the window itself, as xmonad does, stands around it).
struct ShownTopLevel {
    unsigned long window = 0;
    RECT place{};
};
// The top-level windows shown on the screen now, bottom to top.
std::vector<ShownTopLevel> ShownTopLevels(_XDisplay* display);
// Their places alone.
std::vector<RECT> ShownTopLevelWindows(_XDisplay* display);

} // namespace testsupport
