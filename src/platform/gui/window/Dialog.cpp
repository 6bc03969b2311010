#include "platform/gui/window/Dialog.h"

#include "platform/gui/window/Input.h"
#include "platform/gui/window/ModalOrder.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

namespace {

std::mutex g_templatesLock;
std::map<UINT, DialogTemplate>& Templates() {
    static auto* templates = new std::map<UINT, DialogTemplate>;
    return *templates;
}

// The property on a top-level window that says its focus mark shows.
constexpr const wchar_t* kFocusCuesProp = L"gui.FocusCues";

// The child of `dialog` that is or holds `window`; null when the window lies outside the dialog.
CWnd* ChildHolding(const CWnd& dialog, CWnd* window) {
    for (CWnd* w = window; w && w != &dialog; w = w->GetParent())
        if (w->GetParent() == &dialog)
            return w;
    return nullptr;
}

// A control Tab stops at: a tab stop the player can see and use. One laid out with no size shows nothing (a skin
// leaves out the fields it does not use that way) and is passed over.
bool IsTabStop(CWnd& control) {
    RECT r;
    control.GetWindowRect(&r);
    return (control.GetStyle() & WS_TABSTOP) && control.IsWindowVisible() && control.IsWindowEnabled() &&
           r.Width() > 0 && r.Height() > 0;
}

// Whether the focus is in the top-level window `top` or in a window it owns (the dialog a background window
// carries).
bool FocusWithin(const CWnd& top) {
    const CWnd* focus = CWnd::GetFocus();
    for (const CWnd* w = focus ? focus->GetTopLevel() : nullptr; w; w = w->GetOwner())
        if (w == &top)
            return true;
    return false;
}

bool PreTranslate(MSG& msg) {
    CWnd* target = CWnd::FromHandle(msg.hwnd);
    return target && WalkPreTranslateTree(target->GetTopLevel()->m_hWnd, &msg);
}

} // namespace

void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate) {
    std::lock_guard guard(g_templatesLock);
    Templates()[id] = std::move(dialogTemplate);
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    std::lock_guard guard(g_templatesLock);
    auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

// ---- data exchange ----

void DDX_Text(CDataExchange* dx, int id, std::wstring& value) {
    CWnd* item = dx->m_pDlgWnd->GetDlgItem(id);
    if (!item)
        return;
    if (dx->m_bSaveAndValidate)
        value = item->GetWindowText();
    else
        item->SetWindowText(value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    std::wstring text = std::to_wstring(value);
    DDX_Text(dx, id, text);
    if (!dx->m_bSaveAndValidate)
        return;
    const std::string narrow(text.begin(), text.end());
    int parsed = 0;
    auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), parsed);
    if (error != std::errc() || end != narrow.data() + narrow.size() || narrow.empty())
        dx->Fail();
    else
        value = parsed;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    constexpr UINT kGetCheck = 0x00F0, kSetCheck = 0x00F1;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(dx->m_pDlgWnd->SendDlgItemMessage(id, kGetCheck));
    else
        dx->m_pDlgWnd->SendDlgItemMessage(id, kSetCheck, static_cast<WPARAM>(value));
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    constexpr UINT kGetCurSel = 0x0147, kSetCurSel = 0x014E;
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(dx->m_pDlgWnd->SendDlgItemMessage(id, kGetCurSel));
    else
        dx->m_pDlgWnd->SendDlgItemMessage(id, kSetCurSel, static_cast<WPARAM>(index));
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (!control.m_hWnd)
        control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

// ---- dialogs ----

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {
    m_isDialog = true;
    m_background = RGB(240, 240, 240);
}

CDialog::~CDialog() {
    DestroyWindow();
    DeleteObject(m_dialogFont);
}

BOOL CDialog::CreateFromTemplate(CWnd* owner, bool forModal, CWnd* shownOver) {
    const DialogTemplate* t = FindDialogTemplate(m_nIDTemplate);
    if (!t)
        return FALSE;
    const DialogTemplate copy = *t;
    RECT rect = MakeRect(0, 0, copy.size.cx, copy.size.cy);
    const DWORD style = (forModal ? (copy.style & ~WS_VISIBLE) : copy.style) & ~WS_CHILD;
    if (!CreateEx(copy.exStyle, L"#32770", copy.caption, style | WS_POPUP, rect, owner, 0))
        return FALSE;
    // Marked before anything shows it: the desktop learns the window it stands over with its first look.
    if (forModal)
        gui::BeginModalRun(*this, shownOver);
    CenterWindow();
    DeleteObject(m_dialogFont);
    const HFONT font = CreateFontW(copy.fontHeight, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, copy.fontFace.c_str());
    m_dialogFont = font;
    SetFont(font, FALSE);
    for (const DialogItem& item : copy.items) {
        auto control = CreateTemplateItem(item.className);
        if (!control->CreateEx(item.exStyle, item.className, item.text, item.style | WS_CHILD, item.rect, this,
                               item.id))
            continue;
        control->SetFont(font, FALSE);
        m_templateItems.push_back(std::move(control));
    }
    // The children were each put on top; the template's first item is the top one.
    std::reverse(m_children.begin(), m_children.end());
    WindowProc(WM_INITDIALOG, 0, 0);
    return m_hWnd ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
    m_endModal = false;
    m_modalResult = -1;
    // A box that opens ends what the mouse was doing with a button held: a dragged window would otherwise follow
    // the pointer under the box.
    gui::CancelMouseModes();
    CWnd* owner = m_pParentWnd ? m_pParentWnd->GetTopLevel() : nullptr;
    // The window the dialog stands over and gives the keyboard back to: its owner, else the window that has the
    // keyboard as it opens (a box a worker shows without owner over the window the player works in).
    CWnd* over = owner ? owner : gui::ActiveTopLevel();
    const HWND overHandle = over ? over->m_hWnd : nullptr; // it may go while the dialog runs
    // The control that had the keyboard as the dialog opened (the button that opened it), by handle: it may go
    // while the dialog runs. Taken before the dialog is made: a dialog that shows itself as it starts takes it.
    const HWND opener = CWnd::GetFocus() ? CWnd::GetFocus()->m_hWnd : nullptr;
    // The owner takes no input while the dialog is up, from its first message on.
    const bool disableOwner = owner && owner->IsWindowEnabled();
    if (disableOwner)
        owner->EnableWindow(FALSE);
    if (!CreateFromTemplate(owner, true, over)) {
        if (disableOwner)
            owner->EnableWindow(TRUE);
        return -1;
    }
    if (!m_endModal && m_hWnd)
        ShowWindow(SW_SHOW);
    m_inModal = true;
    if (m_hWnd)
        gui::RunLoopUntil([this] { return m_endModal || !m_hWnd; });
    m_inModal = false;
    if (disableOwner && owner->m_hWnd)
        owner->EnableWindow(TRUE);
    const bool hadKeyboard = FocusWithin(*this);
    if (m_hWnd)
        DestroyWindow();
    // A dialog that had the keyboard as it ended gives it back to the window and control that had it before, as
    // the system's dialog manager activates that window then.
    if (hadKeyboard)
        gui::GiveKeyboardBack(CWnd::FromHandle(overHandle), opener);
    return m_modalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    return CreateFromTemplate(parent ? parent->GetTopLevel() : nullptr, false, nullptr);
}

void CDialog::EndDialog(int result) {
    OnOwnerThread([&] {
        m_modalResult = result;
        m_endModal = true;
        if (!m_inModal)
            ShowWindow(SW_HIDE);
        // Wakes the loop when it is waiting (the call may have come from another thread).
        PostMessage(WM_NULL);
    });
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

CWnd* CDialog::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
    std::vector<CWnd*> order = GetChildren();
    if (previous)
        std::reverse(order.begin(), order.end());
    const CWnd* from = ChildHolding(*this, control);
    auto start = std::find(order.begin(), order.end(), from);
    // From outside the dialog the first tab stop (the last one backwards) is next.
    const size_t first = start == order.end() ? 0 : static_cast<size_t>(start - order.begin()) + 1;
    for (size_t step = 0; step < order.size(); ++step) {
        CWnd* candidate = order[(first + step) % order.size()];
        if (IsTabStop(*candidate))
            return candidate;
    }
    return nullptr;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control)
        return;
    control->SetFocus();
    const std::wstring& kind = control->GetClassName();
    if (kind == L"Edit" || kind == L"RichEdit20W")
        control->SendMessage(0x00B1 /* EM_SETSEL */, 0, -1);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
        // The dialog nearest the focus moves it; the focus in a window that is no part of this dialog (a web
        // page's view took the key before) stays where it is.
        CWnd* focus = CWnd::GetFocus();
        if (focus && focus != this && !ChildHolding(*this, focus))
            return FALSE;
        CWnd* next = GetNextDlgTabItem(focus == this ? nullptr : focus, GetKeyState(VK_SHIFT) < 0);
        if (!next)
            return FALSE;
        GetTopLevel()->SetProp(kFocusCuesProp, reinterpret_cast<HANDLE>(1));
        GotoDlgCtrl(next);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        CWnd* focus = CWnd::GetFocus();
        constexpr DWORD kMultiLine = 0x0004, kWantReturn = 0x1000;
        if (msg->wParam == VK_RETURN && focus && (focus->GetStyle() & kMultiLine) && (focus->GetStyle() & kWantReturn))
            return FALSE;
        SendMessage(WM_COMMAND, msg->wParam == VK_RETURN ? IDOK : IDCANCEL, 0);
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_CLOSE:
        SendMessage(WM_COMMAND, IDCANCEL, 0);
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

namespace gui {

bool FocusCuesShown(const CWnd& window) {
    return window.GetTopLevel()->GetProp(kFocusCuesProp) != nullptr;
}

bool RunLoopUntil(const std::function<bool()>& done) {
    while (!done()) {
        MSG msg;
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (got == -1)
            return false;
        if (!PreTranslate(msg))
            ::DispatchMessageW(&msg);
    }
    return true;
}

int RunMessageLoop() {
    MSG msg;
    while (true) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1)
            return static_cast<int>(msg.wParam);
        if (!PreTranslate(msg))
            ::DispatchMessageW(&msg);
    }
}

int PumpPending() {
    int count = 0;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!PreTranslate(msg))
            ::DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

} // namespace gui
