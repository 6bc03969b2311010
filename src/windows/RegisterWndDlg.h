#pragma once
// The account registration form: a colour-keyed dialog over the registration background window. It checks the
// player's entries by the field rules, shows a sample true name and identity-card number to copy, draws the
// picture code, and starts the registration requests (open notice, name check, registration) on worker threads,
// showing a waiting notice with growing dots while a registration runs.
#include "platform/gui/controls/ToolTip.h"
#include "platform/gui/window/Dialog.h"
#include "register/RegisterFieldRules.h"
#include "register/RegisterRequest.h"
#include "ui/GdipButton.h"
#include "ui/GdipComboBox.h"
#include "ui/GdipEdit.h"
#include "ui/GdipStatic.h"
#include "windows/DarkDialog.h"
#include "windows/RegisterCaptcha.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class CRegisterWndDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 712;
    static constexpr UINT kNoticeTemplateId = 706;
    static constexpr UINT kNoticeText = 1082;

    static constexpr UINT kEditAccount = 1117;
    static constexpr UINT kEditPwd = 1110;
    static constexpr UINT kEditPwdCheck = 1111;
    static constexpr UINT kEditUserName = 1118;
    static constexpr UINT kEditIdNo = 1113;
    static constexpr UINT kComboQuest = 1109;
    static constexpr UINT kEditAnswer = 1114;
    static constexpr UINT kEditMail = 1115;
    static constexpr UINT kEditPhone = 1116;
    static constexpr UINT kEditValidateNumber = 1122;
    static constexpr UINT kStcValidateNumber = 1121;
    static constexpr UINT kBtnCheck = 1124;
    static constexpr UINT kStcLink = 1123;
    static constexpr UINT kBtnRegist = 1102;
    static constexpr UINT kBtnClose = 1101;
    static constexpr UINT kStcUserName = 1096;
    static constexpr UINT kStcIdNo = 1126;
    static constexpr UINT kStcCopyUser = 1130;
    static constexpr UINT kStcCopyIdNo = 1131;
    static constexpr UINT kMenuCopy = 32778;

    static constexpr const wchar_t* kAccountHint = L"QQ号/手机号/邮箱/自定义";
    static constexpr const wchar_t* kSampleName = L"张三";
    static constexpr const wchar_t* kSampleIdNo = L"110101199003070035";
    static constexpr size_t kQuestionCount = 13;
    static const std::array<const wchar_t*, kQuestionCount> kQuestions;

    CRegisterWndDlg();
    ~CRegisterWndDlg() override;

    // Set by the background window before the form is created: the register page address with its query
    // ("gid=", "subpackageid="), the identity-card flag ("1": the true-name and identity-card fields are shown
    // and required) and the registration server address list.
    std::string m_strParam;
    std::string m_strNeedIdNo = "1";
    std::string m_strServers;

    // The background window that hosts the form (its parent).
    CWnd* m_pBgWnd = nullptr;
    // Starts one request on a worker thread; false when it could not start. Tests replace it. By default a runner
    // of the process starts it.
    std::function<bool(std::unique_ptr<RegisterJob>)> startRequest;
    // The picture code's generator; tests give one with a fixed seed before the form is created.
    CaptchaGenerator m_Captcha;
    std::wstring m_strCaptcha;

    CGdipEdit m_EditAccount, m_EditPwd, m_EditPwdCheck, m_EditUserName, m_EditIdNo, m_EditAnswer, m_EditMail,
        m_EditPhone, m_EditValidateNumber, m_StcUserName, m_StcIdNo;
    CGdipComboBox m_ComboQuest;
    CGdipStatic m_StcValidateNumber, m_StcLink, m_StcCopyUser, m_StcCopyIdNo;
    CGdipButton m_BtnCheck, m_BtnRegist, m_BtnClose;
    CToolTipCtrl m_ToolTip;
    // The system's hand, shown over the agreement link and the copy labels.
    HCURSOR m_hHandCursor = nullptr;
    // The waiting notice: a small modeless dialog with one text, hidden until a registration runs.
    CDarkDialog m_WaitNotice;
    // 1: the sample true name is copied, 0: the sample identity-card number.
    int m_nCopyTarget = 1;

    // The skin window of the form's layout: 8 with the identity-card fields, 9 without.
    int SkinWindow() const;
    bool NeedsIdNo() const { return m_strNeedIdNo == "1"; }

    // Button-downs that the background window passes on (the point in client coordinates of either window).
    void OnLButtonDown(UINT flags, POINT point);
    void OnRButtonDown(UINT flags, POINT point);
    // Moves over the form, and those the background window passes on: the see-through parts of the link and
    // the copy labels belong to it, and they show the hand as well.
    void OnMouseMove(POINT point);

    void OnRegister();
    // The field rules of the form: each shows its failure box (caption entry 53), puts the focus into its field
    // and answers false, or answers true.
    bool CheckAccount(const std::wstring& account);
    bool CheckPassword(const std::wstring& password);
    bool CheckPasswordConfirm(const std::wstring& password, const std::wstring& confirmation);
    bool CheckIdCard(const std::wstring& idCard);
    bool CheckEmail(const std::wstring& email);
    bool CheckPhone(const std::wstring& phone);
    bool CheckAnswer(const std::wstring& answer);
    void MakeCaptcha();
    void DrawCaptcha();
    void OnCopy();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    void SetUpControls();
    LRESULT OnStartRequest(WPARAM kind, LPARAM query);
    void ShowWaitNotice(std::wstring text);
    void HideWaitNotice();
    void OnFieldChanged(UINT id);
    void OnFieldLeft(UINT id);
    // Whether the focus is now in another field of the form (an edit or the question list, not a button).
    bool FocusWentToAnotherField() const;
    void OnAccountEntered();
    LRESULT OnControlColour(HDC dc, HWND control);
    // Shows the failure of a field rule and puts the focus in its field; true when the rule passed.
    bool Apply(const FieldRuleResult& result);
    // A box of the form (caption entry 53) with text-table entry `text`, then the focus to `focus` when given.
    void Refuse(int text, CWnd* focus = nullptr);
    CWnd* FieldWindow(RegisterField field);
    std::wstring Text(const CWnd& control) const { return control.GetWindowText(); }
    bool Inside(const CWnd& control, POINT point) const;
    void OpenAgreement();

    CBrush m_Brush; // the colour key: see-through form pixels
    CFont m_Font;
    // The two samples' font: the 18 digits of the sample number fit their field only below the form's 16 pixels.
    CFont m_SampleFont;
    // The "changed" flags of the fields with a leave check, by control id.
    std::array<std::pair<UINT, bool>, 6> m_Changed{{{kEditAccount, false},
                                                    {kEditPwd, false},
                                                    {kEditPwdCheck, false},
                                                    {kEditIdNo, false},
                                                    {kEditMail, false},
                                                    {kEditPhone, false}}};
};

// Registers the form's and the waiting notice's templates (registering again changes nothing).
void RegisterRegisterWndTemplates();
