/*
 * Opens the web engine library, runs its initializer and wraps its C functions in calls that
 * tolerate absent ones. InitWebEngine leads through LoadOnceFrom and Load to
 * StartWebEngineLibrary, which keeps one outcome per path for the process, and then BindAll fills
 * the function table of the WebEngine object. The operations after that test the table slot they
 * need, and the view or script state where they take one, before calling through it. Before a
 * successful Load the slots are null, so those operations return their empty values.
 */
#include "ui/WebEngine.h"

#include "core/files/ProgramFolder.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageBox.h"
#include "ui/WebHostAllowList.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

namespace {

// Built from the same macro list as WebEngineEvent, so the name at index i belongs to enum value
// i; BindAll and SetEventCallback rely on that. OnNavigation, for example, becomes
// "wkeOnNavigation".
const char* const kEventSetterNames[] = {
#define LAUNCHER_EVENT_NAME(name) "wke" #name,
    LAUNCHER_WEB_ENGINE_EVENTS(LAUNCHER_EVENT_NAME)
#undef LAUNCHER_EVENT_NAME
};
static_assert(std::size(kEventSetterNames) == static_cast<size_t>(WebEngineEvent::Count));

// A directory of that name does not count, and a failing stat, for whatever reason, reads as not
// there. stat follows symbolic links, so a link to a regular file is accepted.
bool FileExists(const std::wstring& path) {
    struct stat info {};
    return ::stat(WideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// Stores a looked-up symbol in a typed function pointer of the table.
template <typename Function>
void Store(Function& slot, void* symbol) {
    // dlsym returns an object pointer, which C++ need not let us cast to a function pointer;
    // copying the bytes avoids the cast but needs both to have the same size.
    static_assert(sizeof(Function) == sizeof(void*));
    std::memcpy(&slot, &symbol, sizeof(slot));
}

} // namespace

// "about:blank" is compared byte for byte, so any other spelling of it has to pass the host test
// instead.
bool IsWebViewAddress(const std::string& url) {
    return url == "about:blank" || !WebAddressHost(url).empty();
}

std::wstring RefusedAddressText(const std::string& url) {
    const size_t colon = url.find(':');
    std::wstring scheme;
    // Takes at most 20 characters before the first colon, so "data:text/html,x" gives a "data:"
    // address. Without a colon, or with the colon first, the scheme stays empty and the other
    // wording is returned.
    for (size_t i = 0; colon != std::string::npos && i < colon && i < 20; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // Control characters and bytes outside ASCII become "?", so a refused address cannot break
        // up the log line.
        scheme += (c >= 0x20 && c < 0x7F) ? static_cast<wchar_t>(c) : L'?';
    }
    return scheme.empty() ? std::wstring(L"an address without a scheme") : L"a \"" + scheme + L":\" address";
}

StartedWebEngine StartWebEngineLibrary(const std::string& path, const wkeSettings* settings) {
    static std::mutex lock;
    static std::map<std::string, StartedWebEngine> started;
    // Held through the open and the initializer, which is what makes a second caller wait for the
    // finished outcome. The mutex is not recursive, so nothing run from here may call this
    // function again on the same thread.
    std::lock_guard guard(lock);
    // Failures are remembered as well: a path that could not be opened is not tried again in this
    // process, and the settings of a later call are ignored. The key is the path text, so two
    // spellings of one file are two entries.
    if (auto known = started.find(path); known != started.end())
        return known->second;
    StartedWebEngine outcome;
    // RTLD_NOW resolves the library's undefined functions here, so an unresolved one shows up as a
    // load error instead of at a first call later. RTLD_LOCAL keeps its symbols from being used to
    // resolve libraries opened afterwards.
    outcome.library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!outcome.library) {
        // Read straight after the failed dlopen, because a further dl call can replace the
        // message. It may be null, which a std::string must not be built from.
        const char* reason = ::dlerror();
        outcome.loadError = reason ? reason : "unknown error";
    } else if (void* initialize = ::dlsym(outcome.library, "wkeInitializeEx")) {
        wkeInitializeExFunction start = nullptr;
        Store(start, initialize);
        start(settings);
        outcome.initialized = true;
    }
    started.emplace(path, outcome);
    return outcome;
}

WebEngine::WebEngine() = default;

bool WebEngine::Load(const std::wstring& path, const wkeSettings* settings) {
    if (m_loaded)
        return true;
    // Recorded before the checks, so Path() also names a path that was refused or failed to load.
    m_path = path;
    // A bare or relative name would make the loader search the library path; only the given file counts.
    if (path.empty() || path.front() != L'/') {
        LogLine(L"web engine: refused to load a library without a full path: \"" + path + L"\"");
        return false;
    }
    const StartedWebEngine started = StartWebEngineLibrary(WideToUtf8(path), settings);
    if (!started.library) {
        LogLine(L"web engine: cannot load \"" + path + L"\": " + Utf8ToWide(started.loadError));
        return false;
    }
    // The library is open but has no initializer: nothing is bound, and the table stays null.
    if (!started.initialized) {
        m_missing = {"wkeInitializeEx"};
        LogLine(L"web engine: \"" + path + L"\" has no wkeInitializeEx; web pages stay empty");
        MessageBox(nullptr, L"wke api not found", L"wkeInitializeEx", MB_OK);
        return false;
    }
    void* library = started.library;
    BindAll(library);
    // Set even when BindAll found names missing; loaded means initialized, not complete, and
    // MissingNames() tells the difference.
    m_loaded = true;
    return true;
}

void WebEngine::BindAll(void* library) {
    // Generic over the slot type, since the table's functions differ in signature. A missing name
    // leaves its slot null, which is the state the wrappers test for.
    auto bind = [&](auto& slot, const char* name) {
        void* symbol = ::dlsym(library, name);
        if (symbol)
            Store(slot, symbol);
        else
            m_missing.push_back(name);
    };
#define LAUNCHER_BIND_FUNCTION(name, result, params) bind(m_fn.name, #name);
    LAUNCHER_WEB_ENGINE_FUNCTIONS(LAUNCHER_BIND_FUNCTION)
#undef LAUNCHER_BIND_FUNCTION
    for (size_t i = 0; i < std::size(kEventSetterNames); ++i)
        bind(m_fn.events[i], kEventSetterNames[i]);
    if (m_missing.empty())
        return;
    // One line and one box for all of them: the engine works without the missing ones, only less.
    const std::string names = JoinNames(m_missing);
    LogLine(L"web engine: \"" + m_path + L"\" lacks " + std::to_wstring(m_missing.size()) +
            L" functions: " + Utf8ToWide(names));
    MessageBox(nullptr, L"wke api not found", Utf8ToWide(names), MB_OK);
}

bool WebEngine::LoadOnceFrom(const std::wstring& folder) {
    if (m_searched)
        return m_loaded;
    // Set before the search, so a failed attempt counts too and the message box for a missing file
    // is not repeated at each attaching web view.
    m_searched = true;
    std::wstring base = folder;
    while (!base.empty() && base.back() == L'/')
        base.pop_back();
    const std::wstring candidate = base + L"/" + kWebEngineFileName;
    // The folder is tested, not the stripped base: "/" strips to an empty base and still validly
    // gives "/node.dll", while an empty folder would give that same path and must not search the
    // root. "/opt/app//" gives "/opt/app/node.dll".
    if (folder.empty() || !FileExists(candidate)) {
        LogLine(L"web engine: \"" + candidate + L"\" not found; web pages stay empty");
        MessageBox(nullptr, L"请把node.dll放exe目录下", L"错误", MB_OK);
        return false;
    }
    return Load(candidate, nullptr);
}

// The macro expands to one comparison per table function; the event setters sit in an array and
// are searched by their names afterwards. An unknown name gives false.
bool WebEngine::Has(const char* name) const {
#define LAUNCHER_HAS_FUNCTION(fname, result, params) \
    if (std::strcmp(name, #fname) == 0)               \
        return m_fn.fname != nullptr;
    LAUNCHER_WEB_ENGINE_FUNCTIONS(LAUNCHER_HAS_FUNCTION)
#undef LAUNCHER_HAS_FUNCTION
    for (size_t i = 0; i < std::size(kEventSetterNames); ++i) {
        if (std::strcmp(name, kEventSetterNames[i]) == 0)
            return m_fn.events[i] != nullptr;
    }
    return false;
}

// Leaves m_loaded and the table as they are, so later calls would still reach the engine.
void WebEngine::Shutdown() const {
    if (m_fn.wkeShutdown)
        m_fn.wkeShutdown();
}

wkeWebView WebEngine::CreateWebWindow(HWND parent, int width, int height) const {
    if (!m_fn.wkeCreateWebWindow)
        return nullptr;
    return m_fn.wkeCreateWebWindow(WKE_WINDOW_TYPE_CONTROL, parent, 0, 0, width, height);
}

void WebEngine::SetUserAgent(wkeWebView view, const std::string& userAgent) const {
    if (view && m_fn.wkeSetUserAgent)
        m_fn.wkeSetUserAgent(view, userAgent.c_str());
}

void WebEngine::SetViewSettings(wkeWebView view, const wkeViewSettings& settings) const {
    if (view && m_fn.wkeSetViewSettings)
        m_fn.wkeSetViewSettings(view, &settings);
}

void WebEngine::ShowWindow(wkeWebView view, bool show) const {
    if (view && m_fn.wkeShowWindow)
        m_fn.wkeShowWindow(view, show);
}

void WebEngine::Resize(wkeWebView view, int width, int height) const {
    if (view && m_fn.wkeResize)
        m_fn.wkeResize(view, width, height);
}

void WebEngine::StopLoading(wkeWebView view) const {
    if (view && m_fn.wkeStopLoading)
        m_fn.wkeStopLoading(view);
}

void WebEngine::LoadURL(wkeWebView view, const std::string& url) const {
    if (view && m_fn.wkeLoadURL)
        m_fn.wkeLoadURL(view, url.c_str());
}

void WebEngine::LoadHTML(wkeWebView view, const std::string& html) const {
    if (view && m_fn.wkeLoadHTML)
        m_fn.wkeLoadHTML(view, html.c_str());
}

std::string WebEngine::GetURL(wkeWebView view) const {
    if (!view || !m_fn.wkeGetURL)
        return {};
    const char* url = m_fn.wkeGetURL(view);
    // Copies the engine's text into a string of our own, so callers do not depend on how long the
    // engine keeps its buffer.
    return url ? url : "";
}

void WebEngine::SetFocus(wkeWebView view) const {
    if (view && m_fn.wkeSetFocus)
        m_fn.wkeSetFocus(view);
}

bool WebEngine::FireKeyDownEvent(wkeWebView view, unsigned int keyCode, unsigned int flags, bool systemKey) const {
    if (!view || !m_fn.wkeFireKeyDownEvent)
        return false;
    return m_fn.wkeFireKeyDownEvent(view, keyCode, flags, systemKey);
}

int WebEngine::GetContentWidth(wkeWebView view) const {
    return view && m_fn.wkeGetContentWidth ? m_fn.wkeGetContentWidth(view) : 0;
}

int WebEngine::GetContentHeight(wkeWebView view) const {
    return view && m_fn.wkeGetContentHeight ? m_fn.wkeGetContentHeight(view) : 0;
}

void WebEngine::JsBindFunction(const std::string& name, wkeJsNativeFunction fn, void* param) const {
    if (m_fn.wkeJsBindFunction && fn)
        m_fn.wkeJsBindFunction(name.c_str(), fn, param, 0);
}

std::string WebEngine::GetString(wkeString text) const {
    if (!text || !m_fn.wkeGetString)
        return {};
    const char* bytes = m_fn.wkeGetString(text);
    return bytes ? bytes : "";
}

void WebEngine::SetString(wkeString text, const std::string& utf8) const {
    // The length is passed along, so the text is not measured by a terminating zero as in the
    // calls that hand over c_str().
    if (text && m_fn.wkeSetString)
        m_fn.wkeSetString(text, utf8.data(), utf8.size());
}

bool WebEngine::SetEventCallback(WebEngineEvent event, wkeWebView view, wkeEventCallback callback,
                                 void* param) const {
    const int index = static_cast<int>(event);
    // The range check keeps Count, or a number cast to the enum, from indexing past the setter
    // array. A null callback is not refused but handed to the setter.
    if (!view || index < 0 || index >= static_cast<int>(WebEngineEvent::Count) || !m_fn.events[index])
        return false;
    m_fn.events[index](view, callback, param);
    return true;
}

bool WebEngine::OnDocumentReady(wkeWebView view, wkeDocumentReadyCallback callback, void* param) const {
    // The cast drops the signature so that one setter type serves all events. The event and the
    // callback type must therefore be paired correctly here, as the compiler can no longer check
    // it; the same holds for the wrappers below.
    return SetEventCallback(WebEngineEvent::OnDocumentReady, view, reinterpret_cast<wkeEventCallback>(callback),
                            param);
}

bool WebEngine::OnNavigation(wkeWebView view, wkeNavigationCallback callback, void* param) const {
    return SetEventCallback(WebEngineEvent::OnNavigation, view, reinterpret_cast<wkeEventCallback>(callback),
                            param);
}

bool WebEngine::OnLoadingFinish(wkeWebView view, wkeLoadingFinishCallback callback, void* param) const {
    return SetEventCallback(WebEngineEvent::OnLoadingFinish, view, reinterpret_cast<wkeEventCallback>(callback),
                            param);
}

bool WebEngine::OnAlertBox(wkeWebView view, wkeAlertBoxCallback callback, void* param) const {
    return SetEventCallback(WebEngineEvent::OnAlertBox, view, reinterpret_cast<wkeEventCallback>(callback), param);
}

bool WebEngine::OnConfirmBox(wkeWebView view, wkeConfirmBoxCallback callback, void* param) const {
    return SetEventCallback(WebEngineEvent::OnConfirmBox, view, reinterpret_cast<wkeEventCallback>(callback), param);
}

bool WebEngine::OnPromptBox(wkeWebView view, wkePromptBoxCallback callback, void* param) const {
    return SetEventCallback(WebEngineEvent::OnPromptBox, view, reinterpret_cast<wkeEventCallback>(callback), param);
}

jsExecState WebEngine::GlobalExec(wkeWebView view) const {
    return view && m_fn.wkeGlobalExec ? m_fn.wkeGlobalExec(view) : nullptr;
}

jsValue WebEngine::JsObject(jsExecState es, tagjsData* data) const {
    return es && m_fn.jsObject ? m_fn.jsObject(es, data) : 0;
}

bool WebEngine::JsSetGlobal(jsExecState es, const char* name, jsValue value) const {
    if (!es || !m_fn.jsSetGlobal)
        return false;
    m_fn.jsSetGlobal(es, name, value);
    // Says only that the setter was called; no result is taken from the engine.
    return true;
}

tagjsData* WebEngine::JsGetData(jsExecState es, jsValue object) const {
    return es && m_fn.jsGetData ? m_fn.jsGetData(es, object) : nullptr;
}

jsValue WebEngine::JsFunction(jsExecState es, tagjsData* data) const {
    return es && m_fn.jsFunction ? m_fn.jsFunction(es, data) : 0;
}

jsValue WebEngine::JsUndefined() const {
    return m_fn.jsUndefined ? m_fn.jsUndefined() : 0;
}

jsValue WebEngine::JsInt(int value) const {
    return m_fn.jsInt ? m_fn.jsInt(value) : 0;
}

std::string WebEngine::JsToString(jsExecState es, jsValue value) const {
    if (!es || !m_fn.jsToTempString)
        return {};
    const char* text = m_fn.jsToTempString(es, value);
    return text ? text : "";
}

WebEngine& TheWebEngine() {
    // Constructed on the first call, which the language makes safe across threads. The engine
    // object itself loads nothing until asked.
    static WebEngine engine;
    return engine;
}

bool InitWebEngine() {
    return TheWebEngine().LoadOnceFrom(GetProgramFolder());
}
