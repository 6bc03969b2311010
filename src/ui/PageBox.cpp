/*
 * Shows a web page's alert, confirm or prompt as a modal dialog and collects the player's answer.
 * One template holds the controls for all three kinds, and OnInitDialog hides those the kind does
 * not need. OnOK and OnCancel both go through Finish, which copies the controls' state into
 * m_answer before the dialog ends, so ShowPageBox can read the answer when the window is gone.
 */
#include "ui/PageBox.h"

#include "platform/gui/controls/Static.h"
#include "platform/gui/window/CenterOnOwner.h"

namespace {

// A page's message is shown up to this many characters: the box keeps its size whatever the page says.
constexpr size_t kMessageLimit = 600;

} // namespace

void RegisterPageBoxTemplate() {
    if (FindDialogTemplate(CPageBox::kTemplateId))
        return;
    DialogTemplate box;
    box.caption = L"网页消息";
    box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    box.size = {400, 178};
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    box.items = {
        {L"Static", CPageBox::kMessageId, MakeRect(14, 12, 372, 64), kChild, L""},
        {L"Edit", CPageBox::kEditId, MakeRect(14, 82, 372, 24), kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
        {L"Button", CPageBox::kStopId, MakeRect(14, 112, 372, 20), kChild | WS_TABSTOP | BS_AUTOCHECKBOX,
         L"不再显示此网页的对话框"},
        {L"Button", IDOK, MakeRect(206, 142, 86, 26), kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, L"确定"},
        {L"Button", IDCANCEL, MakeRect(300, 142, 86, 26), kChild | WS_TABSTOP, L"取消"},
    };
    RegisterDialogTemplate(CPageBox::kTemplateId, std::move(box));
}

// The template is registered here, so it exists before DoModal looks for it. A message of 700
// characters is cut to 600 and gets an ellipsis, 601 in all; one of exactly 600 stays whole.
CPageBox::CPageBox(PageBoxKind kind, std::wstring message, std::wstring defaultText, bool offerStop, CWnd* owner)
    : CDialog(kTemplateId, owner), m_kind(kind), m_message(std::move(message)), m_defaultText(std::move(defaultText)),
      m_offerStop(offerStop) {
    RegisterPageBoxTemplate();
    if (m_message.size() > kMessageLimit)
        m_message = m_message.substr(0, kMessageLimit) + L"…";
}

CPageBox::~CPageBox() {
    DestroyWindow();
}

void CPageBox::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kEditId, m_edit);
    DDX_Control(dx, kStopId, m_stop);
}

// Sets the focus itself for each kind and therefore returns FALSE; with TRUE the dialog would move
// the focus to its first control.
BOOL CPageBox::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* message = GetDlgItem(kMessageId))
        message->SetWindowText(m_message);
    if (!m_offerStop)
        m_stop.ShowWindow(SW_HIDE);
    if (m_kind == PageBoxKind::Alert) {
        // One button: OK stands where Cancel stands with two.
        CWnd* ok = GetDlgItem(IDOK);
        CWnd* cancel = GetDlgItem(IDCANCEL);
        // Cancel's place is read in screen coordinates and converted to the dialog's own, which
        // MoveWindow expects for a child.
        if (ok && cancel) {
            RECT place;
            cancel->GetWindowRect(&place);
            ScreenToClient(&place);
            cancel->ShowWindow(SW_HIDE);
            ok->MoveWindow(place);
        }
    }
    if (m_pParentWnd)
        CenterWindowOnOwner(m_hWnd, m_pParentWnd->GetSafeHwnd());
    if (m_kind == PageBoxKind::Prompt) {
        // A page may propose any amount of text; the field holds what a desktop's field holds, the rest is cut.
        m_edit.SetWindowText(m_defaultText.substr(0, m_edit.GetLimitText()));
        // The proposed text is selected, so typing replaces it.
        m_edit.SetFocus();
        // From 0 to -1 means the whole text.
        m_edit.SetSel(0, -1);
        return FALSE;
    }
    m_edit.ShowWindow(SW_HIDE);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->SetFocus();
    return FALSE;
}

// Must run before EndDialog, while the field and the check box can still be read. The text is
// taken for a prompt only, and the check box counts only when it was offered.
void CPageBox::Finish(bool ok) {
    m_answer.ok = ok;
    if (m_kind == PageBoxKind::Prompt)
        m_answer.text = m_edit.GetWindowText();
    m_answer.stopPage = m_offerStop && m_stop.GetCheck() == BST_CHECKED;
}

void CPageBox::OnOK() {
    Finish(true);
    EndDialog(IDOK);
}

// Cancelling also records the answer, so a tick in the check box stops the page's boxes here as
// well.
void CPageBox::OnCancel() {
    Finish(false);
    EndDialog(IDCANCEL);
}

PageBoxAnswer ShowPageBox(CWnd* owner, PageBoxKind kind, const std::wstring& message, const std::wstring& defaultText,
                          bool offerStop) {
    CPageBox box(kind, message, defaultText, offerStop, owner);
    // A box that could not open gives the default answer: not OK, no text and no stop, so the page
    // sees it as cancelled.
    if (box.DoModal() == -1)
        return {};
    return box.Answer();
}
