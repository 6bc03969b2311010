/*
 * Keeps the process's windows as CWnd objects behind handles and carries messages, placement,
 * focus and painting between them. A registry under one lock maps handles to objects and holds the
 * top-level windows front first; children hang in their parent's list in the same order.
 * WindowProc serves the layer's private messages, then lets a control handle its own
 * notifications, then tries the message map, and falls back to the virtual handlers and
 * DefWindowProc. A change marks the top-level window's frame stale and posts one WM_GUI_PRESENT,
 * which tells the presenter. The free functions on handles mostly move to the window's own thread
 * before they use its object.
 */
#include "platform/gui/window/Wnd.h"

#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Input.h"
#include "platform/gui/window/ModalOrder.h"
#include "platform/gui/window/Sizing.h"
#include "platform/gui/window/WorkArea.h"
#include "platform/msg/Payload.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// What the threads share about windows, guarded by `lock`. The mutex is not recursive, so code
// holding it must not call FromHandle, TopLevelWindows or GetPresenter, which lock it again.
struct Registry {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> windows;
    std::vector<CWnd*> topLevel; // front = top of the Z order
    std::shared_ptr<gui::Presenter> presenter;
    // The size ScreenSize reports until SetScreenSize is called.
    SIZE screen{1024, 768};
};

// The registry is allocated once and not freed, so a window with static lifetime that is destroyed
// at exit still finds it.
Registry& Reg() {
    static auto* registry = new Registry;
    return *registry;
}

// Focus and capture belong to the UI thread, which alone changes them and uses the objects. Other threads
// read only the handles kept beside them.
struct WindowSlot {
    // The object, for the UI thread; its handle beside it lets another thread answer GetFocus or
    // GetCapture without touching the object.
    std::atomic<CWnd*> window{nullptr};
    std::atomic<HWND> handle{nullptr};

    // Makes `w` the holder, or nobody when it is null, and returns the former holder. The two
    // values are stored one after the other, so another thread may for a moment read the new
    // handle beside the old object.
    CWnd* Exchange(CWnd* w) {
        handle.store(w ? w->m_hWnd : nullptr);
        return window.exchange(w);
    }
    // Empties the slot only while `w` still holds it. A window that lost the focus or capture
    // earlier therefore cannot take it from its successor when it is detached. No message is sent.
    void ClearIf(CWnd* w) {
        CWnd* expected = w;
        if (window.compare_exchange_strong(expected, nullptr))
            handle.store(nullptr);
    }
};
WindowSlot g_focus;
WindowSlot g_capture;

// FromHandle for code that already holds the registry's lock, such as ChangeZOrder; calling
// FromHandle there would lock the mutex twice.
CWnd* FindUnlocked(Registry& reg, HWND hwnd) {
    auto it = reg.windows.find(hwnd);
    return it == reg.windows.end() ? nullptr : it->second;
}

// The property on a top-level window naming the window in it that had the focus last.
constexpr const wchar_t* kLastFocusProp = L"gui.LastFocus";

// The window layer's side of activating a top-level window: keys follow it, unless the focus is in it or in a
// window it owns already (the background of the main window keeps the focus in the main window).
void TakeKeyboard(CWnd& top) {
    // The walk goes from the focused window's top level up through its owners. If an edit field in
    // a dialog owned by the main window has the focus, activating the main window reaches it on
    // the way and the focus stays in the dialog. A disabled window gets no focus, so one blocked
    // by a dialog stays without keys.
    CWnd* focus = CWnd::GetFocus();
    const CWnd* focusTop = focus ? focus->GetTopLevel() : nullptr;
    while (focusTop && focusTop != &top)
        focusTop = focusTop->GetOwner();
    if (!focusTop && top.IsWindowEnabled())
        gui::FocusInto(top);
}

// A top-level window holding the focus goes out of sight: the focus goes back to where it was in the window the
// system activates then, its owner (else the top-most other shown window), as a closed box hands the keyboard
// back to the window it was over. A window that goes away (`goesAway`: hidden or destroyed, not minimised) has the
// desktop asked once to give that window the keyboard too: a manager whose keyboard follows the pointer leaves it
// with none (a modal run's dialog leaves that to GiveKeyboardBack, which knows the control that opened it).
void HandFocusOn(CWnd& going, bool goesAway) {
    // When the focus is elsewhere there is nothing to hand on, and closing a window in the
    // background leaves the keyboard alone.
    CWnd* focus = CWnd::GetFocus();
    if (!focus || focus->GetTopLevel() != &going)
        return;
    // A window fit to receive the focus: shown, not minimised, enabled, not the one going, and not
    // a tool tip or drop-down list.
    const auto takes = [&](CWnd* w) {
        return w && w != &going && w->IsWindowVisible() && !w->IsIconic() && w->IsWindowEnabled() &&
               !gui::NeverActivates(*w);
    };
    CWnd* next = going.GetOwner();
    if (!takes(next)) {
        next = nullptr;
        // The list is a copy in Z order, front first, so the first window that fits is the
        // top-most one.
        for (CWnd* w : gui::TopLevelWindows())
            if (takes(w)) {
                next = w;
                break;
            }
    }
    if (!next)
        return;
    // A background whose hosted window goes (the registration window's form, closed before the window itself)
    // keeps the keyboard in itself: the going window's controls would take it down with them. It is one window on
    // the desktop with the one going, which has the keyboard there already.
    if (next->HostedWindow() == &going) {
        // FocusInto would go down into the hosted window, which is still shown when DestroyWindow
        // calls this, so the focus is set on the background itself.
        next->SetFocus();
        return;
    }
    gui::FocusInto(*next);
    if (goesAway && !gui::RunsModal(going))
        if (auto desktop = gui::GetDesktop())
            desktop->Activate(next->m_hWnd);
}

bool IsTopmost(const CWnd* w) {
    return (w->GetExStyle() & WS_EX_TOPMOST) != 0;
}

// Moves `w` within `list` to `index` (clamped), keeping the others in order.
void MoveInList(std::vector<CWnd*>& list, CWnd* w, size_t index) {
    // The window is taken out before the index is clamped, so the old list size is a valid way to
    // say the end: with three windows and index 3, two are left after the erase and the window
    // goes in at 2.
    std::erase(list, w);
    list.insert(list.begin() + static_cast<ptrdiff_t>(std::min(index, list.size())), w);
}

} // namespace

// ---- message map ----

void MessageMap::On(UINT message, Handler handler) {
    // One handler per message: registering the same message again replaces the former handler. The
    // other registrations below work the same way for their own keys.
    m_messages[message] = std::move(handler);
}
void MessageMap::OnCommand(UINT id, UINT code, std::function<void()> handler) {
    m_commands[{id, code}] = std::move(handler);
}
void MessageMap::OnNotify(UINT id, UINT code, std::function<LRESULT(NMHDR*)> handler) {
    m_notifies[{id, code}] = std::move(handler);
}
// For notifications with this code from whatever control; OnNotify tries the handler for the exact
// id and code first.
void MessageMap::OnNotifyCode(UINT code, std::function<LRESULT(NMHDR*)> handler) {
    m_notifyCodes[code] = std::move(handler);
}
// Registered in the control's own map, not the parent's, so the code alone is the key.
// OnChildNotify looks it up.
void MessageMap::OnReflectedCommand(UINT code, std::function<void()> handler) {
    m_reflectedCommands[code] = std::move(handler);
}
void MessageMap::OnReflectedNotify(UINT code, std::function<LRESULT(NMHDR*)> handler) {
    m_reflectedNotifies[code] = std::move(handler);
}
void MessageMap::Clear() {
    m_messages.clear();
    m_commands.clear();
    m_notifies.clear();
    m_notifyCodes.clear();
    m_reflectedCommands.clear();
    m_reflectedNotifies.clear();
}

// ---- lifetime ----

CWnd::CWnd() = default;

// The handlers go first, because destroying the window sends messages and the derived object they
// may refer to is already gone. Virtual calls made from here also reach only this class's
// versions. On a foreign thread the window cannot be destroyed, so it is only taken out of the
// lists, without messages.
CWnd::~CWnd() {
    m_map.Clear();
    if (m_hWnd && GetCurrentThreadId() == m_ownerThread)
        DestroyWindow();
    else if (m_hWnd)
        Detach();
}

// Null for an unknown or destroyed handle. The lock covers the lookup only, so the object should
// be used on its own thread, where it cannot be destroyed in between.
CWnd* CWnd::FromHandle(HWND hwnd) {
    auto& reg = Reg();
    std::lock_guard guard(reg.lock);
    auto it = reg.windows.find(hwnd);
    return it == reg.windows.end() ? nullptr : it->second;
}

// The calling thread becomes the window's owner; destroying it and subclassing it are refused on
// other threads.
void CWnd::Attach(HWND hwnd) {
    m_hWnd = hwnd;
    m_ownerThread = GetCurrentThreadId();
    auto& reg = Reg();
    std::lock_guard guard(reg.lock);
    reg.windows[hwnd] = this;
}

// Takes the window out of every list that could still lead to it, without sending messages. The
// handle is cleared last because the registry entry is erased by it. Afterwards a null m_hWnd
// tells callers that the window is gone.
void CWnd::Detach() {
    Unlink();
    g_focus.ClearIf(this);
    g_capture.ClearIf(this);
    {
        auto& reg = Reg();
        std::lock_guard guard(reg.lock);
        reg.windows.erase(m_hWnd);
    }
    m_hWnd = nullptr;
}

// Position 0 is the front of the siblings: it is hit first and painted last. A position beyond the
// end is clamped to the end.
void CWnd::LinkToParent(CWnd* parent, size_t position) {
    m_parent = parent;
    parent->m_children.insert(
        parent->m_children.begin() + static_cast<ptrdiff_t>(std::min(position, parent->m_children.size())), this);
}

// A child leaves its parent's list and the parent is drawn again without it; a top-level window
// leaves the registry's Z order. m_parent decides which list applies, so it is cleared only after
// use.
void CWnd::Unlink() {
    if (m_parent) {
        std::erase(m_parent->m_children, this);
        m_parent->NotifyChanged();
        m_parent = nullptr;
        return;
    }
    auto& reg = Reg();
    std::lock_guard guard(reg.lock);
    std::erase(reg.topLevel, this);
}

BOOL CWnd::CreateEx(DWORD exStyle, const std::wstring& className, const std::wstring& text, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id) {
    // An object carries one window at a time; creating a second one over it is refused.
    if (m_hWnd)
        return FALSE;
    // The handle is registered before any message goes out, so that handlers run by WM_CREATE can
    // already find the window by it.
    Attach(CreateHandle());
    m_className = className;
    m_text = text;
    m_style = style;
    m_exStyle = exStyle;
    m_rect = rect;
    m_id = id;
    // A child needs a live parent. Without one, or without WS_CHILD, the window becomes top-level:
    // the child bit is dropped and the top-level window of `parent`, if there is one, becomes its
    // owner rather than its parent.
    if ((style & WS_CHILD) && parent && parent->m_hWnd) {
        LinkToParent(parent, 0);
    } else {
        m_style &= ~WS_CHILD;
        m_owner = parent ? parent->GetTopLevel() : nullptr;
        auto& reg = Reg();
        std::lock_guard guard(reg.lock);
        // Topmost windows form the head of the list. A new plain window goes right behind them:
        // with T1, T2 and A in the list, plain B gives T1, T2, B, A, while a topmost window goes
        // to index 0.
        size_t index = 0;
        if (!IsTopmost(this))
            while (index < reg.topLevel.size() && IsTopmost(reg.topLevel[index]))
                ++index;
        reg.topLevel.insert(reg.topLevel.begin() + static_cast<ptrdiff_t>(index), this);
    }
    // The lock is released by now; the hook and the WM_CREATE handlers may look up or create other
    // windows.
    PreSubclassWindow();
    // A WM_CREATE handler refuses the window by returning -1, and it is then destroyed again.
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The handle is tested again because a WM_CREATE handler may have destroyed the window and
    // still returned something other than -1.
    if (m_hWnd && (m_style & WS_VISIBLE))
        NotifyChanged();
    return m_hWnd ? TRUE : FALSE;
}

BOOL CWnd::Create(const std::wstring& className, const std::wstring& text, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id) {
    return CreateEx(0, className, text, style, rect, parent, id);
}

// Puts this object in the place of an existing window: it takes over the old one's text, styles,
// place, font and properties, but gets a new handle, so `hwnd` no longer leads anywhere
// afterwards. No WM_CREATE is sent; PreSubclassWindow is where a class sets itself up. Refused
// when this object already has a window, when the handle is unknown, or on another thread.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    CWnd* old = FromHandle(hwnd);
    if (m_hWnd || !old || old == this || GetCurrentThreadId() != old->m_ownerThread)
        return FALSE;
    CWnd* parent = old->m_parent;
    size_t position = 0;
    // The place among the siblings has to be read before Detach takes the old window out of the
    // list; LinkToParent then puts the new one at the same depth.
    if (parent)
        position = static_cast<size_t>(std::find(parent->m_children.begin(), parent->m_children.end(), old) -
                                       parent->m_children.begin());
    m_className = old->m_className;
    m_text = old->m_text;
    m_style = old->m_style;
    m_exStyle = old->m_exStyle;
    m_rect = old->m_rect;
    m_id = old->m_id;
    m_font = old->m_font;
    m_props = old->m_props;
    m_owner = old->m_owner;
    // The old object goes without messages: it was only a stand-in made from the template.
    old->Detach();
    // This may free the old object, so everything needed from it was copied above and `old` must
    // not be used after this line. Detach has already cleared its handle, so its destructor finds
    // no window to destroy.
    if (parent)
        std::erase_if(parent->m_templateItems, [&](const auto& item) { return item.get() == old; });
    Attach(CreateHandle());
    if (parent) {
        LinkToParent(parent, position);
    } else {
        auto& reg = Reg();
        std::lock_guard guard(reg.lock);
        reg.topLevel.insert(reg.topLevel.begin(), this);
    }
    PreSubclassWindow();
    NotifyChanged();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

// Refused on a thread other than the owner's. The owned windows go first, while their owner still
// exists, and the loop runs over a copy of the list because each of them leaves the registry.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd || GetCurrentThreadId() != m_ownerThread)
        return FALSE;
    for (CWnd* owned : gui::TopLevelWindows())
        if (owned->m_owner == this)
            owned->DestroyWindow();
    // The focus is handed on while the window is still registered; Detach would empty the focus
    // slot, and then nothing would tell that this window had held it.
    if (!m_parent)
        HandFocusOn(*this, true);
    // PostNcDestroy, the last step of the teardown, may delete the object, so no member should be
    // used after this call.
    return ::DestroyWindow(m_hWnd);
}

// ---- messages ----

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    gui::NoteKeyMessage(message, wParam);
    // The timer behind mouse hovering belongs to the window layer, and the window's own WM_TIMER
    // handlers do not see it.
    if (message == WM_TIMER && wParam == gui::kHoverTimerId) {
        gui::OnHoverTimer(*this);
        return 0;
    }
    if (message == WM_GUI_INPUT) {
        // Taking the payload gives this call the event to keep; without one there is nothing to
        // deliver.
        if (const auto event = platform::TakePayload<gui::InputEvent>(lParam)) {
            gui::DeliverInput(*event);
            // Its handling is done once the messages it posted are handled too: the report queues up behind them.
            if (event->sequence && m_hWnd)
                PostMessage(WM_GUI_INPUTDONE, static_cast<WPARAM>(event->sequence), 0);
            else if (const auto presenter = gui::GetPresenter(); event->sequence && presenter)
                presenter->InputHandled(event->sequence);
        }
        return 0;
    }
    if (message == WM_GUI_INPUTDONE) {
        if (auto presenter = gui::GetPresenter())
            presenter->InputHandled(static_cast<uint64_t>(wParam));
        return 0;
    }
    if (message == WM_GUI_PRESENT) {
        // Cleared before the presenter is told, so that a change made while it works posts a new
        // WM_GUI_PRESENT instead of being lost.
        m_presentPending = false;
        if (auto presenter = gui::GetPresenter())
            presenter->WindowChanged(*this);
        return 0;
    }
    if (message == WM_GUI_PLACED) {
        // Moved as a drag moves it, so that its owned windows follow.
        if (auto presenter = gui::GetPresenter())
            if (const auto place = presenter->TakeManagerPlace(*this))
                SetWindowPos(HWND_TOP, place->x, place->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    if (message == WM_GUI_ACTIVATED) {
        // The desktop gave the keyboard to a window that carries a dialog: the player sees the two as one, and
        // the keyboard belongs in the dialog while it shows.
        // One the window layer has hidden since (a box that closed) takes no keys.
        if (!IsWindowVisible())
            return 0;
        CWnd* hosted = HostedWindow();
        // A hosted window that is hidden or minimised cannot take keys, so the carrying window
        // takes them itself.
        CWnd& target = hosted && hosted->IsWindowVisible() && !hosted->IsIconic() ? *hosted : *this;
        // A window a modal run blocks keeps no keys of its own; the manager's choice stands all the same.
        if (!gui::ActivatedUnderModalRun(target))
            TakeKeyboard(target);
        return 0;
    }
    if (message == WM_GUI_RESTACKED) {
        if (auto presenter = gui::GetPresenter())
            presenter->RestackHandled();
        gui::RestackedUnderModalRun(*this);
        return 0;
    }
    if (message == WM_GUI_COMMANDED) {
        if (auto presenter = gui::GetPresenter())
            presenter->ManagerCommandHandled(*this);
        return 0;
    }
    if (message == WM_GUI_CURSOR) {
        if (auto presenter = gui::GetPresenter())
            presenter->CursorChanged(*this, gui::ShapeOf(::GetCursor()));
        return 0;
    }
    LRESULT result = 0;
    // A control's own (reflected) handling of its notifications comes before anything its parent does.
    if (message == WM_COMMAND && lParam) {
        // The control is found by the handle in lParam; a command without one (lParam 0) goes
        // straight to the map below. Comparing with `this` keeps a window from reflecting a
        // message to itself.
        CWnd* control = FromHandle(reinterpret_cast<HWND>(lParam));
        if (control && control != this && control->OnChildNotify(WM_COMMAND, wParam, lParam, &result))
            return 0;
    } else if (message == WM_NOTIFY && lParam) {
        // For WM_NOTIFY the control is named in the record, and the result its handler gives goes
        // back to the sender.
        CWnd* control = FromHandle(reinterpret_cast<NMHDR*>(lParam)->hwndFrom);
        if (control && control != this && control->OnChildNotify(WM_NOTIFY, wParam, lParam, &result))
            return result;
    }
    // A handler in the map replaces the default handling altogether: neither the virtual handlers
    // nor DefWindowProc run after it, unless it calls them itself.
    if (auto it = m_map.m_messages.find(message); it != m_map.m_messages.end()) {
        result = it->second(wParam, lParam);
    } else {
        bool handled = false;
        switch (message) {
        case WM_COMMAND:
            handled = OnCommand(wParam, lParam);
            break;
        case WM_NOTIFY:
            handled = OnNotify(wParam, lParam, &result);
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            // These messages carry the control's handle in lParam. The control answers under a
            // number of its own, so WM_CTLCOLOREDIT, 0x0133, is looked up in its map as 0xBD33.
            if (CWnd* child = FromHandle(reinterpret_cast<HWND>(lParam)))
                handled = child->OnChildNotify(message, wParam, lParam, &result);
            break;
        case WM_DRAWITEM:
            // WM_DRAWITEM names the control by its id in wParam, so it is looked up among the
            // direct children.
            if (CWnd* child = GetDlgItem(static_cast<int>(wParam)))
                handled = child->OnChildNotify(message, wParam, lParam, &result);
            break;
        default:
            break;
        }
        if (!handled)
            result = DefWindowProc(message, wParam, lParam);
    }
    // The teardown follows the window's own handling, so a WM_DESTROY handler still finds its
    // children alive and can read from them.
    if (message == WM_DESTROY) {
        // The loop runs over a copy because each destroyed child takes itself out of m_children.
        for (CWnd* child : std::vector<CWnd*>(m_children))
            child->DestroyWindow();
        if (auto presenter = gui::GetPresenter(); presenter && !m_parent)
            presenter->WindowDestroyed(*this);
    } else if (message == WM_NCDESTROY) {
        // The window leaves the registry before its items and frame are released. PostNcDestroy
        // comes last because it may delete the object; from there on only the local result is
        // used.
        Detach();
        m_templateItems.clear();
        m_lastFrame.reset();
        PostNcDestroy();
    }
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GUI_KEY: {
        // The key goes to the window that has the focus now, at the key's own place in the queue: a click queued
        // before it has moved the focus, one queued after it has not. It is handled at once, as if it came from
        // the queue (the windows' PreTranslateMessage first): posted again, it would come after such a click.
        CWnd* focus = GetFocus();
        // With no focus the key goes to this window. The message is rebuilt from the parts
        // WM_GUI_KEY carries, the original message number in lParam and the key in wParam, with a
        // repeat count of 1.
        CWnd* target = focus ? focus : this;
        MSG msg{target->m_hWnd, static_cast<UINT>(lParam), wParam, 1, 0};
        if (!WalkPreTranslateTree(target->GetTopLevel()->m_hWnd, &msg))
            ::DispatchMessageW(&msg);
        return 0;
    }
    case WM_CLOSE:
        // A WM_CLOSE handler that does not pass the message on keeps the window open; the default
        // closes it.
        DestroyWindow();
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        // A window that does nothing of its own with a double click takes its second press as a press.
        return WindowProc(message == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // A control shows whether it has the focus (a frame, a ring, a caret): it is drawn again when that changes.
        if (m_parent)
            Invalidate();
        return 0;
    case WM_MOUSEHWHEEL: {
        // A window with a horizontal scroll bar scrolls three lines a notch (as the vertical wheel does); others
        // hand the turn on to their parent, as the desktop does with wheel messages.
        if (!(m_style & WS_HSCROLL))
            return m_parent ? m_parent->SendMessage(message, wParam, lParam) : 0;
        // The high word is signed. A delta of -240 is two notches to the left and sends six
        // WM_HSCROLL; one of 60 is less than a notch but counts as one, so a fine wheel still
        // scrolls.
        const int delta = static_cast<short>(HIWORD(wParam));
        const WPARAM line = delta > 0 ? 1 /* SB_LINERIGHT */ : 0 /* SB_LINELEFT */;
        const int notches = std::max(1, std::abs(delta) / 120);
        for (int step = 0; step < notches * 3; ++step)
            SendMessage(WM_HSCROLL, line, 0);
        return 0;
    }
    case WM_NCHITTEST: {
        RECT r;
        GetWindowRect(&r);
        // Read as signed numbers, since a monitor left of or above the main one has negative
        // coordinates.
        const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A resizable top-level window keeps the edge of its client area as its sizing border.
        if (!m_parent && (m_style & WS_THICKFRAME))
            return gui::SizingHitTest(r, screen);
        return r.Contains(screen) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR:
        // The parent has the first say; where no window sets its own cursor, the hit-test answer decides.
        if (m_parent && m_parent->SendMessage(WM_SETCURSOR, wParam, lParam))
            return TRUE;
        ::SetCursor(gui::DefaultCursorFor(static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)))));
        return TRUE;
    case WM_ERASEBKGND: {
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        // Returns 1 when the background was painted and 0 when it was left alone.
        if (!dc)
            return 0;
        RECT r;
        GetClientRect(&r);
        // A dialog asks itself for its background brush first (WM_CTLCOLORDLG); the hollow brush paints nothing.
        if (m_isDialog) {
            if (const auto brush =
                    reinterpret_cast<HBRUSH>(WindowProc(WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(m_hWnd)))) {
                dc->FillRect(r, brush);
                return 1;
            }
        }
        // Without a background colour nothing is drawn, and what the parent painted before stays
        // visible behind a child.
        if (!m_background)
            return 0;
        dc->FillSolidRect(r, *m_background);
        return 1;
    }
    case WM_PAINT:
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            OnDefaultPaint(*dc);
        return 0;
    case WM_SETTEXT:
        m_text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        Invalidate();
        return TRUE;
    case WM_GETTEXT: {
        // wParam counts the terminating null too: a buffer of 4 gets "Hel" from "Hello" and the
        // answer 3.
        if (wParam == 0 || !lParam)
            return 0;
        const size_t count = std::min<size_t>(m_text.size(), wParam - 1);
        std::wmemcpy(reinterpret_cast<wchar_t*>(lParam), m_text.data(), count);
        reinterpret_cast<wchar_t*>(lParam)[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_text.size());
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            Invalidate();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_SETREDRAW:
        // Turning redrawing back on asks for one new frame, which shows whatever changed in the
        // meantime.
        m_redraw = wParam != 0;
        if (m_redraw)
            Invalidate();
        return 0;
    case WM_DISPLAYCHANGE:
        KeepCaptionInSight();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are for the system's own use, so 0xF063 counts as
        // SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent as WM_CLOSE rather than destroying at once, so that the window's own handler
            // can ask or refuse.
            SendMessage(WM_CLOSE);
            break;
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

// FALSE lets the message go on, to the next window up in WalkPreTranslateTree and then to
// dispatch.
BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word is the control's or menu item's id, the high word the notification code. FALSE
    // sends the command on to DefWindowProc, which ignores it.
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    (void)lParam; // reflection to the control happened in WindowProc
    if (auto it = m_map.m_commands.find({id, code}); it != m_map.m_commands.end()) {
        it->second();
        return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return FALSE;
    // The handler for this very control and code comes before one registered for the code alone,
    // so a special case can stand beside a general one.
    if (auto it = m_map.m_notifies.find({static_cast<UINT>(header->idFrom), header->code});
        it != m_map.m_notifies.end()) {
        *result = it->second(header);
        return TRUE;
    }
    if (auto it = m_map.m_notifyCodes.find(header->code); it != m_map.m_notifyCodes.end()) {
        *result = it->second(header);
        return TRUE;
    }
    return FALSE;
}

// Runs on the control, with the control's own map, when its parent receives a message about it.
// TRUE keeps a command or notification from the parent's handlers; for colour and drawing messages
// it keeps the parent's default from running.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (auto it = m_map.m_reflectedCommands.find(HIWORD(wParam)); it != m_map.m_reflectedCommands.end()) {
            it->second();
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (auto it = m_map.m_reflectedNotifies.find(header->code); it != m_map.m_reflectedNotifies.end()) {
            *result = it->second(header);
            return TRUE;
        }
        return FALSE;
    }
    if (auto it = m_map.m_messages.find(WM_REFLECT_BASE + message); it != m_map.m_messages.end()) {
        *result = it->second(wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

void CWnd::OnDefaultPaint(CDC&) {}

BOOL CWnd::EnableToolTips(BOOL enable) {
    const BOOL old = m_toolTips;
    m_toolTips = enable != FALSE;
    return old;
}

// -1 says that there is no tool at the point.
intptr_t CWnd::OnToolHitTest(POINT, TOOLINFOW*) const {
    return -1;
}

void CWnd::NotifyParent(UINT code) const {
    // Sent, not posted: the parent has handled it when this returns, and may have destroyed this
    // control while doing so. Callers that go on should test m_hWnd.
    if (CWnd* parent = m_parent)
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_id), static_cast<WORD>(code)),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CWnd::SendNotify(NMHDR& header) const {
    // The sender's fields are filled in here; the caller sets the code and whatever follows the
    // header in a larger record.
    header.hwndFrom = m_hWnd;
    header.idFrom = m_id;
    return m_parent ? m_parent->SendMessage(WM_NOTIFY, m_id, reinterpret_cast<LPARAM>(&header)) : 0;
}

CWnd* CWnd::ChildWindowFromPoint(POINT client) const {
    // The point is in client coordinates; outside the window there is no hit, even over a child
    // that reaches beyond its parent.
    if (!RECT{0, 0, m_rect.Width(), m_rect.Height()}.Contains(client))
        return nullptr;
    // The children are tried from the front, so of overlapping ones the upper wins, and the search
    // goes down to the deepest. A point (50, 40) over a child at (30, 20) is (20, 20) for that
    // child. Hidden children are passed over, disabled ones are not.
    for (CWnd* child : m_children) {
        if (!(child->m_style & WS_VISIBLE) || !child->m_rect.Contains(client))
            continue;
        if (CWnd* hit = child->ChildWindowFromPoint({client.x - child->m_rect.left, client.y - child->m_rect.top}))
            return hit;
    }
    return const_cast<CWnd*>(this);
}

BOOL WalkPreTranslateTree(HWND stop, MSG* msg) {
    // Starts at the message's window and climbs. GetParent leads from a top-level window on to its
    // owner, so `stop` is what keeps the walk inside one window; `stop` itself still gets its
    // turn. The first TRUE ends the walk and means that the message is used up.
    for (CWnd* w = CWnd::FromHandle(msg->hwnd); w; w = w->GetParent()) {
        if (w->PreTranslateMessage(msg))
            return TRUE;
        if (w->m_hWnd == stop)
            break;
    }
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    CWnd* item = GetDlgItem(id);
    return item ? item->SendMessage(message, wParam, lParam) : 0;
}
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
}
BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}

// ---- geometry ----

void CWnd::GetWindowRect(RECT* rect) const {
    // A child's rectangle is relative to its parent, a top-level one to the screen, so the offsets
    // of the parents are added up: a child at (10, 20) in a window at (100, 50) is at (110, 70) on
    // the screen. Owners are not part of the sum.
    OnOwnerThread([&] {
        RECT r = m_rect;
        for (const CWnd* p = m_parent; p; p = p->m_parent)
            r.Offset(p->m_rect.left, p->m_rect.top);
        *rect = r;
    });
}

void CWnd::GetClientRect(RECT* rect) const {
    OnOwnerThread([&] { *rect = RECT{0, 0, m_rect.Width(), m_rect.Height()}; });
}

void CWnd::ScreenToClient(POINT* point) const {
    RECT r;
    GetWindowRect(&r);
    point->x -= r.left;
    point->y -= r.top;
}
void CWnd::ScreenToClient(RECT* rect) const {
    RECT r;
    GetWindowRect(&r);
    rect->Offset(-r.left, -r.top);
}
void CWnd::ClientToScreen(POINT* point) const {
    RECT r;
    GetWindowRect(&r);
    point->x += r.left;
    point->y += r.top;
}
void CWnd::ClientToScreen(RECT* rect) const {
    RECT r;
    GetWindowRect(&r);
    rect->Offset(r.left, r.top);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return SetWindowPos(insertAfter ? insertAfter->m_hWnd : HWND_TOP, x, y, cx, cy, flags);
}

BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // Tested here and again on the owner's thread, since the window may be destroyed while a call
    // from another thread waits its turn.
    if (!m_hWnd)
        return FALSE;
    return OnOwnerThread([&] { return SetWindowPosOnOwner(insertAfter, x, y, cx, cy, flags); });
}

BOOL CWnd::SetWindowPosOnOwner(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!m_hWnd)
        return FALSE;
    // The former place is kept to tell at the end whether WM_MOVE and WM_SIZE are due.
    const RECT old = m_rect;
    // Moving keeps the size, and the new size is then measured from the new corner, so either flag
    // can be left out alone. Negative sizes become 0.
    if (!(flags & SWP_NOMOVE))
        m_rect = MakeRect(x, y, old.Width(), old.Height());
    if (!(flags & SWP_NOSIZE)) {
        m_rect.right = m_rect.left + std::max(cx, 0);
        m_rect.bottom = m_rect.top + std::max(cy, 0);
    }
    if (!(flags & SWP_NOZORDER))
        ChangeZOrder(insertAfter, flags);
    // WM_SHOWWINDOW goes out only when the visibility changes, after the style bit, so a handler
    // asking IsWindowVisible gets the new state.
    if ((flags & SWP_SHOWWINDOW) && !(m_style & WS_VISIBLE)) {
        m_style |= WS_VISIBLE;
        WindowProc(WM_SHOWWINDOW, TRUE, 0);
    } else if ((flags & SWP_HIDEWINDOW) && (m_style & WS_VISIBLE)) {
        m_style &= ~WS_VISIBLE;
        WindowProc(WM_SHOWWINDOW, FALSE, 0);
    }
    // Both messages go out only for a real change, the move first. The handle is tested before
    // each because the handler of the one before may have destroyed the window. A left edge of -10
    // is packed as 0xFFF6 and GET_X_LPARAM reads -10 again.
    if (m_hWnd && (m_rect.left != old.left || m_rect.top != old.top))
        WindowProc(WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(m_rect.left), static_cast<WORD>(m_rect.top)));
    if (m_hWnd && (m_rect.Width() != old.Width() || m_rect.Height() != old.Height()))
        WindowProc(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(m_rect.Width()), static_cast<WORD>(m_rect.Height())));
    if (m_parent)
        m_parent->NotifyChanged();
    NotifyChanged();
    return TRUE;
}

void CWnd::ChangeZOrder(HWND insertAfter, UINT flags) {
    // Among siblings there is no topmost group: the three top values all mean the front. An
    // unknown handle leaves the order as it is.
    if (m_parent) {
        auto& list = m_parent->m_children;
        if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            MoveInList(list, this, 0);
        } else if (insertAfter == HWND_BOTTOM) {
            MoveInList(list, this, list.size());
        } else if (CWnd* after = FromHandle(insertAfter); after && after != this) {
            // "After" means below: the window goes one place behind the named sibling. It is taken
            // out first, so the sibling's position is looked up in the shortened list.
            std::erase(list, this);
            auto it = std::find(list.begin(), list.end(), after);
            list.insert(it == list.end() ? list.end() : it + 1, this);
        }
        return;
    }
    // The bit changes before the list does, because the placing below reads it to tell whether
    // this window belongs to the topmost group.
    if (insertAfter == HWND_TOPMOST)
        m_exStyle |= WS_EX_TOPMOST;
    else if (insertAfter == HWND_NOTOPMOST)
        m_exStyle &= ~WS_EX_TOPMOST;
    std::vector<CWnd*> raise;
    {
        auto& reg = Reg();
        std::lock_guard guard(reg.lock);
        auto& list = reg.topLevel;
        // The first index behind the leading topmost windows, the highest place a plain window may
        // take.
        auto firstPlain = [&] {
            size_t i = 0;
            while (i < list.size() && list[i] != this && IsTopmost(list[i]))
                ++i;
            return i;
        };
        if (insertAfter == HWND_BOTTOM) {
            MoveInList(list, this, list.size());
        } else if (CWnd* after = insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST
                                     ? nullptr
                                     : FindUnlocked(reg, insertAfter)) {
            // Placed directly below the named window. In this branch owned windows are not moved
            // along.
            std::erase(list, this);
            auto it = std::find(list.begin(), list.end(), after);
            list.insert(it == list.end() ? list.end() : it + 1, this);
        } else {
            std::erase(list, this);
            list.insert(list.begin() + static_cast<ptrdiff_t>(IsTopmost(this) ? 0 : firstPlain()), this);
            if (!(flags & SWP_NOOWNERZORDER)) {
                // Owned windows stay above their owner.
                for (CWnd* w : list)
                    for (CWnd* o = w->m_owner; o; o = o->m_owner)
                        if (o == this) {
                            raise.push_back(w);
                            break;
                        }
            }
        }
        // Each goes right above this window, the top one first, so that they keep their order among themselves
        // (a box over a dialog that the raised window owns stays over that dialog).
        for (CWnd* w : raise) {
            // Say this window A owns a dialog and the dialog a box, and the list is A, box,
            // dialog, B. Moving the box gives box, A, dialog, B; moving the dialog gives box,
            // dialog, A, B.
            std::erase(list, w);
            const auto at = std::find(list.begin(), list.end(), this);
            list.insert(at, w);
        }
    }
    // Done after the lock is released, since NotifyChanged asks for the presenter and takes the
    // same lock.
    for (CWnd* w : raise)
        w->NotifyChanged();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    SetWindowPos(HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}
void CWnd::MoveWindow(const RECT& rect, BOOL repaint) {
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    // The window named by the caller comes first, then the parent, then the owner; with none of
    // them the window is centred in the desktop's work area.
    CWnd* over = alternateOwner ? alternateOwner : (m_parent ? m_parent : m_owner);
    RECT area{};
    if (over) {
        over->GetWindowRect(&area);
        // A child is placed relative to its parent, so the area starts at (0, 0) and not at the
        // parent's place on the screen.
        if (m_parent)
            area = RECT{0, 0, area.Width(), area.Height()};
    } else {
        area = gui::DesktopWorkArea(gui::CurrentDesktopLayout());
    }
    RECT r;
    GetWindowRect(&r);
    // Over an owner from 100 to 900, a window 300 wide starts at 100 + (800 - 300) / 2 = 350.
    const int x = area.left + (area.Width() - r.Width()) / 2, y = area.top + (area.Height() - r.Height()) / 2;
    RECT place{x, y, x + r.Width(), y + r.Height()};
    // A window larger than the work area keeps its caption and close button on the screen; one over its owner
    // stays over it.
    if (!over)
        place = gui::KeptInside(place, area);
    SetWindowPos(HWND_TOP, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CWnd::KeepCaptionInSight() {
    // Called by default when the display changes. Children move with their parent, and a hidden or
    // minimised window is left where it is.
    if (m_parent || !IsWindowVisible() || IsIconic())
        return;
    const gui::DesktopLayout layout = gui::CurrentDesktopLayout();
    RECT r;
    GetWindowRect(&r);
    // A window that is partly off the screen stays there as long as its caption can be reached.
    if (gui::CaptionInSight(r, layout))
        return;
    const RECT place = gui::KeptInside(r, gui::DesktopWorkArea(layout));
    SetWindowPos(HWND_TOP, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ShowWindow(int command) {
    return OnOwnerThread([&]() -> BOOL {
        if (!m_hWnd)
            return FALSE;
        // The visibility from before the call is what ShowWindow returns.
        const BOOL wasVisible = (m_style & WS_VISIBLE) ? TRUE : FALSE;
        const bool wasIconic = m_iconic;
        const bool show = command != SW_HIDE;
        // Set before WM_SHOWWINDOW goes out, so its handler sees the new state. A minimised window
        // keeps WS_VISIBLE, so IsWindowVisible stays TRUE for it and code that needs it on the
        // screen asks IsIconic too.
        m_iconic = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
        if (show != static_cast<bool>(wasVisible)) {
            m_style = show ? (m_style | WS_VISIBLE) : (m_style & ~WS_VISIBLE);
            WindowProc(WM_SHOWWINDOW, show, 0);
        }
        // A top-level window raised by this call. The two commands that show without activating
        // are left out, and so is a window that its WM_SHOWWINDOW handler destroyed.
        const bool activates =
            m_hWnd && !m_parent && show && !m_iconic && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
        // Taking the keyboard needs more than being raised: the window must have been hidden or
        // minimised before. Showing a window that is already up leaves the focus where it is.
        const bool comesUp = activates && (!wasVisible || wasIconic) && !gui::NeverActivates(*this);
        if (activates)
            ChangeZOrder(HWND_TOP, 0);
        // A top-level window going out of sight hands the focus on, and takes the mouse capture away from itself
        // and from the windows over it that it owns (an open drop-down list closes), as they could no longer be
        // clicked.
        if (m_hWnd && !m_parent && (!show || m_iconic)) {
            HandFocusOn(*this, !show);
            // The walk starts at the top level of the window holding the capture and climbs its
            // owners; meeting this window means that the capture lies in it or in something it
            // owns.
            if (CWnd* capture = GetCapture())
                for (const CWnd* top = capture->GetTopLevel(); top; top = top->m_owner)
                    if (top == this) {
                        ::ReleaseCapture();
                        break;
                    }
            gui::OnTopLevelHidden(*this);
        }
        if (m_parent)
            m_parent->NotifyChanged();
        NotifyChanged();
        // A top-level window that comes up takes the keyboard, as the system activates it.
        if (comesUp && m_hWnd)
            SetForegroundWindow();
        // The keyboard is taken as the last step, when visibility and stacking are settled.
        return wasVisible;
    });
}

BOOL CWnd::IsWindowVisible() const {
    // A window is visible only if its parents are too. Owners do not count, and neither does being
    // covered or minimised.
    return OnOwnerThread([&]() -> BOOL {
        for (const CWnd* w = this; w; w = w->m_parent)
            if (!w->m_hWnd || !(w->m_style & WS_VISIBLE))
                return FALSE;
        return TRUE;
    });
}

BOOL CWnd::IsIconic() const {
    return OnOwnerThread([&]() -> BOOL { return m_iconic; });
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return OnOwnerThread([&]() -> BOOL {
        const BOOL wasDisabled = (m_style & WS_DISABLED) ? TRUE : FALSE;
        // Enabling a window that was disabled, or disabling one that was not, makes both sides
        // equal; only then is there a change to announce. The answer is whether the window was
        // disabled before, not whether the call worked.
        if (static_cast<bool>(enable) == static_cast<bool>(wasDisabled)) {
            m_style = enable ? (m_style & ~WS_DISABLED) : (m_style | WS_DISABLED);
            WindowProc(WM_ENABLE, enable, 0);
            Invalidate();
        }
        return wasDisabled;
    });
}

BOOL CWnd::IsWindowEnabled() const {
    // Looks at the window's own bit only; a control in a disabled dialog still counts as enabled.
    return OnOwnerThread([&]() -> BOOL { return m_hWnd && !(m_style & WS_DISABLED); });
}

BOOL CWnd::BringWindowToTop() {
    return SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL CWnd::SetForegroundWindow() {
    // A control stands for its top-level window: that one is raised, and an earlier focus inside
    // it is kept or restored by TakeKeyboard.
    CWnd* top = GetTopLevel();
    if (!top->BringWindowToTop())
        return FALSE;
    // The desktop raises the real window too and gives it the keyboard (another program may be in front).
    if (auto desktop = gui::GetDesktop())
        desktop->Activate(top->m_hWnd);
    TakeKeyboard(*top);
    return TRUE;
}

void gui::FocusInto(CWnd& top) {
    // The hosted dialog takes the keys in place of the window that carries it, as long as it
    // shows.
    if (CWnd* hosted = top.HostedWindow(); hosted && hosted->IsWindowVisible() && !hosted->IsIconic()) {
        FocusInto(*hosted);
        return;
    }
    // The control that had it gets it back even while it is off (a button turned off while its work runs), as the
    // system's dialog manager gives it back.
    CWnd* last = CWnd::FromHandle(static_cast<HWND>(top.GetProp(kLastFocusProp)));
    // The property holds a handle, not a pointer, so a control destroyed since is simply not
    // found. One that is hidden or now belongs to another top-level window is passed over as well.
    if (last && last != &top && last->GetTopLevel() == &top && last->IsWindowVisible()) {
        last->SetFocus();
        return;
    }
    // A dialog with no control to go back to starts at its first tab stop, as its initialisation's TRUE asks.
    auto* dialog = top.IsDialogWindow() ? dynamic_cast<CDialog*>(&top) : nullptr;
    if (CWnd* first = dialog ? dialog->GetNextDlgTabItem(nullptr) : nullptr)
        dialog->GotoDlgCtrl(first);
    else
        top.SetFocus();
}

bool gui::NeverActivates(const CWnd& top) {
    // Tool tips and drop-down lists are told by their class name, compared exactly. Activating one
    // would take the keyboard from the field it belongs to.
    return top.GetClassName() == L"tooltips_class32" || top.GetClassName() == L"ComboLBox";
}

// ---- text, styles, relations ----

void CWnd::SetWindowText(const std::wstring& text) {
    // The send returns once the text is handled, so the pointer needs to last no longer than the
    // call.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring CWnd::GetWindowText() const {
    // One character more than the length makes room for the terminating null. The text is then cut
    // to what was really copied, since a control that answers these messages itself may give less
    // than it announced.
    const auto length = static_cast<size_t>(SendMessage(WM_GETTEXTLENGTH));
    std::wstring text(length + 1, L'\0');
    const auto copied = SendMessage(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(copied, 0)));
    return text;
}

int CWnd::GetWindowTextLength() const {
    return static_cast<int>(SendMessage(WM_GETTEXTLENGTH));
}

DWORD CWnd::GetStyle() const {
    return OnOwnerThread([&] { return m_style; });
}
DWORD CWnd::GetExStyle() const {
    return OnOwnerThread([&] { return m_exStyle; });
}

// The bits in `remove` go first, so one named in both stays set. The return value tells whether
// the style changed. Without flags no placing is done, and setting WS_VISIBLE here sends no
// WM_SHOWWINDOW.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return OnOwnerThread([&]() -> BOOL {
        const DWORD old = m_style;
        m_style = (m_style & ~remove) | add;
        if (flags)
            SetWindowPosOnOwner(HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | flags);
        Invalidate();
        return old != m_style;
    });
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return OnOwnerThread([&]() -> BOOL {
        const DWORD old = m_exStyle;
        m_exStyle = (m_exStyle & ~remove) | add;
        // A window that stops being layered loses its image, colour key and alpha; made layered
        // again, it starts from the defaults.
        if (!(m_exStyle & WS_EX_LAYERED))
            m_layered = LayeredState{};
        if (flags)
            SetWindowPosOnOwner(HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | flags);
        Invalidate();
        return old != m_exStyle;
    });
}

int CWnd::GetDlgCtrlID() const {
    return static_cast<int>(m_id);
}
int CWnd::SetDlgCtrlID(int id) {
    return static_cast<int>(std::exchange(m_id, static_cast<UINT>(id)));
}

CWnd* CWnd::GetDlgItem(int id) const {
    // Searches the direct children only, front first, so of two with the same id the upper one is
    // found.
    return OnOwnerThread([&]() -> CWnd* {
        for (CWnd* child : m_children)
            if (child->m_id == static_cast<UINT>(id))
                return child;
        return nullptr;
    });
}

// A top-level window answers with its owner, as it has no parent. GetOwner does the reverse and
// gives a child's parent when no owner is set, so a walk with either of them climbs through both
// relations.
CWnd* CWnd::GetParent() const {
    return m_parent ? m_parent : m_owner;
}
CWnd* CWnd::GetOwner() const {
    return m_owner ? m_owner : m_parent;
}
void CWnd::SetOwner(CWnd* owner) {
    m_owner = owner;
}

std::vector<CWnd*> CWnd::GetChildren() const {
    return OnOwnerThread([&] { return m_children; });
}

CWnd* CWnd::GetTopLevel() const {
    // Follows parents only: a dialog owned by another window is its own top level.
    const CWnd* w = this;
    while (w->m_parent)
        w = w->m_parent;
    return const_cast<CWnd*>(w);
}

CWnd* CWnd::SetFocus() {
    return OnOwnerThread([&]() -> CWnd* {
        // Setting the focus where it already is, or on a window that is gone, sends no messages.
        CWnd* old = g_focus.window.load();
        if (old == this || !m_hWnd)
            return old;
        // The slot changes before the messages go out, so a WM_KILLFOCUS handler that asks for the
        // focus already gets the new window.
        g_focus.Exchange(this);
        // Remembered on the top-level window for FocusInto, which returns here when that window is
        // activated again.
        GetTopLevel()->SetProp(kLastFocusProp, m_hWnd);
        if (old && old->m_hWnd)
            old->WindowProc(WM_KILLFOCUS, reinterpret_cast<WPARAM>(m_hWnd), 0);
        // The old window's handling may have moved the focus on (a box it showed, a field it focused): then
        // this window no longer has it and hears nothing of it.
        if (m_hWnd && g_focus.window.load() == this) {
            WindowProc(WM_SETFOCUS, reinterpret_cast<WPARAM>(old ? old->m_hWnd : nullptr), 0);
            // The WM_SETFOCUS handler may have passed the focus on too; then the presenter hears
            // from the window that ended up with it.
            if (m_hWnd && g_focus.window.load() == this)
                TellKeyboardMoved();
        }
        return old;
    });
}

void CWnd::TellKeyboardMoved() {
    // Without the focus this does nothing, so a window can only report for itself while the keys
    // are its own.
    if (g_focus.window.load() != this)
        return;
    CWnd* top = GetTopLevel();
    if (const auto presenter = gui::GetPresenter(); presenter && top)
        presenter->KeyboardMoved(*top, ComposesText());
}

CWnd* CWnd::GetFocus() {
    return g_focus.window.load();
}

CWnd* CWnd::SetCapture() {
    // The former holder hears of its loss with the new holder's handle in lParam. Capturing again
    // with the same window sends nothing.
    CWnd* old = g_capture.Exchange(this);
    if (old && old != this && old->m_hWnd)
        old->WindowProc(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    return old;
}

CWnd* CWnd::GetCapture() {
    return g_capture.window.load();
}

BOOL CWnd::SetProp(const std::wstring& name, HANDLE value) {
    return OnOwnerThread([&]() -> BOOL {
        // A window that is gone takes no properties. Setting a name again replaces its value.
        if (!m_hWnd)
            return FALSE;
        m_props[name] = value;
        return TRUE;
    });
}

HANDLE CWnd::GetProp(const std::wstring& name) const {
    return OnOwnerThread([&]() -> HANDLE {
        // Null means that there is no such property or that null was stored; the two look alike to
        // the caller.
        auto it = m_props.find(name);
        return it == m_props.end() ? nullptr : it->second;
    });
}

HANDLE CWnd::RemoveProp(const std::wstring& name) {
    return OnOwnerThread([&]() -> HANDLE {
        auto it = m_props.find(name);
        if (it == m_props.end())
            return nullptr;
        HANDLE value = it->second;
        m_props.erase(it);
        return value;
    });
}

void CWnd::SetFont(HFONT font, BOOL redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}
HFONT CWnd::GetFont() const {
    return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
}

// ---- painting ----

void CWnd::NotifyChanged() {
    // Any change below ends at the top-level window, since one frame holds it and all its
    // children.
    if (!m_hWnd)
        return;
    CWnd* top = GetTopLevel();
    top->m_frameCurrent = false;
    // Changes are gathered: ten of them before the queue is handled post a single WM_GUI_PRESENT,
    // because the flag stays set until WindowProc clears it. Without a presenter the frame is only
    // marked stale and no message is queued.
    if (!top->m_presentPending && top->m_hWnd && gui::GetPresenter()) {
        top->m_presentPending = true;
        ::PostMessageW(top->m_hWnd, WM_GUI_PRESENT, 0, 0);
    }
}

void CWnd::Invalidate(BOOL) {
    OnOwnerThread([&] { NotifyChanged(); });
}
// The rectangle is ignored; the whole top-level frame counts as changed.
void CWnd::InvalidateRect(const RECT*, BOOL erase) {
    Invalidate(erase);
}
// Nothing is painted at once: a change reaches the presenter through the posted WM_GUI_PRESENT.
void CWnd::UpdateWindow() {}
BOOL CWnd::RedrawWindow() {
    Invalidate();
    return TRUE;
}

void CWnd::PaintInto(gui::Bitmap& target, POINT offset, const RECT& clip) {
    if (!m_hWnd || !(m_style & WS_VISIBLE))
        return;
    // The area is the window's place in the frame cut to what its parent may draw on. A child at x
    // 80, 50 wide, in a parent 100 wide is drawn from 80 to 100.
    const RECT area = IntersectRects(clip, MakeRect(offset.x, offset.y, m_rect.Width(), m_rect.Height()));
    if (area.IsEmpty())
        return;
    CDC dc;
    dc.AttachTarget(&target, offset, area);
    // Marks that painting is under way. It points at a local object, so it has to be reset before
    // this function returns.
    m_paintDC = &dc;
    WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    // The background handler may have destroyed the window, so the handle is tested before
    // WM_PAINT.
    if (m_hWnd)
        WindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    // From the back to the front, so that upper siblings cover lower ones; all of them draw over
    // their parent.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        CWnd* child = *it;
        child->PaintInto(target, {offset.x + child->m_rect.left, offset.y + child->m_rect.top}, area);
    }
    m_paintDC = nullptr;
}

std::unique_ptr<gui::Bitmap> CWnd::Render() {
    // A copy, because the next painting reuses the frame that PaintFrame returns.
    return OnOwnerThread([&] { return PaintFrame().Clone(); });
}

namespace {

// Makes the key pixels of a row transparent; the AND of the row's pixels after that (its alpha byte tells
// whether all are opaque). Four pixels at a time: it runs over every pixel of every frame.
uint32_t ClearKeyPixels(uint32_t* row, int width, uint32_t key) {
    using Four = uint32_t __attribute__((vector_size(16)));
    const Four keys = {key, key, key, key};
    Four all4 = {~0u, ~0u, ~0u, ~0u};
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        Four p;
        // Copied rather than read through a vector pointer, since a row need not lie on a 16-byte
        // boundary.
        std::memcpy(&p, row + x, sizeof p);
        p &= ~reinterpret_cast<Four>(p == keys); // a comparison gives all ones where equal
        std::memcpy(row + x, &p, sizeof p);
        all4 &= p;
    }
    // The AND over the pixels has 0xFF as its top byte only if all of them have it; a single
    // cleared key pixel makes the whole result 0.
    uint32_t all = all4[0] & all4[1] & all4[2] & all4[3];
    // The one to three pixels left when the width is not a multiple of four.
    for (; x < width; ++x) {
        row[x] = row[x] == key ? 0u : row[x];
        all &= row[x];
    }
    return all;
}

} // namespace

const gui::Bitmap& CWnd::PaintFrame(bool* opaque) {
    // A frame of the right size is used again and cleared to transparent; another size gets a new
    // bitmap. The reference returned therefore shows this picture only until the next call, and
    // ends with the window.
    if (m_lastFrame && m_lastFrame->Width() == m_rect.Width() && m_lastFrame->Height() == m_rect.Height())
        gui::Canvas(*m_lastFrame).FillReplace(MakeRect(0, 0, m_rect.Width(), m_rect.Height()), 0);
    else
        m_lastFrame = std::make_unique<gui::Bitmap>(m_rect.Width(), m_rect.Height());
    gui::Bitmap& frame = *m_lastFrame;
    // Stays false for a window with neither a colour key nor an alpha, as its pixels are not
    // examined below.
    m_frameOpaque = false;
    // A picture given by UpdateLayeredImage stands in for the window's own painting; no paint
    // messages are sent then.
    if (m_layered.image) {
        gui::Canvas(frame).CopyFrom(*m_layered.image, 0, 0, m_layered.image->Width(), m_layered.image->Height(), 0, 0);
    } else {
        const bool visible = (m_style & WS_VISIBLE) != 0;
        // PaintInto skips windows without WS_VISIBLE, so the bit is lent for the painting and
        // taken back after it, without WM_SHOWWINDOW.
        m_style |= WS_VISIBLE; // a hidden window still renders when asked for
        PaintInto(frame, {0, 0}, RECT{0, 0, m_rect.Width(), m_rect.Height()});
        if (!visible)
            m_style &= ~WS_VISIBLE;
    }
    // What the screen shows of a layered window: key pixels are holes, the constant alpha scales the rest.
    if (m_layered.colourKey || m_layered.alpha != 255) {
        frame.Flush();
        // A COLORREF keeps red in its lowest byte, the frame keeps blue there, so the channels are
        // swapped: red 0x00, green 0x80, blue 0xFF becomes 0xFF0080FF. The alpha of 0xFF means
        // that only opaque pixels match the key.
        const uint32_t key = m_layered.colourKey
                                 ? (0xFF000000u | (GetRValue(*m_layered.colourKey) << 16) |
                                    (GetGValue(*m_layered.colourKey) << 8) | GetBValue(*m_layered.colourKey))
                                 : 0;
        const uint32_t alpha = m_layered.alpha;
        const bool keyed = m_layered.colourKey.has_value();
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255, which is
        // 100. The colours are scaled along with the alpha byte, so they keep their proportion to
        // it.
        auto scale = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
        uint32_t alphaOfAll = 0xFF000000u;
        for (int y = 0; y < frame.Height(); ++y) {
            uint32_t* row = frame.Row(y);
            const int width = frame.Width();
            // With full alpha only the key matters, and the faster row function does that. This
            // block is entered with a key or a lower alpha, so a key is present here.
            if (alpha == 255) {
                alphaOfAll &= ClearKeyPixels(row, width, key);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                if (keyed && row[x] == key) {
                    row[x] = 0;
                } else {
                    const uint32_t p = row[x];
                    row[x] = (scale(p >> 24) << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) |
                             scale(p & 0xFF);
                }
                alphaOfAll &= row[x];
            }
        }
        frame.MarkDirty();
        // One pixel that is not fully opaque, a hole included, makes the frame count as not
        // opaque.
        m_frameOpaque = (alphaOfAll & 0xFF000000u) == 0xFF000000u;
    }
    m_frameCurrent = true;
    if (opaque)
        *opaque = m_frameOpaque;
    return *m_lastFrame;
}

BOOL CWnd::SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags) {
    return OnOwnerThread([&]() -> BOOL {
        // Only a window with WS_EX_LAYERED has these attributes, so the style must be set first.
        if (!m_hWnd || !(m_exStyle & WS_EX_LAYERED))
            return FALSE;
        // Each call sets both values anew: leaving out LWA_COLORKEY removes an earlier key, and
        // leaving out LWA_ALPHA returns to 255.
        m_layered.colourKey = (flags & LWA_COLORKEY) ? std::optional<COLORREF>(key) : std::nullopt;
        m_layered.alpha = (flags & LWA_ALPHA) ? alpha : 255;
        NotifyChanged();
        return TRUE;
    });
}

BOOL CWnd::UpdateLayeredImage(const gui::Bitmap& image, BYTE constantAlpha) {
    return OnOwnerThread([&]() -> BOOL {
        if (!m_hWnd || !(m_exStyle & WS_EX_LAYERED))
            return FALSE;
        // The picture is copied, so the caller may change or free its own. An earlier colour key
        // is dropped, as the image brings its own transparency.
        m_layered.image = image.Clone();
        m_layered.colourKey.reset();
        m_layered.alpha = constantAlpha;
        NotifyChanged();
        return TRUE;
    });
}

// ---- scroll bars ----

int CWnd::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL) {
    // The bar number is an index into m_scroll and is checked before use. The result is the
    // position after clamping, which can differ from the one asked for.
    if (!info || (bar < SB_HORZ || bar > SB_CTL))
        return 0;
    SCROLLINFO& s = m_scroll[bar];
    if (info->fMask & SIF_RANGE) {
        s.nMin = info->nMin;
        // A maximum below the minimum is raised to it, which keeps the bounds of the clamp below
        // in order.
        s.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE)
        s.nPage = info->nPage;
    if (info->fMask & SIF_POS)
        s.nPos = info->nPos;
    // The position stays within what the range and page allow.
    const int top = std::max(s.nMin, s.nMax - std::max(0, static_cast<int>(s.nPage) - 1));
    s.nPos = std::clamp(s.nPos, s.nMin, top);
    Invalidate();
    return s.nPos;
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
    if (!info || (bar < SB_HORZ || bar > SB_CTL))
        return FALSE;
    *info = m_scroll[bar];
    // The whole record is copied whatever the mask asks for; the mask is only written back into
    // it.
    info->fMask = mask;
    return TRUE;
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) {
    // Read before the change, since this function returns the former position while SetScrollInfo
    // returns the new one.
    const int old = GetScrollPos(bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(bar, &info, redraw);
    return old;
}

int CWnd::GetScrollPos(int bar) const {
    return (bar >= SB_HORZ && bar <= SB_CTL) ? m_scroll[bar].nPos : 0;
}

// ---- free functions on handles ----

namespace {
// Runs `work` on the window of `hwnd`, on the window's own thread: other threads hand over only the handle, and
// the object is looked up where it cannot be destroyed meanwhile. `fallback` when the window is gone.
template <class F, class R>
R WithWindow(HWND hwnd, R fallback, F&& work) {
    R result = fallback;
    // The lambda writes to a local variable by reference, which relies on the call being finished
    // when this returns.
    platform::CallOnWindowThread(hwnd, [&] {
        if (CWnd* w = CWnd::FromHandle(hwnd))
            result = work(*w);
    });
    return result;
}
} // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.SetWindowPos(insertAfter, x, y, cx, cy, flags); });
}
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) {
        w.MoveWindow(x, y, width, height, repaint);
        return TRUE;
    });
}
BOOL ShowWindow(HWND hwnd, int command) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.ShowWindow(command); });
}
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) {
        w.GetWindowRect(rect);
        return TRUE;
    });
}
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) {
        w.GetClientRect(rect);
        return TRUE;
    });
}
BOOL ScreenToClient(HWND hwnd, POINT* point) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) {
        w.ScreenToClient(point);
        return TRUE;
    });
}
BOOL ClientToScreen(HWND hwnd, POINT* point) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) {
        w.ClientToScreen(point);
        return TRUE;
    });
}
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.EnableWindow(enable); });
}
BOOL IsWindowVisible(HWND hwnd) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.IsWindowVisible(); });
}
BOOL IsWindowEnabled(HWND hwnd) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.IsWindowEnabled(); });
}
BOOL SetWindowTextW(HWND hwnd, const wchar_t* text) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) {
        w.SetWindowText(text ? text : L"");
        return TRUE;
    });
}
int GetWindowTextW(HWND hwnd, wchar_t* buffer, int size) {
    // Asked by message, so a control that keeps its text elsewhere can answer itself. A negative
    // size counts as 0, for which the default copies nothing.
    return static_cast<int>(
        ::SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(std::max(size, 0)), reinterpret_cast<LPARAM>(buffer)));
}
HWND GetDlgItem(HWND hwnd, int id) {
    return WithWindow(hwnd, HWND{}, [&](CWnd& w) {
        CWnd* item = w.GetDlgItem(id);
        return item ? item->m_hWnd : HWND{};
    });
}
int GetDlgCtrlID(HWND hwnd) {
    return WithWindow(hwnd, 0, [&](CWnd& w) { return w.GetDlgCtrlID(); });
}
HWND GetParent(HWND hwnd) {
    return WithWindow(hwnd, HWND{}, [&](CWnd& w) {
        CWnd* parent = w.GetParent();
        return parent ? parent->m_hWnd : HWND{};
    });
}
HWND SetFocus(HWND hwnd) {
    return WithWindow(hwnd, HWND{}, [&](CWnd& w) {
        CWnd* old = w.SetFocus();
        return old ? old->m_hWnd : HWND{};
    });
}
HWND GetFocus() {
    // Reads the stored handle, so any thread may ask without waiting for the UI thread. GetCapture
    // below does the same.
    return g_focus.handle.load();
}
HWND SetCapture(HWND hwnd) {
    return WithWindow(hwnd, HWND{}, [&](CWnd& w) {
        CWnd* old = w.SetCapture();
        return old ? old->m_hWnd : HWND{};
    });
}
BOOL ReleaseCapture() {
    // The capture is changed on the thread of the window that holds it.
    const HWND holder = g_capture.handle.load();
    WithWindow(holder, FALSE, [&](CWnd& w) {
        // The capture may have passed to another window before this ran on the holder's thread;
        // then it is left alone.
        if (g_capture.window.load() != &w)
            return FALSE;
        // Emptied before the message goes out, so the handler already finds no capture, and may
        // take it again.
        g_capture.Exchange(nullptr);
        w.SendMessage(WM_CAPTURECHANGED, 0, 0);
        gui::OnCaptureReleased();
        return TRUE;
    });
    // TRUE even when nobody held the capture.
    return TRUE;
}
HWND GetCapture() {
    return g_capture.handle.load();
}
BOOL SetPropW(HWND hwnd, const wchar_t* name, HANDLE value) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.SetProp(name ? name : L"", value); });
}
HANDLE GetPropW(HWND hwnd, const wchar_t* name) {
    return WithWindow(hwnd, HANDLE{}, [&](CWnd& w) { return w.GetProp(name ? name : L""); });
}
HANDLE RemovePropW(HWND hwnd, const wchar_t* name) {
    return WithWindow(hwnd, HANDLE{}, [&](CWnd& w) { return w.RemoveProp(name ? name : L""); });
}
LONG GetWindowLongW(HWND hwnd, int index) {
    return WithWindow(hwnd, LONG{0}, [&](CWnd& w) {
        // Only the two style values are kept; other indexes give 0.
        return static_cast<LONG>(index == GWL_STYLE ? w.GetStyle() : index == GWL_EXSTYLE ? w.GetExStyle() : 0);
    });
}
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return WithWindow(hwnd, LONG{0}, [&](CWnd& w) {
        // The former value has to be read before the change. Removing all bits and then adding the
        // new ones replaces the style as a whole.
        const LONG old = GetWindowLongW(hwnd, index);
        if (index == GWL_STYLE)
            w.ModifyStyle(~0u, static_cast<DWORD>(value));
        else if (index == GWL_EXSTYLE)
            w.ModifyStyleEx(~0u, static_cast<DWORD>(value));
        return old;
    });
}
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) {
        w.InvalidateRect(rect, erase);
        return TRUE;
    });
}
BOOL SetForegroundWindow(HWND hwnd) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.SetForegroundWindow(); });
}
BOOL BringWindowToTop(HWND hwnd) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.BringWindowToTop(); });
}
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    return WithWindow(hwnd, FALSE, [&](CWnd& w) { return w.SetLayeredWindowAttributes(key, alpha, flags); });
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, const POINT* destination, const SIZE* size, HDC source,
                         const POINT* sourcePoint, COLORREF, const BLENDFUNCTION* blend, DWORD) {
    CDC* dc = CDC::FromHandle(source);
    // The pixels come from the source context's bitmap; without one there is nothing to show.
    if (!dc || !dc->Target())
        return FALSE;
    return WithWindow(hwnd, FALSE, [&](CWnd& w) {
        RECT r;
        w.GetWindowRect(&r);
        // Without a size the window keeps its own, and without a source point copying starts at
        // (0, 0).
        const SIZE shown = size ? *size : SIZE{r.Width(), r.Height()};
        const POINT from = sourcePoint ? *sourcePoint : POINT{};
        // The picture is taken before the window is moved, as the move runs the window's handlers,
        // which might draw on the source.
        gui::Bitmap image(shown.cx, shown.cy);
        gui::Canvas(image).CopyFrom(*dc->Target(), 0, 0, shown.cx, shown.cy, from.x, from.y);
        // A missing destination keeps the place. Stacking and activation are left as they are.
        if (destination || size)
            w.SetWindowPos(HWND_TOP, destination ? destination->x : r.left, destination ? destination->y : r.top,
                           shown.cx, shown.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        return w.UpdateLayeredImage(image, blend ? blend->SourceConstantAlpha : 255);
    });
}

namespace {
// Contexts handed out by GetDC with the scratch frame they draw on when the window was not being painted.
struct HandedOutDc {
    std::unique_ptr<CDC> dc;
    // Null when the context draws on the frame being painted; otherwise the bitmap must live as
    // long as the context that draws on it.
    std::unique_ptr<gui::Bitmap> scratch;
};
// Guards g_handedOut, as contexts may be fetched and released on different threads.
std::mutex g_dcLock;
std::unordered_map<HDC, HandedOutDc> g_handedOut;
} // namespace

HDC GetDC(HWND hwnd) {
    HandedOutDc entry{std::make_unique<CDC>(), nullptr};
    const bool found = WithWindow(hwnd, false, [&](CWnd& w) {
        // During painting the caller draws into the frame in progress. At other times it gets a
        // freshly rendered copy of the window: reading pixels or measuring text works, but what it
        // draws stays in the copy. Each context remains in g_handedOut until ReleaseDC.
        if (CDC* painting = w.PaintDC()) {
            entry.dc->AttachLike(*painting);
        } else {
            entry.scratch = w.Render();
            entry.dc->AttachTarget(entry.scratch.get(), {0, 0}, std::nullopt);
        }
        return true;
    });
    if (!found)
        return nullptr;
    // The handle is read first, because the entry is moved into the map below.
    const HDC handle = entry.dc->m_hDC;
    std::lock_guard guard(g_dcLock);
    g_handedOut.emplace(handle, std::move(entry));
    return handle;
}

int ReleaseDC(HWND, HDC dc) {
    std::lock_guard guard(g_dcLock);
    // Erasing the entry frees the context and its scratch bitmap. An unknown handle gives 0.
    return g_handedOut.erase(dc) ? 1 : 0;
}

HDC BeginPaint(HWND hwnd, void*) {
    // Gives the context of the painting under way, and null outside WM_ERASEBKGND and WM_PAINT.
    return WithWindow(hwnd, HDC{}, [](CWnd& w) { return w.PaintDC() ? w.PaintDC()->m_hDC : HDC{}; });
}

BOOL EndPaint(HWND, const void*) {
    // There is nothing to release: the context belongs to PaintInto, which ends it.
    return TRUE;
}

BOOL EnumWindows(BOOL (*callback)(HWND, LPARAM), LPARAM param) {
    // Handles are copied under the registry's lock, so any thread may enumerate.
    std::vector<HWND> handles;
    {
        auto& reg = Reg();
        std::lock_guard guard(reg.lock);
        for (CWnd* w : reg.topLevel)
            handles.push_back(w->m_hWnd);
    }
    // The callbacks run without the lock and may create or destroy windows. New ones are not
    // visited, and a handle whose window went in the meantime is still passed. The order is front
    // to back, and a FALSE from the callback ends the walk.
    for (HWND hwnd : handles)
        if (!callback(hwnd, param))
            return FALSE;
    return TRUE;
}

namespace gui {

// A copy in Z order, so callers may destroy or restack windows while going through it. It keeps
// none of them alive.
std::vector<CWnd*> TopLevelWindows() {
    auto& reg = Reg();
    std::lock_guard guard(reg.lock);
    return reg.topLevel;
}

// Installs the presenter, or none for null, and returns the former one so that the caller can put
// it back.
std::shared_ptr<Presenter> SetPresenter(std::shared_ptr<Presenter> presenter) {
    auto& reg = Reg();
    std::lock_guard guard(reg.lock);
    return std::exchange(reg.presenter, std::move(presenter));
}

// The shared pointer keeps the presenter alive for the length of the caller's use, even if
// SetPresenter replaces it meanwhile.
std::shared_ptr<Presenter> GetPresenter() {
    auto& reg = Reg();
    std::lock_guard guard(reg.lock);
    return reg.presenter;
}

SIZE ScreenSize() {
    auto& reg = Reg();
    std::lock_guard guard(reg.lock);
    return reg.screen;
}

// Only stores the size; telling the windows with WM_DISPLAYCHANGE is left to the caller.
void SetScreenSize(SIZE size) {
    auto& reg = Reg();
    std::lock_guard guard(reg.lock);
    reg.screen = size;
}

} // namespace gui
