/*
 * Connects the main dialog's web buttons and its introduction view to the addresses the dialog
 * holds. A button handler picks an address, completes its parameters and opens it in a window
 * through the seams or in the browser. The introduction view works by messages instead: engine
 * callbacks post kMsgIntroPage, and OnNavigateIntroPage takes one address after another from
 * IntroPageList until a page stays up or the not-found page ends the list. The dialog's map and
 * the engine keep a raw pointer to this object, so it must live as long as they can call it.
 */
#include "windows/WebButtons.h"

#include "core/serverlist/LauncherConfig.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/RegistryCache.h"
#include "core/system/RunStageRec.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "core/web/UrlProbe.h"
#include "platform/gui/window/Dialog.h"
#include "ui/BuiltInPages.h"
#include "ui/ScriptBridge.h"
#include "ui/WebEngine.h"
#include "windows/DialogUnits.h"
#include "windows/OrvanceDlg.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"

#include <curl/curl.h>

namespace {

constexpr UINT kStcPayNotice = 1000;

// A site value counts as set when it is neither empty, "0" nor a single blank.
bool IsSet(const std::string& value) {
    return !value.empty() && value != "0" && value != " ";
}

std::string SubPackageIdOrZero(const std::string& id) {
    return id.empty() ? "0" : id;
}

void OpenInBrowser(const std::string& gb18030Url) {
    OpenUrlInBrowser(Gb18030ToWide(gb18030Url), true);
}

} // namespace

// Escapes byte by byte: "a b&c" becomes "a%20b%26c", so a value cannot start a parameter of its
// own. The buffer belongs to curl and goes back through curl_free; a failed call gives an empty
// string.
std::string EncodeUrlValue(const std::string& value) {
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!escaped)
        return {};
    std::string text = escaped;
    curl_free(escaped);
    return text;
}

// With id "7", "a;b?x=1" becomes "a?subpackageid=7;b?x=1&subpackageid=7;". The rebuilt list has a
// ';' after its last entry too. An entry that already names subpackageid is left alone, so a
// second call adds no second parameter.
void AppendSubPackageId(std::string& list, const std::string& subPackageId) {
    if (list.empty())
        return;
    const std::string parameter = "subpackageid=" + EncodeUrlValue(SubPackageIdOrZero(subPackageId));
    std::vector<std::string> parts;
    StrSplit(parts, ';', false, list);
    std::string rebuilt;
    for (std::string& part : parts) {
        if (part.find("subpackageid") == std::string::npos)
            part += (part.find('?') == std::string::npos ? "?" : "&") + parameter;
        rebuilt += part + ";";
    }
    list = std::move(rebuilt);
}

// Hands out one address per call. Non-empty newText is taken over and cleared, and restarts the
// list; with empty newText the call goes on where the last one stopped. "a; ;b" yields a, then b
// (each with its tick parameter), then empty text, which tells the caller that the list is used
// up.
std::string IntroPageList::NextIntroUrl(std::string& newText) {
    if (!newText.empty()) {
        m_IntroUrlText = std::move(newText);
        newText.clear();
        m_IntroUrls.clear();
        m_IntroIndex = 0;
    }
    if (m_IntroUrls.empty() && !m_IntroUrlText.empty()) {
        StrSplit(m_IntroUrls, ';', false, m_IntroUrlText);
        // An empty entry stays empty: with the tick parameter it would become an address of its own.
        for (std::string& url : m_IntroUrls) {
            StrTrim(url, " \t\r\n");
            if (!url.empty())
                AppendTickParam(url);
        }
        m_IntroIndex = 0;
    }
    while (m_IntroIndex >= 0 && static_cast<size_t>(m_IntroIndex) < m_IntroUrls.size()) {
        std::string candidate = m_IntroUrls[static_cast<size_t>(m_IntroIndex)];
        StrTrim(candidate, " \t\r\n");
        // Moves on before returning, so a call after a failed page gets the following address and
        // not the same one again.
        ++m_IntroIndex;
        if (!candidate.empty())
            return candidate;
    }
    return {};
}

void WebButtons::InstallHandlers() {
    MessageMap& map = m_dlg.m_map;
    map.OnCommand(wnd::kBtnWebSite, BN_CLICKED, [this] { OnBtnWebSite(); });
    map.OnCommand(wnd::kBtnBBS, BN_CLICKED, [this] { OnBtnBBS(); });
    map.OnCommand(wnd::kBtnFindPassword, BN_CLICKED, [this] { OnBtnFindPassword(); });
    map.OnCommand(wnd::kBtnChangePassword, BN_CLICKED, [this] { OnBtnChangePassword(); });
    map.OnCommand(wnd::kBtnContactUs, BN_CLICKED, [this] { OnBtnContactUs(); });
    map.OnCommand(wnd::kBtnPayMoney, BN_CLICKED, [this] { OnBtnPayMoney(); });
    map.OnCommand(wnd::kBtnRegister, BN_CLICKED, [this] { OnBtnRegister(); });
    map.On(wnd::kMsgIntroPage, [this](WPARAM request, LPARAM) { return OnNavigateIntroPage(request); });
}

// The callbacks are set before the loading page is loaded, because that page's document-ready is
// what first asks for the list's page.
void WebButtons::InitIntroView() {
    CGdipMiniWeb& view = m_dlg.m_WebIntro;
    view.OnDocumentReady(OnIntroDocumentReady, this);
    view.OnNavigation(OnIntroNavigation, this);
    view.OnLoadingFinish(OnIntroLoadingFinish, this);
    view.LoadHTML(g_strHtmlLoading, CGdipMiniWeb::kPageLoading);
}

void WebButtons::OnBtnWebSite() {
    OpenInBrowser(m_dlg.m_GameWebsite);
}

// The address comes from the parsed list alone; without a list, or with an empty bbsurl, the press
// does nothing.
void WebButtons::OnBtnBBS() {
    if (const ServerListData* list = m_dlg.ParsedList(); list && !list->m_LauncherConfig.bbsurl.empty())
        OpenInBrowser(list->m_LauncherConfig.bbsurl);
}

// A non-empty windowUrl wins; browserUrl is the fallback and is not tested for being empty here.
void WebButtons::OpenWindowOrBrowser(const std::string& windowUrl, const std::string& browserUrl) {
    if (!windowUrl.empty()) {
        GetWindowSeams().runPopWeb(&m_dlg, windowUrl, false);
        return;
    }
    OpenInBrowser(browserUrl);
}

void WebButtons::OnBtnFindPassword() {
    OpenWindowOrBrowser(m_dlg.m_WndFindPswdUrl, m_dlg.m_FindPswdUrl);
}

void WebButtons::OnBtnChangePassword() {
    OpenWindowOrBrowser(m_dlg.m_WndChgePswdUrl, m_dlg.m_ChgePswdUrl);
}

void WebButtons::OnBtnContactUs() {
    OpenWindowOrBrowser(m_dlg.m_WndContactUsUrl, m_dlg.m_ContactUsUrl);
}

// A modeless notice stays up while the payment page is being opened and is destroyed once that
// call returns.
void WebButtons::OnBtnPayMoney() {
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string subPackageId = settings ? settings->m_SubPackageId : std::string();
    RegisterPayNoticeTemplate();
    CDialog notice(kTemplatePayNotice, &m_dlg);
    if (notice.Create(kTemplatePayNotice, &m_dlg)) {
        notice.ShowWindow(SW_SHOW);
        RECT main{}, mainClient{}, own{};
        m_dlg.GetWindowRect(&main);
        m_dlg.GetClientRect(&mainClient);
        notice.GetClientRect(&own);
        // Centred by client sizes from the main window's corner: with left at 100, a client width
        // of 800 and a notice of 200, it lands at 100 + 300 = 400.
        notice.MoveWindow(main.left + (mainClient.Width() - own.Width()) / 2,
                          main.top + (mainClient.Height() - own.Height()) / 2, own.Width(), own.Height());
    }
    if (!m_dlg.m_WndPayMoneyUrl.empty()) {
        // A copy is extended, so that repeated presses do not keep adding to the dialog's own
        // address.
        std::string url = m_dlg.m_WndPayMoneyUrl;
        AppendSubPackageId(url, subPackageId);
        GetWindowSeams().runPopWeb(&m_dlg, url, false);
    } else {
        std::string url = m_dlg.m_PayMoneyUrl;
        AppendSubPackageId(url, subPackageId);
        OpenInBrowser(url);
    }
    notice.DestroyWindow();
}

void WebButtons::OnBtnRegister() {
    CQzRunStageRec::GetInstance().EndStage(6, 1);
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::string subPackageId = settings ? settings->m_SubPackageId : std::string();
    const std::string tid = settings ? settings->m_TID : std::string();
    const std::string promoter = "&tid=" + EncodeUrlValue(GetCurrentVavId());
    std::string reg = m_dlg.m_RegisterUrl;
    std::string wnd = m_dlg.m_WndRegisterUrl;
    // This must come before the sub-package ids are appended: they hold "&tid=" themselves, and
    // the replacement would put the promoter's id in front of theirs.
    StrReplaceAll(reg, "&tid=", promoter);
    StrReplaceAll(wnd, "&tid=", promoter);
    if (IsSubPackageClient()) {
        const std::string ids =
            "&tid=" + EncodeUrlValue(tid) + "&subpackageid=" + EncodeUrlValue(SubPackageIdOrZero(subPackageId));
        std::vector<std::string> parts;
        StrSplit(parts, ';', false, wnd);
        std::string rebuilt;
        // Every window address gets the ids: "a;b" with tid 5 and sub-package 7 becomes
        // "a&tid=5&subpackageid=7;b&tid=5&subpackageid=7". The later AppendSubPackageId finds the
        // parameter present and adds nothing but the closing ';'.
        for (size_t i = 0; i < parts.size(); ++i)
            rebuilt += (i ? ";" : "") + parts[i] + ids;
        wnd = std::move(rebuilt);
        reg += ids;
    }
    // The browser address goes first, then the window address, then the built-in registration. The
    // tests look at the dialog's own members because the ids alone make reg non-empty: an empty
    // address would by now read "&tid=5&subpackageid=7".
    if (IsSet(m_dlg.m_RegisterUrl) && !reg.empty()) {
        AppendSubPackageId(reg, subPackageId);
        OpenInBrowser(reg);
    } else if (IsSet(m_dlg.m_WndRegisterUrl) && !wnd.empty()) {
        AppendSubPackageId(wnd, subPackageId);
        GetWindowSeams().runPopWeb(&m_dlg, wnd, true);
    } else if (IsSet(m_dlg.m_UseWndRegister)) {
        AppendSubPackageId(wnd, subPackageId);
        // Here wnd is passed as parameters and not opened as a page. Any m_NeedIDNO other than "1"
        // is sent as "0".
        GetWindowSeams().runRegistration(&m_dlg, {.parameters = wnd,
                                                  .needIdNo = m_dlg.m_NeedIDNO == "1" ? "1" : "0",
                                                  .serverAddresses = m_dlg.m_UseWndRegister,
                                                  .installBusy = m_dlg.m_pBusyFlag});
    }
}

LRESULT WebButtons::OnNavigateIntroPage(WPARAM request) {
    CGdipMiniWeb& view = m_dlg.m_WebIntro;
    // Until the engine has made the view, addresses stay where they are: its loading page asks again.
    if (!view.View())
        return 0;
    // The loading page's ready and the list's arrival both ask to show the list's page, and on a slow machine
    // their asks cross: once the view shows an address of the list in use, only that page's failure moves on.
    if (request != wnd::kIntroPageNext && m_dlg.m_IntroUrl.empty() && view.ContentModeNow() == CGdipMiniWeb::kPageUrl)
        return 0;
    // Neither a new list text nor one already taken over is there. Before the list has arrived,
    // the loading page stays up.
    if (m_dlg.m_IntroUrl.empty() && m_Intro.m_IntroUrlText.empty()) {
        // A list that names no introduction page leaves nothing to wait for: the loading page goes.
        if (m_dlg.ParsedList() && view.ContentModeNow() == CGdipMiniWeb::kPageLoading)
            view.LoadHTML(g_strHtml404, CGdipMiniWeb::kPage404);
        return 0;
    }
    // NextIntroUrl empties m_IntroUrl, so a non-empty value at a later request means that a new
    // list has come in.
    const std::string url = m_Intro.NextIntroUrl(m_dlg.m_IntroUrl);
    // All addresses have been tried, or the text held none that was not blank.
    if (url.empty()) {
        view.LoadHTML(g_strHtml404, CGdipMiniWeb::kPage404);
        return 0;
    }
    view.LoadURL(url);
    return 0;
}

// Posts instead of navigating, so the engine's callback returns before the view loads another
// page. Other pages report ready as well; without the mode test they would ask for the list's page
// again.
void WebButtons::OnIntroDocumentReady(wkeWebView, void* param) {
    auto* self = static_cast<WebButtons*>(param);
    if (self->m_dlg.m_WebIntro.ContentModeNow() == CGdipMiniWeb::kPageLoading)
        self->m_dlg.PostMessage(wnd::kMsgIntroPage, wnd::kIntroPageShow);
}

// The return value tells the engine whether to go ahead. Link clicks on a list page are handled
// here; other navigation, such as the view's own loading of an address, is left to
// AllowPageNavigation.
bool WebButtons::OnIntroNavigation(wkeWebView, void* param, wkeNavigationType type, wkeString url) {
    auto* self = static_cast<WebButtons*>(param);
    const std::string target = TheWebEngine().GetString(url);
    if (self->m_dlg.m_WebIntro.ContentModeNow() != CGdipMiniWeb::kPageUrl || type != WKE_NAVIGATION_TYPE_LINKCLICK)
        return AllowPageNavigation(target);
    // A link leaves the introduction page for the player's browser; the view stays where it is.
    if (!target.empty())
        OpenPageLink(target);
    return false;
}

void WebButtons::OnIntroLoadingFinish(wkeWebView, void* param, wkeString url, wkeLoadingResult result, wkeString) {
    auto* self = static_cast<WebButtons*>(param);
    CGdipMiniWeb& view = self->m_dlg.m_WebIntro;
    if (result != WKE_LOADING_FAILED)
        return;
    // A built-in page fails only when the web process showing it ended: the view moves on as from a failed
    // address, and the next page it shows (the not-found page at the end of the list) starts a new web process.
    if (view.ContentModeNow() != CGdipMiniWeb::kPageUrl) {
        self->m_dlg.PostMessage(wnd::kMsgIntroPage, wnd::kIntroPageNext);
        return;
    }
    // Only the failure of the page itself moves on, not that of a picture or frame inside it.
    const std::string failed = TheWebEngine().GetString(url);
    const std::string page = view.GetURL();
    // The failed address need only contain the page's: for page "a/p", a failure of "a/p?x" counts
    // and one of "a/i.png" does not. When the view reports no address there is nothing to compare,
    // and the failure is taken as the page's own.
    if (page.empty() || (failed.size() >= page.size() && failed.find(page) != std::string::npos))
        self->m_dlg.PostMessage(wnd::kMsgIntroPage, wnd::kIntroPageNext);
}

// The notice has neither a caption nor a button, so it stays up until OnBtnPayMoney destroys it.
void RegisterPayNoticeTemplate() {
    if (FindDialogTemplate(kTemplatePayNotice))
        return;
    DialogTemplate notice;
    notice.style = WS_POPUP | WS_BORDER;
    notice.size = DialogUnitsSize(120, 30);
    notice.fontFace = L"宋体";
    notice.fontHeight = -12;
    notice.items = {{L"Static", kStcPayNotice, DialogUnitsRect(10, 10, 100, 12), WS_CHILD | WS_VISIBLE | SS_CENTER,
                     L"正在检测网络"}};
    RegisterDialogTemplate(kTemplatePayNotice, std::move(notice));
}
