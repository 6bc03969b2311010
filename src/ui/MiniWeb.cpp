/*
 * Hosts a web engine view in a window and decides when it is made, what it loads and when it gets
 * the keyboard. Attaching the window loads the engine, and the first sizing binds the script
 * functions and creates the view; with m_bViewLater set, both wait for CreateViewNow. The methods
 * share m_view, which is null until then, so a URL asked for early is only remembered.
 */
#include "ui/MiniWeb.h"

#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "ui/WebViewSettings.h"

namespace {

// Indexed by the number LoadHTML is given, so the order must follow ContentMode: 1 gives
// "Html_loading".
const char* const kBuiltInPageNames[] = {"Html_404", "Html_loading", "Html_other"};

} // namespace

CMiniweb::CMiniweb() {
    m_map.On(WM_SETFOCUS, [this](WPARAM, LPARAM) {
        PassFocusToView();
        return 0;
    });
}

CMiniweb::~CMiniweb() {
    DestroyWindow();
}

void CMiniweb::Init() {
    InitWebEngine();
}

// Makes one forwarding method for each event in the list. The header expands the same list into
// the declarations, so an event added there gets both.
#define LAUNCHER_MINIWEB_SETTER(name)                                                                           \
    void CMiniweb::name(wkeEventCallback callback, void* param) {                                              \
        TheWebEngine().SetEventCallback(WebEngineEvent::name, m_view, callback, param);                        \
    }
LAUNCHER_WEB_ENGINE_EVENTS(LAUNCHER_MINIWEB_SETTER)
#undef LAUNCHER_MINIWEB_SETTER

void CMiniweb::OnDocumentReady(wkeDocumentReadyCallback callback, void* param) {
    TheWebEngine().OnDocumentReady(m_view, callback, param);
}

void CMiniweb::OnNavigation(wkeNavigationCallback callback, void* param) {
    TheWebEngine().OnNavigation(m_view, callback, param);
}

void CMiniweb::OnLoadingFinish(wkeLoadingFinishCallback callback, void* param) {
    TheWebEngine().OnLoadingFinish(m_view, callback, param);
}

// TRUE ends the handling here, so the Tab goes to the page once and does not also move the focus
// between the dialog's controls.
BOOL CMiniweb::PreTranslateMessage(MSG* msg) {
    if (m_view && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        TheWebEngine().SetFocus(m_view);
        TheWebEngine().FireKeyDownEvent(m_view, VK_TAB, static_cast<unsigned int>(msg->lParam), false);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

void CMiniweb::PassFocusToView() {
    // A view made later takes the focus the window was given meanwhile when it is made.
    if (m_view && GetFocus() == this)
        TheWebEngine().SetFocus(m_view);
}

CGdipMiniWeb::~CGdipMiniWeb() = default;

// Overrides the CMiniweb version without calling it, so the m_bViewLater test is made again here.
void CGdipMiniWeb::PreSubclassWindow() {
    AttachHwnd(m_hWnd);
    if (!m_bViewLater)
        Init();
}

void CGdipMiniWeb::BindJsFunctions() {
    for (const JsBinding& binding : m_jsBindings)
        TheWebEngine().JsBindFunction(binding.name, binding.function, binding.param);
}

void CGdipMiniWeb::ApplySize() {
    CGdipCtrlBase::ApplySize();
    WebEngine& engine = TheWebEngine();
    if (m_view) {
        engine.Resize(m_view, m_Width, m_Height);
        return;
    }
    // Remembers that a size has come, so CreateViewNow knows it can make the view at that size.
    if (m_bViewLater) {
        m_sizedBeforeView = true;
        return;
    }
    // The bindings come before the view, so m_jsBindings must be filled before the sizing that
    // creates it.
    BindJsFunctions();
    m_view = engine.CreateWebWindow(m_hWnd, m_Width, m_Height);
    if (!m_view) {
        // An engine that is not there was logged when it was looked for; one that is loaded and makes no view is
        // a fault of its own (its display could not be opened, say).
        if (engine.IsLoaded())
            LogLine(L"web view: the web engine made no view; the next sizing tries again");
        return;
    }
    engine.SetUserAgent(m_view, TheWebViewSettings().userAgent);
    m_settings.bgColor = m_pageBackground;
    engine.SetViewSettings(m_view, m_settings);
    m_pageBoxes.Register(m_view);
    engine.ShowWindow(m_view, true);
    PassFocusToView();
}

// The flag is cleared first; otherwise ApplySize would take the waiting branch again and make no
// view.
void CGdipMiniWeb::CreateViewNow() {
    m_bViewLater = false;
    Init();
    if (m_sizedBeforeView)
        ApplySize();
    // LoadURL only stored the address while there was no view, so it is called again with the
    // stored one.
    if (m_view && m_contentMode == kPageUrl && !m_pageName.empty())
        LoadURL(m_pageName);
}

void CGdipMiniWeb::LoadURL(const std::string& url) {
    m_contentMode = kPageUrl;
    m_pageName = url;
    if (!m_view)
        return;
    std::string trimmed = url;
    StrTrim(trimmed, " \t\r\n");
    TheWebEngine().StopLoading(m_view);
    TheWebEngine().LoadURL(m_view, trimmed);
}

void CGdipMiniWeb::LoadHTML(const std::string& html, int index) {
    if (index < kPage404 || index > kPageUrl) {
        LogLine(L"web view: built-in page " + std::to_wstring(index) + L" does not exist");
        return;
    }
    m_contentMode = index;
    m_pageName = kBuiltInPageNames[index];
    // The built-in pages are GB18030 bytes; the engine reads the HTML it is given as UTF-8.
    if (!html.empty() && m_view)
        TheWebEngine().LoadHTML(m_view, Gb18030ToUtf8(html));
}
