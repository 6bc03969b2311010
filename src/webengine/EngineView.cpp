#include "webengine/EngineView.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/gui/canvas/Canvas.h"
#include "platform/gui/window/CaretPlace.h"
#include "platform/gui/window/Input.h"
#include "platform/gui/window/Wnd.h"
#include "platform/msg/Payload.h"
#include "ui/WebEngine.h"
#include "webengine/EngineThread.h"
#include "webengine/PageCaret.h"
#include "webengine/PageKeys.h"
#include "webengine/PageScript.h"
#include "webengine/ScriptAddress.h"
#include "webengine/ViewParts.h"
#include "webengine/WebContext.h"
#include "webengine/WebProcessMemory.h"
#include "webengine/WebProcesses.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <utility>

namespace webengine {
namespace {

// A std::function<void()> payload in lParam, run on the view window's thread.
constexpr UINT kMsgRunOnUi = WM_APP + 0x2E0;

std::set<wkeWebView>& LiveViews() {
    static std::set<wkeWebView> views;
    return views;
}

std::mutex g_boundMutex;
struct BoundFunction {
    std::string name;
    wkeJsNativeFunction fn = nullptr;
    void* param = nullptr;
};
std::vector<BoundFunction>& BoundFunctions() {
    static std::vector<BoundFunction> functions;
    return functions;
}

std::string NewToken() {
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i)
        token += digits[random() % 16];
    return token;
}

// Runs `work` on the UI thread that owns the view's window; dropped (freed) when the window is gone.
void RunOnUi(wkeWebView view, std::function<void()> work);

template <typename Callback>
Callback Registered(wkeWebView view, ViewEvent event, void** param) {
    const auto& registration = view->events[static_cast<int>(event)];
    *param = registration.param;
    return reinterpret_cast<Callback>(registration.callback);
}

// ---- UI thread: what the engine reports -------------------------------------------------------------------

void StartPage(wkeWebView view, uint32_t serial, const std::string& url) {
    view->refusedCalls.PageEnded();
    view->page = std::make_unique<jsExecStateTag>(serial); // the old page's records are finalized here
    view->pageReady = false;
    view->earlyCalls.clear();
    view->contentWidth = 0;
    view->contentHeight = 0;
    view->url = url;
}

void ReportLoadingFinish(wkeWebView view, const std::string& url, wkeLoadingResult result, const std::string& reason) {
    void* param = nullptr;
    auto callback = Registered<wkeLoadingFinishCallback>(view, ViewEvent::OnLoadingFinish, &param);
    if (!callback)
        return;
    wkeStringTag urlText{url};
    wkeStringTag reasonText{reason};
    callback(view, param, &urlText, result, &reasonText);
}

void ReportTextChange(wkeWebView view, ViewEvent event, const std::string& text) {
    void* param = nullptr;
    auto callback = Registered<void (*)(wkeWebView, void*, wkeString)>(view, event, &param);
    if (!callback)
        return;
    wkeStringTag value{text};
    callback(view, param, &value);
}

void DispatchCall(wkeWebView view, const wkeWebViewTag::Call& call) {
    jsExecStateTag* page = view->page.get();
    if (!page || page->serial != call.serial)
        return;
    const size_t valueMark = page->values.size();
    const size_t recordMark = page->records.size();
    if (call.global.empty()) {
        std::lock_guard lock(g_boundMutex);
        for (const BoundFunction& bound : BoundFunctions())
            if (bound.name == call.name && bound.fn) {
                bound.fn(page, bound.param);
                break;
            }
    } else {
        auto global = page->globals.find(call.global);
        const jsExecStateTag::Value* holder = global == page->globals.end() ? nullptr : page->Find(global->second);
        if (!holder || !holder->data || !holder->data->propertyGet) {
            // The launcher did not give this page the object: the call reaches nothing.
            view->refusedCalls.Refused(view->url, L"a call of " + Utf8ToWide(call.global) + L"." +
                                                      Utf8ToWide(call.name) + L", which the launcher did not give");
            return;
        }
        const jsValue function = holder->data->propertyGet(page, global->second, call.name.c_str());
        const jsExecStateTag::Value* target = page->Find(function);
        // Taken before the arguments are added: adding values may move the one `target` points at.
        tagjsData* record = target && target->kind == jsExecStateTag::Value::Function ? target->data : nullptr;
        if (record && record->callAsFunction) {
            std::vector<jsValue> args;
            for (const std::string& text : call.args)
                args.push_back(page->AddText(text));
            record->callAsFunction(page, function, args.data(), static_cast<int>(args.size()));
        }
    }
    // The page never holds the native objects made for this call: they go now, as a collector would take them.
    if (view->page.get() == page)
        page->ReleaseAfter(valueMark, recordMark);
}

void PageReady(wkeWebView view, uint32_t serial) {
    if (!view->page || view->page->serial != serial)
        return;
    view->pageReady = true;
    void* param = nullptr;
    if (auto callback = Registered<wkeDocumentReadyCallback>(view, ViewEvent::OnDocumentReady, &param))
        callback(view, param);
    // Calls the page made before it was ready now find what the launcher defined in the callback.
    std::vector<wkeWebViewTag::Call> calls = std::move(view->earlyCalls);
    view->earlyCalls.clear();
    for (const auto& call : calls)
        if (IsLiveView(view))
            DispatchCall(view, call);
}

void PageCalled(wkeWebView view, wkeWebViewTag::Call call) {
    if (!view->page || view->page->serial != call.serial)
        return;
    if (!view->pageReady) {
        if (view->earlyCalls.size() < 64)
            view->earlyCalls.push_back(std::move(call));
        return;
    }
    DispatchCall(view, call);
}

} // namespace

// The child window that shows the view's pixels and takes its input.
class ViewWindow : public CWnd {
public:
    explicit ViewWindow(wkeWebView view) : m_view(view) {
        m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) {
            Paint(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
            return 1;
        });
        m_map.On(kMsgRunOnUi, [](WPARAM, LPARAM lParam) {
            if (auto work = platform::TakePayload<std::function<void()>>(static_cast<uintptr_t>(lParam)))
                (*work)();
            return 0;
        });
        for (UINT message :
             {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MOUSEMOVE})
            m_map.On(message, [this, message](WPARAM wParam, LPARAM lParam) {
                ForwardMouse(message, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                return 0;
            });
        m_map.On(WM_MOUSEWHEEL, [this](WPARAM wParam, LPARAM lParam) {
            POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(&point);
            ForwardWheel(static_cast<short>(HIWORD(wParam)), point.x, point.y);
            return 0;
        });
        for (UINT message : {WM_KEYDOWN, WM_SYSKEYDOWN})
            m_map.On(message, [this, message](WPARAM wParam, LPARAM) {
                ForwardKey(static_cast<unsigned int>(wParam), message == WM_SYSKEYDOWN);
                return 0;
            });
        m_map.On(WM_CHAR, [this](WPARAM wParam, LPARAM) {
            ForwardChar(static_cast<unsigned int>(wParam));
            return 0;
        });
        // The page follows the launcher's keyboard: a click on the tree takes the caret out of the page's field.
        for (UINT message : {WM_SETFOCUS, WM_KILLFOCUS})
            m_map.On(message, [this, message](WPARAM, LPARAM) {
                ForwardFocus(message == WM_SETFOCUS);
                return 0;
            });
        m_map.On(WM_DESTROY, [this](WPARAM, LPARAM) {
            Detach();
            return 0;
        });
    }
    ~ViewWindow() override { DestroyWindow(); }

protected:
    // The window layer has no owner for this object once its window is gone.
    void PostNcDestroy() override { delete this; }

private:
    void Paint(CDC* dc);
    void ForwardMouse(UINT message, WPARAM keys, int x, int y);
    void ForwardWheel(int delta, int x, int y);
    void ForwardFocus(bool in);
    void ForwardChar(unsigned int character);
    void ForwardKey(unsigned int virtualKey, bool alt);
    void Detach();

    wkeWebView m_view;
};

namespace {

void RunOnUi(wkeWebView view, std::function<void()> work) {
    // The window pointer is read on the engine thread only as a handle to post to; the window layer refuses
    // handles that are gone.
    HWND target = view->windowHandle.load();
    if (!target)
        return;
    // The message owns the work: it is freed with the message when the window or its queue goes first.
    platform::PostWithPayload(target, kMsgRunOnUi, 0, std::make_unique<std::function<void()>>(std::move(work)));
}

} // namespace
} // namespace webengine

namespace webengine {
namespace {

// ---- engine thread ----------------------------------------------------------------------------------------

wkeNavigationType NavigationTypeOf(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return 0;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return 1;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return 2;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return 3;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return 4;
    default:
        return 5;
    }
}

std::string UriOf(WebKitWebView* web) {
    const char* uri = webkit_web_view_get_uri(web);
    return uri ? uri : "";
}

// Views whose WebKit side exists; engine thread only.
std::vector<wkeWebView>& EngineViews() {
    static std::vector<wkeWebView> views;
    return views;
}

// Script boxes of pages waiting for the player. The views share one web process, which waits with them.
int& BoxesWaitingCount() {
    static int count = 0;
    return count;
}
bool BoxesWaiting() {
    return BoxesWaitingCount() > 0;
}
// Script boxes pages have asked for so far: each is a sign of life of the web process.
unsigned& BoxesAskedCount() {
    static unsigned count = 0;
    return count;
}

WebKitWebView* AnyLiveWeb() {
    return EngineViews().empty() ? nullptr : EngineViews().front()->web;
}

// Copies the offscreen window's pixels into the view's frame and has the view's window repaint, unless no
// pixel changed: a page loading in one view redraws the others too, and those damages then cost the launcher's
// window nothing.
void CopyFrame(wkeWebView view) {
    if (!view->offscreen)
        return;
    cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(view->offscreen));
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return; // ViewParts makes every offscreen surface an image in memory
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int scale = std::max(1, gtk_widget_get_scale_factor(view->offscreen));
    bool changed = false;
    {
        std::lock_guard lock(view->frameMutex);
        changed =
            !view->frame || view->frame->Width() != width || view->frame->Height() != height || view->scale != scale;
        if (changed)
            view->frame = std::make_unique<gui::Bitmap>(width, height);
        view->scale = scale;
        view->frame->Flush();
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            const unsigned char* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
            uint32_t* target = view->frame->Row(y);
            if (changed || std::memcmp(target, source, rowBytes) != 0) {
                std::memcpy(target, source, rowBytes);
                changed = true;
            }
        }
        if (changed)
            view->frame->MarkDirty();
    }
    if (view->spareWanted && view->pageLoaded) {
        view->spareWanted = false;
        KeepSpareReady(width / scale, height / scale, AnyLiveWeb);
    }
    if (!changed)
        return;
    ++view->framesCopied;
    if (!view->repaintQueued.exchange(true))
        RunOnUi(view, [view] {
            view->repaintQueued = false;
            if (view->window)
                view->window->Invalidate(FALSE);
        });
}

gboolean OnDamage(GtkWidget*, GdkEvent*, gpointer data) {
    CopyFrame(static_cast<wkeWebView>(data));
    return FALSE;
}

void OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        view->loadFailed = false;
        break;
    case WEBKIT_LOAD_COMMITTED: {
        view->refusedNavigations.PageEnded();
        const uint32_t serial = ++view->engineSerial;
        RunOnUi(view, [view, serial, url = UriOf(web)] { StartPage(view, serial, url); });
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        view->pageLoaded = true;
        if (!view->loadFailed)
            RunOnUi(view, [view, url = UriOf(web)] { ReportLoadingFinish(view, url, WKE_LOADING_SUCCEEDED, ""); });
        break;
    default:
        break;
    }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    view->loadFailed = true;
    const bool cancelled =
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    RunOnUi(view, [view, url = std::string(uri ? uri : ""), cancelled,
                   reason = std::string(error && error->message ? error->message : "load failed")] {
        ReportLoadingFinish(view, url, cancelled ? WKE_LOADING_CANCELED : WKE_LOADING_FAILED, reason);
    });
    return TRUE; // the launcher shows its own page, never WebKit's error page
}

void OnTitle(WebKitWebView* web, GParamSpec*, gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    const char* title = webkit_web_view_get_title(web);
    RunOnUi(view, [view, text = std::string(title ? title : "")] {
        view->title = text;
        ReportTextChange(view, ViewEvent::OnTitleChanged, text);
    });
}

void OnUri(WebKitWebView* web, GParamSpec*, gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    const std::string url = UriOf(web);
    if (!url.empty())
        view->shownUrl = url;
    RunOnUi(view, [view, url] { ReportTextChange(view, ViewEvent::OnURLChanged, url); });
}

// A navigation waiting for the launcher's answer; applied on the engine thread when the answer (or its loss,
// when the view's window went away first) arrives.
struct PendingDecision {
    WebKitPolicyDecision* decision = nullptr;
    wkeWebView view = nullptr;
    bool allow = false;
    std::string loadHere; // a new-window request the launcher let through opens in this view
    ~PendingDecision() {
        RunOnEngine([decision = decision, view = view, allow = allow, loadHere = loadHere] {
            if (allow && loadHere.empty())
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            if (allow && !loadHere.empty() && view->web)
                webkit_web_view_load_uri(view->web, loadHere.c_str());
            g_object_unref(decision);
        });
    }
};

// Counts and logs a navigation or new window the view does not go to: `url` is no web address.
void RefuseNavigation(wkeWebView view, const std::string& url, bool newWindow) {
    const std::wstring what = newWindow ? L"a new window for " : L"a navigation to ";
    view->refusedNavigations.Refused(UriOf(view->web), what + RefusedAddressText(url));
}

bool AskNavigation(wkeWebView view, wkeNavigationType type, const std::string& url) {
    void* param = nullptr;
    auto callback = Registered<wkeNavigationCallback>(view, ViewEvent::OnNavigation, &param);
    if (!callback)
        return true;
    wkeStringTag text{url};
    return callback(view, param, type, &text);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* requested = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = requested ? requested : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && url == "about:blank")
        return FALSE; // the launcher's own HTML texts
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // Web addresses only, whoever asks: a link, a script, a form, a frame or a new window. A new window is shown
    // in this view, so without this a page could open there what WebKit refuses to navigate to. The launcher's
    // own load of its own page (the favourites page is a file) is the launcher's to decide.
    const bool launcherLoad = !newWindow && url == view->launcherUrl;
    if (!launcherLoad && !IsWebViewAddress(url)) {
        RefuseNavigation(view, url, newWindow);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const wkeNavigationType navigation = NavigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    auto pending = std::make_shared<PendingDecision>();
    pending->decision = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    pending->view = view;
    RunOnUi(view, [pending, view, navigation, url, newWindow] {
        if (newWindow) {
            void* param = nullptr;
            using CreateViewCallback = wkeWebView (*)(wkeWebView, void*, wkeNavigationType, wkeString, const void*);
            if (auto create = Registered<CreateViewCallback>(view, ViewEvent::OnCreateView, &param)) {
                wkeStringTag text{url};
                create(view, param, navigation, &text, nullptr);
                return; // the launcher opened it its own way, or not at all
            }
            pending->loadHere = url;
        }
        pending->allow = AskNavigation(view, navigation, url);
    });
    return TRUE;
}

std::string StringProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value && jsc_value_is_string(value)) {
        char* bytes = jsc_value_to_string(value);
        text = bytes ? bytes : "";
        g_free(bytes);
    }
    if (value)
        g_object_unref(value);
    return text;
}

int IntProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    const int number = value && jsc_value_is_number(value) ? jsc_value_to_int32(value) : 0;
    if (value)
        g_object_unref(value);
    return number;
}

std::vector<std::string> TextList(JSCValue* object, const char* name) {
    std::vector<std::string> texts;
    JSCValue* list = jsc_value_object_get_property(object, name);
    if (list && jsc_value_is_array(list)) {
        const int count = std::min(IntProperty(list, "length"), 16);
        for (int i = 0; i < count; ++i) {
            JSCValue* item = jsc_value_object_get_property_at_index(list, static_cast<guint>(i));
            char* bytes = item ? jsc_value_to_string(item) : nullptr;
            texts.emplace_back(bytes ? bytes : "");
            g_free(bytes);
            if (item)
                g_object_unref(item);
        }
    }
    if (list)
        g_object_unref(list);
    return texts;
}

void ProbeWebProcess(wkeWebView view); // the hang check, below

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (!message || !jsc_value_is_object(message) || StringProperty(message, "k") != view->token)
        return;
    const uint32_t serial = view->engineSerial;
    const std::string kind = StringProperty(message, "t");
    if (kind == "ready") {
        RunOnUi(view, [view, serial] { PageReady(view, serial); });
    } else if (kind == "size") {
        const int width = IntProperty(message, "w");
        const int height = IntProperty(message, "h");
        RunOnUi(view, [view, serial, width, height] {
            if (view->page && view->page->serial == serial) {
                view->contentWidth = width;
                view->contentHeight = height;
            }
        });
    } else if (kind == "press") {
        ProbeWebProcess(view);
    } else if (kind == "refused") {
        RefuseNavigation(view, StringProperty(message, "u"), IntProperty(message, "w") != 0);
    } else if (kind == "call") {
        wkeWebViewTag::Call call{serial, StringProperty(message, "g"), StringProperty(message, "n"),
                                 TextList(message, "a")};
        RunOnUi(view, [view, call = std::move(call)]() mutable { PageCalled(view, std::move(call)); });
    }
}

// ---- the end of a web process -------------------------------------------------------------------------------

// Views whose web process ended. WebKit reports the end to each view of the process in turn; they are reported on
// together, with one log line, once all are in.
struct EndedProcess {
    std::vector<wkeWebView> views;
    WebKitWebProcessTerminationReason reason = WEBKIT_WEB_PROCESS_CRASHED;
    guint report = 0; // the idle source that reports them
    // Set when this library ended the process itself (it stopped answering, it went past its memory bound): what
    // the log line says and what the launcher hears as the reason.
    std::wstring what;
    std::string why;
};

EndedProcess& TheEndedProcess() {
    static EndedProcess ended;
    return ended;
}

// The library is ending a web process: its end, when WebKit reports it, is said so.
void NoteEnding(std::wstring what, std::string why) {
    TheEndedProcess().what = std::move(what);
    TheEndedProcess().why = std::move(why);
}

// The view's page is gone with its process. The launcher hears it as the failure of its own last load (the
// built-in pages are "about:blank"), whatever page the view came to from there by links, redirects or scripts:
// the launcher's windows recover from a failure of their own address, and would take another as a part of the
// page failing.
void EndPage(wkeWebView view, const std::string& why) {
    const uint32_t serial = ++view->engineSerial; // messages of the dead page are dropped from here on
    const std::string launcherPage = view->launcherUrl.empty() ? "about:blank" : view->launcherUrl;
    RunOnUi(view, [view, serial, shown = view->shownUrl, launcherPage, why] {
        StartPage(view, serial, shown);
        ReportLoadingFinish(view, launcherPage, WKE_LOADING_FAILED, why);
    });
}

gboolean ReportEndedProcess(gpointer) {
    EndedProcess& ended = TheEndedProcess();
    ended.report = 0;
    const std::vector<wkeWebView> views = std::exchange(ended.views, {});
    std::wstring what = std::exchange(ended.what, {});
    std::string why = std::exchange(ended.why, {});
    if (views.empty())
        return G_SOURCE_REMOVE; // their windows went meanwhile
    if (what.empty()) {
        switch (ended.reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            what = L"the web process crashed";
            why = "web process crashed";
            break;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            what = L"the web process went past its memory bound of " + std::to_wstring(WebProcessMemoryBoundMb()) +
                   L" MB and was ended";
            why = "web process exceeded its memory limit";
            break;
        default:
            what = L"the web process was stopped";
            why = "web process stopped";
            break;
        }
    }
    std::vector<std::string> shown;
    for (wkeWebView view : views)
        if (!view->shownUrl.empty() && std::ranges::find(shown, view->shownUrl) == shown.end())
            shown.push_back(view->shownUrl);
    std::wstring pages;
    for (const std::string& url : shown)
        pages += (pages.empty() ? L"" : L", ") + Utf8ToWide(url);
    LogLine(L"web engine: " + what + L" while showing " + (pages.empty() ? L"no page" : pages) +
            L"; the views hear that their pages failed, and their next loads start a new web process");
    for (wkeWebView view : views)
        EndPage(view, why);
    return G_SOURCE_REMOVE;
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    EndedProcess& ended = TheEndedProcess();
    ended.views.push_back(static_cast<wkeWebView>(data));
    ended.reason = reason;
    if (!ended.report)
        ended.report = g_idle_add_full(G_PRIORITY_HIGH_IDLE, ReportEndedProcess, nullptr, nullptr);
}

// The answer to one script box of a page, sent to the engine thread once: by the launcher's callback, or with the
// box's default answer (OK for an alert, Cancel otherwise) when the work carrying it is dropped unanswered (the
// view's window went first).
class BoxAnswer {
public:
    explicit BoxAnswer(WebKitScriptDialog* dialog) : m_dialog(dialog) {}
    BoxAnswer(const BoxAnswer&) = delete;
    BoxAnswer& operator=(const BoxAnswer&) = delete;
    ~BoxAnswer() { Send(false, {}); }

    void Send(bool ok, std::string text) {
        WebKitScriptDialog* dialog = std::exchange(m_dialog, nullptr);
        if (!dialog)
            return;
        RunOnEngine([dialog, ok, text = std::move(text)] {
            switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, ok);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                if (ok) // without a text the page's prompt returns null, as on Cancel
                    webkit_script_dialog_prompt_set_text(dialog, text.c_str());
                break;
            default:
                break;
            }
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
            --BoxesWaitingCount();
        });
    }

private:
    WebKitScriptDialog* m_dialog;
};

// What a page's leave-page question says (WebKit gives no text of the page's own for it).
constexpr char kLeavePageText[] = "要离开此网页吗？您所做的更改可能不会保存。";

// UI thread: the launcher's callback for the box answers it; without one the box takes its default answer.
void AskBox(wkeWebView view, WebKitScriptDialogType type, const std::string& message, const std::string& defaultText,
            BoxAnswer& answer) {
    void* param = nullptr;
    wkeStringTag messageText{message};
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        if (auto callback = Registered<wkeAlertBoxCallback>(view, ViewEvent::OnAlertBox, &param))
            callback(view, param, &messageText);
        answer.Send(true, {});
        return;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        if (auto callback = Registered<wkeConfirmBoxCallback>(view, ViewEvent::OnConfirmBox, &param))
            answer.Send(callback(view, param, &messageText), {});
        else // no one to ask: a leave-page question lets the page go
            answer.Send(type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM, {});
        return;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        if (auto callback = Registered<wkePromptBoxCallback>(view, ViewEvent::OnPromptBox, &param)) {
            wkeStringTag defaultResult{defaultText};
            wkeStringTag result{};
            const bool ok = callback(view, param, &messageText, &defaultResult, &result);
            answer.Send(ok, result.text);
        }
        return;
    default:
        return;
    }
}

// A page's alert, confirm, prompt or leave-page question. The box is answered on the launcher's UI thread while
// the engine goes on: WebKit keeps the page's script waiting until the dialog object is closed with the answer.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const char* message = webkit_script_dialog_get_message(dialog);
    std::string text = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM ? kLeavePageText : message ? message : "";
    std::string defaultText;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT)
        if (const char* proposed = webkit_script_dialog_prompt_get_default_text(dialog))
            defaultText = proposed;
    ++BoxesWaitingCount();
    ++BoxesAskedCount();
    auto answer = std::make_shared<BoxAnswer>(webkit_script_dialog_ref(dialog));
    RunOnUi(view, [view, type, text = std::move(text), defaultText = std::move(defaultText), answer] {
        AskBox(view, type, text, defaultText, *answer);
    });
    return TRUE;
}

// The hang check. WebKit reports a web process that leaves input or a load unanswered for 3 s, but it times them
// all with one timer per process, which the end of any of them stops: a page that hangs in its handler of a click
// that came right after another view's load is never reported. So the library asks the process itself: a script
// of one number, run in a world of its own that the page does not see, which the process answers only once its
// main thread is free. It asks when a press reaches the page (the page's script reports it before the page's own
// handlers run) and when WebKit reports the process not answering; a question left unanswered for the grace
// judges the process hung, and it is stopped.

// How long the web process may leave the question unanswered before it is judged hung and stopped: a start on a
// busy machine or a heavy page can take that long and still come back, and stopping the process ends the pages of
// every view (they share it).
constexpr guint kHungAfterSeconds = 20;
constexpr char kProbeWorld[] = "launcher-hang-check";

} // namespace

// One question to a view's web process, freed when WebKit completes it (answered, or failed with the page).
struct HangProbe {
    wkeWebView view;     // null once the view no longer waits for it
    unsigned boxesAsked; // the boxes pages had asked for when it was asked, or at the check's last look
};

namespace {

void StopHangCheck(wkeWebView view) {
    if (view->hangCheck)
        g_source_remove(std::exchange(view->hangCheck, 0));
    if (view->hangProbe)
        std::exchange(view->hangProbe, nullptr)->view = nullptr;
}

gboolean OnHangCheck(gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    HangProbe* probe = view->hangProbe;
    if (probe && (BoxesWaiting() || probe->boxesAsked != BoxesAskedCount())) {
        // The process asked the player something meanwhile, or waits for the answer: it lives, and a page's box
        // holds its main thread (the question waits behind the box) as it should.
        probe->boxesAsked = BoxesAskedCount();
        return G_SOURCE_CONTINUE;
    }
    view->hangCheck = 0;
    if (!probe || !view->web)
        return G_SOURCE_REMOVE;
    StopHangCheck(view);
    NoteEnding(L"the web process stopped answering and was stopped", "web process stopped answering");
    webkit_web_view_terminate_web_process(view->web); // reported through web-process-terminated
    return G_SOURCE_REMOVE;
}

// Any end of the question proves the process took it: its answer, or the failure of a page that went meanwhile
// (a process that crashed is reported through web-process-terminated).
void OnProbeAnswered(GObject* web, GAsyncResult* result, gpointer data) {
    std::unique_ptr<HangProbe> probe(static_cast<HangProbe*>(data));
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web), result, nullptr))
        g_object_unref(value);
    if (probe->view)
        StopHangCheck(probe->view);
}

// Asks the view's web process to answer, unless a question is already on its way; the hang check runs until the
// answer comes.
void ProbeWebProcess(wkeWebView view) {
    if (!view->web || view->hangProbe)
        return;
    view->hangProbe = new HangProbe{view, BoxesAskedCount()};
    webkit_web_view_evaluate_javascript(view->web, "0", -1, kProbeWorld, nullptr, nullptr, OnProbeAnswered,
                                        view->hangProbe);
    if (!view->hangCheck)
        view->hangCheck = g_timeout_add_seconds(kHungAfterSeconds, OnHangCheck, view);
}

// WebKit's report that the process answers again is not taken: only the process's answer ends the check.
void OnResponsive(WebKitWebView* web, GParamSpec*, gpointer data) {
    if (!webkit_web_view_get_is_web_process_responsive(web))
        ProbeWebProcess(static_cast<wkeWebView>(data));
}

// The view shows no menu of its own on a right click: the launcher asks for none, and WebKit's stock menu would
// come up away from the pointer (the view lives in an offscreen window) with entries that do nothing here. The
// page has had its contextmenu event by then.
gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

// WebKit hands a key press the page left unhandled on to the view's window, as to any GTK widget's parent. Undo
// and redo are such keys: WebKit binds no key to them, and the page had the keydown to take them first. The press
// goes on through the window all the same: WebKit waits to see it come back to the view, and would otherwise take
// the next key typed for it and drop that.
gboolean OnKeyLeftByPage(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto view = static_cast<wkeWebView>(data);
    const PageEdit edit = PageEditOf(key->keyval, key->state);
    if (edit != PageEdit::Nothing && view->web)
        webkit_web_view_execute_editing_command(
            view->web, edit == PageEdit::Undo ? WEBKIT_EDITING_COMMAND_UNDO : WEBKIT_EDITING_COMMAND_REDO);
    return FALSE;
}

void CreateOnEngine(wkeWebView view, int width, int height, const std::string& script) {
    // Views share one web process: the first view's, or the spare's when it is the first.
    const ViewParts parts = TakeViewParts(width, height, AnyLiveWeb());
    view->offscreen = parts.offscreen;
    view->web = parts.web;
    WebKitWebView* web = parts.web;
    // The caret of the page's focused field, for the launcher's input method (PageCaret.h).
    FollowPageCaret(web, [view](int x, int y, int width, int height) {
        RunOnUi(view, [view, x, y, width, height] {
            if (IsLiveView(view) && view->window)
                gui::ShowCaretAt(*view->window, RECT{x, y, x + width, y + height});
        });
    });
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
    g_signal_connect(content, (std::string("script-message-received::") + kMessageHandlerName).c_str(),
                     G_CALLBACK(OnScriptMessage), view);
    webkit_user_content_manager_register_script_message_handler(content, kMessageHandlerName);
    WebKitUserScript* userScript =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, userScript);
    webkit_user_script_unref(userScript);
    g_signal_connect(view->offscreen, "damage-event", G_CALLBACK(OnDamage), view);
    g_signal_connect(web, "load-changed", G_CALLBACK(OnLoadChanged), view);
    g_signal_connect(web, "load-failed", G_CALLBACK(OnLoadFailed), view);
    g_signal_connect(web, "notify::title", G_CALLBACK(OnTitle), view);
    g_signal_connect(web, "notify::uri", G_CALLBACK(OnUri), view);
    g_signal_connect(web, "decide-policy", G_CALLBACK(OnDecidePolicy), view);
    g_signal_connect(web, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), view);
    g_signal_connect(web, "notify::is-web-process-responsive", G_CALLBACK(OnResponsive), view);
    g_signal_connect(web, "script-dialog", G_CALLBACK(OnScriptDialog), view);
    g_signal_connect(web, "context-menu", G_CALLBACK(OnContextMenu), view);
    g_signal_connect(view->offscreen, "key-press-event", G_CALLBACK(OnKeyLeftByPage), view);
    // A selection in the page drawn as the launcher's own fields draw theirs; the page's own rules still win.
    WebKitUserStyleSheet* selection = webkit_user_style_sheet_new(
        "::selection { background: #1f5faf; color: #ffffff; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, selection);
    webkit_user_style_sheet_unref(selection);
    EngineViews().push_back(view);
    // WebKit registered its exit handlers while making the first view; ours, registered after them, runs
    // before them and releases the views and the context while WebKit still stands.
    static bool stopRegistered = false;
    if (!stopRegistered) {
        stopRegistered = true;
        std::atexit([] { StopEngineThread(ReleaseAllOnEngine); });
        WatchWebProcessMemory([](const std::wstring& why) {
            NoteEnding(L"the web process " + why + L", and was ended", "web process exceeded its memory limit");
        });
    }
}

void ReleaseOnEngine(wkeWebView view) {
    GtkWidget* offscreen = view->offscreen;
    WebKitWebView* web = view->web;
    if (!offscreen || !web)
        return;
    view->offscreen = nullptr;
    view->web = nullptr;
    StopHangCheck(view);
    view->refusedNavigations.PageEnded();
    std::erase(EngineViews(), view);
    std::erase(TheEndedProcess().views, view);
    g_signal_handlers_disconnect_by_data(web, view);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(web), view);
    g_signal_handlers_disconnect_by_data(offscreen, view);
    gtk_widget_destroy(offscreen);
}

GdkDevice* Pointer() {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

GdkDevice* Keyboard() {
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

guint32 EventTime() {
    return static_cast<guint32>(g_get_monotonic_time() / 1000);
}

// Delivers a made-up GDK event to the WebKit view as if its window had received it.
void Deliver(wkeWebView view, GdkEvent* event) {
    if (BoxesWaiting()) {
        // The web process waits for the box's answer: input sent to it now would go unanswered, and WebKit
        // would judge the process hung. The launcher's box is modal anyway.
        gdk_event_free(event);
        return;
    }
    gdk_event_set_device(event,
                         event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE ? Keyboard() : Pointer());
    gtk_widget_event(GTK_WIDGET(view->web), event);
    gdk_event_free(event);
}

GdkWindow* ViewGdkWindow(wkeWebView view) {
    return view->web ? gtk_widget_get_window(GTK_WIDGET(view->web)) : nullptr;
}

void SendButton(wkeWebView view, GdkEventType type, guint button, int x, int y, guint state) {
    GdkWindow* window = ViewGdkWindow(view);
    if (!window)
        return;
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = EventTime();
    event->button.x = event->button.x_root = x;
    event->button.y = event->button.y_root = y;
    event->button.button = button;
    event->button.state = state;
    Deliver(view, event);
}

void SendMotion(wkeWebView view, int x, int y, guint state) {
    GdkWindow* window = ViewGdkWindow(view);
    if (!window)
        return;
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.time = EventTime();
    event->motion.x = event->motion.x_root = x;
    event->motion.y = event->motion.y_root = y;
    event->motion.state = state;
    Deliver(view, event);
}

void SendScroll(wkeWebView view, int delta, int x, int y) {
    GdkWindow* window = ViewGdkWindow(view);
    if (!window)
        return;
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(window));
    event->scroll.time = EventTime();
    event->scroll.x = event->scroll.x_root = x;
    event->scroll.y = event->scroll.y_root = y;
    event->scroll.direction = delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
    Deliver(view, event);
}

void SendKey(wkeWebView view, guint keyval, guint state) {
    GdkWindow* window = ViewGdkWindow(view);
    if (!window || !keyval)
        return;
    guint16 hardwareKey = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0)
        hardwareKey = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.time = EventTime();
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.hardware_keycode = hardwareKey;
        Deliver(view, event);
    }
}

KeyModifiers ModifiersNow(bool alt) {
    return {GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0, alt || GetKeyState(VK_MENU) < 0};
}

// Tells the page it has the keyboard (`in`) or lost it: a field then draws its caret, or stops drawing it and
// hears its blur.
void FocusOnEngine(wkeWebView view, bool in) {
    GdkWindow* window = ViewGdkWindow(view);
    if (!window)
        return;
    if (in)
        gtk_widget_grab_focus(GTK_WIDGET(view->web));
    // A focus event on the offscreen window itself would reach the X server with a window it does not know.
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(window));
    event->focus_change.in = in ? TRUE : FALSE;
    gtk_widget_send_focus_change(GTK_WIDGET(view->web), event);
    gdk_event_free(event);
}

} // namespace

// ---- the view window, UI thread ---------------------------------------------------------------------------

void ViewWindow::Paint(CDC* dc) {
    if (!dc)
        return;
    auto canvas = dc->Canvas();
    if (!canvas)
        return;
    std::lock_guard lock(m_view->frameMutex);
    // Before the engine has drawn anything the view shows nothing of its own: what lies behind it (the dialog's
    // picture, the skin) shows through, never a white square.
    if (!m_view->frame)
        return;
    const gui::Bitmap& frame = *m_view->frame;
    if (m_view->scale == 1) {
        canvas->DrawImage(frame, 0, 0);
    } else {
        const RECT source{0, 0, frame.Width(), frame.Height()};
        const RECT target{0, 0, frame.Width() / m_view->scale, frame.Height() / m_view->scale};
        canvas->DrawImage(frame, target, source, gui::Sampling::Smooth);
    }
}

void ViewWindow::ForwardMouse(UINT message, WPARAM keys, int x, int y) {
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)
        SetFocus();
    guint state = 0;
    if (keys & MK_LBUTTON)
        state |= GDK_BUTTON1_MASK;
    if (keys & MK_SHIFT)
        state |= GDK_SHIFT_MASK;
    if (keys & MK_CONTROL)
        state |= GDK_CONTROL_MASK;
    wkeWebView view = m_view;
    RunOnEngine([view, message, state, x, y] {
        // WebKit pastes the primary selection where the middle button is released, as X desktops do.
        static constexpr struct {
            UINT message;
            guint button;
            bool release;
        } kButtons[] = {{WM_LBUTTONDOWN, 1, false}, {WM_LBUTTONUP, 1, true},  {WM_RBUTTONDOWN, 3, false},
                        {WM_RBUTTONUP, 3, true},    {WM_MBUTTONDOWN, 2, false}, {WM_MBUTTONUP, 2, true}};
        for (const auto& entry : kButtons)
            if (entry.message == message) {
                // A release names its own button as held, as GDK's releases do.
                const guint held = entry.release ? GDK_BUTTON1_MASK << (entry.button - 1) : 0;
                SendButton(view, entry.release ? GDK_BUTTON_RELEASE : GDK_BUTTON_PRESS, entry.button, x, y,
                           state | held);
                return;
            }
        SendMotion(view, x, y, state);
    });
}

void ViewWindow::ForwardWheel(int delta, int x, int y) {
    wkeWebView view = m_view;
    RunOnEngine([view, delta, x, y] { SendScroll(view, delta, x, y); });
}

void ViewWindow::ForwardChar(unsigned int character) {
    if (character < 0x20 || character == 0x7F)
        return; // control keys arrive as WM_KEYDOWN
    const guint keyval = gdk_unicode_to_keyval(character);
    wkeWebView view = m_view;
    RunOnEngine([view, keyval] { SendKey(view, keyval, 0); });
}

void ViewWindow::ForwardFocus(bool in) {
    wkeWebView view = m_view;
    RunOnEngine([view, in] { FocusOnEngine(view, in); });
}

void ViewWindow::ForwardKey(unsigned int virtualKey, bool alt) {
    SendKeyDown(m_view, virtualKey, alt);
}

void ViewWindow::Detach() {
    wkeWebView view = m_view;
    LiveViews().erase(view);
    view->window = nullptr;
    view->windowHandle = nullptr;
    view->refusedCalls.PageEnded();
    view->page.reset(); // the page ends with its window: its records are finalized now
    view->earlyCalls.clear();
    // The launcher can no longer name the view (it is not live), work queued for it before runs first, and its
    // signals are disconnected by the release: nothing refers to it after that.
    RunOnEngine([view] {
        ReleaseOnEngine(view);
        delete view;
    });
}

// ---- launcher calls, UI thread ----------------------------------------------------------------------------

std::vector<wkeWebView> LiveViewList() {
    return {LiveViews().begin(), LiveViews().end()};
}

bool IsLiveView(wkeWebView view) {
    return view && LiveViews().count(view) != 0;
}

wkeWebView CreateView(HWND parent, int x, int y, int width, int height) {
    CWnd* parentWindow = CWnd::FromHandle(parent);
    if (!parentWindow || !EngineRunning())
        return nullptr;
    auto* view = new wkeWebViewTag;
    view->token = NewToken();
    view->page = std::make_unique<jsExecStateTag>(0);
    auto* window = new ViewWindow(view);
    const RECT rect{x, y, x + width, y + height};
    if (!window->Create(L"WebView", L"", WS_CHILD | WS_VISIBLE, rect, parentWindow, 0)) {
        delete window;
        delete view;
        return nullptr;
    }
    view->window = window;
    view->windowHandle = window->GetSafeHwnd();
    // Never freed: the launcher may still hold the pointer after the window is gone; calls check LiveViews.
    LiveViews().insert(view);
    std::vector<std::string> functions;
    {
        std::lock_guard lock(g_boundMutex);
        for (const BoundFunction& bound : BoundFunctions())
            functions.push_back(bound.name);
    }
    RunOnEngine([view, width, height, script = PageScript(view->token, functions)] {
        CreateOnEngine(view, std::max(width, 1), std::max(height, 1), script);
    });
    return view;
}

void LoadUrl(wkeWebView view, const std::string& url) {
    if (IsScriptAddress(url)) {
        // WebKit would run it in the page the view shows now, without a navigation: script handed to a view from
        // outside is no page's own. The launcher hears of it as of a load that failed, and moves on.
        LogLine(L"web engine: refused to load " + RefusedAddressText(url) +
                L"; a view runs only its pages' own script");
        RunOnUi(view, [view, url] { ReportLoadingFinish(view, url, WKE_LOADING_FAILED, "not a web address"); });
        return;
    }
    RunOnEngine([view, url] {
        view->launcherUrl = url;
        if (view->web)
            webkit_web_view_load_uri(view->web, url.c_str());
    });
}

void LoadHtml(wkeWebView view, const std::string& html) {
    RunOnEngine([view, html] {
        view->launcherUrl.clear();
        if (view->web)
            webkit_web_view_load_html(view->web, html.c_str(), nullptr);
    });
}

void StopLoading(wkeWebView view) {
    RunOnEngine([view] {
        if (view->web)
            webkit_web_view_stop_loading(view->web);
    });
}

void ResizeView(wkeWebView view, int width, int height) {
    if (view->window)
        view->window->SetWindowPos(static_cast<HWND>(nullptr), 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    RunOnEngine([view, width = std::max(width, 1), height = std::max(height, 1)] {
        if (view->offscreen)
            SizeViewParts({view->offscreen, view->web}, width, height);
    });
}

void ShowView(wkeWebView view, bool show) {
    if (view->window)
        view->window->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void SetUserAgent(wkeWebView view, const std::string& userAgent) {
    RunOnEngine([view, userAgent] {
        if (view->web)
            webkit_settings_set_user_agent(webkit_web_view_get_settings(view->web), userAgent.c_str());
    });
}

void SetBackground(wkeWebView view, unsigned int rgb) {
    RunOnEngine([view, rgb] {
        if (!view->web)
            return;
        const GdkRGBA colour{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
        webkit_web_view_set_background_color(view->web, &colour);
    });
}

void FocusView(wkeWebView view) {
    if (view->window)
        view->window->SetFocus();
    RunOnEngine([view] { FocusOnEngine(view, true); });
}

bool SendKeyDown(wkeWebView view, unsigned int virtualKey, bool alt) {
    // Copy, cut and paste chords too: WebKit's clipboard lives on the engine's own X connection, where it owns and
    // reads CLIPBOARD like any other program, in turn with the input before the chord.
    const PageKey key = PageKeyOf(virtualKey, ModifiersNow(alt));
    if (!key.keysym)
        return false;
    RunOnEngine([view, key] { SendKey(view, key.keysym, key.state); });
    return true;
}

void SetEvent(wkeWebView view, ViewEvent event, wkeEventCallback callback, void* param) {
    view->events[static_cast<int>(event)] = {callback, param};
}

void DefinePageGlobal(wkeWebView view, const std::string& name) {
    if (!view->page || !IsScriptName(name))
        return;
    RunOnEngine([view, serial = view->page->serial, script = DefineGlobalScript(view->token, name)] {
        // Only into the page the launcher defined it for: a page that came after it gets nothing.
        if (view->web && view->engineSerial == serial)
            webkit_web_view_evaluate_javascript(view->web, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    });
}

void BindGlobalFunction(const std::string& name, wkeJsNativeFunction fn, void* param) {
    if (!IsScriptName(name) || !fn)
        return;
    std::lock_guard lock(g_boundMutex);
    for (BoundFunction& bound : BoundFunctions())
        if (bound.name == name) {
            bound = {name, fn, param};
            return;
        }
    BoundFunctions().push_back({name, fn, param});
}

void ReleaseAllOnEngine() {
    EndWebProcesses();
    const std::vector<wkeWebView> views = EngineViews();
    for (wkeWebView view : views)
        ReleaseOnEngine(view);
    ReleaseSpare();
    ReleaseWebContext();
}

} // namespace webengine
