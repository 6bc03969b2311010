#pragma once
// The main window's web side: the seven buttons that open the operator's pages (in the player's browser, in
// the pop-up web dialog or in the registration window) and the introduction view, which tries the addresses
// of the server list's "introurl" one after the other and shows the built-in not-found page when none loads.
#include "platform/msg/Win32Types.h"
#include "ui/WebEngineApi.h"

#include <cstdint>
#include <string>
#include <vector>

class COrvanceDlg;
class CWnd;

// Appends "subpackageid=<id>" to every entry of a ';'-separated address list that does not name one yet ('?'
// or '&' as the entry needs), and ends every entry, the last one too, with ';'. An empty id stands as "0"; the
// id is percent-encoded (digits stay as they are). An empty list stays empty.
void AppendSubPackageId(std::string& list, const std::string& subPackageId);

// Percent-encodes a value that goes into an address: letters, digits and "-._~" stay, every other byte
// becomes %XX.
std::string EncodeUrlValue(const std::string& value);

// The introduction address list: the server list's "introurl" in use, its entries and the next one to try.
struct IntroPageList {
    std::string m_IntroUrlText;
    std::vector<std::string> m_IntroUrls;
    int32_t m_IntroIndex = 0;

    // The next address to load, or empty when the list is exhausted. A non-empty `newText` (a server list
    // brought a new "introurl") is taken over first and emptied, and the list starts again at its first entry.
    // Each entry gets the cache-busting tick parameter and is trimmed of blanks and line breaks; empty entries
    // are passed over.
    std::string NextIntroUrl(std::string& newText);
};

// The handlers, bound to one main dialog. The dialog owns it and calls InstallHandlers from its constructor
// and InitIntroView from its initialisation.
class WebButtons {
public:
    explicit WebButtons(COrvanceDlg& dialog) : m_dlg(dialog) {}
    WebButtons(const WebButtons&) = delete;
    WebButtons& operator=(const WebButtons&) = delete;

    // Binds the seven buttons and the introduction message (0x4FD) in the dialog's message map.
    void InstallHandlers();
    // Registers the introduction view's three callbacks and shows the loading page in it.
    void InitIntroView();

    void OnBtnWebSite();
    void OnBtnBBS();
    void OnBtnFindPassword();
    void OnBtnChangePassword();
    void OnBtnContactUs();
    void OnBtnPayMoney();
    void OnBtnRegister();
    // 0x4FD: shows the list's introduction page (kIntroPageShow; nothing when the view shows it already) or the
    // next address (kIntroPageNext), or the not-found page when there is none left.
    LRESULT OnNavigateIntroPage(WPARAM request);

    IntroPageList m_Intro;

private:
    // Opens the window address in the pop-up web dialog when there is one, else the browser address.
    void OpenWindowOrBrowser(const std::string& windowUrl, const std::string& browserUrl);

    static void OnIntroDocumentReady(wkeWebView view, void* param);
    static bool OnIntroNavigation(wkeWebView view, void* param, wkeNavigationType type, wkeString url);
    static void OnIntroLoadingFinish(wkeWebView view, void* param, wkeString url, wkeLoadingResult result,
                                     wkeString failedReason);

    COrvanceDlg& m_dlg;
};

// The short notice "正在检测网络" the payment button shows while it prepares the page (template 706).
inline constexpr UINT kTemplatePayNotice = 706;
void RegisterPayNoticeTemplate();
