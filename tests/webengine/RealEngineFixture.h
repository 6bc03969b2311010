#pragma once
// The real web engine library ("node.dll" over WebKitGTK) in this test process, under an Xvfb of its own: the
// launcher's X11 presenter shows a top-level window with a web view in it, and pages come from a loopback
// server. GTK starts once per process, so the server, the presenter and the engine are set up once for all
// tests of a program. Tests are skipped, with the reason, when the library was not built (WebKitGTK missing)
// or Xvfb is not installed.
#include "platform/gui/present/X11Presenter.h"
#include "platform/gui/window/Dialog.h"
#include "support/HttpTestServer.h"
#include "support/WaitUntil.h"
#include "support/x11/Xvfb.h"
#include "ui/MiniWeb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The process-wide set-up; `skipReason` is empty when the real engine is ready.
struct RealEngineWorld {
    std::string skipReason;
    std::unique_ptr<Xvfb> xvfb;
    std::shared_ptr<gui::X11Presenter> presenter;
    std::unique_ptr<HttpTestServer> site;
    std::string home; // the engine's data and cache folders of this run
};
RealEngineWorld& TheRealEngineWorld();

// Dispatches the UI thread's messages until `condition` holds (false when it still does not after the limit).
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

// A top-level window at the screen's (0, 0) with a web view inside it (at `ViewPlace()` unless told), and what
// the view reported, in order.
class WebViewHost : public CWnd {
public:
    static RECT ViewPlace() { return {20, 30, 20 + 420, 30 + 300}; }

    // The host window is just large enough for the view at `place`.
    explicit WebViewHost(RECT place = ViewPlace());
    ~WebViewHost() override;

    struct Finish {
        std::string url;
        int result = -1;
        std::string reason;
    };
    CGdipMiniWeb web;
    std::vector<std::string> readyUrls;
    std::vector<std::pair<int, std::string>> navigations;
    std::vector<Finish> finishes;
    bool allowNavigation = true;
    // Runs in every document-ready callback (the launcher's windows give the page its bridge there).
    std::function<void()> onReady;
    // Handles one more message of the host window (what the bridge posts to the page's owner).
    void OnOwnMessage(UINT message, std::function<void(WPARAM, LPARAM)> handler) {
        m_map.On(message, [handler](WPARAM wParam, LPARAM lParam) -> LRESULT {
            handler(wParam, lParam);
            return 0;
        });
    }
};

} // namespace testsupport
