#pragma once
// The C interface of the web engine library ("node.dll"), declared once for the loader, the script bridge and
// the test engine. The library is reached only through these names, looked up at run time; nothing here comes
// from the engine's own headers, so any library that exports these names with these types can be dropped in.
#include "platform/msg/Win32Types.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// Opaque handles the engine hands out: a page view, an engine string, a script execution state.
struct wkeWebViewTag;
using wkeWebView = wkeWebViewTag*;
struct wkeStringTag;
using wkeString = wkeStringTag*;
struct jsExecStateTag;
using jsExecState = jsExecStateTag*;
// A script value (number, text, object ...), only meaningful to the engine that made it.
using jsValue = int64_t;

// Engine start-up settings; the launcher always passes none.
struct wkeSettings;

// What a view is: 2 is a child control window inside a given parent window.
using wkeWindowType = int;
constexpr wkeWindowType WKE_WINDOW_TYPE_CONTROL = 2;

// Per-view settings: `size` is always 0, `bgColor` the page background as 0xRRGGBB.
struct wkeViewSettings {
    int size;
    unsigned int bgColor;
};

// How a navigation started (0: the player clicked a link) and how a load ended (1: failed).
using wkeNavigationType = int;
constexpr wkeNavigationType WKE_NAVIGATION_TYPE_LINKCLICK = 0;
using wkeLoadingResult = int;
constexpr wkeLoadingResult WKE_LOADING_SUCCEEDED = 0;
constexpr wkeLoadingResult WKE_LOADING_FAILED = 1;
constexpr wkeLoadingResult WKE_LOADING_CANCELED = 2;

// A native script object: the engine calls these for the objects made from a record ("jsObject",
// "jsFunction"), and passes the record to `finalize` when the object is collected. Any of them may be null.
struct tagjsData;
using jsGetPropertyCallback = jsValue (*)(jsExecState es, jsValue object, const char* propertyName);
using jsSetPropertyCallback = bool (*)(jsExecState es, jsValue object, const char* propertyName, jsValue value);
using jsFinalizeCallback = void (*)(tagjsData* data);
using jsCallAsFunctionCallback = jsValue (*)(jsExecState es, jsValue object, jsValue* args, int argCount);
struct tagjsData {
    char typeName[100];
    jsGetPropertyCallback propertyGet;
    jsSetPropertyCallback propertySet;
    jsFinalizeCallback finalize;
    jsCallAsFunctionCallback callAsFunction;
};

// A global script function bound by name ("wkeJsBindFunction").
using wkeJsNativeFunction = jsValue (*)(jsExecState es, void* param);

// The event callbacks the launcher registers; each gets the view and the parameter given at registration.
using wkeDocumentReadyCallback = void (*)(wkeWebView view, void* param);
// Returns whether the navigation goes on.
using wkeNavigationCallback = bool (*)(wkeWebView view, void* param, wkeNavigationType type, wkeString url);
using wkeLoadingFinishCallback = void (*)(wkeWebView view, void* param, wkeString url, wkeLoadingResult result,
                                          wkeString failedReason);
// A page's script boxes: the message; the answer (OK or Cancel) returned; a prompt writes its text into `result`
// with "wkeSetString". The engine's own leave-page question comes as a confirm box.
using wkeAlertBoxCallback = void (*)(wkeWebView view, void* param, wkeString message);
using wkeConfirmBoxCallback = bool (*)(wkeWebView view, void* param, wkeString message);
using wkePromptBoxCallback = bool (*)(wkeWebView view, void* param, wkeString message, wkeString defaultResult,
                                      wkeString result);
// Any event callback, as the setters take it; the setter's event fixes the real type.
using wkeEventCallback = void (*)();

} // extern "C"

// The engine functions the launcher binds, with their types: X(name, result, (parameters)).
// The 23 event setters all have the shape (view, callback, parameter) and are listed apart.
#define LAUNCHER_WEB_ENGINE_FUNCTIONS(X)                                                                        \
    X(wkeCreateWebWindow, wkeWebView, (wkeWindowType type, HWND parent, int x, int y, int width, int height))  \
    X(wkeSetUserAgent, void, (wkeWebView view, const char* userAgent))                                       \
    X(wkeSetViewSettings, void, (wkeWebView view, const wkeViewSettings* settings))                          \
    X(wkeShowWindow, void, (wkeWebView view, bool show))                                                     \
    X(wkeResize, void, (wkeWebView view, int width, int height))                                             \
    X(wkeStopLoading, void, (wkeWebView view))                                                               \
    X(wkeLoadURL, void, (wkeWebView view, const char* url))                                                  \
    X(wkeLoadHTML, void, (wkeWebView view, const char* html))                                                \
    X(wkeGetURL, const char*, (wkeWebView view))                                                             \
    X(wkeSetFocus, void, (wkeWebView view))                                                                  \
    X(wkeFireKeyDownEvent, bool, (wkeWebView view, unsigned int keyCode, unsigned int flags, bool systemKey)) \
    X(wkeJsBindFunction, void, (const char* name, wkeJsNativeFunction fn, void* param, unsigned int argCount)) \
    X(wkeGetString, const char*, (wkeString text))                                                           \
    X(wkeSetString, void, (wkeString text, const char* utf8, size_t length))                                 \
    X(wkeGetContentWidth, int, (wkeWebView view))                                                            \
    X(wkeGetContentHeight, int, (wkeWebView view))                                                           \
    X(wkeGlobalExec, jsExecState, (wkeWebView view))                                                         \
    X(jsObject, jsValue, (jsExecState es, tagjsData* data))                                                  \
    X(jsSetGlobal, void, (jsExecState es, const char* name, jsValue value))                                  \
    X(jsGetData, tagjsData*, (jsExecState es, jsValue object))                                               \
    X(jsFunction, jsValue, (jsExecState es, tagjsData* data))                                                \
    X(jsUndefined, jsValue, ())                                                                              \
    X(jsInt, jsValue, (int value))                                                                           \
    X(jsToTempString, const char*, (jsExecState es, jsValue value))                                          \
    X(wkeShutdown, void, ())

#define LAUNCHER_WEB_ENGINE_EVENTS(X)                                                                         \
    X(OnMouseOverUrlChanged) X(OnTitleChanged) X(OnURLChanged) X(OnAlertBox) X(OnConfirmBox) X(OnPromptBox)   \
    X(OnPaintUpdated) X(OnPaintBitUpdated) X(OnConsole) X(OnNavigation) X(OnCreateView) X(OnDocumentReady)    \
    X(OnLoadingFinish) X(OnDownload) X(OnLoadUrlBegin) X(OnLoadUrlEnd) X(OnLoadUrlFail)                       \
    X(OnDidCreateScriptContext) X(OnWillReleaseScriptContext) X(OnWindowClosing) X(OnWindowDestroy)           \
    X(OnDraggableRegionsChanged) X(OnContextMenuItemClick)

// The engine's start-up function, called once right after loading, and the shape of every event setter.
using wkeInitializeExFunction = void (*)(const wkeSettings* settings);
using wkeEventSetterFunction = void (*)(wkeWebView view, wkeEventCallback callback, void* param);
