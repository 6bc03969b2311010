#pragma once
// Web views. CMiniweb hosts one engine view inside its own window; CGdipMiniWeb adds the skinned-control side
// (the first sizing by the skin layout creates the view, later ones resize it) and the loading operations the
// dialogs use. When the engine is missing every call does nothing and the view stays empty.
#include "platform/gui/window/Wnd.h"
#include "ui/GdipCtrlBase.h"
#include "ui/PageBoxes.h"
#include "ui/WebEngine.h"

#include <string>
#include <vector>

class CMiniweb : public CWnd {
public:
    // The focus given to this window goes on to the page, as the system's web control hands it to its document.
    CMiniweb();
    // Destroys the window (and with it the engine view inside it).
    ~CMiniweb() override;

    // Loads the engine once per process (from the program folder).
    virtual void Init();
    // Binds script functions before the view is made; nothing here.
    virtual void BindJsFunctions() {}

    // Event setters: each passes the callback and its parameter to the engine for this view. Before the view
    // exists (before the first sizing) the call does nothing and the registration is lost.
#define LAUNCHER_MINIWEB_SETTER(name) virtual void name(wkeEventCallback callback, void* param);
    LAUNCHER_WEB_ENGINE_EVENTS(LAUNCHER_MINIWEB_SETTER)
#undef LAUNCHER_MINIWEB_SETTER
    void OnDocumentReady(wkeDocumentReadyCallback callback, void* param);
    void OnNavigation(wkeNavigationCallback callback, void* param);
    void OnLoadingFinish(wkeLoadingFinishCallback callback, void* param);

    // The engine view; null until the first sizing made one.
    wkeWebView View() const { return m_view; }
    const wkeViewSettings& ViewSettings() const { return m_settings; }

    // Set before the view attaches by a dialog that puts its window on the screen before the engine loads (the
    // engine and its libraries take long to load): attaching then loads nothing and sizing makes no engine view
    // until CreateViewNow.
    bool m_bViewLater = false;

protected:
    void PreSubclassWindow() override {
        if (!m_bViewLater)
            Init();
    }
    // A Tab pressed while the page has the focus stays in the page.
    BOOL PreTranslateMessage(MSG* msg) override;
    // Gives the page the keyboard when this window has it (the view's own window takes the focus and the engine
    // focuses the page): keys typed then reach the page.
    void PassFocusToView();

    wkeWebView m_view = nullptr;
    wkeViewSettings m_settings{0, 0};
    // The page's alert, confirm and prompt boxes, registered when the view is made.
    PageBoxes m_pageBoxes{*this};
};

class CGdipMiniWeb : public CMiniweb, public CGdipCtrlBase {
public:
    // What the view shows: the built-in not-found page, the built-in loading page, or a URL.
    enum ContentMode { kPage404 = 0, kPageLoading = 1, kPageUrl = 2 };

    struct JsBinding {
        std::string name;
        wkeJsNativeFunction function = nullptr;
        void* param = nullptr;
    };

    ~CGdipMiniWeb() override;

    // Resizes the window; the first time (and after a failed creation) creates the view, sets its user agent
    // and background (m_pageBackground) and shows it; later only resizes the view.
    void ApplySize() override;
    void BindJsFunctions() override;
    // For a view made later (m_bViewLater): loads the engine now and, when the layout has sized the control,
    // makes the view at that size; a URL asked for meanwhile is loaded then. The dialog registers its event
    // callbacks after it.
    void CreateViewNow();

    // Records the URL as the page name (unchanged) and, when the view exists, stops the current load and loads
    // the URL without surrounding blanks.
    void LoadURL(const std::string& url);
    // Shows a built-in page (index 0 not-found, 1 loading, 2 other): records the mode and the page's name;
    // shows the text when it is not empty and the view exists. An index outside 0..2 is refused (nothing
    // changes; logged).
    void LoadHTML(const std::string& html, int index);
    // The page name: the URL last loaded, or the name of the built-in page last shown ("Html_404",
    // "Html_loading", "Html_other").
    std::string GetURL() const { return m_pageName; }
    int ContentModeNow() const { return m_contentMode; }

    std::vector<JsBinding> m_jsBindings;
    // The colour (0xRRGGBB) the view shows where its page paints no background of its own, and before its page has
    // painted: white, as browsers show a page, unless the dialog gives the skin's colour behind the view, so that a
    // page that loads shows on the skin rather than on a white square. Set before the view is made.
    unsigned int m_pageBackground = 0xFFFFFF;

protected:
    void PreSubclassWindow() override;

private:
    std::string m_pageName;
    int m_contentMode = kPageUrl;
    bool m_sizedBeforeView = false;
};
