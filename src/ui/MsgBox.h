#pragma once
// The launcher's own modal message box: a borderless dialog painted with the skin's message-box image, with a
// word-wrapped message, an OK button and optionally a Cancel button. It can be dragged anywhere.
#include "platform/gui/window/Dialog.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipButton.h"
#include "ui/GdipStatic.h"

#include <memory>
#include <string>

class CMsgBox : public CDialog {
public:
    static constexpr UINT kTemplateId = 108;
    static constexpr int kSkinWindow = 6;
    static constexpr UINT kOkId = 1050;
    static constexpr UINT kCancelId = 1051;
    static constexpr UINT kMessageId = 1052;

    explicit CMsgBox(CWnd* parent = nullptr);
    ~CMsgBox() override;

    // Sets the message; when the box is up, shows it at once.
    void SetMessage(const std::wstring& text);

    CGdipButton m_btnOk;
    CGdipButton m_btnCancel;
    CGdipStatic m_stcMsg;
    std::wstring m_strMessage;
    // The window's name, which the desktop shows in its task bar and window list; the box draws no title.
    std::wstring m_strTitle;
    bool m_bWithCancel = true;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

private:
    // Loads the background image named by the skin layout; false (logged) when there is none.
    bool LoadBackground();
    void ApplyLayout();
    void PlaceWindow();

    std::unique_ptr<CGdiPlusBmp> m_pBackground;
    CWnd* m_pParent;
    int32_t m_BgImageId = 0;
};

// Registers the box's dialog template (done by ShowMsgBox too; registering again changes nothing).
void RegisterMsgBoxTemplate();

// Shows the box modally over `parent` (centred on it; without a parent in the work area's upper part) and
// returns IDOK for OK or Enter, IDCANCEL for Cancel, Escape or closing, and -1 when the box could not open
// (the skin's message-box image is missing: logged). `title` names the box's window for the desktop.
int ShowMsgBox(CWnd* parent, const std::wstring& text, bool withCancel, const std::wstring& title = {});
