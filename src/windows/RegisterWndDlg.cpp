/*
 * Shows the registration form, checks what the player typed and hands the requests to a worker.
 * Initialising attaches and skins the controls, draws the picture code and posts a first request.
 * OnRegister checks the fields, builds the query and posts two messages to the form itself: one
 * shows the waiting notice, the other starts the request. A timer adds dots to the notice until
 * HideWaitNotice stops it and enables the button again. The changed flags in m_Changed let a field
 * be checked on leaving only after an edit.
 */
#include "windows/RegisterWndDlg.h"

#include "core/settings/TextTable.h"
#include "core/system/MachineIdentity.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/gui/controls/Menu.h"
#include "platform/gui/window/Shell.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/Payload.h"
#include "platform/os/Browser.h"
#include "register/RegisterQuery.h"
#include "register/RegisterText.h"
#include "ui/LayeredWindow.h"
#include "ui/SkinTables.h"
#include "windows/DialogUnits.h"

#include <cctype>
#include <utility>

namespace {

// Each tick adds one dot to the waiting text.
constexpr UINT kWaitTimerMs = 500;
constexpr int kSampleFontHeight = 14;
// The account hint is a dimmed grey against the dark field, still well readable (6:1).
constexpr COLORREF kHintColour = RGB(140, 150, 172);
constexpr const wchar_t* kAccountTip = L"手机号或QQ号,邮箱方便记忆.长度4~26个字符, 英文, 数字, 下划线或.,@组成!";
constexpr const wchar_t* kIdNoTip = L"18位或15位身份证号";
constexpr const wchar_t* kNoticeTemplateText = L"正在检测网络";
constexpr const wchar_t* kWaitingText = L"已提交请求, 正在等待回应...";

// The form's skin layout names, in the order the controls are registered.
constexpr const char* kSkinNames[] = {"editAccount",  "editPwd",        "editPwdCheck", "editUserName",
                                      "editIDNO",     "comboQuest",     "editAnswer",   "editMail",
                                      "editPhone",    "editValidateNumber", "StcValidateNumber", "btnCheck",
                                      "stcLink",      "btnRegist",      "btnClose",     "stcUserName",
                                      "stcIDNO",      "stcCopyUser",    "stcCopyIDNO"};

// Requests run on threads that nobody waits for: a registration may sit in a message box of its own while the
// window that started it is long gone. The runner lives as long as the process and is never destroyed.
bool StartOnWorker(std::unique_ptr<RegisterJob> job) {
    static RegisterRequestRunner* const runner = new RegisterRequestRunner();
    return runner->Start(std::move(job));
}

// The host of the first address of a ';'-separated list ("https://host:port/path?query" gives "host:port");
// empty when the address names no host of plain letters, digits, '.', '-' and ':'.
std::string HostOf(const std::string& addresses) {
    // Without a ';' find returns npos and substr takes the whole text, so a single address needs
    // no case of its own. The same holds below for an address without '/', '?' or '#'.
    std::string address = addresses.substr(0, addresses.find(';'));
    if (const size_t scheme = address.find("://"); scheme != std::string::npos)
        address.erase(0, scheme + 3);
    address = address.substr(0, address.find_first_of("/?#"));
    // One other character rejects the whole address: "name@host" fails on '@' and gives an empty
    // result. An empty address passes the loop and is returned empty too, so callers need only one
    // test.
    for (const char c : address)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
            return {};
    return address;
}

} // namespace

// Entry 0 is the prompt and not a question. The index in this table is also the index in the combo
// box, because OnInitDialog adds the texts in this order and the box isn't sorted. OnRegister
// relies on that to turn the selection back into a text.
const std::array<const wchar_t*, CRegisterWndDlg::kQuestionCount> CRegisterWndDlg::kQuestions = {
    L"========请选择========", L"您母亲的姓名是?",       L"您配偶的生日是?",         L"您的学号或工号是?",
    L"您高中班主任的名字是?",   L"您父亲的姓名是?",       L"您小学班主任的名字是?",   L"您父亲的生日是?",
    L"您配偶的姓名是?",         L"您初中班主任的名字是?", L"您最熟悉的童年好友名字是?", L"您最熟悉的学校宿舍室友是?",
    L"对您影响最大的人名字是?",
};

// The two templates are looked up separately, so a second call registers neither again, and one
// that is already there doesn't keep the other from being added.
void RegisterRegisterWndTemplates() {
    if (!FindDialogTemplate(CRegisterWndDlg::kTemplateId)) {
        // The skin layout places and sizes every control, and the background window sizes the form.
        DialogTemplate form;
        form.style = WS_POPUP | WS_VISIBLE;
        form.size = DialogUnitsSize(245, 330);
        form.fontFace = L"宋体";
        form.fontHeight = -12;
        constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
        const struct {
            const wchar_t* cls;
            UINT id;
            DWORD style;
            const wchar_t* text;
        } items[] = {
            {L"Edit", CRegisterWndDlg::kEditAccount, kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
            {L"Edit", CRegisterWndDlg::kEditPwd, kChild | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, L""},
            {L"Edit", CRegisterWndDlg::kEditPwdCheck, kChild | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, L""},
            {L"Edit", CRegisterWndDlg::kEditUserName, kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
            {L"Edit", CRegisterWndDlg::kEditIdNo, kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
            {L"ComboBox", CRegisterWndDlg::kComboQuest, kChild | WS_TABSTOP | CBS_DROPDOWN, L""},
            {L"Edit", CRegisterWndDlg::kEditAnswer, kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
            {L"Edit", CRegisterWndDlg::kEditMail, kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
            {L"Edit", CRegisterWndDlg::kEditPhone, kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
            {L"Edit", CRegisterWndDlg::kEditValidateNumber, kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
            {L"Static", CRegisterWndDlg::kStcValidateNumber, kChild | SS_NOTIFY, L""},
            {L"Button", CRegisterWndDlg::kBtnCheck, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, L""},
            {L"Static", CRegisterWndDlg::kStcLink, kChild, L"同意并接受服务协议和隐私声明"},
            {L"Button", CRegisterWndDlg::kBtnRegist, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, L"立即注册"},
            {L"Button", CRegisterWndDlg::kBtnClose, kChild, L""},
            {L"Edit", CRegisterWndDlg::kStcUserName, kChild | ES_READONLY, L""},
            {L"Edit", CRegisterWndDlg::kStcIdNo, kChild | ES_READONLY, L""},
            {L"Static", CRegisterWndDlg::kStcCopyUser, kChild, L"[复制]"},
            {L"Static", CRegisterWndDlg::kStcCopyIdNo, kChild, L"[复制]"},
        };
        int row = 0;
        // The controls get provisional rows 14 units apart, at 7, 21, 35 and so on.
        for (const auto& item : items)
            form.items.push_back({item.cls, item.id, DialogUnitsRect(7, 7 + 14 * row++, 100, 12), item.style, item.text});
        RegisterDialogTemplate(CRegisterWndDlg::kTemplateId, std::move(form));
    }
    if (!FindDialogTemplate(CRegisterWndDlg::kNoticeTemplateId)) {
        DialogTemplate notice;
        notice.style = WS_POPUP;
        // Smaller than the form, so that the notice lies on it rather than over its edges.
        notice.size = DialogUnitsSize(220, 60);
        notice.fontFace = L"宋体";
        notice.fontHeight = -12;
        notice.items = {{L"Static", CRegisterWndDlg::kNoticeText, DialogUnitsRect(86, 26, 49, 8),
                         WS_CHILD | WS_VISIBLE, kNoticeTemplateText}};
        RegisterDialogTemplate(CRegisterWndDlg::kNoticeTemplateId, std::move(notice));
    }
}

CRegisterWndDlg::CRegisterWndDlg() : CDialog(kTemplateId) {
    // OnStartRequest calls whatever startRequest holds, so another function can take the place of
    // the worker. It receives ownership of the job and returns false when the job didn't start.
    startRequest = StartOnWorker;
    m_map.On(kRegisterStartRequestMessage, [this](WPARAM wParam, LPARAM lParam) { return OnStartRequest(wParam, lParam); });
    // The text travels as a heap payload that the handler takes over. A message without a valid
    // payload is ignored.
    m_map.On(kRegisterShowWaitingMessage, [this](WPARAM wParam, LPARAM) -> LRESULT {
        if (auto text = platform::TakePayload<std::wstring>(wParam))
            ShowWaitNotice(std::move(*text));
        return 0;
    });
    m_map.On(kRegisterHideWaitingMessage, [this](WPARAM, LPARAM) -> LRESULT {
        HideWaitNotice();
        return 0;
    });
    // The timer's id isn't looked at, so a second timer on this window would add dots as well.
    // Without a notice window or its label the tick does nothing.
    m_map.On(WM_TIMER, [this](WPARAM, LPARAM) -> LRESULT {
        if (CWnd* text = m_WaitNotice.m_hWnd ? m_WaitNotice.GetDlgItem(kNoticeText) : nullptr)
            text->SetWindowText(text->GetWindowText() + L".");
        return 0;
    });
    // The form never closes by itself: the close button asks the background window, which ends both.
    m_map.On(WM_SYSCOMMAND, [](WPARAM, LPARAM) -> LRESULT { return 0; });
    m_map.OnCommand(IDOK, 0, [] {});
    m_map.OnCommand(IDCANCEL, 0, [] {});
    m_map.OnCommand(kBtnRegist, BN_CLICKED, [this] { OnRegister(); });
    // The request to close is posted, not sent: the background window destroys this form, and that
    // must not happen while the button's own handler is still running. The 0 makes the result
    // IDCANCEL.
    m_map.OnCommand(kBtnClose, BN_CLICKED, [this] {
        if (m_pBgWnd)
            m_pBgWnd->PostMessage(kRegisterCloseMessage, 0, 0);
    });
    m_map.OnCommand(kStcValidateNumber, STN_CLICKED, [this] {
        MakeCaptcha();
        DrawCaptcha();
    });
    m_map.OnCommand(kMenuCopy, 0, [this] { OnCopy(); });
    m_map.OnCommand(kEditAccount, EN_SETFOCUS, [this] { OnAccountEntered(); });
    // Each watched field gets a handler for edits and one for losing the focus. The id is copied
    // into a local so that the handlers hold their own value and not a name of this loop.
    for (const auto& [id, changed] : m_Changed) {
        const UINT field = id;
        m_map.OnCommand(field, EN_CHANGE, [this, field] { OnFieldChanged(field); });
        m_map.OnCommand(field, EN_KILLFOCUS, [this, field] { OnFieldLeft(field); });
    }
    const auto colour = [this](WPARAM wParam, LPARAM lParam) {
        return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    };
    // Buttons and statics keep their own colour handling (the framework hands it on to them).
    m_map.On(WM_CTLCOLOREDIT, colour);
    m_map.On(WM_CTLCOLORDLG, colour);
    // The form's fields and combo box are dark fields, as in the launcher's other windows.
    m_map.On(gui::WM_GUI_CONTROLTHEME, [](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(&DarkControls()); });
    m_map.On(WM_MOUSEMOVE, [this](WPARAM wParam, LPARAM lParam) {
        OnMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return CDialog::DefWindowProc(WM_MOUSEMOVE, wParam, lParam);
    });
    m_map.On(WM_LBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) {
        OnLButtonDown(static_cast<UINT>(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return CDialog::DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
    });
    m_map.On(WM_RBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) {
        OnRButtonDown(static_cast<UINT>(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return CDialog::DefWindowProc(WM_RBUTTONDOWN, wParam, lParam);
    });
    // The clean-up runs while the members still exist. SkinWindow must give the same number here
    // as in SetUpControls, so m_strNeedIdNo must not change while the window lives, or the wrong
    // window's entries would be cleared.
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        KillTimer(kRegisterWaitTimerId);
        m_WaitNotice.DestroyWindow();
        // The skin table keeps no pointers to controls whose windows are gone.
        for (const char* name : kSkinNames)
            RegisterSkinControl(SkinWindow(), name, nullptr);
        return CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
    });
}

CRegisterWndDlg::~CRegisterWndDlg() {
    // The window is destroyed here at the latest, because the WM_DESTROY handler uses the notice
    // and other members that are gone once this destructor has finished.
    DestroyWindow();
}

// The number selects the layout under which the controls are registered, and it matches the
// background picture that CRegisterBgWnd loads: 8 with the identity fields required, 9 otherwise.
int CRegisterWndDlg::SkinWindow() const {
    return NeedsIdNo() ? 8 : 9;
}

// Ties each member object to the control that the template created under its id. SetUpControls
// works on these members, so the exchange has to be done before it runs.
void CRegisterWndDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kEditAccount, m_EditAccount);
    DDX_Control(dx, kEditPwd, m_EditPwd);
    DDX_Control(dx, kEditPwdCheck, m_EditPwdCheck);
    DDX_Control(dx, kEditUserName, m_EditUserName);
    DDX_Control(dx, kEditIdNo, m_EditIdNo);
    DDX_Control(dx, kComboQuest, m_ComboQuest);
    DDX_Control(dx, kEditAnswer, m_EditAnswer);
    DDX_Control(dx, kEditMail, m_EditMail);
    DDX_Control(dx, kEditPhone, m_EditPhone);
    DDX_Control(dx, kEditValidateNumber, m_EditValidateNumber);
    DDX_Control(dx, kStcValidateNumber, m_StcValidateNumber);
    DDX_Control(dx, kBtnCheck, m_BtnCheck);
    DDX_Control(dx, kStcLink, m_StcLink);
    DDX_Control(dx, kBtnRegist, m_BtnRegist);
    DDX_Control(dx, kBtnClose, m_BtnClose);
    DDX_Control(dx, kStcUserName, m_StcUserName);
    DDX_Control(dx, kStcIdNo, m_StcIdNo);
    DDX_Control(dx, kStcCopyUser, m_StcCopyUser);
    DDX_Control(dx, kStcCopyIdNo, m_StcCopyIdNo);
}

// The form is hidden while its controls are moved from the template's rows to the skin's places,
// and shown when it is complete. The picture code comes after SetUpControls because DrawCaptcha
// takes its size from the control, which the layout has set by then.
BOOL CRegisterWndDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // OnStartRequest passes this window's handle on with each job, and the close button posts to
    // it. Both test for null.
    m_pBgWnd = GetParent() ? GetParent() : GetOwner();
    ShowWindow(SW_HIDE);
    SetUpControls();
    MakeCaptcha();
    DrawCaptcha();
    MakeWindowLayered(this);

    m_ToolTip.Create(this);
    m_ToolTip.Activate(TRUE);
    m_ToolTip.AddTool(&m_EditAccount, kAccountTip);
    m_ToolTip.AddTool(&m_EditIdNo, kIdNoTip);

    // The agreement box starts ticked. OnRegister refuses once the player has cleared it.
    m_BtnCheck.m_bChecked = true;
    m_BtnCheck.Invalidate();
    m_hHandCursor = LoadCursorW(nullptr, IDC_HAND);

    ShowWindow(SW_SHOW);
    // Posted, so that the request starts from the message loop after the initialising has
    // returned. Kind 3 carries no payload, and its job gets only the three texts common to all
    // kinds.
    PostMessage(kRegisterStartRequestMessage, 3, 0);
    // A missing notice is logged but doesn't stop the form: the functions that touch the notice
    // test its window first.
    if (!m_WaitNotice.Create(kNoticeTemplateId, this))
        LogLine(L"注册窗口: 等待提示窗口创建失败");

    for (const wchar_t* question : kQuestions)
        m_ComboQuest.AddString(question);
    m_ComboQuest.SetCurSel(0);
    return TRUE;
}

// Connects the controls with the skin and sets their fonts and texts. It needs the controls
// attached and m_strNeedIdNo set.
void CRegisterWndDlg::SetUpControls() {
    m_BtnCheck.m_bCheckBox = true;
    // This list runs parallel to kSkinNames: entry i here is registered under name i there. A
    // control added to one must be added to the other at the same position, otherwise the later
    // controls take each other's places.
    CWnd* const controls[] = {&m_EditAccount,  &m_EditPwd,       &m_EditPwdCheck, &m_EditUserName,
                              &m_EditIdNo,     &m_ComboQuest,    &m_EditAnswer,   &m_EditMail,
                              &m_EditPhone,    &m_EditValidateNumber, &m_StcValidateNumber, &m_BtnCheck,
                              &m_StcLink,      &m_BtnRegist,     &m_BtnClose,     &m_StcUserName,
                              &m_StcIdNo,      &m_StcCopyUser,   &m_StcCopyIdNo};
    const int window = SkinWindow();
    // A control whose class isn't a SkinControl gives a null pointer from the cast and is
    // registered as null. Registration comes before the two layout calls, which find the controls
    // through the table.
    for (size_t i = 0; i < std::size(kSkinNames); ++i)
        RegisterSkinControl(window, kSkinNames[i], dynamic_cast<SkinControl*>(controls[i]));
    ApplySkinLayout(window);
    MoveSkinControls(window);

    // The controls only use the font handle and don't own it, so m_Font and m_SampleFont must stay
    // alive as long as the controls' windows.
    m_Font.m_hObject = CreateFontW(16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");
    for (CWnd* control : {static_cast<CWnd*>(&m_EditAccount), static_cast<CWnd*>(&m_EditPwd),
                          static_cast<CWnd*>(&m_EditPwdCheck), static_cast<CWnd*>(&m_EditUserName),
                          static_cast<CWnd*>(&m_EditIdNo), static_cast<CWnd*>(&m_EditAnswer),
                          static_cast<CWnd*>(&m_EditMail), static_cast<CWnd*>(&m_EditPhone),
                          static_cast<CWnd*>(&m_EditValidateNumber), static_cast<CWnd*>(&m_StcValidateNumber),
                          static_cast<CWnd*>(&m_StcLink)})
        control->SetFont(m_Font.GetSafeHandle());
    m_SampleFont.m_hObject = CreateFontW(kSampleFontHeight, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");
    m_StcUserName.SetFont(m_SampleFont.GetSafeHandle());
    m_StcIdNo.SetFont(m_SampleFont.GetSafeHandle());

    m_StcLink.m_Format = DT_VCENTER;
    m_StcLink.m_TextColor = RGB(0, 0, 0);
    m_StcLink.m_FontHeight = 13;
    m_StcLink.m_Font.DeleteObject();
    m_StcLink.m_bUnderline = true;
    m_StcLink.m_strText = GetLangText(79);
    m_StcLink.Invalidate();

    m_StcUserName.SetWindowText(kSampleName);
    m_StcIdNo.SetWindowText(kSampleIdNo);
    for (CGdipStatic* copy : {&m_StcCopyUser, &m_StcCopyIdNo}) {
        // Centred on its chip, so that the label keeps clear of the chip's edges.
        copy->m_Format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
        copy->m_Font.DeleteObject();
        copy->m_bUnderline = true;
        copy->m_strText = GetLangText(80);
        copy->Invalidate();
    }
}

BOOL CRegisterWndDlg::PreTranslateMessage(MSG* msg) {
    // Neither key closes the form or registers: only the buttons do.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN))
        return TRUE;
    // The tool tip sees mouse messages only when they are relayed to it before they are dispatched
    // to the controls.
    if (m_ToolTip.m_hWnd)
        m_ToolTip.RelayEvent(msg);
    return CDialog::PreTranslateMessage(msg);
}

// Packs one request into a job. The texts are found by position: 0 the parameters, 1 the server
// list, 2 the kind as a decimal number, and 3 the query for kind 1 or the account for kind 5.
// Other kinds have three texts.
LRESULT CRegisterWndDlg::OnStartRequest(WPARAM kind, LPARAM query) {
    auto job = std::make_unique<RegisterJob>();
    job->form = m_hWnd;
    job->waitTimerId = kRegisterWaitTimerId;
    job->background = m_pBgWnd ? m_pBgWnd->m_hWnd : nullptr;
    job->texts = {m_strParam, m_strServers, std::to_string(kind)};
    // Only kind 1 takes a payload out of the message, so a payload posted with another kind would
    // never be released. If it is missing, an empty query still fills position 3.
    if (kind == 1) {
        const auto text = platform::TakePayload<std::string>(static_cast<uintptr_t>(query));
        job->texts.push_back(text ? *text : std::string());
    } else if (kind == 5) {
        // The account is read from the field now, not when the message was posted, so an edit in
        // between is what gets sent. It goes out in GB18030.
        job->texts.push_back(WideToGb18030(Text(m_EditAccount)));
    }
    // A registration that never started has nobody to take its waiting notice down.
    if (!startRequest(std::move(job)) && kind == 1)
        HideWaitNotice();
    return 1;
}

// The tests run from the outside in: the ids of the address, the agreement, the rules of each
// field, the fields that must not be empty, and last the picture code. The first failure ends the
// attempt with its box, and nothing is posted before all have passed.
void CRegisterWndDlg::OnRegister() {
    const std::string gid = GetParamValue(m_strParam, "gid=");
    const std::string givenSubpackageId = GetParamValue(m_strParam, "subpackageid=");
    // An address without subpackageid counts as subpackage "0". A missing gid has no such default
    // and is refused.
    const std::string subpackageId = givenSubpackageId.empty() ? std::string(1, '0') : givenSubpackageId;
    if (gid.empty())
        return Refuse(22);
    // The ids go into the query as they are: anything but a plain id could add parameters of its own.
    if (!IsPlainParamValue(gid) || !IsPlainParamValue(subpackageId)) {
        LogLine(L"注册地址的 gid 或 subpackageid 含有非法字符, 不能注册");
        return Refuse(22);
    }
    if (!m_BtnCheck.m_bChecked)
        return Refuse(63);

    RegisterFields fields{.account = Text(m_EditAccount),
                          .password = Text(m_EditPwd),
                          .confirmation = Text(m_EditPwdCheck),
                          .question = {},
                          .answer = Text(m_EditAnswer),
                          .trueName = Text(m_EditUserName),
                          .idCard = Text(m_EditIdNo),
                          .email = Text(m_EditMail),
                          .phone = Text(m_EditPhone)};
    const int selection = m_ComboQuest.GetCurSel();
    // Three cases: selection 0 is the prompt and leaves the question empty, 1 to 12 take the text
    // from the table, and -1 means that the player typed a question of their own into the editable
    // box.
    if (selection > 0 && static_cast<size_t>(selection) < kQuestions.size())
        fields.question = kQuestions[static_cast<size_t>(selection)];
    else if (selection < 0)
        fields.question = Text(m_ComboQuest);

    // The || stops at the first check that fails, so the player sees one box at a time, in this
    // order.
    if (!CheckAccount(fields.account) || !CheckPassword(fields.password) ||
        !CheckPasswordConfirm(fields.password, fields.confirmation) || !CheckIdCard(fields.idCard) ||
        !CheckEmail(fields.email) || !CheckPhone(fields.phone) || !CheckAnswer(fields.answer))
        return;
    // Number and name are compulsory only when NeedsIdNo() holds. An empty number then gives text
    // 64 and puts the focus into its field.
    if (NeedsIdNo() && fields.idCard.empty())
        return Refuse(64, &m_EditIdNo);
    if (NeedsIdNo() && fields.trueName.empty())
        return Refuse(65, &m_EditUserName);
    // A wrong code is replaced at once, so each new try is made against a new picture. The focus
    // is set last, after the box has closed and the new picture is in place.
    if (Text(m_EditValidateNumber) != m_strCaptcha) {
        Refuse(36);
        MakeCaptcha();
        DrawCaptcha();
        m_EditValidateNumber.SetFocus();
        return;
    }

    // The query is complete before anything is posted, so later edits in the form don't change a
    // registration that is under way.
    const std::string query = BuildRegisterQuery(fields, gid, GetMachineIdentity().MacText, subpackageId);
    // One registration at a time: the button comes back when the notice goes away.
    m_BtnRegist.EnableWindow(FALSE);
    // Messages posted to one window are handled in the order of posting. The notice is therefore
    // shown before the request starts, and a quick answer can't hide it before it has appeared.
    platform::PostWithPayload(m_hWnd, kRegisterShowWaitingMessage, std::make_unique<std::wstring>(kWaitingText), 0);
    platform::PostWithPayload(m_hWnd, kRegisterStartRequestMessage, 1, std::make_unique<std::string>(query));
    SetTimer(kRegisterWaitTimerId, kWaitTimerMs);
}

// Passes on the verdict that ApplyFieldRule returns. The callback moves the focus to the field
// named by the rule and leaves it alone when FieldWindow knows no control for it.
bool CRegisterWndDlg::Apply(const FieldRuleResult& result) {
    return ApplyFieldRule(m_hWnd, result, [this](RegisterField field) {
        if (CWnd* window = FieldWindow(field))
            window->SetFocus();
    });
}

bool CRegisterWndDlg::CheckAccount(const std::wstring& account) {
    // The leading :: picks the free function that holds the rule. Without it the name would find
    // this member again. The other Check methods below are built in the same way.
    return Apply(::CheckAccount(account));
}

bool CRegisterWndDlg::CheckPassword(const std::wstring& password) {
    return Apply(::CheckPassword(password));
}

bool CRegisterWndDlg::CheckPasswordConfirm(const std::wstring& password, const std::wstring& confirmation) {
    return Apply(::CheckPasswordConfirm(password, confirmation));
}

bool CRegisterWndDlg::CheckIdCard(const std::wstring& idCard) {
    return Apply(::CheckIdCard(idCard));
}

bool CRegisterWndDlg::CheckEmail(const std::wstring& email) {
    return Apply(::CheckEmail(email));
}

bool CRegisterWndDlg::CheckPhone(const std::wstring& phone) {
    return Apply(::CheckPhone(phone));
}

bool CRegisterWndDlg::CheckAnswer(const std::wstring& answer) {
    return Apply(::CheckAnswer(answer));
}

void CRegisterWndDlg::Refuse(int text, CWnd* focus) {
    MessageBox(m_hWnd, GetLangText(text), GetLangText(53), MB_OK);
    // The focus is set after the box has returned, since a box takes the focus while it is open.
    if (focus)
        focus->SetFocus();
}

// A field added to the enumeration needs a case here, otherwise its failed check shows no field to
// correct.
CWnd* CRegisterWndDlg::FieldWindow(RegisterField field) {
    switch (field) {
    case RegisterField::Account: return &m_EditAccount;
    case RegisterField::Password: return &m_EditPwd;
    case RegisterField::Confirmation: return &m_EditPwdCheck;
    case RegisterField::IdCard: return &m_EditIdNo;
    case RegisterField::Email: return &m_EditMail;
    case RegisterField::Phone: return &m_EditPhone;
    case RegisterField::Answer: return &m_EditAnswer;
    }
    return nullptr;
}

// The edit control reports its new text also when the program sets it. Code that writes the
// account hint or clears it therefore resets the flag afterwards.
void CRegisterWndDlg::OnFieldChanged(UINT id) {
    for (auto& [field, changed] : m_Changed)
        if (field == id)
            changed = true;
}

// True only when the control that now has the focus lies inside this form and isn't a button.
bool CRegisterWndDlg::FocusWentToAnotherField() const {
    const CWnd* focus = CWnd::GetFocus();
    if (!focus || dynamic_cast<const CButton*>(focus))
        return false;
    // The search begins at the parent, so focus on the form itself doesn't count. Going up the
    // whole chain also accepts a window nested in a control, such as the edit part of the combo
    // box.
    for (const CWnd* window = focus->GetParent(); window; window = window->GetParent())
        if (window == this)
            return true;
    return false;
}

void CRegisterWndDlg::OnFieldLeft(UINT id) {
    // Only a move to another field is a leave: the focus that a box takes (this form's own box included) or a
    // button of the form is not. The field keeps its "changed" flag for the next real leave, so a check's box
    // never brings another box, and the close button always closes.
    if (!FocusWentToAnotherField())
        return;
    const CWnd* control = GetDlgItem(static_cast<int>(id));
    if (!control)
        return;
    const std::wstring text = Text(*control);
    // An account field left empty gets its hint back, which OnAccountEntered removes at the next
    // visit. Entry 0 of m_Changed has to remain the account for both resets.
    if (id == kEditAccount && text.empty()) {
        m_EditAccount.SetWindowText(kAccountHint);
        // Writing the hint is no change of the player's.
        m_Changed[0].second = false;
        return;
    }
    bool changed = false;
    // The flag is read and cleared in one step before the check runs. A text that was refused is
    // not checked again until it has been edited, so moving through the fields doesn't repeat the
    // same box.
    for (auto& [field, flag] : m_Changed)
        if (field == id)
            changed = std::exchange(flag, false);
    if (!changed || text.empty())
        return;
    switch (id) {
    case kEditAccount:
        // Only an account that passes the local rule is worth a request of kind 5. The message
        // carries no text, because OnStartRequest reads the field itself.
        if (CheckAccount(text))
            PostMessage(kRegisterStartRequestMessage, 5, 0);
        break;
    case kEditPwd: CheckPassword(text); break;
    case kEditPwdCheck:
        // With no password yet there is nothing to compare. A password changed after its
        // confirmation isn't compared here either, but OnRegister compares the two again.
        if (const std::wstring password = Text(m_EditPwd); !password.empty())
            CheckPasswordConfirm(password, text);
        break;
    case kEditIdNo: CheckIdCard(text); break;
    case kEditMail: CheckEmail(text); break;
    case kEditPhone: CheckPhone(text); break;
    default: break;
    }
}

// Clears the hint as the field gets the focus, so that the player types into an empty field. Text
// of the player's own stays.
void CRegisterWndDlg::OnAccountEntered() {
    if (Text(m_EditAccount) == kAccountHint) {
        m_EditAccount.SetWindowText(L"");
        m_Changed[0].second = false;
    }
}

// Returns the brush for the background, or 0 to leave the colours to the control. The brush is
// made at first use and kept in a member, because it must still exist when the caller paints with
// it.
LRESULT CRegisterWndDlg::OnControlColour(HDC dc, HWND control) {
    if (!m_Brush.GetSafeHandle())
        m_Brush.CreateSolidBrush(kSkinColourKey);
    CDC* context = CDC::FromHandle(dc);
    if (control == m_hWnd)
        return reinterpret_cast<LRESULT>(m_Brush.GetSafeHandle());
    if (control == m_StcUserName.m_hWnd || control == m_StcIdNo.m_hWnd) {
        if (context)
            context->SetTextColor(RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(m_Brush.GetSafeHandle());
    }
    // Typed text keeps the field's own colour.
    if (control == m_EditAccount.m_hWnd && context) {
        // The empty field is coloured like the hint.
        const std::wstring text = Text(m_EditAccount);
        if (text.empty() || text == kAccountHint)
            context->SetTextColor(kHintColour);
    }
    return 0;
}

// Shows the notice over the middle of the form with a new text. When the notice or its label
// doesn't exist, the call has no effect, and the registration goes on without it.
void CRegisterWndDlg::ShowWaitNotice(std::wstring text) {
    CWnd* label = m_WaitNotice.m_hWnd ? m_WaitNotice.GetDlgItem(kNoticeText) : nullptr;
    if (!label)
        return;
    m_WaitNotice.ShowWindow(SW_SHOW);
    RECT form, formClient, notice;
    GetWindowRect(&form);
    GetClientRect(&formClient);
    m_WaitNotice.GetClientRect(&notice);
    // The notice is a pop-up, so its place is given in screen coordinates. With a form 600 wide
    // and a notice 400 wide, it starts 100 pixels right of the form's left edge.
    m_WaitNotice.SetWindowPos(static_cast<HWND>(nullptr), form.left + (formClient.Width() - notice.Width()) / 2,
                              form.top + (formClient.Height() - notice.Height()) / 2, notice.Width(),
                              notice.Height(), SWP_NOZORDER);
    label->SetWindowText(text);
    // The text keeps its centre; the dots then grow to the right, so the label reaches to the notice's edge.
    RECT place;
    label->GetWindowRect(&place);
    m_WaitNotice.ScreenToClient(&place);
    // A memory device context with the label's own font measures the text as the label will draw
    // it.
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    measure.SelectObject(label->GetFont());
    const int width = measure.GetTextExtent(text).cx;
    // With a label from 100 to 160 and a text 200 wide, the centre is 130 and left becomes 30. In
    // a notice 400 wide the label is then 370 wide, which leaves 170 pixels for the dots. A text
    // too wide for its centre starts at 0.
    const int left = std::max(0, (place.left + place.right) / 2 - width / 2);
    label->SetWindowPos(static_cast<HWND>(nullptr), left, place.top, std::max(width, notice.Width() - left),
                        place.Height(), SWP_NOZORDER);
    m_WaitNotice.Invalidate();
}

void CRegisterWndDlg::HideWaitNotice() {
    // The dots stop here on the form's own thread, whatever the worker managed to stop.
    KillTimer(kRegisterWaitTimerId);
    if (m_WaitNotice.m_hWnd)
        m_WaitNotice.ShowWindow(SW_HIDE);
    // Done even without a notice window, because OnRegister disables the button in that case too.
    m_BtnRegist.EnableWindow(TRUE);
}

// Changes only the stored digits. DrawCaptcha has to follow, or the player would read a code that
// is no longer the one compared.
void CRegisterWndDlg::MakeCaptcha() {
    m_strCaptcha = m_Captcha.MakeCode();
}

void CRegisterWndDlg::DrawCaptcha() {
    if (!m_StcValidateNumber.m_hWnd)
        return;
    RECT client;
    m_StcValidateNumber.GetClientRect(&client);
    // The picture stays with the control, which paints it whenever it is painted.
    auto holder = std::make_unique<CGdiPlusBmp>();
    holder->m_pBitmap = m_Captcha.Draw(m_strCaptcha, client.Width(), client.Height());
    m_StcValidateNumber.m_pImage = std::move(holder);
    m_StcValidateNumber.Invalidate();
}

// Expects the point in the form's client coordinates and converts the control's rectangle to them.
// The border itself is outside: for a control from 10 to 50, x counts from 11 to 49.
bool CRegisterWndDlg::Inside(const CWnd& control, POINT point) const {
    if (!control.m_hWnd)
        return false;
    RECT r;
    control.GetWindowRect(&r);
    ScreenToClient(&r);
    return point.x > r.left && point.x < r.right && point.y > r.top && point.y < r.bottom;
}

// Also called by CRegisterBgWnd for moves that reach the background. Its coordinates fit without
// conversion because the form lies exactly over it.
void CRegisterWndDlg::OnMouseMove(POINT point) {
    if (Inside(m_StcLink, point) || Inside(m_StcCopyUser, point) || Inside(m_StcCopyIdNo, point))
        SetCursor(m_hHandCursor);
}

// The link and the two copy labels are created without SS_NOTIFY and send no click notification of
// their own, so clicks on them are found by position. A click on a sample text copies it just as
// its label does.
void CRegisterWndDlg::OnLButtonDown(UINT, POINT point) {
    if (Inside(m_StcLink, point)) {
        SetCursor(m_hHandCursor);
        OpenAgreement();
    } else if (Inside(m_StcUserName, point) || Inside(m_StcCopyUser, point)) {
        // 1 stands for the sample name and 0 for the sample number. OnCopy reads this, so it is
        // set before the call.
        m_nCopyTarget = 1;
        OnCopy();
    } else if (Inside(m_StcIdNo, point) || Inside(m_StcCopyIdNo, point)) {
        m_nCopyTarget = 0;
        OnCopy();
    }
}

// The target is stored before the menu opens, because the menu's command reaches OnCopy without
// saying which text was clicked. A click elsewhere opens no menu and keeps the earlier target.
void CRegisterWndDlg::OnRButtonDown(UINT, POINT point) {
    if (Inside(m_StcUserName, point))
        m_nCopyTarget = 1;
    else if (Inside(m_StcIdNo, point))
        m_nCopyTarget = 0;
    else
        return;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kMenuCopy, L"复制");
    POINT screen = point;
    ClientToScreen(&screen);
    menu.TrackPopupMenu(TPM_LEFTALIGN, screen.x, screen.y, this);
}

void CRegisterWndDlg::OnCopy() {
    const std::wstring text = Text(m_nCopyTarget == 1 ? m_StcUserName : m_StcIdNo);
    // Opening fails while another program holds the clipboard, and then nothing is copied.
    // Emptying comes before the new text because it drops the old contents and makes this window
    // the owner.
    if (!OpenClipboard(m_hWnd))
        return;
    EmptyClipboard();
    SetClipboardText(text);
    CloseClipboard();
}

void CRegisterWndDlg::OpenAgreement() {
    // The agreement lies on the registration site, the host of the register page.
    const std::string host = HostOf(m_strParam);
    if (host.empty()) {
        LogLine(L"注册地址没有可用的主机名, 不能打开服务协议");
        return;
    }
    // The scheme is https whatever the register page used. HostOf lets through only letters,
    // digits, '.', '-' and ':', so the host can't bring a path or parameters into the address.
    std::string url = "https://";
    url.append(host).append("/index.do?mod=reg&act=service");
    if (!platform::OpenInBrowser(url))
        LogLine(L"服务协议页面无法打开: " + Utf8ToWide(url));
}
