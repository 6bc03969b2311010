// The names the launcher binds, with the types of ui/WebEngineApi.h. Everything here is called on the
// launcher's UI thread; the views pass the work on to the engine thread.
#include "ui/WebEngineApi.h"
#include "webengine/EngineThread.h"
#include "webengine/EngineView.h"
#include "webengine/WebProcesses.h"

#include <cstdlib>
#include <mutex>
#include <string>

#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

using webengine::IsLiveView;
using webengine::ViewEvent;

namespace {

const jsExecStateTag::Value* ValueOf(jsExecState es, jsValue value) {
    return es ? es->Find(value) : nullptr;
}

} // namespace

// Called by the launcher's start of the engine on a thread of its own, and again by the window's thread as it binds
// the library: a call while the first one runs waits for it.
ENGINE_EXPORT void wkeInitializeEx(const wkeSettings*) {
    static std::once_flag started;
    std::call_once(started, [] { webengine::StartEngineThread(); });
}

// The program is ending: the web processes end with it, whatever a page keeps them busy with. Any thread; the
// views stay as they are for the moments the program has left.
ENGINE_EXPORT void wkeShutdown() {
    webengine::EndWebProcesses();
}

ENGINE_EXPORT wkeWebView wkeCreateWebWindow(wkeWindowType, HWND parent, int x, int y, int width, int height) {
    return webengine::CreateView(parent, x, y, width, height);
}

ENGINE_EXPORT void wkeSetUserAgent(wkeWebView view, const char* userAgent) {
    if (IsLiveView(view) && userAgent)
        webengine::SetUserAgent(view, userAgent);
}

ENGINE_EXPORT void wkeSetViewSettings(wkeWebView view, const wkeViewSettings* settings) {
    if (IsLiveView(view) && settings)
        webengine::SetBackground(view, settings->bgColor);
}

ENGINE_EXPORT void wkeShowWindow(wkeWebView view, bool show) {
    if (IsLiveView(view))
        webengine::ShowView(view, show);
}

ENGINE_EXPORT void wkeResize(wkeWebView view, int width, int height) {
    if (IsLiveView(view))
        webengine::ResizeView(view, width, height);
}

ENGINE_EXPORT void wkeStopLoading(wkeWebView view) {
    if (IsLiveView(view))
        webengine::StopLoading(view);
}

ENGINE_EXPORT void wkeLoadURL(wkeWebView view, const char* url) {
    if (IsLiveView(view) && url)
        webengine::LoadUrl(view, url);
}

ENGINE_EXPORT void wkeLoadHTML(wkeWebView view, const char* html) {
    if (IsLiveView(view) && html)
        webengine::LoadHtml(view, html);
}

ENGINE_EXPORT const char* wkeGetURL(wkeWebView view) {
    return IsLiveView(view) ? view->url.c_str() : "";
}

ENGINE_EXPORT void wkeSetFocus(wkeWebView view) {
    if (IsLiveView(view))
        webengine::FocusView(view);
}

ENGINE_EXPORT bool wkeFireKeyDownEvent(wkeWebView view, unsigned int keyCode, unsigned int, bool) {
    return IsLiveView(view) && webengine::SendKeyDown(view, keyCode);
}

ENGINE_EXPORT void wkeJsBindFunction(const char* name, wkeJsNativeFunction fn, void* param, unsigned int) {
    if (name)
        webengine::BindGlobalFunction(name, fn, param);
}

ENGINE_EXPORT const char* wkeGetString(wkeString text) {
    return text ? text->text.c_str() : "";
}

ENGINE_EXPORT int wkeGetContentWidth(wkeWebView view) {
    return IsLiveView(view) ? view->contentWidth : 0;
}

ENGINE_EXPORT int wkeGetContentHeight(wkeWebView view) {
    return IsLiveView(view) ? view->contentHeight : 0;
}

ENGINE_EXPORT jsExecState wkeGlobalExec(wkeWebView view) {
    return IsLiveView(view) ? view->page.get() : nullptr;
}

ENGINE_EXPORT jsValue jsObject(jsExecState es, tagjsData* data) {
    return es ? es->AddRecord(data, jsExecStateTag::Value::Object) : webengine::UndefinedValue();
}

ENGINE_EXPORT jsValue jsFunction(jsExecState es, tagjsData* data) {
    return es ? es->AddRecord(data, jsExecStateTag::Value::Function) : webengine::UndefinedValue();
}

ENGINE_EXPORT tagjsData* jsGetData(jsExecState es, jsValue object) {
    const jsExecStateTag::Value* value = ValueOf(es, object);
    return value ? value->data : nullptr;
}

ENGINE_EXPORT void jsSetGlobal(jsExecState es, const char* name, jsValue value) {
    if (!es || !name)
        return;
    es->globals[name] = value;
    // The page learns of it only when the value is an object of this page (the launcher's bridge objects).
    const jsExecStateTag::Value* held = es->Find(value);
    if (!held || held->kind != jsExecStateTag::Value::Object)
        return;
    for (wkeWebView view : webengine::LiveViewList())
        if (view->page.get() == es)
            webengine::DefinePageGlobal(view, name);
}

ENGINE_EXPORT jsValue jsUndefined() {
    return webengine::UndefinedValue();
}

ENGINE_EXPORT jsValue jsInt(int value) {
    return webengine::IntValue(value);
}

ENGINE_EXPORT const char* jsToTempString(jsExecState es, jsValue value) {
    if (!es)
        return "";
    int number = 0;
    if (webengine::IntOf(value, &number))
        es->tempText = std::to_string(number);
    else if (const jsExecStateTag::Value* held = es->Find(value))
        es->tempText = held->kind == jsExecStateTag::Value::Text ? held->text : "[object Object]";
    else
        es->tempText = "undefined";
    return es->tempText.c_str();
}

// The event setters: each records the callback for its event on the view.
#define WEBENGINE_EVENT_SETTER(name)                                                                       \
    ENGINE_EXPORT void wke##name(wkeWebView view, wkeEventCallback callback, void* param) {               \
        if (IsLiveView(view))                                                                              \
            webengine::SetEvent(view, ViewEvent::name, callback, param);                                   \
    }
LAUNCHER_WEB_ENGINE_EVENTS(WEBENGINE_EVENT_SETTER)
#undef WEBENGINE_EVENT_SETTER

ENGINE_EXPORT void wkeSetString(wkeString text, const char* utf8, size_t length) {
    if (text)
        text->text.assign(utf8 ? utf8 : "", utf8 ? length : 0);
}
