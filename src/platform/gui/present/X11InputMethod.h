#pragma once
// The X input method of the presenter's connection and the input context of each of its top-level windows. Keys
// pass the method first (Filter); their text comes from the window's context (TypedText); the context is focused
// with the window and told where the caret is (X11InputSpot.h).
//
// The method is the server that $XMODIFIERS names (ibus, fcitx ...), else Xlib's own, which still composes and turns
// key symbols into text. No call to a server waits without end (X11InputMethodWatchdog.h). A server that goes away
// (it crashes, it is restarted, the player switches input methods: its window is destroyed, or a call to it is cut
// short) is dropped with every context made with it, and Xlib's own method stands in; when a server lists itself
// again (XIM_SERVERS on the root window), or one dropped for a call cut short answers again, it is taken again, and
// every window gets a context of it, focused and told its caret as before.
//
// Every call is made with the display locked, from whichever thread holds it.
#include <X11/Xlib.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace gui {

class InputMethodWatchdog;

class InputMethod {
public:
    // Opens the input method on `display` (locked by the caller, or used by one thread alone).
    explicit InputMethod(Display* display);
    // Destroys the contexts and closes the method. The display must not be used by another thread meanwhile.
    ~InputMethod();
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    // A top-level X window of the presenter, which selects `eventMask`: it gets a context, and the events its input
    // method needs are selected besides (now and whenever the method changes).
    void AddWindow(Window window, long eventMask);
    void RemoveWindow(Window window);
    // The window got the keyboard (or lost it): its context is focused (or not) and told its caret again.
    void Focus(Window window, bool focused);
    // The window layer moved the keyboard to a control of the window: its context is focused and told its caret
    // now, before the next key. A control that takes keys without the method (`composes` false: a password field)
    // has its keys pass no context and type by their key symbols, and a word that was composing is dropped.
    void KeyboardMoved(Window window, bool composes);
    // Where the caret of the window's focused text control is, in the window's coordinates: kept, and told to its
    // context, and to the context of the window the keys come to when that is another (FollowCaret).
    void PlaceSpot(Window window, int x, int y);
    // The window moved: its context is told the caret's place again (a method that keeps the place in screen
    // coordinates learns where it is now).
    void WindowMoved(Window window);
    // Passes an event to the input method first; true when the method keeps it (a key of a composition). Notes a
    // server that went away or listed itself.
    bool Filter(XEvent& event);
    // The characters a key press types: through the window's context, else by its key symbol.
    std::wstring TypedText(XKeyEvent& key);

private:
    struct WindowInput {
        XIC context = nullptr;
        long eventMask = 0;
        XPoint spot{0, 0};
    };
    // Opens the method $XMODIFIERS names and gives every window a context of it; false when none answers or it
    // broke off meanwhile (then Xlib's own stands in).
    bool OpenServer();
    // Opens Xlib's own method, which needs no server.
    void OpenLocal();
    // Destroys the contexts and closes the method; one whose server broke off is not waited for (`cutAtOnce`).
    void CloseMethod(bool cutAtOnce);
    // Gives every window a context of the method now open, and the keyboard's to the focused one.
    void MakeContexts();
    void MakeContext(Window window, WindowInput& input);
    // Drops the method: a server that went away freed it and its contexts itself (`freed`), one that broke off a
    // call has them destroyed here without waiting for it.
    void Drop(bool freed);
    // After each call: a call cut short or a server gone drops the method and brings Xlib's own; a server that
    // listed itself is taken when the method in use is not one.
    void Settle();
    // Focuses the window's context and tells it the caret (`focused`), or unfocuses it.
    void ReadyContext(Window window, bool focused);
    // The window whose context a key passes (None: its own), or none at all.
    std::optional<Window> KeyFilterWindow(const XKeyEvent& key);
    // Whether the key is one the server hands back (it kept it before) or Xlib made for committed text.
    bool TakeHandedBack(const XKeyEvent& key);
    // Keys come to a window other than the one whose control shows the caret (the manager left the keyboard on the
    // window a dialog blocks, whose keys go to the dialog): that window's context is told the caret's place in its
    // own coordinates, so that the candidates open at the caret all the same.
    void FollowCaret(Window keys);
    static void OnMethodDestroyed(XIM method, XPointer self, XPointer);

    Display* m_display;
    Window m_wakeWindow = 0;
    std::unique_ptr<InputMethodWatchdog> m_watchdog;
    Atom m_serversAtom = 0;
    XIM m_method = nullptr;
    bool m_onServer = false;      // the method is a server's
    bool m_serverNamed = false;   // $XMODIFIERS names a server
    bool m_serverGone = false;    // the server went away (its method freed by Xlib)
    bool m_serversListed = false; // a server listed itself since the last look
    unsigned m_drops = 0;         // how often a method was dropped
    XFontSet m_fontSet = nullptr; // what over-the-spot contexts need (X11InputSpot.h)
    std::map<Window, WindowInput> m_windows;
    // Keys the method kept lately, by type, key code and time: those the server may hand back.
    struct PassedKey {
        int type;
        unsigned keycode;
        Time time;
    };
    static constexpr size_t kPassedKeysKept = 32;
    std::deque<PassedKey> m_passedKeys;
    Window m_focused = 0;
    bool m_keysCompose = true;   // the control with the keyboard takes keys through the method
    Window m_caretWindow = 0;    // the window whose control showed the caret last
    Window m_spotFollowedIn = 0; // the other window told that caret's place since (FollowCaret)
};

} // namespace gui
