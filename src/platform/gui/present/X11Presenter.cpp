#include "platform/gui/present/X11Presenter.h"
#include "platform/msg/Payload.h"

#include "platform/gui/present/DesktopWatch.h"
#include "platform/gui/present/ProgramIcon.h"
#include "platform/gui/present/ShapeMask.h"
#include "platform/gui/present/X11Desktop.h"
#include "platform/gui/present/X11InputMethod.h"
#include "platform/gui/present/X11Keys.h"
#include "platform/gui/present/X11KeysInOrder.h"
#include "platform/gui/present/X11ManagedWindow.h"
#include "platform/gui/present/X11ModalOrder.h"
#include "platform/gui/present/X11Monitors.h"
#include "platform/gui/present/X11OwnShadow.h"
#include "platform/gui/present/X11WindowPicture.h"
#include "platform/gui/present/XErrorTrap.h"
#include "platform/gui/window/Input.h"
#include "platform/gui/window/ModalOrder.h"
#include "platform/os/DebugOutput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace gui {

namespace {

// What the presenter knows of a window a manager handles: what it told the manager and what the manager did.
struct ManagedState {
    enum class Shown { Withdrawn, Normal, Iconic };
    bool owned = false;
    std::optional<ManagedLook> look; // told to the manager; none before the first time
    POINT placed{};                  // where the X window is, or was last asked to go
    SIZE size{};
    // The places asked of the manager, oldest first, from the last one it answered on. During a drag the asks
    // run ahead of the notices: a notice of an earlier ask is no move of the manager's own.
    std::deque<POINT> asked;
    Shown shown = Shown::Withdrawn;
    // How the window layer had the window at the last change: the manager's iconify and restore reach the
    // window layer later than its own.
    enum class Layer { Hidden, Shown, Minimised };
    Layer layer = Layer::Hidden;
    // The manager's iconifies and restores sent to the window layer (SC_MINIMIZE, SC_RESTORE) that it has not
    // handled yet (WM_GUI_COMMANDED follows each): until then its layer is an old one, after that it is its answer.
    int commandsUnhandled = 0;
    // The presenter's last ask of the manager to show or minimise the window (a map, an iconify): the state asked
    // for, the serial of its request, and whether the manager has reported that state since.
    struct Ask {
        Shown shown = Shown::Withdrawn;
        unsigned long serial = 0;
        bool answered = true;
    } ask;
    void Asked(Shown asked, unsigned long serial) { ask = {asked, serial, false}; }
    // Whether the manager's report of the window as `reported`, read from a notice the server sent after request
    // `serial`, is the manager's own doing rather than the state before it answered the presenter's last ask.
    bool ManagersOwn(Shown reported, unsigned long serial) {
        if (reported == ask.shown) {
            ask.answered = true;
            return true;
        }
        // Sent before the server had the ask (the manager's iconify read after the window layer answered it by
        // showing the window again): it tells the state the ask replaced.
        if (serial < ask.serial)
            return false;
        // A restore is answered once the manager reports the window normal. Until then the window still reads
        // iconic: a manager changes its two state properties (WM_STATE, _NET_WM_STATE) one after the other, and
        // a window is iconic while either says so. An iconify is not waited for so: a manager without a minimised
        // state (i3) leaves it unanswered, and its later reports of the window shown count.
        return ask.shown != Shown::Normal || ask.answered;
    }
    // The manager shows the window again (its restore, or its silence on an iconify it ignored): the command that
    // tells the window layer, SC_RESTORE, or 0 for an owned window, which follows its owner there.
    UINT ShownAgain() {
        shown = Shown::Normal;
        const UINT command = owned ? 0 : SC_RESTORE;
        commandsUnhandled += command ? 1 : 0;
        return command;
    }
    // Whether an unmap the server sent after request `serial` undid an unanswered restore: the manager was still
    // iconifying the window when the map went out, so the map found it mapped and asked the manager nothing.
    bool RestoreUndone(unsigned long serial) const {
        return ask.shown == Shown::Normal && !ask.answered && serial >= ask.serial;
    }
    bool placeReported = false; // the manager moved it and the window layer has not taken the place yet
    // While the manager places the window it maps: from the map from withdrawn until a moment after it took the
    // window in (managers tell where they put a window before or after its MapNotify).
    bool placing = false;
    std::optional<std::chrono::steady_clock::time_point> placingUntil;
    // The manager has taken the window in (its MapNotify came) since it was last withdrawn.
    bool taken = false;
    // It was last mapped iconic (WM_HINTS initial state), and has not been shown since.
    bool mappedIconic = false;
    // When the shown window was last asked to iconify. A manager that does so says it at once (WM_STATE); one that
    // ignores a program's iconify (afterstep) says nothing and keeps the window shown.
    std::optional<std::chrono::steady_clock::time_point> iconifyAsked;
    // When the window was last mapped and the manager has not taken it in yet, and how often it was asked. A
    // manager that is still starting up may let a window's map go unanswered for good: it is asked again.
    std::optional<std::chrono::steady_clock::time_point> mapAsked;
    int mapAsks = 0;
    // An owned window held back until the manager has taken in its owner: the owner's handle, else null.
    HWND awaitedOwner = nullptr;
    // After a change of window manager, a window held back until the manager has taken in the window below it,
    // so that the new manager stacks them as the player saw them; since when, as a manager may never answer.
    HWND awaitedBelow = nullptr;
    std::optional<std::chrono::steady_clock::time_point> heldSince;
    // When it was last mapped from withdrawn.
    std::optional<std::chrono::steady_clock::time_point> mappedAt;
};

// A window made anew waits for the one below it to be taken in: at most this long after that one was mapped (a
// manager that starts up may take a while, one that leaves a map unanswered is not waited for long), and at most
// kOrderGiveUp in all.
constexpr auto kOrderWait = std::chrono::seconds(1);
constexpr auto kOrderGiveUp = std::chrono::seconds(10);
// How long after taking a window in a manager may still tell where it placed it.
constexpr auto kPlacingTime = std::chrono::seconds(1);

} // namespace

struct X11Presenter::Impl {
    Display* display = nullptr;
    int screen = 0;
    Visual* visual = nullptr;
    int depth = 24;
    Colormap colormap = 0;
    bool shapes = false;
    int stopPipe[2] = {-1, -1};
    // Unlocks the display after the UI thread's calls. Any call may read events into Xlib's queue (a round trip
    // reads what came before its reply, a flush reads what is waiting), where the reader, waiting on the
    // connection, would not see them until more comes: it is woken.
    void Release();
    mutable std::mutex lock; // guards `windows` (the reader thread maps X windows back to handles)
    std::map<HWND, Window> windows;
    std::map<Window, HWND> handles;
    // The X windows of hosted dialogs (children of their background's X window), each with its host's X window
    // (guarded by `lock`).
    std::map<Window, Window> hostOf;
    // The UI thread's alone, used with the display locked: the cursor each X window shows and the font cursors
    // made so far.
    std::map<Window, CursorKind> shownCursors;
    std::map<CursorKind, ::Cursor> fontCursors;
    Atom netWmIcon = 0;
    std::vector<unsigned long> iconProperty; // _NET_WM_ICON: width, height and straight ARGB pixels of each size
    // With a window manager running: the windows it manages (guarded by `lock`). Made for the manager named in
    // `managerWindow` (RunningWindowManager); replaced, with every X window, when another comes or it goes.
    std::unique_ptr<ManagedWindows> manager;
    std::map<Window, ManagedState> managed;
    unsigned long managerWindow = 0;
    // The launcher's unmanaged windows as the window layer stacks them, top first (guarded by `lock`): without a
    // manager a click raises them over other programs' windows, as a manager would.
    std::vector<Window> ownStack;
    // The compositing and window managers as they come and go (read and kept up to date with the display locked).
    std::unique_ptr<DesktopWatch> watch;
    // Whether a compositing manager runs now: a 32-bit window's alpha is blended only while one does.
    std::atomic<bool> compositing{false};
    // The window manager changed and the windows are to be made anew for the one running now (set by the reader
    // once the change has settled, taken by the UI thread).
    std::atomic<bool> managerChanged{false};
    // When the reader tells of a window manager's change: a manager that replaces another takes the screen in
    // steps (the old one lets the windows go, the new one starts), and the windows are made anew after the last.
    std::optional<std::chrono::steady_clock::time_point> managerSettles;
    // The X windows whose bounding shape is cut to their kept pixels (the UI thread's, with the display locked).
    std::map<Window, bool> boundingCut;
    // What the top-level X windows told the desktop of the shadow they draw themselves (the UI thread's and the
    // reader's, with the display locked).
    std::unique_ptr<OwnShadows> ownShadows;
    // The picture each X window shows, kept as its background on the server (the UI thread's, with the display
    // locked).
    std::unique_ptr<WindowPictures> pictures;
    std::atomic<unsigned long> lastUserTime{0}; // X time of the last key or button event the reader saw
    // The input method and an input context per top-level X window (used with the display locked).
    std::unique_ptr<InputMethod> input;
    // The pixels a window without compositing shows (ShapeMask.h), made anew for each frame with the display
    // locked.
    std::vector<uint32_t> opaquePixels;
    // Shift, Control and Alt (X modifier bits) as the key messages posted so far have them: the reader's alone.
    unsigned postedModifiers = 0;
    // Keys waiting for the clicks and keys posted before them (X11KeysInOrder.h).
    KeysInOrder keysInOrder;
    // Whether the top-level windows were told of a change in the desktop's stacking (WM_GUI_RESTACKED) that none
    // has looked at yet: changes that come meanwhile are told by that one.
    std::atomic<bool> restackTold{false};
    // A root's child changed its place or stacking (a manager raised a frame, a program moved its window): each
    // top-level window is told, and one a modal run blocks keeps the run's dialog over it. The reader's, with the
    // display locked.
    void TellRestacked();
    // Posts a click's or a key's input, numbered: keys read after it wait until it is handled.
    void PostInOrder(HWND hwnd, InputEvent input);

    // Posts the key messages of a key press or release to `hwnd`: first the changes of Shift, Control and Alt
    // that the event's state shows and the launcher missed (released while another program had the keyboard),
    // then the key's own WM_KEYDOWN or WM_KEYUP, then the characters a press types (never control codes, nor
    // anything typed with Control or Alt held). Called by the reader with the display locked.
    void PostKey(HWND hwnd, XKeyEvent& key);

    // The X window a manager sees of `window`: its host's for a hosted dialog, else itself. `lock` must be held.
    Window TopOf(Window window) const {
        auto it = hostOf.find(window);
        return it == hostOf.end() ? window : it->second;
    }
    // Shapes an X window to the pixels of `frame` it keeps (ShapeMask.h): its input always (none at all for a
    // window that lets the pointer through), its bounding shape where nothing blends or `cutAlways` says so. The
    // display is locked by the caller.
    void ShapeToFrame(Window window, const Bitmap& frame, bool blend, bool passes, bool cutAlways);
    // Puts the frame's pixels into the X window's picture (WindowPictures). The display is locked by the caller.
    void PutFrame(Window window, const Bitmap& frame, bool blend);
    // The state of a managed X window; null for one that is not managed. `lock` must be held.
    ManagedState* Managed(Window window) {
        auto it = managed.find(window);
        return it == managed.end() ? nullptr : &it->second;
    }
    // Carries a change of a managed window to the manager: a hidden window is withdrawn (no taskbar entry, as
    // in the tray), a minimised one iconified, a shown one gets its look, place and size. Whether the X window is
    // to be drawn now, and mapped too.
    enum class ManagedShow { No, Map, Draw, MapAndDraw };
    ManagedShow PresentManaged(CWnd& top, Window window, bool show, const RECT& r);
    // Whether a withdrawn managed window waits before it is mapped: until the manager has taken in its owner, and
    // the window below it (`below`) when that one is being mapped too. `lock` must be held.
    bool MapHeld(ManagedState& state, Window ownerWindow, HWND ownerShowing, HWND below);
    // Without a manager: raises the launcher's windows over other programs' ones, keeping their own order.
    // The display is locked by the caller.
    void RaiseOwnWindows();
    // Reads what the manager did to a managed window and tells the window layer: a move (WM_GUI_PLACED), the
    // keyboard given (WM_GUI_ACTIVATED), an iconify or restore of an unowned window and a close as the system
    // commands the window's own buttons send. False for an event of a window that is not managed. Called by the
    // reader with the display locked.
    bool ReadManagerEvent(XEvent& event, HWND hwnd, X11Desktop& desktop);
    // Reads an event of the desktop watch; false for any other. A compositor that came or went has every window
    // drawn again at once; a window manager's change is told to the UI thread once it settles; a tray that went
    // took the launcher's icons with it (X11Desktop::TrayHostGone). Called by the reader with the display locked.
    bool ReadDesktopChange(XEvent& event, X11Desktop& desktop);
    // Asks every top-level window that has an X window to be shown again (WM_GUI_PRESENT).
    void PresentAll();
    // The screen changed its size or monitors (RandR): the window layer learns the new size, and each window the
    // manager sees is told (WM_DISPLAYCHANGE) so that one whose caption went out of sight comes back.
    void ScreenChanged(int width, int height);
    // Maps again the managed windows whose map the manager has left unanswered for a while; the time of the next
    // such look, if any window waits. Called by the reader.
    std::optional<std::chrono::steady_clock::time_point> AskUnansweredMapsAgain();
    // Tells the window layer of the windows whose iconify the manager has left unanswered for a while that they
    // are shown (SC_RESTORE, as for the manager's restore); the time of the next such look, if any window waits.
    // Called by the reader.
    std::optional<std::chrono::steady_clock::time_point> RestoreRefusedIconifies();
    // The owned windows the manager iconified alone (the reader's, with the display locked).
    LoneIconifies loneIconifies;
    // Brings back the owned windows that the manager iconified alone a moment ago while the window they stand over
    // stays shown; the time of the next such look, if any window waits. Called by the reader with the display locked.
    std::optional<std::chrono::steady_clock::time_point> BringBackLoneIconifies();
    // Destroys an X window of the presenter and what it kept of it, with the hosted dialogs inside it; `lock` must
    // not be held, the display must be.
    void DestroyXWindow(Window window);

    ~Impl() {
        manager.reset();
        pictures.reset(); // with the connection still open
        input.reset();
        for (int fd : stopPipe)
            if (fd >= 0)
                close(fd);
        if (display)
            XCloseDisplay(display);
    }
};

namespace {

// The program's icon in every size as _NET_WM_ICON holds it: width, height, then the rows of straight-alpha
// ARGB pixels, one to a long.
std::vector<unsigned long> IconProperty() {
    std::vector<unsigned long> data;
    for (const auto& icon : ProgramIcons()) {
        data.push_back(static_cast<unsigned long>(icon->Width()));
        data.push_back(static_cast<unsigned long>(icon->Height()));
        for (int y = 0; y < icon->Height(); ++y)
            for (int x = 0; x < icon->Width(); ++x)
                data.push_back(icon->Pixel(x, y));
    }
    return data;
}

unsigned FontCursorOf(CursorKind shape) {
    switch (shape) {
    case CursorKind::Hand:
        return XC_hand2;
    case CursorKind::SizeWE:
        return XC_sb_h_double_arrow;
    case CursorKind::SizeNS:
        return XC_sb_v_double_arrow;
    // The cursor font has no diagonal double arrows: its corner cursors stand in for them.
    case CursorKind::SizeNWSE:
        return XC_bottom_right_corner;
    case CursorKind::SizeNESW:
        return XC_bottom_left_corner;
    default:
        return XC_left_ptr;
    }
}

// The shape of the kept pixels as X rectangles, one to a run.
std::vector<XRectangle> ShapeRectangles(const std::vector<ShapeRun>& runs) {
    std::vector<XRectangle> rectangles;
    rectangles.reserve(runs.size());
    for (const ShapeRun& run : runs)
        rectangles.push_back(XRectangle{static_cast<short>(run.x), static_cast<short>(run.y),
                                        static_cast<unsigned short>(run.width), 1});
    return rectangles;
}

// Wakes the reader after the UI thread talked to the server: replies may have brought events into Xlib's
// queue, which a wait on the connection alone would not see.
void WakeReader(int fd) {
    const char wake = 0;
    if (write(fd, &wake, 1) != 1) {
        // A full pipe already holds a wake-up.
    }
}

void Post(HWND hwnd, const InputEvent& event) {
    platform::PostWithPayload(hwnd, WM_GUI_INPUT, 0, std::make_unique<InputEvent>(event));
}

// The window that carries `top` exactly over itself, its owner when the owner hosts it; null for none.
CWnd* HostOf(const CWnd& top) {
    CWnd* owner = top.GetOwner();
    return owner && owner->HostedWindow() == &top ? owner : nullptr;
}

// The window the desktop sees for a window of the window layer: a hosted dialog is shown inside its host.
const CWnd& ShownAs(const CWnd& top) {
    const CWnd* host = HostOf(top);
    return host ? *host : top;
}

} // namespace

void X11Presenter::Impl::Release() {
    XUnlockDisplay(display);
    WakeReader(stopPipe[1]);
}

void X11Presenter::Impl::PostInOrder(HWND hwnd, InputEvent input) {
    input.sequence = keysInOrder.Posted();
    Post(hwnd, input);
}

void X11Presenter::Impl::PostKey(HWND hwnd, XKeyEvent& key) {
    const auto post = [&](InputEvent::Kind kind, UINT code) {
        InputEvent input;
        input.kind = kind;
        input.key = code;
        input.alt = kind == InputEvent::Kind::KeyDown && code != VK_MENU && (key.state & Mod1Mask);
        PostInOrder(hwnd, input);
    };
    constexpr std::pair<unsigned, UINT> kModifiers[] = {
        {ShiftMask, VK_SHIFT}, {ControlMask, VK_CONTROL}, {Mod1Mask, VK_MENU}};
    for (const auto& [mask, code] : kModifiers)
        if ((key.state & mask) != (postedModifiers & mask)) {
            post((key.state & mask) ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, code);
            postedModifiers ^= mask;
        }
    // The key's virtual key from its unshifted symbol ('1' with Shift is still the key 1), but a keypad key's
    // from the symbol Num Lock gives it.
    KeySym sym = XLookupKeysym(&key, 0);
    if (IsKeypadKey(sym)) {
        char ignored[8];
        XLookupString(&key, ignored, sizeof ignored, &sym, nullptr);
    }
    const bool press = key.type == KeyPress;
    if (const UINT code = VirtualKeyOfKeySym(sym)) {
        post(press ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, code);
        for (const auto& [mask, modifier] : kModifiers)
            if (modifier == code)
                postedModifiers = press ? (postedModifiers | mask) : (postedModifiers & ~mask);
    }
    if (!press || (key.state & (ControlMask | Mod1Mask)))
        return;
    for (const wchar_t c : input->TypedText(key))
        if (c >= 0x20 && c != 0x7F)
            post(InputEvent::Kind::Char, static_cast<UINT>(c));
}

std::shared_ptr<X11Presenter> X11Presenter::Open(const char* displayName) {
    static const bool threads = XInitThreads() != 0;
    // In place before the first request: a request that names another program's window gone meanwhile (a stale
    // window manager check) must not end the launcher.
    InstallXErrorHandler();
    auto impl = std::make_unique<Impl>();
    impl->display = threads ? XOpenDisplay(displayName) : nullptr;
    if (!impl->display || pipe2(impl->stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    Display* d = impl->display;
    WatchXErrors(d);
    impl->screen = DefaultScreen(d);
    int eventBase = 0, errorBase = 0;
    impl->shapes = XShapeQueryExtension(d, &eventBase, &errorBase);
    impl->watch = std::make_unique<DesktopWatch>(d, impl->screen);
    WatchScreenChanges(d, impl->screen);
    impl->compositing = impl->watch->Compositing();
    // Windows are made with a 32-bit visual when a compositor runs at the start, and keep it; without one they
    // are made with the screen's own visual, which can not carry alpha when a compositor comes later.
    XVisualInfo info;
    const bool argb = impl->compositing && XMatchVisualInfo(d, impl->screen, 32, TrueColor, &info);
    if (argb) {
        impl->visual = info.visual;
        impl->depth = 32;
        impl->colormap = XCreateColormap(d, RootWindow(d, impl->screen), info.visual, AllocNone);
    } else {
        impl->visual = DefaultVisual(d, impl->screen);
        impl->depth = DefaultDepth(d, impl->screen);
        impl->colormap = DefaultColormap(d, impl->screen);
    }
    SetScreenSize(SIZE{DisplayWidth(d, impl->screen), DisplayHeight(d, impl->screen)});
    impl->netWmIcon = XInternAtom(d, "_NET_WM_ICON", False);
    impl->ownShadows = std::make_unique<OwnShadows>(d);
    impl->pictures = std::make_unique<WindowPictures>(d, impl->depth);
    impl->managerWindow = impl->watch->Manager();
    if (impl->managerWindow)
        impl->manager = std::make_unique<ManagedWindows>(d, impl->screen);
    impl->iconProperty = IconProperty();
    impl->input = std::make_unique<InputMethod>(d);
    auto presenter = std::shared_ptr<X11Presenter>(new X11Presenter(std::move(impl)));
    Impl* state = presenter->m_impl.get();
    presenter->m_desktop = std::make_shared<X11Desktop>(
        d, state->screen,
        [state](HWND hwnd) -> unsigned long {
            std::lock_guard guard(state->lock);
            auto it = state->windows.find(hwnd);
            return it == state->windows.end() ? 0 : state->TopOf(it->second);
        },
        [state] { WakeReader(state->stopPipe[1]); }, [state] { return state->lastUserTime.load(); });
    presenter->m_reader = std::thread([p = presenter.get()] { p->ReadInput(); });
    return presenter;
}

X11Presenter::X11Presenter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

X11Presenter::~X11Presenter() {
    const char stop = 1;
    if (write(m_impl->stopPipe[1], &stop, 1) != 1) {
        // The pipe can not be full with one byte; nothing else to do.
    }
    if (m_reader.joinable())
        m_reader.join();
    m_desktop->Detach();
    XLockDisplay(m_impl->display);
    for (auto& [hwnd, window] : m_impl->windows)
        XDestroyWindow(m_impl->display, window);
    for (auto& [shape, cursor] : m_impl->fontCursors)
        XFreeCursor(m_impl->display, cursor);
    XSync(m_impl->display, False);
    XUnlockDisplay(m_impl->display);
}

X11Presenter::Impl::ManagedShow X11Presenter::Impl::PresentManaged(CWnd& top, Window window, bool show, const RECT& r) {
    using Layer = ManagedState::Layer;
    using Shown = ManagedState::Shown;
    const bool minimised = top.IsWindowVisible() && top.IsIconic();
    const Layer layer = show ? Layer::Shown : minimised ? Layer::Minimised : Layer::Hidden;
    Window ownerWindow = 0;
    HWND ownerShowing = nullptr; // the owner when the window layer shows it (its X window is mapped or soon will be)
    // A window owned by a hosted dialog belongs to the one window the manager sees of the dialog and its host. A
    // modal run's dialog without owner stands over the window it was shown over while that one shows.
    const CWnd* over = ShownOver(top);
    if (over && !top.GetOwner() && (!over->IsWindowVisible() || over->IsIconic()))
        over = nullptr;
    if (const CWnd* owner = over ? &ShownAs(*over) : nullptr) {
        RECT ownerRect;
        owner->GetWindowRect(&ownerRect);
        if (owner->IsWindowVisible() && ownerRect.Width() > 0 && ownerRect.Height() > 0)
            ownerShowing = owner->m_hWnd;
        std::lock_guard guard(lock);
        if (auto it = windows.find(owner->m_hWnd); it != windows.end())
            ownerWindow = it->second;
    }
    const ManagedLook look = LookOf(top, ownerWindow);
    // The shown window the window layer has right below this one, which a manager is to take in first.
    HWND below = nullptr;
    {
        const auto tops = TopLevelWindows();
        for (auto it = std::find(tops.begin(), tops.end(), &top); it != tops.end() && ++it != tops.end();)
            if (const CWnd& shownAs = ShownAs(**it);
                (*it)->IsWindowVisible() && !StaysUnmanaged(**it) && &shownAs != &top) {
                below = shownAs.m_hWnd;
                break;
            }
    }
    std::lock_guard guard(lock);
    ManagedState& state = *Managed(window);
    const Layer before = std::exchange(state.layer, layer);
    if (layer == Layer::Hidden) {
        if (state.shown != Shown::Withdrawn)
            XWithdrawWindow(display, window, screen);
        state.shown = Shown::Withdrawn;
        state.ask = {};
        state.taken = false;
        state.mapAsked.reset();
        state.mapAsks = 0;
        state.awaitedOwner = state.awaitedBelow = nullptr;
        state.heldSince.reset();
        state.mappedAt.reset();
        return ManagedShow::No;
    }
    const bool withdrawn = state.shown == Shown::Withdrawn;
    // The manager's restore or iconify is on its way to the window layer (SC_RESTORE, SC_MINIMIZE): the layer is
    // older than the X window's state until it answers, and the X window keeps the manager's state meanwhile. Once
    // it has answered, the X window follows its layer, also where the layer undid the change at once (a restore
    // from the tray right after the manager's iconify took the launcher there). Owned windows follow their owner,
    // which hears of it for them: for them, a change of the layer's own is one it made since the last present.
    const bool managerAhead = !state.owned && state.commandsUnhandled > 0;
    if (layer == Layer::Minimised && !withdrawn) {
        if (state.shown == Shown::Normal && (state.owned ? before != Layer::Minimised : !managerAhead)) {
            state.Asked(Shown::Iconic, NextRequest(display));
            XIconifyWindow(display, window, screen);
            state.shown = Shown::Iconic;
            state.iconifyAsked = std::chrono::steady_clock::now();
        }
        return ManagedShow::No;
    }
    // A window mapped iconic that shows now says so: a manager that takes it over later (a replace) maps it by
    // that hint, and would minimise it again.
    if (layer == Layer::Shown && !withdrawn && std::exchange(state.mappedIconic, false))
        manager->SetInitialState(window, false);
    // The window layer's place and size go to the manager where the window layer changed them itself; a place
    // the manager reported is where the window is already. While the window layer has not taken a place the
    // manager moved the window to, its own place is an old one and is not sent back.
    const POINT at = state.placeReported ? state.placed : POINT{r.left, r.top};
    const SIZE size{std::max(1, static_cast<int>(r.Width())), std::max(1, static_cast<int>(r.Height()))};
    const bool moves = at != state.placed;
    const bool resizes = size.cx != state.size.cx || size.cy != state.size.cy;
    // A manager keeps a mapped window at the size its hints give: they change first.
    if (resizes && !withdrawn)
        manager->SetPlacement(window, at, size);
    if (moves || resizes)
        manager->Place(window, at, &size);
    if (moves) {
        // A manager that never sends notices of a client's moves leaves no more than a drag's worth of asks.
        constexpr size_t kAsksKept = 64;
        if (state.asked.size() == kAsksKept)
            state.asked.pop_front();
        state.asked.push_back(at);
    }
    state.placed = at;
    state.size = size;
    // One the manager iconified stays so until the window layer has heard of it; mapping it would restore it.
    // Mapping an iconic window the window layer restored is how it is restored.
    if (state.shown == Shown::Iconic && (state.owned ? before == Layer::Shown : managerAhead)) {
        if (state.look != look)
            manager->SetLook(window, look, /*mapped=*/true);
        state.look = look;
        return ManagedShow::No;
    }
    if (withdrawn && MapHeld(state, ownerWindow, ownerShowing, below))
        return ManagedShow::No;
    if (withdrawn) {
        // Managers drop a window's state when it is withdrawn, and a new manager knows nothing of it: every hint
        // goes again before the map. A window the window layer has minimised is mapped iconic: the manager lists
        // it on the taskbar without showing it (out of the tray, or made anew for a new manager).
        manager->SetLook(window, look, /*mapped=*/false);
        manager->SetPlacement(window, at, size);
        manager->SetInitialState(window, layer == Layer::Minimised);
        state.mappedIconic = layer == Layer::Minimised;
        // The time of the player's last action, so that a manager that keeps new windows from taking the focus
        // lets this one take it (a dialog opened by a hot key).
        if (lastUserTime)
            manager->SetUserTime(window, lastUserTime);
        state.placing = true;
        state.mappedAt = std::chrono::steady_clock::now();
    } else if (state.look != look) {
        manager->SetLook(window, look, /*mapped=*/true);
    }
    state.look = look;
    // The map follows (WindowChanged): a notice sent before this request is older than the map too.
    if (layer == Layer::Minimised) {
        state.shown = Shown::Iconic;
        state.Asked(Shown::Iconic, NextRequest(display));
        state.taken = false;
        return ManagedShow::Map;
    }
    // A window shown all along is only drawn: mapped again, a window the manager has just iconified (its notice
    // not read yet) would be restored by the map, and the player's minimise lost. One the manager has not taken in
    // yet is mapped again, in case it missed the map.
    const bool maps = state.shown != Shown::Normal || before != Layer::Shown || !state.taken;
    if (state.shown == Shown::Iconic)
        state.Asked(Shown::Normal, NextRequest(display)); // mapped to restore it
    state.shown = Shown::Normal;
    if (!state.taken && !state.mapAsked) {
        state.mapAsked = std::chrono::steady_clock::now();
        ++state.mapAsks;
    }
    return maps ? ManagedShow::MapAndDraw : ManagedShow::Draw;
}

bool X11Presenter::Impl::MapHeld(ManagedState& state, Window ownerWindow, HWND ownerShowing, HWND below) {
    // An owned window is mapped only once the manager has taken in its owner. Mapped earlier (its owner shown in
    // the same moment, and this window's present handled first), the manager finds no window of its own that
    // WM_TRANSIENT_FOR names: it manages the window as an unrelated one, and stacks it under the owner when the
    // owner comes and takes the focus. The owner's being taken in presents it again (ReadManagerEvent).
    state.awaitedOwner = nullptr;
    if (ownerShowing) {
        const ManagedState* ownerState = ownerWindow ? Managed(ownerWindow) : nullptr;
        const bool ownerUnmanaged = ownerWindow && !ownerState;
        if (!ownerUnmanaged && !(ownerState && ownerState->taken)) {
            state.awaitedOwner = ownerShowing;
            return true;
        }
    }
    // A manager stacks each window it takes in over the ones before: windows shown together (a box over a window
    // still on its way, every window made anew for a new manager) are mapped from the bottom up, each once the one
    // below is in. A window below that has no X window yet has its present on the way.
    const auto now = std::chrono::steady_clock::now();
    if (!state.heldSince)
        state.heldSince = now;
    const auto it = below ? windows.find(below) : windows.end();
    const ManagedState* belowState = it == windows.end() ? nullptr : Managed(it->second);
    const bool waits = below && (belowState ? belowState->layer != ManagedState::Layer::Hidden && !belowState->taken &&
                                                  (belowState->mappedAt ? now < *belowState->mappedAt + kOrderWait
                                                                        : now < *state.heldSince + kOrderGiveUp)
                                            : it == windows.end() && now < *state.heldSince + kOrderWait);
    if (waits) {
        state.awaitedBelow = below;
        // Looked at again a moment later (AskUnansweredMapsAgain), in case the one below is never taken in.
        if (!state.mapAsked)
            state.mapAsked = now;
        return true;
    }
    if (std::exchange(state.awaitedBelow, nullptr))
        state.mapAsked.reset();
    state.heldSince.reset();
    return false;
}

std::optional<std::chrono::steady_clock::time_point> X11Presenter::Impl::BringBackLoneIconifies() {
    // A manager iconifies a dialog alone by its own button or key (fvwm's iconify button, icewm's Alt+F9), while the
    // window it stands over stays shown, disabled under it: the player could reach the dialog nowhere (it is kept
    // out of the taskbar and the pager, and a manager restores with an owner only the dialogs it iconified with
    // it). It is shown again at once, over its window, with the keyboard.
    std::optional<std::chrono::steady_clock::time_point> next;
    std::vector<Window> back;
    {
        std::lock_guard guard(lock);
        for (Window window : loneIconifies.Due(std::chrono::steady_clock::now(), next)) {
            ManagedState* state = Managed(window);
            if (!state || !state->owned || state->shown != ManagedState::Shown::Iconic ||
                state->layer != ManagedState::Layer::Shown || !state->look)
                continue;
            // The window it stands over went too: the manager brings the two back together.
            if (const ManagedState* over = Managed(state->look->transientFor);
                over && over->shown != ManagedState::Shown::Normal)
                continue;
            state->Asked(ManagedState::Shown::Normal, NextRequest(display));
            state->shown = ManagedState::Shown::Normal;
            loneIconifies.BroughtBack(window);
            back.push_back(window);
        }
    }
    for (Window window : back) {
        OutputDebugStringW(L"desktop: the manager iconified a dialog alone; it is shown again over its window\n");
        XMapWindow(display, window);
    }
    if (!back.empty())
        XFlush(display);
    return next;
}

void X11Presenter::Impl::RaiseOwnWindows() {
    std::vector<Window> stack;
    {
        std::lock_guard guard(lock);
        stack = ownStack;
    }
    if (stack.empty())
        return;
    XRaiseWindow(display, stack.front());
    XRestackWindows(display, stack.data(), static_cast<int>(stack.size()));
}

bool X11Presenter::Impl::ReadManagerEvent(XEvent& event, HWND hwnd, X11Desktop& desktop) {
    using Kind = ManagerReport::Kind;
    using Shown = ManagedState::Shown;
    if (!ManagedWindows::IsManagerEvent(event))
        return false;
    {
        std::lock_guard guard(lock);
        if (!Managed(event.xany.window))
            return false;
    }
    const ManagerReport report = manager->Read(event);
    bool placeChanged = false;
    UINT command = 0;
    std::vector<HWND> waiting; // windows held back until the manager took this one in
    bool broughtBack = false;  // an owned window iconified alone is shown again: it takes the keyboard
    {
        std::lock_guard guard(lock);
        ManagedState* state = Managed(event.xany.window);
        if (!state)
            return true;
        const auto takenIn = [&] {
            state->taken = true;
            state->mapAsked.reset();
            state->mapAsks = 0;
            for (auto& [window, other] : managed)
                if (other.awaitedOwner == hwnd || other.awaitedBelow == hwnd) {
                    other.awaitedOwner = other.awaitedBelow = nullptr;
                    if (auto it = handles.find(window); it != handles.end())
                        waiting.push_back(it->second);
                }
        };
        if (event.type == UnmapNotify && state->RestoreUndone(event.xany.serial)) {
            // Mapped again, now that the manager hears of it.
            state->Asked(Shown::Normal, NextRequest(display));
            XMapWindow(display, event.xany.window);
        }
        switch (report.kind) {
        case Kind::Mapped:
            if (state->shown != Shown::Withdrawn) {
                takenIn();
            } else if (XWindowAttributes attributes; XGetWindowAttributes(display, event.xany.window, &attributes) &&
                                                     attributes.map_state != IsUnmapped) {
                // Withdrawn before the manager took it in (a progress box that closed at once): its unmap came while
                // nothing was mapped, and a manager that maps it then keeps it (fvwm), shown or listed with nothing
                // of the window layer's behind it. It is withdrawn again, now that it is mapped.
                XWithdrawWindow(display, event.xany.window, screen);
            }
            if (std::exchange(state->placing, false))
                state->placingUntil = std::chrono::steady_clock::now() + kPlacingTime;
            break;
        case Kind::Moved: {
            // A notice of a place the window layer asked for answers that ask and the ones before it (a manager
            // answers them in order): the window is where the window layer put it. The ask stays until a later one
            // is answered, as a manager may tell of one move twice. Any other place is the manager's own move,
            // which overrides the asks it has not answered.
            auto& asks = state->asked;
            const auto match = std::find(asks.begin(), asks.end(), report.position);
            const bool answer = match != asks.end();
            asks.erase(asks.begin(), match);
            if (answer || report.position == state->placed)
                break;
            const bool placing =
                state->placing || (state->placingUntil && std::chrono::steady_clock::now() < *state->placingUntil);
            state->placing = false;
            state->placingUntil.reset();
            if (placing) {
                // Before it took the window in, the manager put it elsewhere than the place its hints give (i3
                // places a window as if the frame it then leaves off were still around it): it is asked once more.
                manager->Place(event.xany.window, state->placed);
                asks.push_back(state->placed);
                break;
            }
            state->placed = report.position;
            placeChanged = !std::exchange(state->placeReported, true);
            break;
        }
        // The changes the window layer made itself were recorded when it made them: only the manager's own
        // are reported. Owned windows follow their owner in the window layer.
        case Kind::Iconic:
            if (!state->ManagersOwn(Shown::Iconic, event.xany.serial))
                break;
            if (state->shown == Shown::Normal) {
                state->shown = Shown::Iconic;
                command = state->owned ? 0 : SC_MINIMIZE;
                state->commandsUnhandled += command ? 1 : 0;
                // Iconified alone, its owner may follow: looked at again a moment later.
                if (state->owned)
                    loneIconifies.Iconified(event.xany.window, std::chrono::steady_clock::now());
            } else if (state->shown == Shown::Iconic && !state->taken) {
                takenIn(); // mapped iconic: the manager lists it now
            }
            break;
        case Kind::Normal:
            broughtBack = loneIconifies.TakeShown(event.xany.window);
            loneIconifies.Forget(event.xany.window);
            if (!state->ManagersOwn(Shown::Normal, event.xany.serial))
                break;
            if (state->shown == Shown::Iconic)
                command = state->ShownAgain();
            break;
        case Kind::Focused:
            // A manager gives a window it maps the keyboard once it has placed it: a move after that is the
            // player's (openbox's Alt+drag), however soon it comes, and no placement to be asked back.
            state->placingUntil.reset();
            break;
        case Kind::Close:
            command = SC_CLOSE;
            break;
        default:
            break;
        }
    }
    if (report.kind == Kind::Mapped)
        desktop.WindowMapped(hwnd);
    for (HWND owned : waiting)
        ::PostMessageW(owned, WM_GUI_PRESENT, 0, 0);
    // The manager's choice stands: the window layer keeps a box over the window in sight itself, once
    // (ActivatedUnderModalRun), and asks nothing back here, which a manager that insists would answer in turn.
    if (report.kind == Kind::Focused)
        ::PostMessageW(hwnd, WM_GUI_ACTIVATED, 0, 0);
    if (broughtBack)
        desktop.BringForward(event.xany.window);
    if (placeChanged)
        ::PostMessageW(hwnd, WM_GUI_PLACED, 0, 0);
    if (command) {
        ::PostMessageW(hwnd, WM_SYSCOMMAND, command, 0);
        if (command != SC_CLOSE)
            ::PostMessageW(hwnd, WM_GUI_COMMANDED, 0, 0);
    }
    return true;
}

void X11Presenter::ManagerCommandHandled(CWnd& top) {
    {
        std::lock_guard guard(m_impl->lock);
        auto it = m_impl->windows.find(top.m_hWnd);
        ManagedState* state = it == m_impl->windows.end() ? nullptr : m_impl->Managed(it->second);
        if (!state || state->commandsUnhandled == 0)
            return;
        --state->commandsUnhandled;
    }
    // The window layer may have answered with no change of its own (a restore it kept minimised, a minimise into
    // the tray it undid at once): the X window follows its layer now.
    WindowChanged(top);
}

std::optional<POINT> X11Presenter::TakeManagerPlace(CWnd& top) {
    std::lock_guard guard(m_impl->lock);
    auto it = m_impl->windows.find(top.m_hWnd);
    ManagedState* state = it == m_impl->windows.end() ? nullptr : m_impl->Managed(it->second);
    if (!state || !std::exchange(state->placeReported, false))
        return std::nullopt;
    return state->placed;
}

unsigned long X11Presenter::XWindowOf(const CWnd& topLevel) const {
    std::lock_guard guard(m_impl->lock);
    auto it = m_impl->windows.find(topLevel.m_hWnd);
    return it == m_impl->windows.end() ? 0 : it->second;
}

void X11Presenter::Sync() {
    XLockDisplay(m_impl->display);
    XSync(m_impl->display, False);
    m_impl->Release();
}

void X11Presenter::WindowChanged(CWnd& top) {
    if (m_impl->managerChanged.exchange(false))
        FollowWindowManager();
    if (CWnd* host = HostOf(top)) {
        PresentHosted(top, *host);
        return;
    }
    Display* d = m_impl->display;
    const bool shown = top.IsWindowVisible() && !top.IsIconic();
    RECT r;
    top.GetWindowRect(&r);
    // Called on the window's own thread (its present message): the kept frame goes to the server as it is,
    // without the copy Render makes for other threads.
    const Bitmap* frame = shown ? &top.PaintFrame() : nullptr;
    const bool managed = m_impl->manager && !StaysUnmanaged(top);
    // The alpha is blended while a compositor runs and the window's visual carries it; otherwise the window
    // shows the look of a desktop without one (ShapeMask.h).
    const bool blend = UsesArgbVisual();
    XLockDisplay(d);
    Window window = XWindowOf(top);
    // A minimised window has an X window too while a manager runs: the manager lists it on the taskbar.
    const bool listedMinimised = managed && top.IsWindowVisible() && top.IsIconic();
    if (!window && (shown || listedMinimised) && r.Width() > 0 && r.Height() > 0) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = managed ? False : True;
        attributes.colormap = m_impl->colormap;
        attributes.border_pixel = 0;
        attributes.background_pixel = 0;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                                KeyReleaseMask | ExposureMask | LeaveWindowMask | FocusChangeMask |
                                (managed ? ManagedWindows::EventMask() : NoEventMask);
        window =
            XCreateWindow(d, RootWindow(d, m_impl->screen), r.left, r.top, static_cast<unsigned>(r.Width()),
                          static_cast<unsigned>(r.Height()), 0, m_impl->depth, InputOutput, m_impl->visual,
                          CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
        const std::string title = "launcher window";
        XStoreName(d, window, title.c_str());
        if (!m_impl->iconProperty.empty())
            XChangeProperty(d, window, m_impl->netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_impl->iconProperty.data()),
                            static_cast<int>(m_impl->iconProperty.size()));
        if (managed)
            m_impl->manager->SetUp(window);
        // The window's input context, with the events its input method wants besides the window's own.
        m_impl->input->AddWindow(window, attributes.event_mask);
        {
            std::lock_guard guard(m_impl->lock);
            m_impl->windows[top.m_hWnd] = window;
            m_impl->handles[window] = top.m_hWnd;
            if (managed)
                m_impl->managed[window].owned = top.GetOwner() != nullptr;
        }
        // The keyboard may be in the window already (its dialog focused a field as it was made): its context
        // learns whether that field composes.
        if (CWnd* focus = CWnd::GetFocus(); focus && focus->GetTopLevel() == &top) {
            Window host = 0;
            {
                std::lock_guard guard(m_impl->lock);
                host = m_impl->TopOf(window);
            }
            m_impl->input->KeyboardMoved(host, focus->ComposesText());
        }
        // The dialog it carries is made inside it.
        if (const CWnd* hosted = top.HostedWindow())
            ::PostMessageW(hosted->m_hWnd, WM_GUI_PRESENT, 0, 0);
    }
    const bool managedWindow = window && m_impl->manager && [&] {
        std::lock_guard guard(m_impl->lock);
        return m_impl->Managed(window) != nullptr;
    }();
    HWND keyboardTo = nullptr; // asked for the keyboard that the window going had
    if (window) {
        const bool show = shown && r.Width() > 0 && r.Height() > 0;
        // Read before a window goes: the X server takes the keyboard from it as it is unmapped.
        Window focus = 0;
        int revert = 0;
        if (!show)
            XGetInputFocus(d, &focus, &revert);
        const Impl::ManagedShow managedShow =
            managedWindow ? m_impl->PresentManaged(top, window, show, r) : Impl::ManagedShow::No;
        if (managedWindow ? managedShow == Impl::ManagedShow::No : !show) {
            // The window that holds the window layer's focus, where the window going had the keyboard. The layer
            // hands the keyboard on only from a window it knew had it, and nothing else may: without a manager the
            // keyboard falls to the root window, and a manager may have given the going window the keyboard before
            // the layer heard of it (a progress window that goes at once), then leave it to nobody (twm).
            const CWnd* next = nullptr;
            if (focus == window)
                if (CWnd* focused = CWnd::GetFocus())
                    if (const CWnd& shownAs = ShownAs(*focused->GetTopLevel()); &shownAs != &top)
                        next = &shownAs;
            if (!managedWindow) {
                XUnmapWindow(d, window);
                if (const Window nextWindow = next ? XWindowOf(*next) : 0) {
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(d, nextWindow, &attributes) && attributes.map_state == IsViewable)
                        XSetInputFocus(d, nextWindow, RevertToParent, CurrentTime);
                }
            } else if (next && !top.IsWindowVisible() && next->IsWindowVisible() && !next->IsIconic()) {
                keyboardTo = next->m_hWnd; // asked of the manager once the display is let go, unless asked already
            }
        } else if (managedShow == Impl::ManagedShow::Map) {
            // Iconic: the manager lists it, nothing shows. Its picture goes in all the same, for the manager's
            // restore to show at once.
            const Bitmap& picture = top.PaintFrame();
            m_impl->PutFrame(window, picture, blend);
            m_impl->ShapeToFrame(window, picture, blend, (top.GetExStyle() & WS_EX_TRANSPARENT) != 0,
                                 /*cutAlways=*/false);
            XMapWindow(d, window);
        } else {
            if (!managedWindow)
                XMoveResizeWindow(d, window, r.left, r.top, static_cast<unsigned>(r.Width()),
                                  static_cast<unsigned>(r.Height()));
            // Before the map: a compositor reads at the map whether to draw a shadow of its own.
            m_impl->ownShadows->Tell(window, *frame);
            // The picture goes in first: the window shows it from its map on, and wherever a shape change
            // uncovers it.
            m_impl->PutFrame(window, *frame, blend);
            // A window that lets the pointer through (a tip) takes no input at all.
            m_impl->ShapeToFrame(window, *frame, blend, (top.GetExStyle() & WS_EX_TRANSPARENT) != 0,
                                 /*cutAlways=*/false);
            if (!managedWindow || managedShow == Impl::ManagedShow::MapAndDraw)
                XMapWindow(d, window);
            // A managed window is shown once the manager maps it (MapNotify).
            if (!managedWindow)
                m_desktop->WindowMapped(top.m_hWnd);
            // A pop-up holding the mouse capture (an open drop-down list) gets the clicks of the whole screen, as
            // the system's capture does, so that a click outside the launcher closes it too. The grab ends when
            // the window is unmapped.
            if (!managedWindow && CWnd::GetCapture() == &top)
                XGrabPointer(d, window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                             GrabModeAsync, None, None, CurrentTime);
        }
        // Stack the X windows as the top-level windows are stacked. A manager stacks the windows it manages
        // itself (owned ones over their owner): only the others, kept above them, are stacked here. A hosted
        // dialog lies inside its host.
        std::vector<Window> order;
        {
            std::lock_guard guard(m_impl->lock);
            for (CWnd* w : TopLevelWindows())
                if (auto it = m_impl->windows.find(w->m_hWnd);
                    it != m_impl->windows.end() && !m_impl->Managed(it->second) && !m_impl->hostOf.count(it->second))
                    order.push_back(it->second);
        }
        if (!order.empty()) {
            if (m_impl->manager)
                XRaiseWindow(d, order.front());
            XRestackWindows(d, order.data(), static_cast<int>(order.size()));
        }
        {
            std::lock_guard guard(m_impl->lock);
            m_impl->ownStack = m_impl->manager ? std::vector<Window>{} : std::move(order);
        }
        XFlush(d);
    }
    m_impl->Release();
    if (keyboardTo && !m_desktop->KeyboardAskedFor(keyboardTo))
        m_desktop->Activate(keyboardTo);
}

void X11Presenter::PresentHosted(CWnd& top, CWnd& host) {
    Display* d = m_impl->display;
    RECT r, hostRect;
    top.GetWindowRect(&r);
    host.GetWindowRect(&hostRect);
    const bool shown = top.IsWindowVisible() && !top.IsIconic() && r.Width() > 0 && r.Height() > 0;
    const Bitmap* frame = shown ? &top.PaintFrame() : nullptr;
    const bool blend = UsesArgbVisual();
    XLockDisplay(d);
    // Made once its host has an X window: the host's making presents it again.
    const Window hostWindow = XWindowOf(host);
    Window window = XWindowOf(top);
    bool inHost = false;
    {
        std::lock_guard guard(m_impl->lock);
        auto it = m_impl->hostOf.find(window);
        inHost = it != m_impl->hostOf.end() && it->second == hostWindow;
    }
    if (window && !inHost) {
        m_impl->DestroyXWindow(window);
        window = 0;
    }
    if (!window && shown && hostWindow) {
        // A child of the host: the manager sees one window, and the dialog moves, minimises and restores with it.
        // It takes no keys (they reach the host, which has the keyboard) and no background of its own, so that
        // the host shows through until its pixels go in.
        XSetWindowAttributes attributes{};
        attributes.colormap = m_impl->colormap;
        attributes.border_pixel = 0;
        attributes.background_pixmap = None;
        attributes.event_mask =
            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask | LeaveWindowMask;
        window =
            XCreateWindow(d, hostWindow, r.left - hostRect.left, r.top - hostRect.top, static_cast<unsigned>(r.Width()),
                          static_cast<unsigned>(r.Height()), 0, m_impl->depth, InputOutput, m_impl->visual,
                          CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
        std::lock_guard guard(m_impl->lock);
        m_impl->windows[top.m_hWnd] = window;
        m_impl->handles[window] = top.m_hWnd;
        m_impl->hostOf[window] = hostWindow;
    }
    if (window && !shown) {
        // A minimised dialog leaves the screen with its host, as the manager iconifies that. Taken out of it now,
        // it would leave a hole in a host that a manager ignoring the iconify keeps shown.
        if (!top.IsWindowVisible() || !top.IsIconic())
            XUnmapWindow(d, window);
    } else if (window) {
        XMoveResizeWindow(d, window, r.left - hostRect.left, r.top - hostRect.top, static_cast<unsigned>(r.Width()),
                          static_cast<unsigned>(r.Height()));
        // Its picture first, so that it shows with it from its map on.
        m_impl->PutFrame(window, *frame, blend);
        // Its key-colour holes show the host: every pixel it does not keep is cut from its shape, with a compositor
        // too (a child's pixels replace its host's rather than blend over them).
        m_impl->ShapeToFrame(window, *frame, blend, (top.GetExStyle() & WS_EX_TRANSPARENT) != 0,
                             /*cutAlways=*/true);
        XMapWindow(d, window);
        // An activation asked for before the dialog had its X window happens once its host shows.
        m_desktop->WindowMapped(top.m_hWnd);
    }
    XFlush(d);
    m_impl->Release();
}

void X11Presenter::Impl::ShapeToFrame(Window window, const Bitmap& frame, bool blend, bool passes, bool cutAlways) {
    if (!shapes)
        return;
    const auto runs = ShapeRectangles(KeptRuns(frame, blend ? kKeptAlphaBlended : kKeptAlphaUnblended));
    XShapeCombineRectangles(display, window, ShapeInput, 0, 0, const_cast<XRectangle*>(runs.data()),
                            passes ? 0 : static_cast<int>(runs.size()), ShapeSet, Unsorted);
    const bool cuts = !blend || cutAlways;
    bool& cut = boundingCut[window];
    if (cuts)
        XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, const_cast<XRectangle*>(runs.data()),
                                static_cast<int>(runs.size()), ShapeSet, Unsorted);
    else if (cut) // a compositor came: the whole window again, its alpha blended
        XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
    cut = cuts;
}

void X11Presenter::Impl::PutFrame(Window window, const Bitmap& frame, bool blend) {
    frame.Flush();
    // Premultiplied ARGB in memory is what a 32-bit visual takes. A 24-bit visual ignores the top byte: it gets
    // the kept pixels' own colours, as premultiplied ones would show darkened.
    const uint32_t* pixels = frame.Row(0);
    int stride = frame.Stride();
    if (!blend) {
        OpaqueColours(frame, opaquePixels);
        pixels = opaquePixels.data();
        stride = frame.Width() * 4;
    }
    XImage* image =
        XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                     reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), static_cast<unsigned>(frame.Width()),
                     static_cast<unsigned>(frame.Height()), 32, stride);
    if (!image)
        return;
    pictures->Put(window, image, static_cast<unsigned>(frame.Width()), static_cast<unsigned>(frame.Height()));
    image->data = nullptr; // the pixels are the frame's or the presenter's
    XDestroyImage(image);
}

void X11Presenter::CursorChanged(CWnd& top, CursorKind cursor) {
    const Window window = XWindowOf(top);
    if (!window)
        return;
    auto& shown = m_impl->shownCursors;
    if (auto it = shown.find(window); it != shown.end() && it->second == cursor)
        return;
    Display* d = m_impl->display;
    XLockDisplay(d);
    ::Cursor& xCursor = m_impl->fontCursors[cursor];
    if (!xCursor)
        xCursor = XCreateFontCursor(d, FontCursorOf(cursor));
    XDefineCursor(d, window, xCursor);
    XFlush(d);
    m_impl->Release();
    shown[window] = cursor;
}

void X11Presenter::CaretPlaced(CWnd& top, const RECT& caret) {
    // The input context is the one of the X window the manager sees (a hosted dialog's keys come through its
    // host's), and the spot is in that window's coordinates.
    Window host = 0;
    HWND hostHandle = nullptr;
    {
        std::lock_guard guard(m_impl->lock);
        auto it = m_impl->windows.find(top.m_hWnd);
        if (it == m_impl->windows.end())
            return;
        host = m_impl->TopOf(it->second);
        if (auto h = m_impl->handles.find(host); h != m_impl->handles.end())
            hostHandle = h->second;
    }
    CWnd* hostWindow = CWnd::FromHandle(hostHandle);
    if (!hostWindow)
        return;
    RECT origin;
    hostWindow->GetWindowRect(&origin);
    Display* d = m_impl->display;
    XLockDisplay(d);
    m_impl->input->PlaceSpot(host, caret.left - origin.left, caret.bottom - origin.top);
    m_impl->Release();
}

void X11Presenter::KeyboardMoved(CWnd& top, bool composes) {
    // As for the caret: the context is the one of the X window the manager sees.
    Window host = 0;
    {
        std::lock_guard guard(m_impl->lock);
        auto it = m_impl->windows.find(top.m_hWnd);
        if (it == m_impl->windows.end())
            return; // not shown yet: told as its X window is made
        host = m_impl->TopOf(it->second);
    }
    Display* d = m_impl->display;
    XLockDisplay(d);
    m_impl->input->KeyboardMoved(host, composes);
    m_impl->Release();
}

void X11Presenter::Impl::TellRestacked() {
    if (restackTold.exchange(true))
        return;
    std::lock_guard guard(lock);
    for (const auto& [window, hwnd] : handles)
        ::PostMessageW(hwnd, WM_GUI_RESTACKED, 0, 0);
}

void X11Presenter::RestackHandled() {
    m_impl->restackTold = false;
}

void X11Presenter::InputHandled(uint64_t sequence) {
    m_impl->keysInOrder.Handled(sequence);
    WakeReader(m_impl->stopPipe[1]);
}

void X11Presenter::WindowDestroyed(CWnd& top) {
    Window window = 0;
    {
        std::lock_guard guard(m_impl->lock);
        auto it = m_impl->windows.find(top.m_hWnd);
        if (it == m_impl->windows.end())
            return;
        window = it->second;
    }
    XLockDisplay(m_impl->display);
    m_impl->DestroyXWindow(window);
    XFlush(m_impl->display);
    m_impl->Release();
}

void X11Presenter::Impl::DestroyXWindow(Window window) {
    std::vector<Window> hosted;
    {
        std::lock_guard guard(lock);
        for (const auto& [child, host] : hostOf)
            if (host == window)
                hosted.push_back(child);
    }
    for (Window child : hosted)
        DestroyXWindow(child);
    {
        std::lock_guard guard(lock);
        hostOf.erase(window);
        if (auto it = handles.find(window); it != handles.end()) {
            windows.erase(it->second);
            handles.erase(it);
        }
        managed.erase(window);
        std::erase(ownStack, window);
    }
    shownCursors.erase(window);
    boundingCut.erase(window);
    ownShadows->Forget(window);
    pictures->Forget(window);
    input->RemoveWindow(window);
    XDestroyWindow(display, window);
}

bool X11Presenter::UsesArgbVisual() const {
    return m_impl->depth == 32 && m_impl->compositing;
}

void X11Presenter::Impl::PresentAll() {
    std::lock_guard guard(lock);
    for (const auto& [hwnd, window] : windows)
        ::PostMessageW(hwnd, WM_GUI_PRESENT, 0, 0);
}

void X11Presenter::Impl::ScreenChanged(int width, int height) {
    SetScreenSize(SIZE{width, height});
    std::lock_guard guard(lock);
    for (const auto& [hwnd, window] : windows)
        if (!hostOf.count(window))
            ::PostMessageW(hwnd, WM_DISPLAYCHANGE, 0, 0);
}

std::optional<std::chrono::steady_clock::time_point> X11Presenter::Impl::AskUnansweredMapsAgain() {
    constexpr auto kAnswerTime = std::chrono::seconds(1);
    constexpr int kAsks = 10;
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    std::lock_guard guard(lock);
    for (auto& [window, state] : managed) {
        if (!state.mapAsked)
            continue;
        if (now < *state.mapAsked + kAnswerTime) {
            next = std::min(next.value_or(*state.mapAsked + kAnswerTime), *state.mapAsked + kAnswerTime);
            continue;
        }
        state.mapAsked.reset(); // set again as the present maps it
        if (state.mapAsks >= kAsks)
            continue;
        if (auto it = handles.find(window); it != handles.end())
            ::PostMessageW(it->second, WM_GUI_PRESENT, 0, 0);
    }
    return next;
}

std::optional<std::chrono::steady_clock::time_point> X11Presenter::Impl::RestoreRefusedIconifies() {
    // A manager that ignores the iconify leaves the window on the screen, where the player sees it and clicks it:
    // the window layer shows it again, drawn and taking input. A manager that iconifies it later after all is
    // followed then, as for any iconify of its own.
    using Shown = ManagedState::Shown;
    constexpr auto kAnswerTime = std::chrono::seconds(2);
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    std::vector<HWND> restored;
    {
        std::lock_guard guard(lock);
        for (auto& [window, state] : managed) {
            if (!state.iconifyAsked)
                continue;
            const auto due = *state.iconifyAsked + kAnswerTime;
            if (now < due) {
                next = std::min(next.value_or(due), due);
                continue;
            }
            state.iconifyAsked.reset();
            if (state.shown != Shown::Iconic || state.ask.shown != Shown::Iconic || state.ask.answered)
                continue;
            state.ask.answered = true;
            const auto it = handles.find(window);
            if (state.ShownAgain() && it != handles.end())
                restored.push_back(it->second);
        }
    }
    for (HWND hwnd : restored) {
        OutputDebugStringW(L"desktop: the manager keeps a minimised window shown; it is restored\n");
        ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        ::PostMessageW(hwnd, WM_GUI_COMMANDED, 0, 0);
    }
    return next;
}

bool X11Presenter::Impl::ReadDesktopChange(XEvent& event, X11Desktop& desktop) {
    DesktopWatch::Change change;
    if (!watch->Handle(event, change))
        return false;
    if (change.trayGone)
        desktop.TrayHostGone();
    if (change.compositor) {
        compositing = watch->Compositing();
        OutputDebugStringW(compositing ? L"desktop: a compositing manager started; windows blend their edges\n"
                                       : L"desktop: the compositing manager stopped; windows are drawn without "
                                         L"blending\n");
        PresentAll();
    }
    // Told once nothing has changed for a moment.
    constexpr auto kSettleTime = std::chrono::milliseconds(300);
    if (change.manager)
        managerSettles = std::chrono::steady_clock::now() + kSettleTime;
    return true;
}

void X11Presenter::FollowWindowManager() {
    Impl& impl = *m_impl;
    Display* d = impl.display;
    XLockDisplay(d);
    // The manager the watch found last (the reader keeps it up to date with the display locked).
    const unsigned long running = impl.watch->Manager();
    const unsigned long before = impl.managerWindow;
    if (running == before) {
        impl.Release();
        return;
    }
    OutputDebugStringW(!running ? L"desktop: the window manager went; the windows are placed by the launcher\n"
                       : before ? L"desktop: another window manager took over; the windows are handed to it\n"
                                : L"desktop: a window manager started; the windows are handed to it\n");
    // Whether the launcher had the keyboard, or no program had it: then it gets it back in the new windows.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    std::vector<Window> old;
    {
        std::lock_guard guard(impl.lock);
        for (const auto& [hwnd, window] : impl.windows)
            old.push_back(window);
    }
    const bool hadKeyboard =
        KeyboardWithNoProgram(d, impl.screen, focus) || std::find(old.begin(), old.end(), focus) != old.end();
    // Windows a manager handled carry its state (WM_STATE, its frame, its save-set): no manager takes them over
    // as new. They are made anew, the manager's windows for the new one (a hosted dialog goes with its host).
    for (Window window : old) {
        bool present = false;
        {
            std::lock_guard guard(impl.lock);
            present = impl.handles.count(window) != 0;
        }
        if (present)
            impl.DestroyXWindow(window);
    }
    impl.manager.reset();
    impl.managerWindow = running;
    if (running)
        impl.manager = std::make_unique<ManagedWindows>(d, impl.screen);
    XFlush(d);
    impl.Release();
    const auto tops = TopLevelWindows(); // top first
    // A manager that goes and leaves none maps the windows it had minimised back onto the screen: there they are
    // shown. A new manager gets them minimised, as they were on the taskbar.
    if (before && !running)
        for (CWnd* top : tops)
            if (top->IsWindowVisible() && top->IsIconic() && !top->GetOwner())
                ::PostMessageW(top->m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    // Made anew from the bottom up, each window once the one below it is in (PresentManaged): the new manager
    // stacks them as the player saw them (a box without owner stays over the windows it stood over).
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        ::PostMessageW((*it)->m_hWnd, WM_GUI_PRESENT, 0, 0);
    if (CWnd* focused = CWnd::GetFocus(); focused && hadKeyboard) {
        CWnd* top = focused->GetTopLevel();
        if (top->IsWindowVisible() && !top->IsIconic())
            m_desktop->Activate(top->m_hWnd);
    }
}

void X11Presenter::ReadInput() {
    Display* d = m_impl->display;
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_impl->stopPipe[0], POLLIN, 0}};
    while (true) {
        XLockDisplay(d);
        const bool pending = XPending(d) > 0;
        XUnlockDisplay(d);
        if (!pending) {
            // Woken for the manager's change to settle and for maps and iconifies the manager has not answered yet.
            auto wake = m_impl->managerSettles;
            if (const auto look = m_impl->AskUnansweredMapsAgain())
                wake = std::min(wake.value_or(*look), *look);
            if (const auto look = m_impl->RestoreRefusedIconifies())
                wake = std::min(wake.value_or(*look), *look);
            XLockDisplay(d);
            if (const auto look = m_impl->BringBackLoneIconifies())
                wake = std::min(wake.value_or(*look), *look);
            if (const auto look = m_desktop->LookAtTheKeyboard())
                wake = std::min(wake.value_or(*look), *look);
            if (const auto look = m_impl->keysInOrder.WaitEnds())
                wake = std::min(wake.value_or(*look), *look);
            XUnlockDisplay(d);
            int timeout = -1;
            if (wake)
                timeout = static_cast<int>(std::max<long>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(*wake - std::chrono::steady_clock::now()).count()));
            if (poll(fds, 2, timeout) < 0 && errno != EINTR)
                return;
            if (fds[1].revents) {
                char bytes[64];
                const ssize_t count = read(m_impl->stopPipe[0], bytes, sizeof bytes);
                for (ssize_t i = 0; i < count; ++i)
                    if (bytes[i] == 1)
                        return;
            }
        }
        XLockDisplay(d);
        if (m_impl->managerSettles && std::chrono::steady_clock::now() >= *m_impl->managerSettles) {
            m_impl->managerSettles.reset();
            m_impl->watch->Settle();
            m_impl->managerChanged = true;
            m_impl->PresentAll();
        }
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            // A release counts as the player's action too (a click is done on its release, and managers note it).
            if (event.type == KeyPress || event.type == KeyRelease || event.type == ButtonPress ||
                event.type == ButtonRelease)
                m_impl->lastUserTime =
                    event.type == KeyPress || event.type == KeyRelease ? event.xkey.time : event.xbutton.time;
            // A key waits while a click or key posted before it is not handled yet, and input behind it waits too.
            if (m_impl->keysInOrder.Hold(event))
                continue;
            HandleEvent(event);
        }
        // Events held for input handled since go on, in the order they came.
        while (auto held = m_impl->keysInOrder.TakeReady())
            HandleEvent(*held);
        XUnlockDisplay(d);
    }
}

void X11Presenter::HandleEvent(XEvent& event) {
    Display* d = m_impl->display;
    // The input method sees every event first and keeps those it uses (the keys of a composition).
    if (m_impl->input->Filter(event))
        return;
    // The keyboard's symbols changed (another layout, a key given a new symbol): keys are read anew.
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    if (event.type == FocusIn || event.type == FocusOut)
        m_impl->input->Focus(event.xfocus.window, event.type == FocusIn);
    // A manager moved the window: the input method places its candidates by the window's new place.
    if (event.type == ConfigureNotify)
        m_impl->input->WindowMoved(event.xconfigure.window);
    if (int width = 0, height = 0; IsScreenChange(d, m_impl->screen, event, width, height)) {
        m_impl->ScreenChanged(width, height);
        return;
    }
    // A manager that stacks its frames itself may raise a window a modal run blocks over the run's dialog without
    // giving it the keyboard (a raise at a click's release, when the launcher already moved the keyboard).
    if (event.type == ConfigureNotify && event.xconfigure.event == RootWindow(d, m_impl->screen) &&
        event.xconfigure.window != event.xconfigure.event)
        m_impl->TellRestacked();
    if (m_impl->ReadDesktopChange(event, *m_desktop) || m_desktop->HandleEvent(event))
        return;
    HWND hwnd = nullptr;
    {
        std::lock_guard guard(m_impl->lock);
        auto it = m_impl->handles.find(event.xany.window);
        if (it != m_impl->handles.end())
            hwnd = it->second;
    }
    // A manager's frame around the window is told of the shadow the window draws itself.
    if (hwnd && event.type == ReparentNotify)
        m_impl->ownShadows->Reparented(event.xreparent.window, event.xreparent.parent);
    if (!hwnd || (m_impl->manager && m_impl->ReadManagerEvent(event, hwnd, *m_desktop)))
        return;
    // Without a manager the launcher raises its windows when one is clicked, as a manager would.
    if (event.type == ButtonPress && !m_impl->manager && event.xbutton.button <= Button3)
        m_impl->RaiseOwnWindows();
    // A mouse event goes to the window it came in, at its place in that window: the X server knows which
    // window the player sees under the pointer, and where it is, better than the window layer may yet.
    InputEvent input;
    input.window = hwnd;
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
        input.screen = POINT{event.xbutton.x_root, event.xbutton.y_root};
        input.local = POINT{event.xbutton.x, event.xbutton.y};
        if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
            if (event.type == ButtonRelease)
                return;
            input.kind = InputEvent::Kind::Wheel;
            input.wheelDelta = event.xbutton.button == Button4 ? 120 : -120;
            input.shift = (event.xbutton.state & ShiftMask) != 0;
        } else if (event.xbutton.button == Button1 || event.xbutton.button == Button2 ||
                   event.xbutton.button == Button3) {
            input.kind = event.type == ButtonPress ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
            input.right = event.xbutton.button == Button3;
            input.middle = event.xbutton.button == Button2;
            input.time = static_cast<uint32_t>(event.xbutton.time);
            m_impl->PostInOrder(hwnd, input);
            break;
        } else {
            return; // the sideways wheel's buttons click nothing here
        }
        Post(hwnd, input);
        break;
    case MotionNotify:
        input.kind = InputEvent::Kind::MouseMove;
        input.screen = POINT{event.xmotion.x_root, event.xmotion.y_root};
        input.local = POINT{event.xmotion.x, event.xmotion.y};
        Post(hwnd, input);
        break;
    case KeyPress:
    case KeyRelease:
        m_impl->PostKey(hwnd, event.xkey);
        break;
    case LeaveNotify:
        // The pointer went out of the window (to the desktop, another window, or the window went away);
        // leaves that a grab makes are none.
        if (event.xcrossing.mode != NotifyNormal || event.xcrossing.detail == NotifyInferior)
            break;
        input.kind = InputEvent::Kind::Leave;
        input.screen = POINT{event.xcrossing.x_root, event.xcrossing.y_root};
        input.local = POINT{event.xcrossing.x, event.xcrossing.y};
        Post(hwnd, input);
        break;
    case Expose:
        if (event.xexpose.count == 0)
            ::PostMessageW(hwnd, WM_GUI_PRESENT, 0, 0);
        break;
    default:
        break;
    }
}

} // namespace gui
