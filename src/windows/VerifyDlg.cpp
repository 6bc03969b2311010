/*
 * A password check crosses two threads and comes back here. OnOK, on the UI thread, tests the
 * input, builds the request body and starts the worker; Verify sends it, reads the reply and gives
 * one outcome to FinishCheck, which posts it. The handler of that message joins the worker first,
 * then shows the box and either ends the dialog or turns OK on again. The atomic flags m_Checking
 * and m_Cancelled connect both sides: the worker clears the first when its result is known, the UI
 * thread sets the second to stop it.
 */
#include "windows/VerifyDlg.h"

#include "core/settings/UpdateSetting.h"
#include "core/text/JsonText.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "core/web/CurlEasy.h"
#include "net/Https.h"
#include "platform/gui/controls/Button.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Payload.h"
#include "platform/msg/Thread.h"
#include "windows/DialogUnits.h"


#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>
#include <utility>

namespace {

// A static default object stands in when there are no settings, so callers may hold the reference
// without a null test.
const CUpdateSetting& Settings() {
    static const CUpdateSetting none;
    const CUpdateSetting* settings = GetUpdateSetting();
    return settings ? *settings : none;
}

} // namespace

// isalnum is undefined for negative values, which bytes above 127 give where char is signed, hence
// the cast. "ab-1" passes, while "a&pwd=x" fails at '&' and so cannot bring a second pwd field
// into the body.
bool IsPlainGroupId(const std::string& groupId) {
    return !groupId.empty() && std::all_of(groupId.begin(), groupId.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

void RegisterVerifyDlgTemplate() {
    if (FindDialogTemplate(CVerifyDlg::kTemplateId))
        return;
    DialogTemplate verify;
    verify.caption = L"指定登录器密码";
    verify.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    verify.size = DialogUnitsSize(255, 103);
    verify.fontFace = L"MS Shell Dlg";
    verify.fontHeight = -11;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    verify.items = {
        {L"Static", 0, DialogUnitsRect(24, 36, 50, 8), kChild, L"请输入密码:"},
        {L"Edit", CVerifyDlg::kEditPassword, DialogUnitsRect(78, 34, 150, 14), kChild | ES_AUTOHSCROLL | ES_PASSWORD,
         L""},
        {L"Button", CVerifyDlg::kBtnOk, DialogUnitsRect(102, 70, 50, 14), kChild | BS_DEFPUSHBUTTON, L"确定"},
    };
    RegisterDialogTemplate(CVerifyDlg::kTemplateId, std::move(verify));
}

CVerifyDlg::CVerifyDlg(CWnd* parent) : CDialog(kTemplateId, parent) {
    m_Colours.AnswerIn(m_map);
    m_Clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    m_map.OnCommand(kBtnOk, BN_CLICKED, [this] { OnOK(); });
    m_map.On(kMsgVerifyDone, [this](WPARAM, LPARAM lParam) -> LRESULT {
        OnVerifyDone(platform::TakePayload<std::wstring>(lParam));
        return 0;
    });
    m_map.On(kMsgVerifyRefused, [this](WPARAM, LPARAM lParam) -> LRESULT {
        OnVerifyRefused(platform::TakePayload<std::wstring>(lParam));
        return 0;
    });
}

// The order matters: cancelling lets the transfer stop, joining keeps the worker from using
// members that are going away, and the window goes last. A std::thread destroyed while still
// joinable would end the program.
CVerifyDlg::~CVerifyDlg() {
    m_Cancelled = true;
    JoinWorker();
    DestroyWindow();
}

void CVerifyDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kEditPassword, m_EditPassword);
}

BOOL CVerifyDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_EditPassword.SetFocus();
    // FALSE tells the dialog code that the focus is already placed; TRUE would let it choose the
    // control itself.
    return FALSE;
}

void CVerifyDlg::JoinWorker() {
    if (!m_Worker.joinable())
        return;
    // The worker may still be posting its outcome: keep this thread's messages flowing until it is through.
    gui::RunLoopUntil([this] { return !m_Checking.load(); });
    m_Worker.join();
}

// The clock is read once, so that tick, sign and requestid rest on the same second. For group "g1"
// and second 1700000000, pwd hashes the password's GB18030 bytes followed by "g1", sign hashes key
// + "g11700000000", and requestid hashes "1700000000". m_strPassword must be set before the call,
// as OnOK does.
std::string CVerifyDlg::BuildRequest() const {
    const CUpdateSetting& settings = Settings();
    const std::string& group = settings.m_strGroupID;
    const std::string tick = std::to_string(m_Clock());
    return "groupid=" + group + "&pwd=" + Md5HexUpper(WideToGb18030(m_strPassword) + group, false) +
           "&tick=" + tick + "&sign=" + Md5HexUpper(settings.m_Secretkey + group + tick, false) +
           "&requestid=" + Md5HexUpper(tick, false);
}

void CVerifyDlg::OnOK() {
    // One check at a time: OK is off while one runs, and Enter does nothing then either.
    if (m_Checking)
        return;
    const std::wstring text = m_EditPassword.GetWindowText();
    if (text.empty()) {
        MessageBox(m_hWnd, L"密码不能为空", L"提示", MB_OK);
        return;
    }
    const CUpdateSetting& settings = Settings();
    // The password only ever goes to a verified https service, in a body whose fields a group id cannot add to.
    if (!web::IsHttpsUrl(settings.m_VerifyUrl) || !IsPlainGroupId(settings.m_strGroupID)) {
        LogLine(!web::IsHttpsUrl(settings.m_VerifyUrl) ? L"登录器密码服务不是https地址, 密码未发送"
                                                   : L"登录器密码验证: 组编号含有不允许的字符, 密码未发送");
        MessageBox(m_hWnd, L"验证出错，错误码:未知", L"提示", MB_OK);
        // The dialog ends with IDOK here as well, but m_bSuccess stays false, so the caller sees a
        // failed check.
        EndDialog(IDOK);
        return;
    }
    // A thread that has finished stays joinable until it is joined, and assigning a new one over
    // it would end the program.
    JoinWorker();
    m_strPassword = text;
    m_hDialog = m_hWnd;
    m_UiThread = GetCurrentThreadId();
    if (CWnd* ok = GetDlgItem(kBtnOk))
        ok->EnableWindow(FALSE);
    // Set before the thread starts: a quick worker could otherwise clear the flag first, and
    // setting it afterwards would block later checks for good.
    m_Checking = true;
    try {
        m_Worker = std::thread(&CVerifyDlg::Verify, this, settings.m_VerifyUrl, BuildRequest());
    } catch (const std::system_error& error) {
        // No worker exists to clear the flag or post an outcome, so the UI thread undoes both
        // steps itself and the player can press OK again.
        m_Checking = false;
        LogLine(L"登录器密码验证线程启动失败: " + Gb18030ToWide(error.what()));
        if (CWnd* ok = GetDlgItem(kBtnOk))
            ok->EnableWindow(TRUE);
    }
}

// Nothing sets m_Cancelled back to false, so a dialog object that was cancelled cannot be reused
// for another check.
void CVerifyDlg::OnCancel() {
    // The transfer stops at once; what the worker would still show or send is dropped.
    m_Cancelled = true;
    CDialog::OnCancel();
}

void CVerifyDlg::ShowBox(const std::unique_ptr<std::wstring>& text) {
    if (text && !text->empty())
        MessageBox(m_hWnd, *text, L"提示", MB_OK);
}

// Ends with IDOK after an accepted password and after a failed exchange alike; m_bSuccess tells
// the two apart.
void CVerifyDlg::OnVerifyDone(std::unique_ptr<std::wstring> text) {
    JoinWorker();
    ShowBox(text);
    EndDialog(IDOK);
}

// OK comes back after the box is closed, and the typed text stays in the edit field for
// correction.
void CVerifyDlg::OnVerifyRefused(std::unique_ptr<std::wstring> text) {
    JoinWorker();
    ShowBox(text);
    if (CWnd* ok = GetDlgItem(kBtnOk))
        ok->EnableWindow(TRUE);
}

void CVerifyDlg::FinishCheck(UINT message, std::wstring box) {
    const bool cancelled = m_Cancelled;
    // Cleared before the post, so that a waiting JoinWorker finds its condition met when the
    // message wakes it. The other way round, it could test too early and go back to waiting.
    m_Checking = false;
    // The box is the dialog's to show, on its own thread. A closed dialog gets nothing; the UI thread, which may
    // be waiting for this worker, is woken either way.
    auto text = box.empty() ? nullptr : std::make_unique<std::wstring>(std::move(box));
    if (cancelled || !platform::PostWithPayload(m_hDialog, message, 0, std::move(text)))
        ::PostThreadMessageW(m_UiThread, WM_NULL, 0, 0);
}

// Each return goes through FinishCheck once. A path that skipped it would leave m_Checking set,
// and JoinWorker would wait without end.
void CVerifyDlg::Verify(std::string url, std::string body) {
    CHttps https(url);
    https.Headers() = {{"Content-Type", "application/x-www-form-urlencoded"}};
    https.StopWhen(&m_Cancelled);
    const CHttps::ResponsePtr response = https.Post(body);
    if (!response || response->code < 0)
        return FinishCheck(kMsgVerifyDone, L"验证出错，错误码:未知");
    if (response->code != 0) {
        LogLine(L"登录器密码验证出错, 错误码:" + std::to_wstring(response->code));
        return FinishCheck(kMsgVerifyDone, L"验证出错，错误码:" + std::to_wstring(response->code));
    }
    Json::Value reply;
    if (!ParseJsonText(response->body, reply, L"登录器密码验证回复")) {
        // A page of any size may come back from a misconfigured service: the box shows its beginning.
        std::wstring shown = Gb18030ToWide(response->body);
        // The cut is made after the conversion, so it cannot split a multi-byte GB18030 character.
        // A reply of 1000 characters shows its first 300 and "...".
        if (shown.size() > kShownReplyChars)
            shown = shown.substr(0, kShownReplyChars) + L"...";
        return FinishCheck(kMsgVerifyDone, L"返回结果解析失败\n" + shown);
    }
    const bool isObject = reply.isObject();
    // isObject is tested first because isMember may not be called on an array or a number. A
    // missing state, or the text "1" instead of the number, gives 0 and counts as refused.
    const int state = isObject && reply.isMember("state") && reply["state"].isInt() ? reply["state"].asInt() : 0;
    if (state == 1) {
        // Set before the outcome is posted, so the flag is in place when the handler ends the
        // modal run.
        m_bSuccess = true;
        return FinishCheck(kMsgVerifyDone, {});
    }
    const std::wstring text = isObject && reply.isMember("msg") && reply["msg"].isString()
                                  ? Gb18030ToWide(reply["msg"].asString())
                                  : L"未知结果";
    FinishCheck(kMsgVerifyRefused, text);
}

bool RunPasswordDialog(CWnd* parent) {
    RegisterVerifyDlgTemplate();
    CVerifyDlg dialog(parent);
    dialog.DoModal();
    // DoModal's result would not do, since failed exchanges end with IDOK too.
    return dialog.m_bSuccess;
}
