#pragma once
// The box a web page's script opens (alert, confirm, prompt, the leave-page question), shown as the launcher's own
// modal dialog above the window of the view: the page's message, a text field for a prompt, OK and (but for an
// alert) Cancel. From a page's second box on it also offers to show no more boxes from that page, as browsers do,
// so that a page opening boxes in a loop can be stopped.
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/window/Dialog.h"

#include <string>

enum class PageBoxKind { Alert, Confirm, Prompt };

struct PageBoxAnswer {
    bool ok = false;          // OK (Enter) rather than Cancel, Escape or closing
    std::wstring text;        // what the prompt's field held
    bool stopPage = false;    // the player asked for no more boxes from this page
};

class CPageBox : public CDialog {
public:
    static constexpr UINT kTemplateId = 7320;
    static constexpr UINT kMessageId = 7321;
    static constexpr UINT kEditId = 7322;
    static constexpr UINT kStopId = 7323;

    CPageBox(PageBoxKind kind, std::wstring message, std::wstring defaultText, bool offerStop, CWnd* owner);
    ~CPageBox() override;

    const PageBoxAnswer& Answer() const { return m_answer; }

    CEdit m_edit;
    CButton m_stop;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Finish(bool ok);

    PageBoxKind m_kind;
    std::wstring m_message;
    std::wstring m_defaultText;
    bool m_offerStop;
    PageBoxAnswer m_answer;
};

// Registers the box's template (done by the constructor too; registering again changes nothing).
void RegisterPageBoxTemplate();

// Shows the box modally over `owner` (a top-level window, or none) and returns the player's answer.
PageBoxAnswer ShowPageBox(CWnd* owner, PageBoxKind kind, const std::wstring& message, const std::wstring& defaultText,
                          bool offerStop);
