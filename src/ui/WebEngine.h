#pragma once
// The web engine library: loaded once from the program's own folder, its functions bound by name into a table.
// Callers never touch the table: every operation below checks that the library and the function are there
// and otherwise does nothing and returns the stated empty value, so a missing or incomplete library leaves
// the web views empty instead of crashing. Used on the UI thread only.
#include "ui/WebEngineApi.h"

#include <string>
#include <vector>

// True for an address a web view may go to or open a window for: an http or https address as WebAddressHost reads
// it, or "about:blank", the address of the launcher's own built-in pages. Anything else (data:, file:,
// javascript:, about: pages, other schemes) is refused: the web engine library and the windows' navigation
// callbacks both decide by this. Defined beside the loader, so that every program that loads the library,
// which asks it of the program, has it.
bool IsWebViewAddress(const std::string& url);
// How a log line names a refused address: by its scheme only (a "data:" address), since the rest may be long or
// carry a whole page.
std::wstring RefusedAddressText(const std::string& url);

// The file name operators ship the engine under, looked for in the program folder.
inline constexpr wchar_t kWebEngineFileName[] = L"node.dll";

// The engine's events, one per event setter, in the order of LAUNCHER_WEB_ENGINE_EVENTS.
enum class WebEngineEvent : int {
#define LAUNCHER_EVENT_ENUM(name) name,
    LAUNCHER_WEB_ENGINE_EVENTS(LAUNCHER_EVENT_ENUM)
#undef LAUNCHER_EVENT_ENUM
    Count
};

// The outcome of opening the engine library and running its "wkeInitializeEx".
struct StartedWebEngine {
    void* library = nullptr;    // the open library; null when it could not be loaded
    bool initialized = false;   // "wkeInitializeEx" was found and has run
    std::string loadError;      // the loader's reason when `library` is null
};

// Opens the library at `path` (a full path, checked by the caller) and runs its "wkeInitializeEx" with `settings`,
// once per path for the process: a later call returns the first one's outcome, and a call while the first one
// runs (on another thread) waits for it. Shows nothing and logs nothing; the loader below does both.
StartedWebEngine StartWebEngineLibrary(const std::string& path, const wkeSettings* settings);

class WebEngine {
public:
    WebEngine();
    WebEngine(const WebEngine&) = delete;
    WebEngine& operator=(const WebEngine&) = delete;
    // The library stays loaded: views and script objects it made may still exist.
    ~WebEngine() = default;

    // Loads the library at `path` (an absolute path; anything else is refused), calls "wkeInitializeEx" with
    // `settings` and binds every other name. Names the library lacks are logged in one line and shown in at
    // most one message box ("wke api not found", captioned with the names); the others are still bound.
    // Returns true when the library is loaded and initialised; false (table empty, logged) when it cannot be
    // loaded or lacks "wkeInitializeEx". A second call on a loaded engine changes nothing and returns true.
    bool Load(const std::wstring& path, const wkeSettings* settings = nullptr);

    // Looks for "node.dll" in `folder` and loads it, the first time only: later calls return the first
    // result without looking again. When the file is not there, logs it and shows one message box
    // ("请把node.dll放exe目录下", caption "错误"). Returns whether the engine is loaded.
    bool LoadOnceFrom(const std::wstring& folder);

    // True once Load succeeded.
    bool IsLoaded() const { return m_loaded; }
    // The path last given to Load (empty before), and the names the library lacked.
    const std::wstring& Path() const { return m_path; }
    const std::vector<std::string>& MissingNames() const { return m_missing; }

    // Ends the engine's own processes at once, for a program that is about to end without its exit handlers;
    // nothing without the engine. Any thread, once loaded.
    void Shutdown() const;

    // Views. CreateWebWindow makes a child view of `parent` at (0, 0) of width x height; null when the engine
    // cannot. The others do nothing for a null view or a missing function.
    wkeWebView CreateWebWindow(HWND parent, int width, int height) const;
    void SetUserAgent(wkeWebView view, const std::string& userAgent) const;
    void SetViewSettings(wkeWebView view, const wkeViewSettings& settings) const;
    void ShowWindow(wkeWebView view, bool show) const;
    void Resize(wkeWebView view, int width, int height) const;
    void StopLoading(wkeWebView view) const;
    void LoadURL(wkeWebView view, const std::string& url) const;
    void LoadHTML(wkeWebView view, const std::string& html) const;
    // The address of the page the view shows (UTF-8); empty when unknown.
    std::string GetURL(wkeWebView view) const;
    void SetFocus(wkeWebView view) const;
    // False when the key was not delivered (or not taken by the page).
    bool FireKeyDownEvent(wkeWebView view, unsigned int keyCode, unsigned int flags, bool systemKey) const;
    // 0 when unknown.
    int GetContentWidth(wkeWebView view) const;
    int GetContentHeight(wkeWebView view) const;
    void JsBindFunction(const std::string& name, wkeJsNativeFunction fn, void* param) const;
    // The UTF-8 text of an engine string; empty for a null string.
    std::string GetString(wkeString text) const;
    // Writes a UTF-8 text into an engine string a callback was given to fill (a prompt's answer).
    void SetString(wkeString text, const std::string& utf8) const;

    // Registers `callback` for `event` of the view; false (nothing registered) without a view or setter.
    bool SetEventCallback(WebEngineEvent event, wkeWebView view, wkeEventCallback callback, void* param) const;
    bool OnDocumentReady(wkeWebView view, wkeDocumentReadyCallback callback, void* param) const;
    bool OnNavigation(wkeWebView view, wkeNavigationCallback callback, void* param) const;
    bool OnLoadingFinish(wkeWebView view, wkeLoadingFinishCallback callback, void* param) const;
    bool OnAlertBox(wkeWebView view, wkeAlertBoxCallback callback, void* param) const;
    bool OnConfirmBox(wkeWebView view, wkeConfirmBoxCallback callback, void* param) const;
    bool OnPromptBox(wkeWebView view, wkePromptBoxCallback callback, void* param) const;

    // Script values. GlobalExec is null without a view; the value makers return 0 when the engine lacks them.
    jsExecState GlobalExec(wkeWebView view) const;
    jsValue JsObject(jsExecState es, tagjsData* data) const;
    // False when the global could not be set (no state or no function).
    bool JsSetGlobal(jsExecState es, const char* name, jsValue value) const;
    tagjsData* JsGetData(jsExecState es, jsValue object) const;
    jsValue JsFunction(jsExecState es, tagjsData* data) const;
    jsValue JsUndefined() const;
    jsValue JsInt(int value) const;
    // The value as UTF-8 text; empty when the engine cannot convert it.
    std::string JsToString(jsExecState es, jsValue value) const;

    // Whether the loaded library has a function of the table (by name).
    bool Has(const char* name) const;

private:
    struct Functions {
#define LAUNCHER_FUNCTION_MEMBER(name, result, params) result(*name) params = nullptr;
        LAUNCHER_WEB_ENGINE_FUNCTIONS(LAUNCHER_FUNCTION_MEMBER)
#undef LAUNCHER_FUNCTION_MEMBER
        wkeEventSetterFunction events[static_cast<int>(WebEngineEvent::Count)] = {};
    };
    void BindAll(void* library);

    Functions m_fn;
    std::wstring m_path;
    std::vector<std::string> m_missing;
    bool m_loaded = false;
    bool m_searched = false;
};

// The process-wide engine every web view and the script bridge use.
WebEngine& TheWebEngine();
// Loads TheWebEngine from the program folder the first time it is called (later calls only return whether
// it is loaded): what every web view does when it attaches to its window.
bool InitWebEngine();
