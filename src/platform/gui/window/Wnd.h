#pragma once
// Windows with pixels: CWnd, the window object of the framework's shape that every window and control of the
// launcher derives from. A window belongs to the thread that created it; calls from other threads that change
// or read it are carried out on that thread (sent and waited for), so window state is only touched there.
#include "platform/gui/window/Cursor.h"
#include "platform/gui/window/Dc.h"
#include "platform/gui/window/WinDefs.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Thread.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class CWnd;

// Handlers of one window's messages, registered by the window's constructor (the message map). A handler's
// result is the message's result.
class MessageMap {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;
    // Any message by number (for reflected messages: WM_REFLECT_BASE + the parent's message).
    void On(UINT message, Handler handler);
    // WM_COMMAND from the control `id` with the notification `code` (BN_CLICKED is 0; menu and accelerator
    // commands have code 0 too).
    void OnCommand(UINT id, UINT code, std::function<void()> handler);
    // WM_NOTIFY from the control `id` with the code; the handler's result is the message's result.
    void OnNotify(UINT id, UINT code, std::function<LRESULT(NMHDR*)> handler);
    // A WM_COMMAND notification or WM_NOTIFY code the parent reflected back to this control.
    // WM_NOTIFY with the code from any id (tool-tip text requests name the tool, not a control).
    void OnNotifyCode(UINT code, std::function<LRESULT(NMHDR*)> handler);
    void OnReflectedCommand(UINT code, std::function<void()> handler);
    void OnReflectedNotify(UINT code, std::function<LRESULT(NMHDR*)> handler);
    void Clear();

private:
    friend class CWnd;
    std::map<UINT, Handler> m_messages;
    std::map<std::pair<UINT, UINT>, std::function<void()>> m_commands;
    std::map<std::pair<UINT, UINT>, std::function<LRESULT(NMHDR*)>> m_notifies;
    std::map<UINT, std::function<LRESULT(NMHDR*)>> m_notifyCodes;
    std::map<UINT, std::function<void()>> m_reflectedCommands;
    std::map<UINT, std::function<LRESULT(NMHDR*)>> m_reflectedNotifies;
};

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

namespace gui {
class Presenter;
}

class CWnd : public platform::WindowObject {
public:
    HWND m_hWnd = nullptr;

    CWnd();
    // Destroys the window when it still exists (on the owner thread); derived windows whose handlers use their
    // own members destroy it in their own destructor first.
    ~CWnd() override;

    // The window object of a handle; null when the handle is not a live window of this layer.
    static CWnd* FromHandle(HWND hwnd);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Creates the window: `rect` is in the parent's client coordinates for a child, in screen coordinates
    // otherwise. WM_CREATE is sent first; when it answers -1 the window is destroyed again and FALSE returned.
    // FALSE too when the object already has a window.
    virtual BOOL CreateEx(DWORD exStyle, const std::wstring& className, const std::wstring& text, DWORD style,
                          const RECT& rect, CWnd* parent, UINT id);
    BOOL Create(const std::wstring& className, const std::wstring& text, DWORD style, const RECT& rect, CWnd* parent,
                UINT id);
    // Takes over an existing window (a dialog item): this object gets its class, text, styles, place, id and
    // position among its siblings, the old object is destroyed silently, then PreSubclassWindow runs.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Destroys the window (owned windows first, then WM_DESTROY, its children, WM_NCDESTROY). FALSE when it has
    // none or is called off the owner thread.
    virtual BOOL DestroyWindow();

    // Geometry. Windows have no frame: the client area is the whole window.
    void GetWindowRect(RECT* rect) const; // screen coordinates
    void GetClientRect(RECT* rect) const; // (0, 0, width, height)
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    // Centres the window over its parent or owner, else in the desktop work area (WorkArea.h), kept inside it.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    // A shown top-level window whose caption the screen's change (WM_DISPLAYCHANGE) put out of sight moves back
    // into the desktop work area.
    void KeepCaptionInSight();
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const; // visible itself and every parent
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL BringWindowToTop();
    BOOL SetForegroundWindow();
    BOOL IsIconic() const;

    // Text, styles, ids, relations.
    void SetWindowText(const std::wstring& text);
    std::wstring GetWindowText() const;
    void GetWindowText(std::wstring& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    // The owned window this one carries exactly over itself (a background window's dialog), which the player sees
    // as part of this one; null for none. A presenter may show the two as one window of the desktop.
    virtual CWnd* HostedWindow() const { return nullptr; }
    // Whether keys typed into the window pass the desktop's input method while it has the keyboard. A password
    // field says no: its keys are typed as on a plain keyboard, and nothing of them shows in the method's windows.
    virtual bool ComposesText() const { return true; }
    const std::wstring& GetClassName() const { return m_className; }
    // Children from the top of the Z order down.
    std::vector<CWnd*> GetChildren() const;
    // The top-level window this one belongs to (itself for a top-level window).
    CWnd* GetTopLevel() const;

    // Focus and mouse capture (per process; windows live on the UI thread).
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();

    // Properties: named handle values kept with the window.
    BOOL SetProp(const std::wstring& name, HANDLE value);
    HANDLE GetProp(const std::wstring& name) const;
    HANDLE RemoveProp(const std::wstring& name);

    void SetFont(HFONT font, BOOL redraw = TRUE);
    HFONT GetFont() const;

    // Marks the window for repainting; presenters show the new pixels once the thread is idle.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow();

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Scroll bars of the window itself.
    int SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;

    // Layered windows: a colour key and/or constant alpha for what the window paints, or a whole image with
    // per-pixel alpha that replaces the painting (UpdateLayeredWindow).
    struct LayeredState {
        std::optional<COLORREF> colourKey;
        BYTE alpha = 255;
        std::shared_ptr<gui::Bitmap> image;
    };
    const LayeredState& Layered() const { return m_layered; }
    BOOL SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags);
    // Replaces the window's content by `image` (copied), blended with the constant alpha.
    BOOL UpdateLayeredImage(const gui::Bitmap& image, BYTE constantAlpha);

    // Runs `work` on the window's owner thread and returns its result: directly there, else sent and waited for
    // (a default value when the window is gone or its thread ends first). Only for a caller that keeps this
    // object alive itself; any other thread uses the functions on handles below.
    template <class F>
    auto OnOwnerThread(F&& work) const -> decltype(work());

    // Frame of the last full paint of the window (presenters, hit tests through key pixels); null before one and
    // after any change since.
    const gui::Bitmap* LastFrame() const { return m_frameCurrent ? m_lastFrame.get() : nullptr; }
    // True while a change of this top-level window waits for the presenter (its present message is queued);
    // false once the screen shows it, and always without a presenter.
    bool PresentPending() const { return m_presentPending; }
    // The window as the screen shows it, in a new bitmap of its size (made on the owner thread, hidden windows
    // too): its children painted over it, or its layered image; colour-key pixels transparent, the constant
    // alpha applied. Kept as LastFrame.
    std::unique_ptr<gui::Bitmap> Render();
    // The same painted anew into the kept frame itself, without a copy (its pixels reused when the size is the
    // same); valid until the window next renders. Owner thread only. `opaque`, when given, says whether every
    // pixel is known to have full alpha (false when that was not checked).
    const gui::Bitmap& PaintFrame(bool* opaque = nullptr);
    // Paints into an existing target with the window's (0, 0) at `offset` (children included).
    void PaintInto(gui::Bitmap& target, POINT offset, const RECT& clip);
    // The context a window being painted draws on; null outside a paint.
    CDC* PaintDC() const { return m_paintDC; }

    BOOL IsDialogWindow() const { return m_isDialog; }
    // Tool tips of the window itself: with them on, the pointer over the window asks OnToolHitTest for a tool
    // and, for LPSTR_TEXTCALLBACKW, the window for its text (WM_NOTIFY TTN_NEEDTEXTW); see gui::ShownToolTip.
    BOOL EnableToolTips(BOOL enable = TRUE);
    bool ToolTipsEnabled() const { return m_toolTips; }
    // The tool at a client point: fills `info` and returns the tool's id, or -1 for none (the base: none).
    virtual intptr_t OnToolHitTest(POINT point, TOOLINFOW* info) const;
    // False between WM_SETREDRAW FALSE and TRUE.
    bool IsRedrawOn() const { return m_redraw; }
    // The visible window under a point of this window's client area, this window included (null outside).
    CWnd* ChildWindowFromPoint(POINT client) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // A message about to be dispatched in a loop of this window's thread; TRUE when handled (not dispatched).
    virtual BOOL PreTranslateMessage(MSG* msg);
    friend BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
    // WM_COMMAND after the control had its reflected turn: the command entries of the message map; TRUE when
    // handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A message the parent reflected to this control; TRUE when handled (the parent then does not handle it).
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Called once the window is attached to this object (created or subclassed).
    virtual void PreSubclassWindow() {}
    // Called after WM_NCDESTROY; the object may delete itself here.
    virtual void PostNcDestroy() {}
    // Default painting of the window class (controls draw their look here).
    virtual void OnDefaultPaint(CDC& dc);

    // Tells the presenter that this window has the keyboard now: after the focus moved here, and when what
    // ComposesText answers changed meanwhile.
    void TellKeyboardMoved();
    // Sends WM_COMMAND with a notification code of this control to its parent.
    void NotifyParent(UINT code) const;
    // Sends a WM_NOTIFY record (its header filled here) to the parent; returns the parent's answer.
    LRESULT SendNotify(NMHDR& header) const;

    MessageMap m_map;
    bool m_isDialog = false;
    std::wstring m_text;
    DWORD m_style = 0;
    RECT m_rect{};
    UINT m_id = 0;
    // The background colour WM_ERASEBKGND paints by default (none: nothing is painted).
    std::optional<COLORREF> m_background;

private:
    friend class CDialog;
    friend class gui::Presenter;
    void Attach(HWND hwnd);
    void Detach();
    void LinkToParent(CWnd* parent, size_t position);
    void Unlink();
    void PaintSelf(CDC& dc);
    BOOL SetWindowPosOnOwner(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    void ChangeZOrder(HWND insertAfter, UINT flags);
    void NotifyChanged();

    DWORD m_ownerThread = 0;
    std::wstring m_className;
    DWORD m_exStyle = 0;
    CWnd* m_parent = nullptr;
    CWnd* m_owner = nullptr;
    std::vector<CWnd*> m_children; // front = top of the Z order
    std::map<std::wstring, HANDLE> m_props;
    HFONT m_font = nullptr;
    SCROLLINFO m_scroll[3];
    LayeredState m_layered;
    std::unique_ptr<gui::Bitmap> m_lastFrame;
    bool m_frameCurrent = false;
    bool m_frameOpaque = false; // every pixel of the current frame has full alpha (checked where it is cheap)
    CDC* m_paintDC = nullptr;
    bool m_presentPending = false;
    bool m_iconic = false;
    bool m_toolTips = false;
    bool m_redraw = true;
    // Windows made from a dialog template before a member object took them over.
    std::vector<std::unique_ptr<CWnd>> m_templateItems;
};

template <class F>
auto CWnd::OnOwnerThread(F&& work) const -> decltype(work()) {
    using Result = decltype(work());
    const HWND hwnd = m_hWnd;
    if (!hwnd || GetCurrentThreadId() == m_ownerThread)
        return work();
    if constexpr (std::is_void_v<Result>) {
        platform::CallOnWindowThread(hwnd, [&] { work(); });
    } else {
        Result result{};
        platform::CallOnWindowThread(hwnd, [&] { result = work(); });
        return result;
    }
}

// Lets each window from msg->hwnd up to (not beyond) `stop` pre-translate the message; TRUE when one did.
BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

// The Win32 functions on handles; each does nothing (FALSE, 0, null) for a handle that is not a live window.
// Called from another thread, each is carried out on the window's thread (sent and waited for while that thread
// pumps), so a window destroyed meanwhile is never touched: the call then fails as for a dead handle.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int command);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL SetWindowTextW(HWND hwnd, const wchar_t* text);
int GetWindowTextW(HWND hwnd, wchar_t* buffer, int size);
HWND GetDlgItem(HWND hwnd, int id);
int GetDlgCtrlID(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL SetPropW(HWND hwnd, const wchar_t* name, HANDLE value);
HANDLE GetPropW(HWND hwnd, const wchar_t* name);
HANDLE RemovePropW(HWND hwnd, const wchar_t* name);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL SetForegroundWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
// Shows `source` (its selected bitmap from `sourcePoint`, `size` pixels) as the window's whole content; moves
// the window to `destination` and sizes it to `size` when given. FALSE without a source bitmap.
BOOL UpdateLayeredWindow(HWND hwnd, HDC screen, const POINT* destination, const SIZE* size, HDC source,
                         const POINT* sourcePoint, COLORREF key, const BLENDFUNCTION* blend, DWORD flags);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
// The context of a window: while the window (or its parent chain) is being painted it draws on that frame;
// otherwise on a fresh rendering of the window. Release it with ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, void* paint);
BOOL EndPaint(HWND hwnd, const void* paint);
// Top-level windows from the top of the Z order down; stops when the callback returns FALSE.
BOOL EnumWindows(BOOL (*callback)(HWND, LPARAM), LPARAM param);

inline BOOL SetWindowText(HWND hwnd, const wchar_t* text) {
    return SetWindowTextW(hwnd, text);
}
inline HANDLE GetProp(HWND hwnd, const wchar_t* name) {
    return GetPropW(hwnd, name);
}
inline BOOL SetProp(HWND hwnd, const wchar_t* name, HANDLE value) {
    return SetPropW(hwnd, name, value);
}

namespace gui {

// Top-level windows of the process from the top of the Z order down (topmost ones first).
std::vector<CWnd*> TopLevelWindows();

// Gives the keyboard to a top-level window as the system's dialog manager does when it is activated: to the dialog
// it carries while that shows, to the control it had the keyboard on last while that still shows, else to
// a dialog's first tab stop, else to `top` itself. The window layer's focus only: the desktop is asked nothing.
void FocusInto(CWnd& top);

// Something that shows top-level windows (the headless recorder, X11). Window state changes reach it on the
// window's owner thread once that thread dispatches the window's present message.
class Presenter {
public:
    virtual ~Presenter() = default;
    // The window's pixels, place, visibility or Z order changed.
    virtual void WindowChanged(CWnd& topLevel) = 0;
    virtual void WindowDestroyed(CWnd& topLevel) = 0;
    // The pointer is over the window and shows `cursor` (the one set last once its move was handled). Presenters
    // without a pointer of their own ignore it.
    virtual void CursorChanged(CWnd& /*topLevel*/, CursorKind /*cursor*/) {}
    // Where a window manager moved the window since this was last asked (WM_GUI_PLACED); none when it did not.
    virtual std::optional<POINT> TakeManagerPlace(CWnd& /*topLevel*/) { return std::nullopt; }
    // The window has handled the minimise or restore that the presenter sent it for a window manager's iconify
    // or restore (WM_GUI_COMMANDED follows each).
    virtual void ManagerCommandHandled(CWnd& /*topLevel*/) {}
    // The caret of the text control with the keyboard in the window is drawn at `caret` (screen coordinates): the
    // desktop's input method opens its candidates beside it (CaretPlace.h). Presenters without one ignore it.
    virtual void CaretPlaced(CWnd& /*topLevel*/, const RECT& /*caret*/) {}
    // A control of the window (or the window itself) got the keyboard: the desktop's input method readies the
    // window's context now, before the next key comes, composing or not (CWnd::ComposesText).
    virtual void KeyboardMoved(CWnd& /*topLevel*/, bool /*composes*/) {}
    // The input the presenter numbered `sequence` (InputEvent::sequence) was handled, and the messages its
    // handling posted (a key goes to the focus through one) with it.
    virtual void InputHandled(uint64_t /*sequence*/) {}
    // A window the presenter told of a change in the desktop's stacking (WM_GUI_RESTACKED) is looking at it: the
    // next change is told again.
    virtual void RestackHandled() {}
};
// Installs the presenter (null: none) and returns the one before.
std::shared_ptr<Presenter> SetPresenter(std::shared_ptr<Presenter> presenter);
std::shared_ptr<Presenter> GetPresenter();

// The text of the tool tip shown now (empty when none) and the window it belongs to.
std::wstring ShownToolTip();
HWND ToolTipOwner();

// The screen size windows see (system metrics, centring, work area); 1024 x 768 until a presenter sets it.
SIZE ScreenSize();
void SetScreenSize(SIZE size);

} // namespace gui
