/*
 * Brings up one virtual display, presenter, page server and web engine for the whole process, and
 * gives tests a window whose web view records what it reports. TheRealEngineWorld() does the
 * set-up on its first call and either completes it or leaves a skipReason. A WebViewHost then
 * registers callbacks that receive the host itself as their parameter and append to its vectors.
 * Tests drive both through PumpUntil(), which dispatches messages until those records satisfy a
 * condition.
 */
#include "webengine/RealEngineFixture.h"

#include "core/files/ProgramFolder.h"
#include "ui/WebEngine.h"

#include <filesystem>
#include <cstdlib>
#include <unistd.h>

namespace testsupport {
namespace {

// The callback brings no address, so it is read back from the view. It is stored before onReady
// runs, so the hook already finds its own page in readyUrls.
void DocumentReady(wkeWebView, void* param) {
    auto* host = static_cast<WebViewHost*>(param);
    host->readyUrls.push_back(TheWebEngine().GetURL(host->web.View()));
    if (host->onReady)
        host->onReady();
}

// Every request is recorded before the answer is given, so a navigation refused through
// allowNavigation still shows up in navigations.
bool Navigation(wkeWebView, void* param, wkeNavigationType type, wkeString url) {
    auto* host = static_cast<WebViewHost*>(param);
    host->navigations.emplace_back(type, TheWebEngine().GetString(url));
    return host->allowNavigation;
}

void LoadingFinish(wkeWebView, void* param, wkeString url, wkeLoadingResult result, wkeString reason) {
    static_cast<WebViewHost*>(param)->finishes.push_back(
        {TheWebEngine().GetString(url), result, TheWebEngine().GetString(reason)});
}

} // namespace

// Lets the exit handler reach the world, since the static inside TheRealEngineWorld() is local to
// that function.
static RealEngineWorld* g_world = nullptr;

// At exit, after the engine stopped (its exit handler was registered later, so it runs first).
static void TearDownWorld() {
    // The presenter is withdrawn first, while the world still holds it. Deleting the world then
    // destroys its members in reverse order of declaration, so its presenter reference goes before
    // the Xvfb behind it.
    gui::SetPresenter(nullptr);
    if (g_world && !g_world->home.empty())
        std::filesystem::remove_all(g_world->home);
    delete g_world;
    g_world = nullptr;
}

RealEngineWorld& TheRealEngineWorld() {
    static RealEngineWorld* world = [] {
        // g_world is set before any early return, so a world that ends up with only a skipReason
        // is freed at exit too.
        auto* made = g_world = new RealEngineWorld;
        // Must stay ahead of InitWebEngine(): exit handlers run last registered first, and
        // registering this one later would tear the display down before the engine stops.
        std::atexit(TearDownWorld);
        const std::string library = std::string(REAL_WEB_ENGINE_DIR) + "/node.dll";
        if (access(library.c_str(), R_OK) != 0) {
            made->skipReason = "node.dll was not built: WebKitGTK (libwebkit2gtk-4.1-dev) is not installed";
            return made;
        }
        if (!Xvfb::Installed()) {
            made->skipReason = "Xvfb is not installed (package xvfb)";
            return made;
        }
        made->xvfb = std::make_unique<Xvfb>("1024x768x24");
        if (made->xvfb->Display().empty()) {
            made->skipReason = "Xvfb did not start";
            return made;
        }
        // GTK on the engine thread opens the display from the environment.
        setenv("DISPLAY", made->xvfb->Display().c_str(), 1);
        // The presenter connects first: it sets Xlib up for threads before any other connection.
        made->presenter = gui::X11Presenter::Open(made->xvfb->Display().c_str());
        gui::SetPresenter(made->presenter);
        made->site = std::make_unique<HttpTestServer>();
        // The data and cache folders of the engine go to a folder of this run.
        const std::string home = "/tmp/webengine-test-" + std::to_string(getpid());
        std::filesystem::create_directories(home);
        // Set only once the folder exists; the early returns above leave it empty, and the
        // teardown then removes nothing.
        made->home = home;
        // Both variables have to be in the environment before InitWebEngine(), because GLib
        // remembers these folders after first reading them.
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        const std::string folder = REAL_WEB_ENGINE_DIR;
        SetProgramFolder(std::wstring(folder.begin(), folder.end()));
        if (!InitWebEngine())
            made->skipReason = "node.dll did not load";
        return made;
    }();
    return *world;
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    // Messages are dispatched before each test of the condition, so work already queued counts on
    // the first try.
    return WaitUntil(
        [&] {
            gui::PumpPending();
            return condition();
        },
        limit);
}

WebViewHost::WebViewHost(RECT place) {
    // Registered before CreateEx() so that the first erase is handled as well. Returning 1 reports
    // the background as erased, even when no CDC was found.
    m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) -> LRESULT {
        RECT client;
        GetClientRect(&client);
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            dc->FillSolidRect(client, RGB(40, 60, 90));
        return 1;
    });
    // The default place ends at (440, 330), which makes a host of 480 by 360 around a view of 420
    // by 300.
    CreateEx(0, L"WebViewHost", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, place.right + 40, place.bottom + 30),
             nullptr, 0);
    web.Create(L"Shell Embedding", L"", WS_CHILD | WS_VISIBLE, place, this, 400);
    web.SetSize(place.right - place.left, place.bottom - place.top);
    web.ApplySize();
    web.OnDocumentReady(DocumentReady, this);
    web.OnNavigation(Navigation, this);
    web.OnLoadingFinish(LoadingFinish, this);
}

WebViewHost::~WebViewHost() {
    // The window is destroyed here, while web and the record vectors still exist, because members
    // go only after this body. Pumping then delivers messages still pending.
    DestroyWindow();
    gui::PumpPending();
}

} // namespace testsupport
