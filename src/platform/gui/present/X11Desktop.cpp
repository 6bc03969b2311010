#include "platform/gui/present/X11Desktop.h"

#include "platform/gui/present/ProgramIcon.h"
#include "platform/gui/present/X11Keys.h"
#include "platform/gui/present/X11ManagedWindow.h"
#include "platform/gui/present/X11ModalOrder.h"
#include "platform/gui/present/X11Monitors.h"
#include "platform/gui/present/XErrorTrap.h"
#include "platform/gui/present/XSettings.h"
#include "platform/gui/window/ClickCounter.h"
#include "platform/gui/window/Shell.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/SystemText.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gui {

namespace {

// Messages of the system tray protocol and of XEmbed.
constexpr long kTrayRequestDock = 0;
constexpr long kTrayBeginMessage = 1;
constexpr long kXEmbedMapped = 1;
constexpr int kIconSize = 24;
// How long a paste waits for the selection's owner to answer: a program that never answers must not hold the
// window's thread long, and one that answers late on a busy machine still gets its text pasted.
constexpr std::chrono::milliseconds kSelectionAnswerTime{2000};
// The most selection text a paste takes (bytes).
constexpr long kSelectionMaxBytes = 1 << 20;

// The name a log line gives a selection.
const wchar_t* NameOf(Selection selection) {
    return selection == Selection::Primary ? L"primary selection" : L"clipboard";
}

// The double-click time the desktop's settings manager publishes (Net/DoubleClickTime), taken once at the start;
// 500 ms stays where none is published. The display must be locked.
void TakeDoubleClickTime(Display* display, int screen) {
    const std::string selection = "_XSETTINGS_S" + std::to_string(screen);
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False));
    if (owner == None)
        return;
    const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    std::string bytes;
    // The owner may be gone by now: its window's error is caught.
    TrappedXErrors(display, [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, owner, settings, 0, 1 << 16, False, settings, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            bytes.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
    });
    if (const auto time = XSettingsInteger(bytes, "Net/DoubleClickTime"); time && *time > 0 && *time <= 5000)
        SetDoubleClickTime(static_cast<UINT>(*time));
}

// ISO 8859-1 for the STRING target; what it can not hold becomes '?'.
std::string Latin1(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += static_cast<uint32_t>(c) <= 0xFF ? static_cast<char>(c) : '?';
    return out;
}

// The hot keys the launcher registers are letters and digits.
KeySym KeySymOf(UINT key) {
    if (key >= 'A' && key <= 'Z')
        return XK_a + (key - 'A');
    if (key >= '0' && key <= '9')
        return XK_0 + (key - '0');
    return NoSymbol;
}

std::wstring KeyName(UINT modifiers, UINT key) {
    std::wstring name;
    if (modifiers & MOD_CONTROL)
        name += L"Ctrl+";
    if (modifiers & MOD_ALT)
        name += L"Alt+";
    if (modifiers & MOD_SHIFT)
        name += L"Shift+";
    return name + static_cast<wchar_t>(key);
}

unsigned ModifierMask(UINT modifiers) {
    unsigned mask = 0;
    if (modifiers & MOD_CONTROL)
        mask |= ControlMask;
    if (modifiers & MOD_ALT)
        mask |= Mod1Mask;
    if (modifiers & MOD_SHIFT)
        mask |= ShiftMask;
    return mask;
}

// Whether a window can be brought forward now: shown, or mapped by the manager into a frame that is not shown yet
// (a manager maps the window before its frame: the MapNotify comes while the window is still unviewable).
bool Activatable(Display* display, Window window, XWindowAttributes& attributes) {
    return window && XGetWindowAttributes(display, window, &attributes) &&
           (attributes.map_state == IsViewable ||
            (!attributes.override_redirect && attributes.map_state == IsUnviewable));
}

} // namespace

struct TrayIconWindow {
    HWND owner = nullptr;
    UINT id = 0;
    Window window = 0;
    Window host = 0; // the tray host's window it asked to be docked in; 0 after that host gave it back
    std::unique_ptr<Bitmap> image;
    int width = kIconSize;
    int height = kIconSize;
};

// A selection the launcher can own: its atom, and the text it offers while it owns it.
struct OwnedSelection {
    Atom atom = 0;
    std::string utf8;
    std::wstring text;
};

struct X11Desktop::State {
    std::mutex lock; // held by every UI-thread call; guards `detached` against the connection closing
    bool detached = false;
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    std::function<unsigned long(HWND)> windowOf;
    std::function<void()> wakeReader;
    std::function<unsigned long()> userTime;
    // Everything below is touched only with the display locked.
    Atom trayAtom = 0, manager = 0, trayOpcode = 0, trayMessageData = 0, xembedInfo = 0, targets = 0, utf8String = 0,
         activeWindow = 0, supported = 0, wmDesktop = 0;
    std::vector<TrayIconWindow> icons;
    ClickCounter trayClicks; // the presses on the icons, counted on the input thread
    long balloonId = 0;
    // The owner of the launcher's selections, and the window its requests for other programs' selections name.
    Window selectionWindow = 0;
    OwnedSelection selections[2]; // by Selection: CLIPBOARD, PRIMARY
    Atom pasteProperty = 0, incr = 0;
    // The answer to the launcher's own request for a selection (SelectionNotify), handed from the input thread
    // to the UI thread that waits for it.
    std::mutex pasteLock;
    std::condition_variable pasteAnswered;
    std::optional<Atom> pasteAnswer; // the property the text is in; None when the owner refused the target
    unsigned numLockMask = 0;
    bool waylandNoted = false;
    HWND pendingActivation = nullptr;
    // The time of another start of the program that asked for the window, while its request is answered and until
    // an activation that waited for its window is made (ShowForAnotherStart).
    std::optional<unsigned long> anotherStart;
    bool answeringAnotherStart = false;
    Atom timeStamp = 0;
    // The dialog last raised over a window its run blocks, and the time of the player's action it answered: one
    // raise per action, whatever the manager does after it.
    std::pair<Window, unsigned long> keptOver{};
    // The window the launcher last gave the keyboard, when to look whether the manager left it to nobody
    // (LookAtTheKeyboard), and whether a later look follows a first one that found the keyboard there.
    Window keyboardAsked = None;
    std::chrono::steady_clock::time_point keyboardLook{};
    bool keyboardLooksAgain = false;

    TrayIconWindow* Icon(HWND owner, UINT id) {
        auto it =
            std::find_if(icons.begin(), icons.end(), [&](const auto& i) { return i.owner == owner && i.id == id; });
        return it == icons.end() ? nullptr : &*it;
    }
    TrayIconWindow* IconOfWindow(Window window) {
        auto it = std::find_if(icons.begin(), icons.end(), [&](const auto& i) { return i.window == window; });
        return it == icons.end() ? nullptr : &*it;
    }
    Window TrayOwner() const { return XGetSelectionOwner(display, trayAtom); }
    // Unlocks the display after a call of the UI thread. Its round trips may have read events into Xlib's queue,
    // which the presenter's input thread, waiting on the connection, would not see until the next one comes: it
    // is woken.
    void Release() {
        XUnlockDisplay(display);
        wakeReader();
    }
    // Whether a window manager runs and says it handles the hint (in _NET_SUPPORTED).
    bool ManagerSupports(Atom hint) const;
    void PaintIcon(TrayIconWindow& icon);
    void SendTrayOpcode(Window owner, Window icon, long opcode, long a, long b, long c);
    OwnedSelection& Of(Selection selection) { return selections[selection == Selection::Primary ? 1 : 0]; }
    OwnedSelection* OfAtom(Atom atom) {
        for (OwnedSelection& selection : selections)
            if (selection.atom == atom)
                return &selection;
        return nullptr;
    }
    void AnswerSelectionRequest(const XSelectionRequestEvent& request);
    void ActivateNow(Window window);
    // A fresh time of the X server: the time of a property change made for it.
    unsigned long ServerTime();
    void GrabVariants(KeyCode code, unsigned mask, bool grab);
};

bool X11Desktop::State::ManagerSupports(Atom hint) const {
    // _NET_SUPPORTED stays on the root window after its manager has gone: it counts only while an EWMH manager
    // runs, not beside a manager without EWMH that started after it.
    if (EwmhWindowManager(display, screen) == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<unsigned long*>(data);
        found = std::find(atoms, atoms + count, hint) != atoms + count;
    }
    if (data)
        XFree(data);
    return found;
}

void X11Desktop::State::PaintIcon(TrayIconWindow& icon) {
    // The tray's own background shows through (ParentRelative) and the picture is blended over it.
    XClearWindow(display, icon.window);
    Bitmap picture(icon.width, icon.height);
    Canvas canvas(picture);
    // Without a picture of its own the icon shows the program's icon, in the size nearest above the tray's.
    if (const Bitmap* image = icon.image ? icon.image.get() : ProgramIconFor(std::max(icon.width, icon.height)))
        canvas.DrawImage(*image, MakeRect(0, 0, icon.width, icon.height),
                         MakeRect(0, 0, image->Width(), image->Height()), Sampling::Smooth);
    picture.Flush();
    XRenderPictFormat* argb = XRenderFindStandardFormat(display, PictStandardARGB32);
    XWindowAttributes attributes;
    if (!argb || !XGetWindowAttributes(display, icon.window, &attributes))
        return;
    XRenderPictFormat* target = XRenderFindVisualFormat(display, attributes.visual);
    if (!target)
        return;
    const Pixmap pixmap =
        XCreatePixmap(display, icon.window, static_cast<unsigned>(icon.width), static_cast<unsigned>(icon.height), 32);
    XImage* image =
        XCreateImage(display, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(picture.Row(0)),
                     static_cast<unsigned>(icon.width), static_cast<unsigned>(icon.height), 32, picture.Stride());
    if (image) {
        GC gc = XCreateGC(display, pixmap, 0, nullptr);
        XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(icon.width),
                  static_cast<unsigned>(icon.height));
        XFreeGC(display, gc);
        image->data = nullptr; // the pixels belong to the picture
        XDestroyImage(image);
        const Picture source = XRenderCreatePicture(display, pixmap, argb, 0, nullptr);
        const Picture destination = XRenderCreatePicture(display, icon.window, target, 0, nullptr);
        XRenderComposite(display, PictOpOver, source, None, destination, 0, 0, 0, 0, 0, 0,
                         static_cast<unsigned>(icon.width), static_cast<unsigned>(icon.height));
        XRenderFreePicture(display, source);
        XRenderFreePicture(display, destination);
    }
    XFreePixmap(display, pixmap);
    XFlush(display);
}

void X11Desktop::State::SendTrayOpcode(Window owner, Window icon, long opcode, long a, long b, long c) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = opcode == kTrayRequestDock ? owner : icon;
    event.xclient.message_type = trayOpcode;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = opcode;
    event.xclient.data.l[2] = opcode == kTrayRequestDock ? static_cast<long>(icon) : a;
    event.xclient.data.l[3] = opcode == kTrayRequestDock ? 0 : b;
    event.xclient.data.l[4] = opcode == kTrayRequestDock ? 0 : c;
    XSendEvent(display, owner, False, NoEventMask, &event);
}

void X11Desktop::State::AnswerSelectionRequest(const XSelectionRequestEvent& request) {
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    // Clients older than the conventions name no property: the target serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    answer.property = None;
    if (const OwnedSelection* ours = request.owner == selectionWindow ? OfAtom(request.selection) : nullptr) {
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8String, XA_STRING};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            answer.property = property;
        } else if (request.target == utf8String || request.target == XA_STRING) {
            const std::string bytes = request.target == utf8String ? ours->utf8 : Latin1(ours->text);
            XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            answer.property = property;
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
    XFlush(display);
}

void X11Desktop::State::ActivateNow(Window window) {
    XWindowAttributes attributes;
    if (!Activatable(display, window, attributes))
        return;
    // The manager's answer to the request has come by then.
    constexpr auto kAnswerTime = std::chrono::milliseconds(500);
    keyboardAsked = window;
    keyboardLook = std::chrono::steady_clock::now() + kAnswerTime;
    keyboardLooksAgain = true;
    const std::optional<unsigned long> start = anotherStart;
    if (!answeringAnotherStart)
        anotherStart.reset(); // the activation that waited for its window carried it
    constexpr long kFromApplication = 1;
    const auto ask = [&](Atom message, long first, long second) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = message;
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    };
    // Asked for by another start, the window comes to the player, as the new window of a program started there
    // would: a manager activates a window on another desktop by switching there, or only marks it (awesome).
    if (const auto current = start ? PlayersDesktopWhenAway(display, window) : std::nullopt)
        ask(wmDesktop, static_cast<long>(*current), kFromApplication);
    if (ManagerSupports(activeWindow)) {
        // The time of the player's last action that led here (their last key or click in the launcher, or the
        // start that asked for the window): a manager that keeps programs from taking the keyboard from the window
        // the player works in refuses a request without one, or with one older than the player's last action there.
        ask(activeWindow, kFromApplication, static_cast<long>(start ? *start : userTime()));
    }
    // A window no manager handles (override-redirect) is raised and focused by the program itself; so is one under
    // a manager without EWMH, which keeps no owner's order: it comes up over the windows it stands over.
    if (attributes.override_redirect || !ManagerSupports(activeWindow)) {
        if (attributes.override_redirect)
            XRaiseWindow(display, window);
        else
            RaiseOverItsOwners(display, root, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XFlush(display);
}

unsigned long X11Desktop::State::ServerTime() {
    // A change that changes nothing (nothing appended) is still told, with the server's time; the display is
    // locked, so the input thread reads nothing meanwhile and the notice is in Xlib's queue after the round trip.
    const unsigned char nothing[4] = {};
    XChangeProperty(display, selectionWindow, timeStamp, XA_CARDINAL, 32, PropModeAppend, nothing, 0);
    XSync(display, False);
    XEvent event;
    const auto isStamp = [](Display*, XEvent* e, XPointer arg) -> Bool {
        const auto* s = reinterpret_cast<const State*>(arg);
        return e->type == PropertyNotify && e->xproperty.window == s->selectionWindow &&
               e->xproperty.atom == s->timeStamp;
    };
    if (XCheckIfEvent(display, &event, isStamp, reinterpret_cast<XPointer>(this)))
        return event.xproperty.time;
    return userTime();
}

void X11Desktop::State::GrabVariants(KeyCode code, unsigned mask, bool grab) {
    // The grab holds whatever the state of Caps Lock and Num Lock.
    for (unsigned extra : {0u, static_cast<unsigned>(LockMask), numLockMask, LockMask | numLockMask}) {
        if (grab)
            XGrabKey(display, code, mask | extra, root, False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(display, code, mask | extra, root);
    }
}

X11Desktop::X11Desktop(_XDisplay* display, int screen, std::function<unsigned long(HWND)> windowOf,
                       std::function<void()> wakeReader, std::function<unsigned long()> userTime)
    : m_state(std::make_unique<State>()) {
    WatchXErrors(display);
    State& s = *m_state;
    s.display = display;
    s.screen = screen;
    s.windowOf = std::move(windowOf);
    s.wakeReader = std::move(wakeReader);
    s.userTime = std::move(userTime);
    XLockDisplay(display);
    s.root = RootWindow(display, screen);
    const std::string tray = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    s.trayAtom = XInternAtom(display, tray.c_str(), False);
    s.manager = XInternAtom(display, "MANAGER", False);
    s.trayOpcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    s.trayMessageData = XInternAtom(display, "_NET_SYSTEM_TRAY_MESSAGE_DATA", False);
    s.xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
    s.Of(Selection::Clipboard).atom = XInternAtom(display, "CLIPBOARD", False);
    s.Of(Selection::Primary).atom = XA_PRIMARY;
    s.targets = XInternAtom(display, "TARGETS", False);
    s.utf8String = XInternAtom(display, "UTF8_STRING", False);
    s.pasteProperty = XInternAtom(display, "LAUNCHER_PASTE", False);
    s.incr = XInternAtom(display, "INCR", False);
    s.activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    s.supported = XInternAtom(display, "_NET_SUPPORTED", False);
    s.wmDesktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    s.timeStamp = XInternAtom(display, "LAUNCHER_TIME_STAMP", False);
    // The selection owner's window: never mapped, it only answers requests for the selections.
    s.selectionWindow = XCreateSimpleWindow(display, s.root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, s.selectionWindow, PropertyChangeMask);
    // A tray host that starts (or restarts) announces itself to the root window with MANAGER (beside the
    // root's events the presenter asked for).
    XWindowAttributes rootAttributes;
    if (XGetWindowAttributes(display, s.root, &rootAttributes))
        XSelectInput(display, s.root, rootAttributes.your_event_mask | StructureNotifyMask);
    TakeDoubleClickTime(display, screen);
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (numLock && map->modifiermap[m * map->max_keypermod + k] == numLock)
                    s.numLockMask = 1u << m;
        XFreeModifiermap(map);
    }
    XFlush(display);
    XUnlockDisplay(display);
}

X11Desktop::~X11Desktop() {
    Detach();
}

void X11Desktop::Detach() {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return;
    s.detached = true;
    XLockDisplay(s.display);
    for (auto& icon : s.icons)
        XDestroyWindow(s.display, icon.window);
    s.icons.clear();
    XDestroyWindow(s.display, s.selectionWindow);
    XSync(s.display, False);
    XUnlockDisplay(s.display);
}

bool X11Desktop::HandleEvent(_XEvent& event) {
    State& s = *m_state;
    switch (event.type) {
    case KeyPress:
    case KeyRelease: {
        if (event.xkey.window != s.root)
            return false;
        if (event.type == KeyRelease)
            return true;
        const UINT key = VirtualKeyOfKeySym(XLookupKeysym(&event.xkey, 0));
        UINT modifiers = 0;
        if (event.xkey.state & ControlMask)
            modifiers |= MOD_CONTROL;
        if (event.xkey.state & Mod1Mask)
            modifiers |= MOD_ALT;
        if (event.xkey.state & ShiftMask)
            modifiers |= MOD_SHIFT;
        if (key)
            PressHotKey(modifiers, key);
        return true;
    }
    case ButtonPress:
    case ButtonRelease: {
        TrayIconWindow* icon = s.IconOfWindow(event.xbutton.window);
        if (!icon)
            return false;
        const bool right = event.xbutton.button == Button3;
        if (event.xbutton.button != Button1 && !right)
            return true;
        UINT message = 0;
        if (event.type == ButtonRelease) {
            message = right ? WM_RBUTTONUP : WM_LBUTTONUP;
        } else {
            // The owner takes double clicks of the left button only; a right press still breaks a left pair.
            const bool twice = s.trayClicks.Press(icon->window, right, {event.xbutton.x_root, event.xbutton.y_root},
                                                  static_cast<uint32_t>(event.xbutton.time));
            message = right ? WM_RBUTTONDOWN : (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
        }
        ClickTrayIcon(icon->owner, icon->id, message);
        return true;
    }
    case Expose:
    case ConfigureNotify: {
        TrayIconWindow* icon = s.IconOfWindow(event.xany.window);
        if (!icon)
            return false;
        if (event.type == ConfigureNotify) {
            icon->width = std::max(1, event.xconfigure.width);
            icon->height = std::max(1, event.xconfigure.height);
        } else if (event.xexpose.count != 0) {
            return true;
        }
        s.PaintIcon(*icon);
        return true;
    }
    case ClientMessage:
        if (event.xclient.window != s.root || event.xclient.message_type != s.manager ||
            static_cast<Atom>(event.xclient.data.l[1]) != s.trayAtom)
            return s.IconOfWindow(event.xclient.window) != nullptr;
        // A new tray host: the icons docked in the one before ask it to dock them. (The announcement of a host
        // they already asked comes late and changes nothing.)
        for (TrayIconWindow& icon : s.icons) {
            const auto host = static_cast<Window>(event.xclient.data.l[2]);
            if (icon.host == host)
                continue;
            icon.host = host;
            s.SendTrayOpcode(host, icon.window, kTrayRequestDock, 0, 0, 0);
        }
        XFlush(s.display);
        return true;
    case ReparentNotify: {
        TrayIconWindow* icon = s.IconOfWindow(event.xreparent.window);
        if (!icon)
            return false;
        // A tray host that ends hands its icons back to the root window: hidden there until a new host docks them.
        if (event.xreparent.parent == s.root) {
            icon->host = 0;
            XUnmapWindow(s.display, icon->window);
        }
        return true;
    }
    case SelectionRequest:
        if (event.xselectionrequest.owner != s.selectionWindow)
            return false;
        s.AnswerSelectionRequest(event.xselectionrequest);
        return true;
    case SelectionClear:
        // Another program took the selection; the text stays in the model.
        return event.xselectionclear.window == s.selectionWindow;
    case SelectionNotify: {
        if (event.xselection.requestor != s.selectionWindow)
            return false;
        std::lock_guard guard(s.pasteLock);
        s.pasteAnswer = event.xselection.property;
        s.pasteAnswered.notify_all();
        return true;
    }
    default:
        return s.IconOfWindow(event.xany.window) != nullptr || event.xany.window == s.selectionWindow;
    }
}

void X11Desktop::WindowMapped(HWND topLevel) {
    State& s = *m_state;
    if (!s.pendingActivation)
        return;
    // The window asked for may be shown inside the one mapped (a dialog inside its background's X window), and
    // may be made inside it only after it was mapped: it is then asked again.
    const Window window = s.windowOf(topLevel);
    XWindowAttributes attributes;
    if ((s.pendingActivation != topLevel && s.windowOf(s.pendingActivation) != window) ||
        !Activatable(s.display, window, attributes))
        return;
    s.pendingActivation = nullptr;
    s.ActivateNow(window);
}

void X11Desktop::BringForward(unsigned long window) {
    m_state->ActivateNow(window);
}

std::optional<std::chrono::steady_clock::time_point> X11Desktop::LookAtTheKeyboard() {
    State& s = *m_state;
    if (s.keyboardAsked == None)
        return std::nullopt;
    if (std::chrono::steady_clock::now() < s.keyboardLook)
        return s.keyboardLook;
    const Window window = std::exchange(s.keyboardAsked, None);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(s.display, &focus, &revert);
    // A window minimised meanwhile took the keyboard with it as it went: it is not asked back onto the screen.
    XWindowAttributes attributes;
    if (KeyboardWithNoProgram(s.display, s.screen, focus) && XGetWindowAttributes(s.display, window, &attributes) &&
        attributes.map_state == IsViewable) {
        OutputDebugStringW(L"desktop: the manager gave the keyboard to nobody; it is asked for once more\n");
        s.ActivateNow(window);
        s.keyboardAsked = None; // once: the answer to this one is taken as it comes
        return std::nullopt;
    }
    // A busy manager may still be on its way: twm drops the keyboard from a window that goes (a progress window)
    // only once it reads of the unmap, which can come after the launcher gave the keyboard to the window below.
    // One more look, later.
    if (std::exchange(s.keyboardLooksAgain, false) && focus == window) {
        constexpr auto kLaterLook = std::chrono::seconds(2);
        s.keyboardAsked = window;
        s.keyboardLook = std::chrono::steady_clock::now() + kLaterLook;
        return s.keyboardLook;
    }
    return std::nullopt;
}

void X11Desktop::TrayHostGone() {
    State& s = *m_state;
    if (s.icons.empty() || s.TrayOwner() != None)
        return;
    OutputDebugStringW(L"tray: the system tray went; its icons went with it\n");
    std::vector<std::pair<HWND, UINT>> lost;
    for (const TrayIconWindow& icon : s.icons) {
        // Handed back to the root window as the tray ended, an icon would be taken in as a window by the next
        // manager: an empty square that answers no click.
        XDestroyWindow(s.display, icon.window);
        lost.emplace_back(icon.owner, icon.id);
    }
    s.icons.clear();
    XFlush(s.display);
    for (const auto& [owner, id] : lost)
        LoseTrayIcon(owner, id);
}

bool X11Desktop::HasWindowManager() {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return false;
    XLockDisplay(s.display);
    const bool running = RunningWindowManager(s.display, s.screen) != None;
    s.Release();
    return running;
}

bool X11Desktop::HasTrayHost() {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return false;
    XLockDisplay(s.display);
    const bool present = s.TrayOwner() != None;
    s.Release();
    return present;
}

bool X11Desktop::AddTrayIcon(HWND window, UINT id, const Bitmap* image) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return false;
    Display* d = s.display;
    XLockDisplay(d);
    const Window owner = s.TrayOwner();
    if (owner == None || s.Icon(window, id)) {
        s.Release();
        return false;
    }
    TrayIconWindow icon;
    icon.owner = window;
    icon.id = id;
    icon.image = image ? image->Clone() : nullptr;
    icon.host = owner;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | ExposureMask | StructureNotifyMask;
    icon.window = XCreateWindow(d, s.root, 0, 0, kIconSize, kIconSize, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixmap | CWEventMask, &attributes);
    const long info[2] = {0, kXEmbedMapped}; // XEmbed version 0; map the icon once docked
    XChangeProperty(d, icon.window, s.xembedInfo, s.xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XStoreName(d, icon.window, "launcher tray icon");
    XSizeHints hints{};
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.min_height = hints.base_width = hints.base_height = kIconSize;
    XSetWMNormalHints(d, icon.window, &hints);
    // The host may be gone between the owner look-up and the request: then the icon is not docked.
    const int error = TrappedXErrors(d, [&] { s.SendTrayOpcode(owner, icon.window, kTrayRequestDock, 0, 0, 0); });
    if (error) {
        XDestroyWindow(d, icon.window);
        XFlush(d);
        s.Release();
        return false;
    }
    s.icons.push_back(std::move(icon));
    s.Release();
    return true;
}

void X11Desktop::SetTrayIconImage(HWND window, UINT id, const Bitmap* image) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached || !image)
        return;
    XLockDisplay(s.display);
    if (TrayIconWindow* icon = s.Icon(window, id)) {
        icon->image = image->Clone();
        s.PaintIcon(*icon);
    }
    s.Release();
}

bool X11Desktop::ShowTrayBalloon(HWND window, UINT id, const std::wstring& title, const std::wstring& text,
                                 unsigned timeoutMs) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return false;
    Display* d = s.display;
    XLockDisplay(d);
    TrayIconWindow* icon = s.Icon(window, id);
    const Window owner = s.TrayOwner();
    if (!icon || owner == None) {
        s.Release();
        return false;
    }
    // The host shows one text: the title as its first line.
    const std::string bytes = platform::WideToSystem(title.empty() ? text : title + L"\n" + text);
    const long messageId = ++s.balloonId;
    const int error = TrappedXErrors(d, [&] {
        s.SendTrayOpcode(owner, icon->window, kTrayBeginMessage, static_cast<long>(timeoutMs),
                         static_cast<long>(bytes.size()), messageId);
        for (size_t at = 0; at < bytes.size(); at += 20) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = icon->window;
            event.xclient.message_type = s.trayMessageData;
            event.xclient.format = 8;
            std::copy_n(bytes.data() + at, std::min<size_t>(20, bytes.size() - at), event.xclient.data.b);
            XSendEvent(d, owner, False, NoEventMask, &event); // to the host, the creator of its window
        }
    });
    s.Release();
    return error == 0;
}

void X11Desktop::RemoveTrayIcon(HWND window, UINT id) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return;
    XLockDisplay(s.display);
    auto it =
        std::find_if(s.icons.begin(), s.icons.end(), [&](const auto& i) { return i.owner == window && i.id == id; });
    if (it != s.icons.end()) {
        // Destroying the embedded window is how an XEmbed client leaves the tray.
        XDestroyWindow(s.display, it->window);
        s.icons.erase(it);
        XFlush(s.display);
    }
    s.Release();
}

bool X11Desktop::GrabHotKey(UINT modifiers, UINT key) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return false;
    Display* d = s.display;
    XLockDisplay(d);
    if (!s.waylandNoted && std::getenv("WAYLAND_DISPLAY")) {
        s.waylandNoted = true;
        OutputDebugStringW(L"hot keys: a Wayland session grants no global key grabs; the hot keys work only while a "
                           L"launcher window has the keyboard\n");
    }
    const KeySym sym = KeySymOf(key);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!code) {
        s.Release();
        OutputDebugStringW(L"hot keys: " + KeyName(modifiers, key) + L" has no key on this keyboard\n");
        return false;
    }
    const unsigned mask = ModifierMask(modifiers);
    const int error = TrappedXErrors(d, [&] { s.GrabVariants(code, mask, true); });
    if (error)
        TrappedXErrors(d, [&] { s.GrabVariants(code, mask, false); }); // drops the variants that were granted
    s.Release();
    if (error)
        OutputDebugStringW(L"hot keys: " + KeyName(modifiers, key) +
                           L" is held by another program; that hot key stays off, the others work\n");
    return error == 0;
}

void X11Desktop::UngrabHotKey(UINT modifiers, UINT key) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return;
    const KeySym sym = KeySymOf(key);
    XLockDisplay(s.display);
    if (const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(s.display, sym))
        TrappedXErrors(s.display, [&] { s.GrabVariants(code, ModifierMask(modifiers), false); });
    s.Release();
}

void X11Desktop::OwnSelection(Selection which, const std::wstring& text) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return;
    XLockDisplay(s.display);
    OwnedSelection& selection = s.Of(which);
    selection.text = text;
    selection.utf8 = platform::WideToSystem(text);
    XSetSelectionOwner(s.display, selection.atom, s.selectionWindow, CurrentTime);
    const bool owned = XGetSelectionOwner(s.display, selection.atom) == s.selectionWindow;
    s.Release();
    if (!owned)
        OutputDebugStringW(std::wstring(NameOf(which)) +
                           L": the X server did not give the selection to the launcher\n");
}

std::optional<std::wstring> X11Desktop::SelectionText(Selection which) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return std::nullopt;
    Display* d = s.display;
    XLockDisplay(d);
    const OwnedSelection& selection = s.Of(which);
    const Window owner = XGetSelectionOwner(d, selection.atom);
    const std::wstring ownText = selection.text;
    s.Release();
    if (owner == None)
        return std::nullopt;
    if (owner == s.selectionWindow)
        return ownText;
    const wchar_t* const name = NameOf(which);
    const auto deadline = std::chrono::steady_clock::now() + kSelectionAnswerTime;
    for (const Atom target : {s.utf8String, Atom{XA_STRING}}) {
        {
            std::lock_guard answerGuard(s.pasteLock);
            s.pasteAnswer.reset();
        }
        XLockDisplay(d);
        XDeleteProperty(d, s.selectionWindow, s.pasteProperty);
        XConvertSelection(d, selection.atom, target, s.pasteProperty, s.selectionWindow, CurrentTime);
        XFlush(d);
        s.Release();
        std::optional<Atom> answer;
        {
            std::unique_lock answerGuard(s.pasteLock);
            s.pasteAnswered.wait_until(answerGuard, deadline, [&] { return s.pasteAnswer.has_value(); });
            answer = s.pasteAnswer;
        }
        if (!answer) {
            OutputDebugStringW(std::wstring(name) + L": the program holding the " + name +
                               L" did not answer within two seconds; nothing is pasted\n");
            return std::nullopt;
        }
        if (*answer == None)
            continue; // that target refused: the next one
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XLockDisplay(d);
        const bool read = XGetWindowProperty(d, s.selectionWindow, *answer, 0, kSelectionMaxBytes / 4, True,
                                             AnyPropertyType, &type, &format, &count, &after, &data) == Success;
        s.Release();
        std::optional<std::wstring> text;
        if (read && data && format == 8 && type != s.incr) {
            const std::string_view bytes(reinterpret_cast<const char*>(data), count);
            if (type == XA_STRING) {
                text.emplace(); // ISO 8859-1: each byte is its code point
                for (const char c : bytes)
                    text->push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
            } else {
                text = platform::SystemToWide(bytes);
            }
        } else if (read && type == s.incr) {
            OutputDebugStringW(std::wstring(name) + L": the " + name +
                               L"'s text is larger than a paste takes; nothing is pasted\n");
        }
        if (data)
            XFree(data);
        return text;
    }
    return std::nullopt;
}

DesktopLayout X11Desktop::Layout() {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return ModelDesktopLayout();
    XLockDisplay(s.display);
    DesktopLayout layout = ReadDesktopLayout(s.display, s.screen);
    s.Release();
    return layout;
}

bool X11Desktop::Activate(HWND topLevel) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return false;
    XLockDisplay(s.display);
    const Window window = s.windowOf(topLevel);
    XWindowAttributes attributes;
    const bool viewable = Activatable(s.display, window, attributes);
    if (viewable)
        s.ActivateNow(window);
    else
        s.pendingActivation = topLevel; // shown by the presenter shortly (WindowMapped)
    s.Release();
    return viewable;
}

bool X11Desktop::KeyboardAskedFor(HWND topLevel) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return false;
    // The input thread changes what was asked (LookAtTheKeyboard, WindowMapped) with the display locked.
    XLockDisplay(s.display);
    const bool asked =
        s.pendingActivation == topLevel || (s.keyboardAsked != None && s.keyboardAsked == s.windowOf(topLevel));
    s.Release();
    return asked;
}

void X11Desktop::KeepOver(HWND dialog, HWND below) {
    State& s = *m_state;
    std::lock_guard guard(s.lock);
    if (s.detached)
        return;
    XLockDisplay(s.display);
    const Window window = s.windowOf(dialog);
    const Window blocked = s.windowOf(below);
    const std::pair<Window, unsigned long> now{window, s.userTime()};
    if (window && blocked && s.keptOver != now && ChainStandsBelow(s.display, s.root, window, blocked)) {
        s.keptOver = now;
        OutputDebugStringW(L"desktop: the manager put a window over the dialog that blocks it; the dialog is raised\n");
        RaiseChain(s.display, s.root, window);
        XFlush(s.display);
    }
    s.Release();
}

void X11Desktop::ShowForAnotherStart(uint32_t startTime, const std::function<void()>& show) {
    State& s = *m_state;
    const auto answering = [&](bool begin) {
        std::lock_guard guard(s.lock);
        if (s.detached)
            return;
        XLockDisplay(s.display);
        s.answeringAnotherStart = begin;
        if (begin)
            s.anotherStart = startTime != 0 ? startTime : s.ServerTime();
        else if (!s.pendingActivation)
            s.anotherStart.reset();
        s.Release();
    };
    answering(true);
    show();
    answering(false);
}

} // namespace gui
