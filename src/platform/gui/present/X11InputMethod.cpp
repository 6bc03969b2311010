#include "platform/gui/present/X11InputMethod.h"

#include "platform/gui/present/X11InputMethodWatchdog.h"
#include "platform/gui/present/X11InputSpot.h"
#include "platform/gui/present/X11Keys.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/SystemText.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace gui {

namespace {

using Kind = InputMethodWatchdog::Kind;

// X input methods take the text of keys in the LC_CTYPE of the process, which must be one Xlib supports: the
// environment's, else C.UTF-8 (a session without LANG, such as CI, names none). Set once, for the whole process.
void ChooseInputLocale() {
    static const bool chosen = [] {
        const char* named = std::setlocale(LC_CTYPE, "");
        const bool usable =
            named && std::strcmp(named, "C") != 0 && std::strcmp(named, "POSIX") != 0 && XSupportsLocale();
        if (!usable && !(std::setlocale(LC_CTYPE, "C.UTF-8") && XSupportsLocale()))
            OutputDebugStringW(L"keyboard: no locale the X library supports; keys type Latin-1 and Unicode key "
                               L"symbols only\n");
        return true;
    }();
    (void)chosen;
}

// The input method server $XMODIFIERS names (@im=NAME); empty for none or Xlib's own.
std::string ServerName() {
    const char* modifiers = std::getenv("XMODIFIERS");
    const char* named = modifiers ? std::strstr(modifiers, "@im=") : nullptr;
    if (!named)
        return {};
    std::string name(named + 4);
    name = name.substr(0, name.find('@'));
    return name == "none" || name == "local" ? std::string() : name;
}

} // namespace

InputMethod::InputMethod(Display* display) : m_display(display) {
    // The window that takes the watchdog's messages: never shown, and no other message goes to it.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    m_wakeWindow = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                 CWOverrideRedirect, &attributes);
    const std::string server = ServerName();
    m_watchdog = std::make_unique<InputMethodWatchdog>(display, m_wakeWindow, server);
    m_serversAtom = XInternAtom(display, "XIM_SERVERS", False);
    ChooseInputLocale();
    if (!XSupportsLocale()) {
        OutputDebugStringW(L"keyboard: no X input method opens; keys type by their key symbols alone\n");
        return;
    }
    m_serverNamed = !server.empty();
    if (!OpenServer() && !m_method) {
        if (m_serverNamed)
            OutputDebugStringW(L"keyboard: the input method server that XMODIFIERS names does not answer; keys type "
                               L"without it until it lists itself\n");
        OpenLocal();
    }
    if (!m_method)
        OutputDebugStringW(L"keyboard: no X input method opens; keys type by their key symbols alone\n");
}

InputMethod::~InputMethod() {
    CloseMethod(false);
    m_windows.clear();
    if (m_fontSet)
        XFreeFontSet(m_display, m_fontSet);
    m_watchdog.reset();
    XDestroyWindow(m_display, m_wakeWindow);
}

bool InputMethod::OpenServer() {
    XSetLocaleModifiers("");
    XIM method = nullptr;
    {
        auto call = m_watchdog->Watch(Kind::Open);
        method = XOpenIM(m_display, nullptr, nullptr, nullptr);
        if (method) {
            // Xlib frees the method and its contexts when the server's window goes; it tells first.
            XIMCallback destroyed{reinterpret_cast<XPointer>(this), &InputMethod::OnMethodDestroyed};
            XSetIMValues(method, XNDestroyCallback, &destroyed, nullptr);
        }
    }
    if (m_watchdog->TakeCutShort()) {
        if (method) {
            auto call = m_watchdog->Watch(Kind::Drop);
            XCloseIM(method);
        }
        m_watchdog->TakeCutShort();
        m_watchdog->ForgetCutTransports();
        return false;
    }
    if (!method)
        return false;
    m_method = method;
    m_onServer = m_serverNamed;
    const unsigned drops = m_drops;
    MakeContexts();
    return m_drops == drops;
}

void InputMethod::OpenLocal() {
    XSetLocaleModifiers("@im=none");
    m_method = XOpenIM(m_display, nullptr, nullptr, nullptr);
    m_onServer = false;
    if (m_method)
        MakeContexts();
}

void InputMethod::MakeContexts() {
    for (auto& [window, input] : m_windows) {
        MakeContext(window, input);
        if (!m_method)
            return; // the server broke off: the contexts are gone with it
    }
}

void InputMethod::MakeContext(Window window, WindowInput& input) {
    long filterMask = 0;
    {
        auto call = m_watchdog->Watch(Kind::Use);
        input.context = CreateInputContext(m_display, m_method, window, m_fontSet, input.spot);
        if (input.context && XGetICValues(input.context, XNFilterEvents, &filterMask, nullptr))
            filterMask = 0;
        if (input.context && window == m_focused)
            XSetICFocus(input.context);
    }
    if (m_watchdog->TakeCutShort()) {
        Drop(false);
        return;
    }
    XSelectInput(m_display, window, input.eventMask | filterMask);
}

void InputMethod::Drop(bool freed) {
    ++m_drops;
    if (!freed)
        CloseMethod(true);
    m_watchdog->TakeCutShort();
    if (!freed)
        m_watchdog->ForgetCutTransports();
    for (auto& [window, input] : m_windows) {
        input.context = nullptr;
        XSelectInput(m_display, window, input.eventMask);
    }
    m_method = nullptr;
    m_onServer = false;
    m_passedKeys.clear();
    OutputDebugStringW(L"keyboard: the input method's server went away; keys type without it until a server lists "
                       L"itself again\n");
    // A server that took the place of one that went may be there already; one that broke off a call is taken
    // again when it lists itself.
    if (freed)
        OpenServer();
    if (!m_method)
        OpenLocal();
}

void InputMethod::CloseMethod(bool cutAtOnce) {
    auto call = m_watchdog->Watch(cutAtOnce ? Kind::Drop : Kind::Use);
    for (auto& [window, input] : m_windows)
        if (input.context)
            XDestroyIC(std::exchange(input.context, nullptr));
    if (m_method)
        XCloseIM(std::exchange(m_method, nullptr));
    m_passedKeys.clear();
}

void InputMethod::Settle() {
    if (m_watchdog->TakeCutShort()) {
        m_serverGone = false;
        Drop(false);
    } else if (m_serverGone) {
        m_serverGone = false;
        Drop(true);
    }
    // A server dropped as it did not answer a call answers again: taken as if it had listed itself.
    if (m_watchdog->TakeServerAnswers())
        m_serversListed = true;
    if (m_serversListed && m_serverNamed && !m_onServer) {
        m_serversListed = false;
        // Xlib's own method stands in until a server answers; closing it waits on nothing.
        CloseMethod(false);
        if (OpenServer())
            OutputDebugStringW(L"keyboard: an input method server listed itself; keys type through it\n");
        else if (!m_method)
            OpenLocal();
    }
    m_serversListed = false;
}

void InputMethod::OnMethodDestroyed(XIM method, XPointer self, XPointer) {
    auto* input = reinterpret_cast<InputMethod*>(self);
    if (method != input->m_method)
        return;
    // Xlib frees the method and its contexts once this returns: they are forgotten now.
    input->m_method = nullptr;
    for (auto& [window, windowInput] : input->m_windows)
        windowInput.context = nullptr;
    input->m_serverGone = true;
}

void InputMethod::AddWindow(Window window, long eventMask) {
    WindowInput& input = m_windows[window];
    input.eventMask = eventMask;
    if (m_method)
        MakeContext(window, input);
    else
        XSelectInput(m_display, window, eventMask);
}

void InputMethod::RemoveWindow(Window window) {
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return;
    if (it->second.context) {
        auto call = m_watchdog->Watch(Kind::Use);
        XDestroyIC(it->second.context);
    }
    m_windows.erase(it);
    if (m_focused == window)
        m_focused = 0;
    if (m_caretWindow == window)
        m_caretWindow = 0;
    if (m_spotFollowedIn == window)
        m_spotFollowedIn = 0;
    Settle();
}

void InputMethod::Focus(Window window, bool focused) {
    if (focused)
        m_focused = window;
    else if (m_focused == window)
        m_focused = 0;
    ReadyContext(window, focused);
}

void InputMethod::KeyboardMoved(Window window, bool composes) {
    // One control has the keyboard, whichever window the keys come to (a manager may leave the X focus on the
    // window a dialog blocks): whether keys compose holds for every window.
    m_keysCompose = composes;
    ReadyContext(window, true);
}

void InputMethod::ReadyContext(Window window, bool focused) {
    auto it = m_windows.find(window);
    if (it == m_windows.end() || !it->second.context)
        return;
    {
        auto call = m_watchdog->Watch(Kind::Use);
        if (focused) {
            XSetICFocus(it->second.context);
            PlaceInputSpot(it->second.context, it->second.spot);
            // A password field's keys pass no context (KeyFilterWindow): a word composing as it took the keyboard
            // is dropped, and its candidates with it. The context keeps the focus, so that the next field that
            // composes does so from its first key on.
            if (!m_keysCompose)
                if (char* composing = Xutf8ResetIC(it->second.context))
                    XFree(composing);
        } else {
            XUnsetICFocus(it->second.context);
        }
    }
    Settle();
}

void InputMethod::PlaceSpot(Window window, int x, int y) {
    auto it = m_windows.find(window);
    if (it == m_windows.end())
        return;
    it->second.spot = XPoint{static_cast<short>(x), static_cast<short>(y)};
    m_caretWindow = window;
    m_spotFollowedIn = 0;
    if (it->second.context) {
        auto call = m_watchdog->Watch(Kind::Use);
        PlaceInputSpot(it->second.context, it->second.spot);
    }
    Settle();
    // The keys may come to another window meanwhile: its context learns the place now, before the next key.
    if (m_focused && m_focused != window)
        FollowCaret(m_focused);
}

void InputMethod::WindowMoved(Window window) {
    m_spotFollowedIn = 0;
    auto it = m_windows.find(window);
    if (it == m_windows.end() || !it->second.context)
        return;
    {
        auto call = m_watchdog->Watch(Kind::Use);
        PlaceInputSpot(it->second.context, it->second.spot);
    }
    Settle();
}

bool InputMethod::Filter(XEvent& event) {
    if (event.type == PropertyNotify && event.xproperty.atom == m_serversAtom &&
        event.xproperty.window == DefaultRootWindow(m_display) && event.xproperty.state == PropertyNewValue)
        m_serversListed = true;
    // Where the keyboard follows the pointer (no manager, or one that leaves the focus at PointerRoot) keys come to a
    // window that was never told it has the keyboard: its context is focused before its first key.
    if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.window != m_focused &&
        m_windows.count(event.xkey.window))
        Focus(event.xkey.window, true);
    if (event.type == KeyPress && m_caretWindow && event.xkey.window != m_caretWindow &&
        event.xkey.window != m_spotFollowedIn)
        FollowCaret(event.xkey.window);
    // Only these events can make Xlib wait for a server: a key passed on, a message of the server's, the server's
    // window going.
    const bool mayWait = event.type == KeyPress || event.type == KeyRelease || event.type == ClientMessage ||
                         event.type == DestroyNotify || event.type == PropertyNotify;
    const bool key = event.type == KeyPress || event.type == KeyRelease;
    const std::optional<Window> through = key ? KeyFilterWindow(event.xkey) : std::optional<Window>(None);
    bool kept = false;
    if (through && mayWait) {
        auto call = m_watchdog->Watch(Kind::Use);
        kept = XFilterEvent(&event, *through);
    } else if (through) {
        kept = XFilterEvent(&event, None);
    }
    if (kept && key && m_method) {
        m_passedKeys.push_back(PassedKey{event.type, event.xkey.keycode, event.xkey.time});
        if (m_passedKeys.size() > kPassedKeysKept)
            m_passedKeys.pop_front();
    }
    Settle();
    return kept;
}

bool InputMethod::TakeHandedBack(const XKeyEvent& key) {
    // Xlib's own key for a committed text carries no key code; a key the server hands back is one passed before.
    if (key.keycode == 0)
        return true;
    auto it = std::find_if(m_passedKeys.begin(), m_passedKeys.end(), [&](const PassedKey& passed) {
        return passed.type == key.type && passed.keycode == key.keycode && passed.time == key.time;
    });
    if (it == m_passedKeys.end())
        return false;
    m_passedKeys.erase(it);
    return true;
}

std::optional<Window> InputMethod::KeyFilterWindow(const XKeyEvent& key) {
    const bool handedBack = TakeHandedBack(key);
    auto it = m_windows.find(key.window);
    const bool ownContext = it != m_windows.end() && it->second.context;
    if (ownContext && m_keysCompose)
        return None;
    // A key the server hands back is one Xlib notes as its own until a context lets it through: one that passes
    // none (its window went with its context, as a box closed by that Return; or its field takes keys without the
    // method) would leave the player's next key to pass uncomposed. So it passes a context all the same: its own,
    // else the one of the window with the keyboard.
    if (handedBack) {
        if (ownContext)
            return key.window;
        if (auto focused = m_windows.find(m_focused); focused != m_windows.end() && focused->second.context)
            return m_focused;
        for (const auto& [window, input] : m_windows)
            if (input.context)
                return window;
        return None;
    }
    // A password field's keys, and keys of a window that went, pass no context.
    return std::nullopt;
}

void InputMethod::FollowCaret(Window keys) {
    auto it = m_windows.find(keys);
    auto caret = m_windows.find(m_caretWindow);
    if (it == m_windows.end() || caret == m_windows.end())
        return;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(m_display, m_caretWindow, keys, caret->second.spot.x, caret->second.spot.y, &x, &y,
                               &child))
        return;
    it->second.spot = XPoint{static_cast<short>(x), static_cast<short>(y)};
    m_spotFollowedIn = keys;
    if (!it->second.context)
        return;
    {
        auto call = m_watchdog->Watch(Kind::Use);
        PlaceInputSpot(it->second.context, it->second.spot);
    }
    Settle();
}

std::wstring InputMethod::TypedText(XKeyEvent& key) {
    auto it = m_windows.find(key.window);
    XIC context = it == m_windows.end() || !m_keysCompose ? nullptr : it->second.context;
    if (!context) {
        char latin[8] = {};
        KeySym sym = 0;
        XLookupString(&key, latin, sizeof latin, &sym, nullptr);
        const wchar_t c = CharacterOfKeySym(sym);
        return c ? std::wstring(1, c) : std::wstring();
    }
    std::string bytes(64, '\0');
    KeySym sym = 0;
    Status status = 0;
    int length = Xutf8LookupString(context, &key, bytes.data(), static_cast<int>(bytes.size()), &sym, &status);
    if (status == XBufferOverflow) {
        bytes.resize(static_cast<size_t>(length));
        length = Xutf8LookupString(context, &key, bytes.data(), static_cast<int>(bytes.size()), &sym, &status);
    }
    if (status != XLookupChars && status != XLookupBoth)
        return {};
    bytes.resize(static_cast<size_t>(std::max(0, length)));
    return platform::SystemToWide(bytes);
}

} // namespace gui
