#pragma once
// The boxes a view's page opens with alert, confirm and prompt (and the engine's leave-page question, which comes
// as a confirm box): registered with the engine for the view and answered by the player in the launcher's own box
// above the view's window. A page the player stopped (the box's "no more boxes from this page") gets every later
// box answered at once, as if by Cancel (an alert by OK), until the view shows another page.
#include "platform/gui/window/Wnd.h"
#include "ui/PageBox.h"
#include "ui/WebEngineApi.h"

#include <string>

class PageBoxes {
public:
    // `host`: the view's own window; the box goes above the top-level window holding it.
    explicit PageBoxes(CWnd& host) : m_host(host) {}

    // Registers the alert, confirm and prompt callbacks of the engine view.
    void Register(wkeWebView view);

    // Answers one box of the page at `pageUrl`: true for OK; a prompt's text in `text`.
    bool Ask(PageBoxKind kind, const std::string& pageUrl, const std::string& message, const std::string& defaultText,
             std::string* text);

private:
    CWnd* BoxOwner() const;

    CWnd& m_host;
    std::string m_page;   // the page whose boxes are counted
    int m_shown = 0;      // boxes that page opened so far
    bool m_stopped = false;
};
