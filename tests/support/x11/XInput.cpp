/*
 * Drives an X server as a user and as other desktop programs would, over the connection the caller
 * passes in. Mouse and key helpers queue XTest events and end with XSync, so the server has
 * processed them on return, though the program under test may not have reacted yet. Typing looks
 * up the server's keyboard mapping and may extend it. The rest reads pixels, selections, top-level
 * windows and server time, or sends requests to a window manager.
 */
#include "support/x11/XInput.h"

#include "support/WaitUntil.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The pointer moves first because a button event carries no position of its own. The delay sits on
// the press and is counted by the server, which holds back this connection's later requests
// meanwhile, so the release and the XSync wait for it too.
void ClickAt(Display* display, POINT screen, unsigned button, unsigned afterMs) {
    XTestFakeMotionEvent(display, -1, screen.x, screen.y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, afterMs);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void MovePointer(Display* display, POINT screen) {
    XTestFakeMotionEvent(display, -1, screen.x, screen.y, CurrentTime);
    XSync(display, False);
}

void DoubleClickAt(Display* display, POINT screen, unsigned gapMs) {
    XTestFakeMotionEvent(display, -1, screen.x, screen.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Only this second press is delayed, so gapMs is the time from the first release to it; the
    // test's own scheduling adds nothing to it.
    XTestFakeButtonEvent(display, 1, True, gapMs);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// The button stays down on the server until ReleaseButton, whatever is called in between.
void PressAt(Display* display, POINT screen) {
    XTestFakeMotionEvent(display, -1, screen.x, screen.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
}

void DragTo(Display* display, POINT from, POINT to) {
    constexpr int kSteps = 20;
    // Starts at 1 because the pointer is expected at `from` already. Multiplying before dividing
    // makes the last step land exactly on `to`: from x 100 to 107, step 10 gives 103 and step 20
    // gives 107. The whole move takes about 200 ms.
    for (int step = 1; step <= kSteps; ++step) {
        // A little time between moves, as a hand gives: the program sees each one.
        XTestFakeMotionEvent(display, -1, from.x + (to.x - from.x) * step / kSteps,
                             from.y + (to.y - from.y) * step / kSteps, 10);
        XSync(display, False);
    }
}

void ReleaseButton(Display* display) {
    XTestFakeButtonEvent(display, 1, False, 10);
    XSync(display, False);
}

void DragFromTo(Display* display, POINT from, POINT to) {
    PressAt(display, from);
    DragTo(display, from, to);
    ReleaseButton(display);
}

namespace {

// The key code and level (0 plain, 1 with Shift) that carry a key symbol now, else a spare key code (one with no
// symbols) given the symbol on both levels; {0, 0} when the keyboard has no room left.
std::pair<KeyCode, int> KeyFor(Display* display, KeySym sym) {
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
    std::pair<KeyCode, int> found{0, 0};
    KeyCode spare = 0;
    // Ends at the first key that carries the symbol; until then it also remembers the first key
    // with no symbols at all.
    for (int code = first; code <= last && !found.first; ++code) {
        const KeySym* syms = map + (code - first) * perCode;
        bool empty = true;
        for (int level = 0; level < perCode; ++level) {
            empty = empty && syms[level] == NoSymbol;
            // Levels above 1 need a modifier other than Shift, which TypeText doesn't press, so a
            // symbol found only there is treated as missing and gets a spare key.
            if (level < 2 && syms[level] == sym && !found.first)
                found = {static_cast<KeyCode>(code), level};
        }
        if (empty && !spare)
            spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    if (found.first || !spare)
        return found;
    // With the symbol on both levels, the key gives it whether or not Shift is down. The key is no
    // longer empty afterwards, so a later call for the same symbol finds it and uses up no further
    // spare.
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(display, spare, 2, both, 1);
    XSync(display, False);
    return {spare, 0};
}

} // namespace

void TypeKeys(Display* display, std::initializer_list<unsigned long> modifiers, unsigned long key) {
    std::vector<KeyCode> held;
    for (unsigned long sym : modifiers) {
        held.push_back(XKeysymToKeycode(display, sym));
        XTestFakeKeyEvent(display, held.back(), True, CurrentTime);
    }
    // Only the key code is used, not its level: for a symbol that needs Shift, the caller has to
    // list Shift among the modifiers.
    KeyCode code = XKeysymToKeycode(display, key);
    if (!code)
        code = KeyFor(display, key).first;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
}

// Pair each call with ReleaseKey for the same symbol, or the key stays down for all input that
// follows on the server.
void HoldKey(Display* display, unsigned long key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XSync(display, False);
}

void ReleaseKey(Display* display, unsigned long key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    XSync(display, False);
}

void TypeText(Display* display, const std::wstring& text) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const wchar_t c : text) {
        const auto code = static_cast<unsigned long>(c);
        // Printable Latin-1 characters are their own key symbols, others are the code point plus
        // 0x01000000: é (0xE9) stays 0xE9, while 中 (0x4E2D) becomes 0x01004E2D.
        const KeySym sym = (code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF) ? code : 0x01000000 + code;
        const auto [key, level] = KeyFor(display, sym);
        // With no key and no spare left, this character is dropped and the rest of the text is
        // still typed.
        if (!key)
            continue;
        if (level == 1)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        if (level == 1)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
    }
    XSync(display, False);
}

std::unique_ptr<gui::Bitmap> Screenshot(Display* display, unsigned long window, const RECT& area) {
    XImage* image =
        XGetImage(display, window ? window : DefaultRootWindow(display), area.left, area.top,
                  static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()), AllPlanes, ZPixmap);
    if (!image)
        return nullptr;
    auto bitmap = std::make_unique<gui::Bitmap>(area.Width(), area.Height());
    // The top byte is forced to full alpha because the X pixel's own is masked off: 0x336699 is
    // stored as 0xFF336699.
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

std::pair<std::string, unsigned long> ReadClipboard(Display* display, const char* targetName, const char* selection) {
    // A window that is never mapped; it only gives the owner somewhere to put the property and the
    // server somewhere to send the answer.
    const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, selection, False);
    const Atom target = XInternAtom(display, targetName, False);
    const Atom property = XInternAtom(display, "TEST_PASTE", False);
    XConvertSelection(display, clipboard, target, property, requestor, CurrentTime);
    XSync(display, False);
    std::pair<std::string, unsigned long> result{"", None};
    XEvent event;
    // The check doesn't block, so an owner that never answers ends in the wait's failure; an owner
    // that refuses answers with property None. Both return an empty string and type None.
    if (!testsupport::WaitUntil([&] { return XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event); }) ||
        event.xselection.property == None) {
        XDestroyWindow(display, requestor);
        return result;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4 MiB is read. True deletes the property once it
    // has been read to its end.
    XGetWindowProperty(display, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                       &data);
    if (data && format == 8)
        result.first.assign(reinterpret_cast<char*>(data), count);
    // Format 32 items are taken as atoms, as in a TARGETS reply, and returned as names joined by
    // spaces, such as "TARGETS UTF8_STRING". Xlib hands them over as longs, whatever their size on
    // the wire, hence the Atom array.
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

// Replaces Xlib's default handler, which ends the process on an error.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

// The handler is shared by the whole process, so nested objects must go in reverse order of
// creation. Errors arrive later than the requests that cause them: call XSync before this object
// goes, or they reach the previous handler.
XErrorsIgnored::XErrorsIgnored() : m_previous(reinterpret_cast<void (*)()>(XSetErrorHandler(IgnoreXError))) {}

XErrorsIgnored::~XErrorsIgnored() {
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

std::vector<ShownTopLevel> ShownTopLevels(Display* display) {
    // Windows come and go while the list is read: one that is gone by the time it is asked about is left out.
    XSync(display, False);
    const XErrorsIgnored ignored;
    std::vector<ShownTopLevel> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Attributes give the outer corner but the inner size, so the border is added to the
        // corner: a window at (10, 20) with a border of 2 has its inside at (12, 22). Unmapped
        // windows are left out.
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            shown.push_back(
                {children[i], MakeRect(attributes.x + attributes.border_width, attributes.y + attributes.border_width,
                                       attributes.width, attributes.height)});
    }
    if (children)
        XFree(children);
    XSync(display, False); // the errors of the look-ups come in while they are still ignored
    return shown;
}

std::vector<RECT> ShownTopLevelWindows(Display* display) {
    std::vector<RECT> places;
    for (const ShownTopLevel& shown : ShownTopLevels(display))
        places.push_back(shown.place);
    return places;
}

unsigned long ServerTime(Display* display, unsigned long window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    // XSelectInput replaces this connection's whole mask for the window, so the events already
    // selected are kept in it.
    XSelectInput(display, window, attributes.your_event_mask | PropertyChangeMask);
    const Atom stamp = XInternAtom(display, "TEST_TIME_STAMP", False);
    const unsigned char nothing[4] = {};
    // Appending zero items leaves the property's content as it was, yet the server still sends a
    // PropertyNotify with its time.
    XChangeProperty(display, window, stamp, XA_CARDINAL, 32, PropModeAppend, nothing, 0);
    XEvent event;
    // Blocks until the notice comes, and discards notices about the window's other properties that
    // are queued before it.
    do
        XWindowEvent(display, window, PropertyChangeMask, &event);
    while (event.xproperty.atom != stamp);
    return event.xproperty.time;
}

// Takes at most five values, the room in a client message; those not given stay zero. It flushes
// without waiting, so the manager may not have acted on return.
void AskWindowManager(Display* display, unsigned long client, const char* message, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    // Sent to the root with these masks, the event reaches whoever holds SubstructureRedirect
    // there, which is the window manager, while `client` only names the window concerned.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace testsupport
