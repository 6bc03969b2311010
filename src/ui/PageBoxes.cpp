/*
 * Connects the engine's script box callbacks to the launcher's own page box. Register passes this
 * object as the callback parameter, so it must stay at its address as long as the view can call
 * back. Each callback turns the engine's strings into plain ones and calls Ask, which keeps the
 * count and the stopped state for the current page address.
 */
#include "ui/PageBoxes.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "ui/WebEngine.h"

namespace {

PageBoxes& Of(void* param) {
    return *static_cast<PageBoxes*>(param);
}

void OnAlert(wkeWebView view, void* param, wkeString message) {
    const WebEngine& engine = TheWebEngine();
    Of(param).Ask(PageBoxKind::Alert, engine.GetURL(view), engine.GetString(message), {}, nullptr);
}

bool OnConfirm(wkeWebView view, void* param, wkeString message) {
    const WebEngine& engine = TheWebEngine();
    return Of(param).Ask(PageBoxKind::Confirm, engine.GetURL(view), engine.GetString(message), {}, nullptr);
}

bool OnPrompt(wkeWebView view, void* param, wkeString message, wkeString defaultResult, wkeString result) {
    const WebEngine& engine = TheWebEngine();
    std::string text;
    const bool ok = Of(param).Ask(PageBoxKind::Prompt, engine.GetURL(view), engine.GetString(message),
                                  engine.GetString(defaultResult), &text);
    // The engine's result string is written only on OK; after Cancel it is left as it was.
    if (ok)
        engine.SetString(result, text);
    return ok;
}

} // namespace

void PageBoxes::Register(wkeWebView view) {
    const WebEngine& engine = TheWebEngine();
    engine.OnAlertBox(view, OnAlert, this);
    engine.OnConfirmBox(view, OnConfirm, this);
    engine.OnPromptBox(view, OnPrompt, this);
}

CWnd* PageBoxes::BoxOwner() const {
    return m_host.GetTopLevel();
}

// The count starts again whenever the address differs from the last one. A page's first box makes
// m_shown 1 and offers no stop; the second makes it 2, and the check box appears.
bool PageBoxes::Ask(PageBoxKind kind, const std::string& pageUrl, const std::string& message,
                    const std::string& defaultText, std::string* text) {
    if (pageUrl != m_page) {
        m_page = pageUrl;
        m_shown = 0;
        m_stopped = false;
    }
    // Returns before any window is made and leaves `text` untouched.
    if (m_stopped)
        return kind == PageBoxKind::Alert;
    ++m_shown;
    const PageBoxAnswer answer =
        ShowPageBox(BoxOwner(), kind, Utf8ToWide(message), Utf8ToWide(defaultText), m_shown > 1);
    if (answer.stopPage) {
        m_stopped = true;
        LogLine(L"web view: the player stopped the boxes of the page " + Utf8ToWide(pageUrl));
    }
    if (text)
        *text = WideToUtf8(answer.text);
    return answer.ok;
}
