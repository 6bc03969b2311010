#pragma once
// The test-only side of the small web engine library the tests load in place of "node.dll". Besides the
// engine's own names (ui/WebEngineApi.h) it exports these, which tests look up with dlsym on the same
// library: they describe a view and play the part of the page (events, calls to `window.external`).
// It draws nothing. Every view is a window of the message layer, owned by the thread that created it.
#include "ui/WebEngineApi.h"

extern "C" {

// What a view has been told so far. The texts stay valid until the view changes them.
struct TestViewRecord {
    HWND window;        // the view's own window
    HWND parent;        // the window it was created in
    int type;           // the kind given at creation
    int width;
    int height;
    const char* url;    // last address loaded or navigated to; "about:blank" after an HTML text
    const char* html;   // last HTML text shown; empty after an address
    const char* userAgent;
    int settingsSize;
    unsigned int bgColor;
    bool settingsApplied;
    bool shown;
    int loadCount;      // wkeLoadURL and wkeLoadHTML calls
    int stopCount;
    int focusCount;
    int keyDownCount;
    unsigned int lastKeyCode;
    unsigned int lastKeyFlags;
    bool lastKeySystem;
};

// Results of testEngineCallExternal besides the function's own integer result.
constexpr int kTestEngineNoExternal = -1000;   // the page has no `window.external`
constexpr int kTestEngineNotAFunction = -1001;  // the property is undefined or not callable

using testEngineDescribeViewFunction = bool (*)(wkeWebView view, TestViewRecord* record);
using testEngineInitializeCountFunction = int (*)();
using testEngineFireDocumentReadyFunction = void (*)(wkeWebView view);
// Returns the callback's answer (true without callback); when true the view goes to the address.
using testEngineFireNavigationFunction = bool (*)(wkeWebView view, wkeNavigationType type, const char* url);
using testEngineFireLoadingFinishFunction = void (*)(wkeWebView view, const char* url, wkeLoadingResult result,
                                                     const char* failedReason);
// Plays a page's script box (kTestEngineAlert, kTestEngineConfirm or kTestEnginePrompt) with its message and a
// prompt's proposed text: the view's registered callback answers. Returns the answer (true for OK; without a
// callback an alert is OK, the others Cancel); `text` gets the prompt's answer (valid until the next box).
constexpr int kTestEngineAlert = 0;
constexpr int kTestEngineConfirm = 1;
constexpr int kTestEnginePrompt = 2;
using testEngineFireScriptBoxFunction = bool (*)(wkeWebView view, int kind, const char* message,
                                                 const char* defaultText, const char** text);
// Reads `window.external[name]` and calls it with the texts as arguments.
using testEngineCallExternalFunction = int (*)(wkeWebView view, const char* name, const char* const* args,
                                               int argCount);
// Reads `window.external[name]` twice and reports whether both reads gave function objects made from
// different records.
using testEngineExternalReadsDifferFunction = bool (*)(wkeWebView view, const char* name);
// Sets the content size wkeGetContentWidth and wkeGetContentHeight report.
using testEngineSetContentSizeFunction = void (*)(wkeWebView view, int width, int height);
// Script records handed to the engine and not finalized yet.
using testEngineLiveRecordsFunction = int (*)();
// Ends every page (finalizing its script records) and destroys every view; on the views' owner thread.
using testEngineDestroyViewsFunction = void (*)();

} // extern "C"
