#pragma once
// One web view: a child window of the launcher's window layer (UI thread) showing the pixels of a WebKit view
// that lives in an offscreen GTK window on the engine thread. Launcher calls are queued to the engine thread;
// engine events come back to the UI thread as messages to the child window, where the launcher's callbacks run.
#include "platform/gui/canvas/Bitmap.h"
#include "ui/WebEngineApi.h"
#include "webengine/PageRefusals.h"
#include "webengine/ScriptPage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace webengine {

class ViewWindow;
struct HangProbe;

// The events a view reports, one per event setter, in the order of LAUNCHER_WEB_ENGINE_EVENTS.
enum class ViewEvent : int {
#define WEBENGINE_EVENT_INDEX(name) name,
    LAUNCHER_WEB_ENGINE_EVENTS(WEBENGINE_EVENT_INDEX)
#undef WEBENGINE_EVENT_INDEX
        Count
};

} // namespace webengine

struct wkeStringTag {
    std::string text;
};

struct wkeWebViewTag {
    // ---- UI thread -------------------------------------------------------------------------------------------
    webengine::ViewWindow* window = nullptr; // null once the parent window is gone
    std::atomic<HWND> windowHandle{nullptr}; // what the engine thread posts its events to
    struct Registration {
        wkeEventCallback callback = nullptr;
        void* param = nullptr;
    } events[static_cast<int>(webengine::ViewEvent::Count)];
    std::string url;
    std::string title;
    int contentWidth = 0;
    int contentHeight = 0;
    std::unique_ptr<jsExecStateTag> page;
    bool pageReady = false;
    // Page calls that arrived before the page's document-ready event reached the launcher.
    struct Call {
        uint32_t serial = 0;
        std::string global; // empty: a function bound by name
        std::string name;
        std::vector<std::string> args;
    };
    std::vector<Call> earlyCalls;
    // Calls of the page that reached nothing the launcher gave it.
    webengine::PageRefusals refusedCalls;

    // ---- engine thread ---------------------------------------------------------------------------------------
    GtkWidget* offscreen = nullptr;
    WebKitWebView* web = nullptr;
    uint32_t engineSerial = 0; // the document now committed in the view
    bool loadFailed = false;   // the load in progress already reported its failure
    unsigned hangCheck = 0;    // the timer that judges the unanswering web process hung (0: none running)
    webengine::HangProbe* hangProbe = nullptr; // the question to the web process the check waits on
    // The spare view for the next view is made once this view has drawn its first loaded page, so that
    // making it does not slow that page.
    bool spareWanted = true;
    bool pageLoaded = false;
    std::string token;       // proves a message comes from the script this library put into the page
    std::string launcherUrl; // the address the launcher itself last asked the view to load
    std::string shownUrl;    // the address of the page shown now, kept past its web process's end (WebKit's is not)
    webengine::PageRefusals refusedNavigations;

    // ---- both: the last frame, written by the engine thread, painted by the UI thread ------------------------
    std::mutex frameMutex;
    std::unique_ptr<gui::Bitmap> frame;
    int scale = 1;
    std::atomic<bool> repaintQueued{false};
    // Frames copied and painted, for measurements.
    std::atomic<int> framesCopied{0};
};

namespace webengine {

// Creates a view inside `parent` (a window of the launcher's layer); null when the parent is not a window or
// the engine is not running. UI thread.
wkeWebView CreateView(HWND parent, int x, int y, int width, int height);
bool IsLiveView(wkeWebView view);
// The views whose windows still exist.
std::vector<wkeWebView> LiveViewList();

// Launcher calls, from the UI thread; each is queued to the engine thread.
void LoadUrl(wkeWebView view, const std::string& url);
void LoadHtml(wkeWebView view, const std::string& html);
void StopLoading(wkeWebView view);
void ResizeView(wkeWebView view, int width, int height);
void ShowView(wkeWebView view, bool show);
void SetUserAgent(wkeWebView view, const std::string& userAgent);
void SetBackground(wkeWebView view, unsigned int rgb);
void FocusView(wkeWebView view);
// A key-down for the page with the Ctrl, Shift and Alt state of the key message being handled (`alt`: it came
// as a system key). False when the key is not one for the page.
bool SendKeyDown(wkeWebView view, unsigned int virtualKey, bool alt = false);
void SetEvent(wkeWebView view, ViewEvent event, wkeEventCallback callback, void* param);

// Defines `name` on the page's window as an object whose methods reach the launcher (the record set with
// jsSetGlobal). UI thread.
void DefinePageGlobal(wkeWebView view, const std::string& name);
// A function every later page gets under `name`; calls run `fn` on the UI thread.
void BindGlobalFunction(const std::string& name, wkeJsNativeFunction fn, void* param);

// Ends the web processes, then releases every view's WebKit side and the library's WebKit context; engine thread,
// at process exit.
void ReleaseAllOnEngine();

} // namespace webengine
