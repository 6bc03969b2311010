#include "platform/gui/window/Input.h"

#include "platform/gui/window/ClickCounter.h"
#include "platform/gui/window/ModalOrder.h"
#include "platform/gui/window/Shell.h"
#include "platform/gui/window/Sizing.h"

#include <bitset>
#include <mutex>
#include <utility>

namespace gui {

namespace {

struct InputState {
    HWND mouseWindow = nullptr;
    POINT lastPoint{};
    bool leftDown = false;
    bool rightDown = false;
    // Dragging a window by its caption (HTCAPTION) or resizing it by a part of its sizing border, from the press
    // of the left button to its release.
    HWND dragged = nullptr;
    LRESULT dragHit = HTCAPTION;
    POINT dragStart{};
    RECT dragRect{};
    ClickCounter clicks;
    // TrackMouseEvent.
    HWND tracked = nullptr;
    DWORD trackFlags = 0;
    UINT hoverTime = 0;
    POINT hoverPoint{};
    // The tool tip shown: its window, tool id and text.
    HWND tipWindow = nullptr;
    intptr_t tipId = -1;
    std::wstring tipText;
    // The keys held, by virtual key, as the key messages dispatched so far tell.
    std::bitset<256> keysDown;
};

std::mutex g_lock; // the state is used by the UI thread; TrackMouseEvent may be called from anywhere
InputState g_state;

WPARAM MouseKeys() {
    return (g_state.leftDown ? MK_LBUTTON : 0) | (g_state.rightDown ? MK_RBUTTON : 0);
}

bool ShowsPixelAt(CWnd& top, POINT screen) {
    RECT r;
    top.GetWindowRect(&r);
    std::unique_ptr<Bitmap> fresh;
    const Bitmap* frame = top.LastFrame();
    if (!frame) {
        fresh = top.Render();
        frame = fresh.get();
    }
    return (frame->RawPixel(screen.x - r.left, screen.y - r.top) >> 24) != 0;
}

// Whether a top-level window takes the pointer at a screen point: it shows there, with a pixel of its own.
bool Covers(CWnd& top, POINT screen) {
    RECT r;
    top.GetWindowRect(&r);
    // A window that lets the pointer through (a tip) is never under it.
    return top.IsWindowVisible() && !top.IsIconic() && r.Contains(screen) && !(top.GetExStyle() & WS_EX_TRANSPARENT) &&
           ShowsPixelAt(top, screen);
}

// A mouse event in the window layer's terms: the screen point, and the top-level window the event came in, if it
// tells one. The point in that window is taken where the window layer has it, so that the event lands in the
// window where the player saw it, wherever a manager has put the window since (or a drag has it on its way).
struct MousePlace {
    POINT point{};
    CWnd* shown = nullptr;
};
MousePlace PlaceOf(const InputEvent& event) {
    CWnd* shown = event.window ? CWnd::FromHandle(event.window) : nullptr;
    if (!shown || shown->GetTopLevel() != shown)
        return {event.screen, nullptr};
    RECT r;
    shown->GetWindowRect(&r);
    return {POINT{r.left + event.local.x, r.top + event.local.y}, shown};
}

void PostMouse(CWnd& target, UINT message, POINT screen, WPARAM extra = 0) {
    POINT client = screen;
    target.ScreenToClient(&client);
    target.PostMessage(message, MouseKeys() | extra, PointToLParam(client));
}

void LeaveWindow(HWND old) {
    std::lock_guard guard(g_lock);
    if (old && g_state.tracked == old) {
        if (g_state.trackFlags & TME_LEAVE)
            ::PostMessageW(old, WM_MOUSELEAVE, 0, 0);
        ::KillTimer(old, kHoverTimerId);
        g_state.tracked = nullptr;
        g_state.trackFlags = 0;
    }
}

void RestartHover(CWnd& target, POINT screen) {
    std::lock_guard guard(g_lock);
    if (g_state.tracked == target.m_hWnd && (g_state.trackFlags & TME_HOVER)) {
        POINT client = screen;
        target.ScreenToClient(&client);
        g_state.hoverPoint = client;
        ::SetTimer(target.m_hWnd, kHoverTimerId, g_state.hoverTime, nullptr);
    }
}

// Asks the nearest window with tool tips on (the target or a parent) for the tool under the pointer and its
// text; a new tool replaces the tip, no tool removes it.
void UpdateToolTip(CWnd* target, POINT screen) {
    CWnd* owner = target;
    while (owner && !owner->ToolTipsEnabled())
        owner = owner == owner->GetTopLevel() ? nullptr : owner->GetParent();
    TOOLINFOW info;
    intptr_t id = -1;
    if (owner) {
        POINT client = screen;
        owner->ScreenToClient(&client);
        id = owner->OnToolHitTest(client, &info);
    }
    if (id == -1) {
        HWND had = nullptr;
        {
            std::lock_guard guard(g_lock);
            had = std::exchange(g_state.tipWindow, nullptr);
            g_state.tipId = -1;
            g_state.tipText.clear();
        }
        if (had)
            PopToolTip(had);
        return;
    }
    {
        std::lock_guard guard(g_lock);
        if (g_state.tipWindow == owner->m_hWnd && g_state.tipId == id)
            return;
    }
    std::wstring text;
    if (info.lpszText == LPSTR_TEXTCALLBACKW) {
        NMTTDISPINFOW request;
        request.hdr.hwndFrom = info.hwnd ? info.hwnd : owner->m_hWnd;
        request.hdr.idFrom = info.uId;
        request.hdr.code = TTN_NEEDTEXTW;
        request.uFlags = info.uFlags;
        request.lParam = info.lParam;
        owner->SendMessage(WM_NOTIFY, info.uId, reinterpret_cast<LPARAM>(&request));
        text = request.lpszText && request.lpszText != LPSTR_TEXTCALLBACKW ? request.lpszText : request.szText;
    } else if (info.lpszText) {
        text = info.lpszText;
    }
    {
        std::lock_guard guard(g_lock);
        g_state.tipWindow = owner->m_hWnd;
        g_state.tipId = id;
        g_state.tipText = text;
    }
    if (text.empty())
        PopToolTip(owner->m_hWnd);
    else
        RequestToolTip(owner->m_hWnd, id, text);
}

// Any tip goes, and the tool it came from may ask again.
void ForgetToolTip() {
    {
        std::lock_guard guard(g_lock);
        g_state.tipWindow = nullptr;
        g_state.tipId = -1;
        g_state.tipText.clear();
    }
    PopToolTip();
}

// The pointer is no longer over the window it was over: the window that tracked it hears so, and a tip goes.
void PointerLeft() {
    LeaveWindow(std::exchange(g_state.mouseWindow, nullptr));
    ForgetToolTip();
}

} // namespace

std::wstring ShownToolTip() {
    std::lock_guard guard(g_lock);
    return g_state.tipText;
}

HWND ToolTipOwner() {
    std::lock_guard guard(g_lock);
    return g_state.tipText.empty() ? nullptr : g_state.tipWindow;
}

POINT LastMousePoint() {
    std::lock_guard guard(g_lock);
    return g_state.lastPoint;
}

CWnd* TopLevelAt(POINT screen) {
    for (CWnd* top : TopLevelWindows())
        if (Covers(*top, screen))
            return top;
    return nullptr;
}

CWnd* MouseTargetAt(POINT screen, LRESULT* hitTest, CWnd* shown) {
    if (CWnd* capture = CWnd::GetCapture()) {
        if (hitTest)
            *hitTest = HTCLIENT;
        return capture;
    }
    // The window the screen showed there, when it still covers the point (the press's grab brings the moves out
    // of it to it too); else the window layer's own top-most window there.
    CWnd* top = shown && Covers(*shown, screen) ? shown : TopLevelAt(screen);
    if (!top)
        return nullptr;
    // The sizing border lies over the children, as a frame would.
    if (top->GetStyle() & WS_THICKFRAME) {
        const LRESULT hit = top->SendMessage(WM_NCHITTEST, 0, PointToLParam(screen));
        if (IsSizingHit(hit)) {
            if (hitTest)
                *hitTest = hit;
            return top;
        }
    }
    POINT client = screen;
    top->ScreenToClient(&client);
    CWnd* target = top->ChildWindowFromPoint(client);
    while (target) {
        const LRESULT hit = target->SendMessage(WM_NCHITTEST, 0, PointToLParam(screen));
        if (hit != HTTRANSPARENT) {
            if (hitTest)
                *hitTest = hit;
            return target;
        }
        target = target == top ? nullptr : target->GetParent();
    }
    return nullptr;
}

void ResetInputState() {
    {
        std::lock_guard guard(g_lock);
        g_state = InputState{};
    }
    PopToolTip();
}

void NoteKeyMessage(UINT message, WPARAM key) {
    if ((message != WM_KEYDOWN && message != WM_KEYUP) || key >= 256)
        return;
    std::lock_guard guard(g_lock);
    g_state.keysDown[key] = message == WM_KEYDOWN;
}

void OnCaptureReleased() {
    POINT point;
    {
        std::lock_guard guard(g_lock);
        point = g_state.lastPoint;
    }
    CWnd* target = MouseTargetAt(point);
    const HWND now = target ? target->m_hWnd : nullptr;
    if (now == g_state.mouseWindow)
        return;
    PointerLeft();
    g_state.mouseWindow = now;
    // The window the pointer is over now hears of it at once, not at the pointer's next move.
    if (target)
        PostMouse(*target, WM_MOUSEMOVE, point);
}

void CancelMouseModes() {
    g_state.dragged = nullptr;
    if (CWnd::GetCapture())
        ::ReleaseCapture();
}

void OnTopLevelHidden(CWnd& topLevel) {
    // A window that goes out of sight loses the pointer's grab, and the release may reach another program: its
    // drag ends now rather than on a later press.
    if (g_state.dragged == topLevel.m_hWnd)
        g_state.dragged = nullptr;
    CWnd* under = CWnd::FromHandle(g_state.mouseWindow);
    if (under && under->GetTopLevel() == &topLevel)
        PointerLeft();
}

void OnHoverTimer(CWnd& window) {
    ::KillTimer(window.m_hWnd, kHoverTimerId);
    std::lock_guard guard(g_lock);
    if (g_state.tracked != window.m_hWnd || !(g_state.trackFlags & TME_HOVER))
        return;
    g_state.trackFlags &= ~TME_HOVER; // hover is reported once per tracking request
    window.PostMessage(WM_MOUSEHOVER, MouseKeys(), PointToLParam(g_state.hoverPoint));
}

void DeliverInput(const InputEvent& event) {
    using Kind = InputEvent::Kind;
    const auto [point, shown] = PlaceOf(event);
    if (event.middle && (event.kind == Kind::ButtonDown || event.kind == Kind::ButtonUp)) {
        CWnd* target = MouseTargetAt(point, nullptr, shown);
        if (target && target->IsWindowEnabled() && target->GetTopLevel()->IsWindowEnabled())
            PostMouse(*target, event.kind == Kind::ButtonDown ? WM_MBUTTONDOWN : WM_MBUTTONUP, point);
        return;
    }
    switch (event.kind) {
    case Kind::MouseMove: {
        {
            std::lock_guard guard(g_lock);
            g_state.lastPoint = point;
        }
        if (CWnd* dragged = CWnd::FromHandle(g_state.dragged)) {
            const int dx = event.screen.x - g_state.dragStart.x, dy = event.screen.y - g_state.dragStart.y;
            if (g_state.dragHit == HTCAPTION) {
                dragged->SetWindowPos(HWND_TOP, g_state.dragRect.left + dx, g_state.dragRect.top + dy, 0, 0,
                                      SWP_NOSIZE | SWP_NOZORDER);
            } else {
                const RECT r = ResizedRect(g_state.dragRect, g_state.dragHit, dx, dy);
                dragged->SetWindowPos(HWND_TOP, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
            }
            return;
        }
        LRESULT hit = HTNOWHERE;
        CWnd* target = MouseTargetAt(point, &hit, shown);
        const HWND now = target ? target->m_hWnd : nullptr;
        if (now != g_state.mouseWindow) {
            LeaveWindow(g_state.mouseWindow);
            g_state.mouseWindow = now;
            ForgetToolTip(); // a tip belongs to the window the pointer was over
        }
        if (target) {
            const bool captured = CWnd::GetCapture() != nullptr;
            if (!captured)
                target->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(target->m_hWnd),
                                    MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(WM_MOUSEMOVE)));
            PostMouse(*target, WM_MOUSEMOVE, point);
            // Posted after the move: a cursor its handler sets wins over the default one set just before.
            if (!captured)
                target->GetTopLevel()->PostMessage(WM_GUI_CURSOR);
            RestartHover(*target, point);
        }
        UpdateToolTip(target, point);
        return;
    }
    case Kind::ButtonDown: {
        {
            std::lock_guard guard(g_lock);
            g_state.lastPoint = point;
            g_state.tipText.clear(); // a click puts the tip away
        }
        PopToolTip();
        LRESULT hit = HTNOWHERE;
        CWnd* target = MouseTargetAt(point, &hit, shown);
        (event.right ? g_state.rightDown : g_state.leftDown) = true;
        // Every press is counted, where it goes or not: a press elsewhere breaks a pair.
        const bool twice = g_state.clicks.Press(reinterpret_cast<uintptr_t>(target ? target->m_hWnd : nullptr),
                                                event.right, point, event.time);
        if (!target)
            return;
        CWnd* top = target->GetTopLevel();
        // A window under a modal dialog takes no clicks: the click brings the dialog to the front with the keyboard,
        // as the system's dialog manager does (a manager may have raised the window over it).
        if (!top->IsWindowEnabled()) {
            BringModalDialogForward(*top);
            return;
        }
        if (!target->IsWindowEnabled())
            return; // a disabled control takes no clicks
        if (TopLevelWindows().front() != top)
            top->BringWindowToTop();
        if ((hit == HTCAPTION || IsSizingHit(hit)) && !event.right) {
            target->PostMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), PointToLParam(point));
            // The mouse moves move the window here, under a window manager too: each step goes through
            // SetWindowPos, so the windows that follow this one (a hosted dialog, pop-ups at its edge) move with it
            // at every step, and a box opened meanwhile is placed over where it is now. A manager running the move
            // need report only its end.
            g_state.dragged = top->m_hWnd;
            g_state.dragHit = hit;
            g_state.dragStart = event.screen;
            top->GetWindowRect(&g_state.dragRect);
            return;
        }
        const UINT message =
            event.right ? (twice ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
        PostMouse(*target, message, point);
        return;
    }
    case Kind::ButtonUp: {
        {
            std::lock_guard guard(g_lock);
            g_state.lastPoint = point;
        }
        (event.right ? g_state.rightDown : g_state.leftDown) = false;
        if (g_state.dragged && !event.right) {
            g_state.dragged = nullptr;
            return;
        }
        CWnd* target = MouseTargetAt(point, nullptr, shown);
        if (target && target->IsWindowEnabled() && target->GetTopLevel()->IsWindowEnabled())
            PostMouse(*target, event.right ? WM_RBUTTONUP : WM_LBUTTONUP, point);
        return;
    }
    case Kind::Wheel: {
        CWnd* target = MouseTargetAt(point, nullptr, shown);
        if (!target || !target->IsWindowEnabled())
            return;
        // With Shift the wheel scrolls sideways, as desktop toolkits do: turned towards the player (a negative
        // turn) it moves the view to the right.
        if (event.shift)
            target->PostMessage(
                WM_MOUSEHWHEEL,
                MAKEWPARAM(static_cast<WORD>(MouseKeys() | MK_SHIFT), static_cast<WORD>(-event.wheelDelta)),
                PointToLParam(point));
        else
            target->PostMessage(WM_MOUSEWHEEL,
                                MAKEWPARAM(static_cast<WORD>(MouseKeys()), static_cast<WORD>(event.wheelDelta)),
                                PointToLParam(point));
        return;
    }
    case Kind::Leave:
        // Only when the pointer is over none of the launcher's windows now: the move into another of them that
        // follows the leave changes the window the pointer is over.
        if (g_state.mouseWindow && MouseTargetAt(point) == nullptr)
            PointerLeft();
        return;
    case Kind::HotKey:
        PostHotKey(event.modifiers, event.key);
        return;
    case Kind::KeyDown:
    case Kind::KeyUp:
    case Kind::Char: {
        if (event.kind == Kind::KeyDown)
            PopToolTip(); // a key puts the tip away
        CWnd* focus = CWnd::GetFocus();
        if (!focus) {
            const auto tops = TopLevelWindows();
            focus = tops.empty() ? nullptr : tops.front();
        }
        if (!focus)
            return;
        // A key for a window a modal run blocks answers the run's dialog instead.
        if (KeysToModalDialog(*focus->GetTopLevel()))
            focus = CWnd::GetFocus();
        if (!focus)
            return;
        const UINT down = event.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        const UINT message = event.kind == Kind::KeyDown ? down : event.kind == Kind::KeyUp ? WM_KEYUP : WM_CHAR;
        // The key goes to the window that has the focus once the messages posted before it are handled: a click
        // just before it (its button-down still queued) moves the focus, and the key must follow, not go to the
        // window that had the focus before the click.
        focus->PostMessage(WM_GUI_KEY, event.key, message);
        return;
    }
    }
}

} // namespace gui

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || !IsWindow(track->hwndTrack))
        return FALSE;
    std::lock_guard guard(gui::g_lock);
    auto& s = gui::g_state;
    if (track->dwFlags & TME_CANCEL) {
        if (s.tracked == track->hwndTrack) {
            s.trackFlags &= ~track->dwFlags;
            if (!(s.trackFlags & (TME_HOVER | TME_LEAVE)))
                s.tracked = nullptr;
        }
        return TRUE;
    }
    // The pointer already left the window (its move was still queued when the leave came): the leave is
    // reported at once, as the system does, instead of a hover that nothing would end.
    if ((track->dwFlags & TME_LEAVE) && s.mouseWindow != track->hwndTrack) {
        ::PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    s.tracked = track->hwndTrack;
    s.trackFlags = track->dwFlags & (TME_HOVER | TME_LEAVE);
    s.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
    if (s.trackFlags & TME_HOVER)
        ::SetTimer(track->hwndTrack, gui::kHoverTimerId, s.hoverTime, nullptr);
    return TRUE;
}

DWORD GetMessagePos() {
    const POINT p = gui::LastMousePoint();
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

short GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= 256)
        return 0;
    std::lock_guard guard(gui::g_lock);
    return gui::g_state.keysDown[static_cast<size_t>(virtualKey)] ? static_cast<short>(0x8000) : 0;
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    *point = gui::LastMousePoint();
    return TRUE;
}
