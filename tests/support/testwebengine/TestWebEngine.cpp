// A small web engine with the exported names of "node.dll", for tests: views are windows of the message layer
// that record what they are told, script values live in one table, and each page keeps its globals and the
// native records handed to it until the page ends (a new load, a navigation, testEngineDestroyViews), when
// their finalize callbacks run as a real engine's garbage collector would run them.
#include "support/testwebengine/TestWebEngine.h"

#include "platform/msg/MessageQueue.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

// Plain C linkage keeps each name unmangled, so that dlsym finds it as written, and default
// visibility exports it even when the library is built with hidden symbols.
#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One enumerator per event of the interface's list, numbered from 0, so Count is the length of a
// view's table of registrations. The exported setters further down come from the same list, which
// keeps both in step.
enum class EventIndex : int {
#define TEST_ENGINE_EVENT_INDEX(name) name,
    LAUNCHER_WEB_ENGINE_EVENTS(TEST_ENGINE_EVENT_INDEX)
#undef TEST_ENGINE_EVENT_INDEX
    Count
};

// A field that does not belong to the kind keeps its default, so number reads 0 for anything but
// an Int and data reads null for anything not made from a record. Callers rely on this and read
// both without looking at the kind.
struct Value {
    enum Kind { Undefined, Int, Text, Object, Function } kind = Undefined;
    int number = 0;
    std::string text;
    tagjsData* data = nullptr;
};

// Every script value ever made; a jsValue is an index, 0 being undefined. A deque, so that a value read
// stays in place while others are added.
std::deque<Value>& Values() {
    // Begins with one default entry, the undefined value at index 0, so the first AddValue returns
    // 1.
    static std::deque<Value> values(1);
    return values;
}

jsValue AddValue(Value value) {
    Values().push_back(std::move(value));
    return static_cast<jsValue>(Values().size() - 1);
}

// Zero, a negative index and one past the end all read as undefined. With three entries, 2 gives
// the last one and 3 gives entry 0.
const Value& ValueOf(jsValue value) {
    auto& values = Values();
    return value > 0 && static_cast<size_t>(value) < values.size() ? values[value] : values[0];
}

int g_initializeCount = 0;
// Raised when a page takes a record and lowered when that page ends. It counts hand-overs, so one
// record given twice counts as two.
int g_liveRecords = 0;
std::set<wkeWebView>& Views() {
    static std::set<wkeWebView> views;
    return views;
}

} // namespace

// One page's script world.
struct jsExecStateTag {
    std::map<std::string, jsValue> globals;
    std::vector<tagjsData*> records;  // finalized when the page ends
    // Holds the text jsToTempString returned last; the next call on the same page overwrites it.
    std::string tempText;

    // Runs the finalizers in the order the records were handed over. The callback is the last use
    // of a record here, because it may free it; a record without one is only counted off.
    ~jsExecStateTag() {
        for (tagjsData* record : records) {
            --g_liveRecords;
            if (record->finalize)
                record->finalize(record);
        }
    }
};

struct wkeStringTag {
    std::string text;
};

namespace {

// Scripted pages, for programs that load the engine on their own (the launcher under test): with
// TEST_WEB_ENGINE_SCRIPT naming a file, every load finishes and becomes ready by itself, and a line
// "<address>\t<function>\t<first>\t<second>\t<trigger file>" makes the page of that address call
// window.external.<function>(first, second) once the trigger file exists.
struct ScriptedCall {
    std::string url;
    std::string function;
    std::string first;
    std::string second;
    std::string trigger;
};

constexpr UINT kMsgPageLoaded = 0x8000 + 0x2E1;
constexpr UINT_PTR kTriggerTimer = 1;

// Null without the variable, which the load functions take as "not scripted". A file that cannot
// be read gives an empty list instead: pages still finish and become ready by themselves, but call
// nothing. The file is read once, at the first call.
const std::vector<ScriptedCall>* PageScript() {
    static const std::vector<ScriptedCall>* script = [] {
        const char* path = std::getenv("TEST_WEB_ENGINE_SCRIPT");
        if (!path)
            return static_cast<std::vector<ScriptedCall>*>(nullptr);
        auto* calls = new std::vector<ScriptedCall>;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            // Starts with one empty field and adds one per tab, so four tabs make five fields and
            // two tabs in a row leave an empty one between them.
            std::vector<std::string> fields(1);
            for (char c : line) {
                if (c == '\t')
                    fields.emplace_back();
                else
                    fields.back() += c;
            }
            // A blank line or one with another number of fields is skipped without notice.
            if (fields.size() == 5)
                calls->push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        }
        return calls;
    }();
    return script;
}

// Declared ahead because the view's window procedure calls it, while its body needs the complete
// view and the test functions defined below.
void RunPageScript(wkeWebView view, UINT message);

} // namespace

struct wkeWebViewTag : platform::WindowObject {
    // Both messages come through the message loop of the view's thread, so a scripted page only
    // gets on while that thread handles messages.
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        if (message == kMsgPageLoaded || message == WM_TIMER)
            RunPageScript(this, message);
        return 0;
    }

    // Ends the current page and starts an empty one.
    void NewPage() { page = std::make_unique<jsExecStateTag>(); }

    HWND parent = nullptr;
    int type = 0;
    int width = 0;
    int height = 0;
    std::string url;
    std::string html;
    std::string userAgent;
    wkeViewSettings settings{};
    bool settingsApplied = false;
    bool shown = false;
    int loadCount = 0;
    int stopCount = 0;
    int focusCount = 0;
    int keyDownCount = 0;
    unsigned int lastKeyCode = 0;
    unsigned int lastKeyFlags = 0;
    bool lastKeySystem = false;
    int contentWidth = 0;
    int contentHeight = 0;
    // Keeps the prompt's answer after the box is over, since the caller of testEngineFireScriptBox
    // gets a pointer into it.
    std::string promptAnswer;
    // Callbacks are stored under one common function type and cast back to the event's own type
    // before a call. A slot without a callback stays null.
    struct Registration {
        wkeEventCallback callback = nullptr;
        void* param = nullptr;
    } events[static_cast<int>(EventIndex::Count)];
    // A page exists from the start, so globals can be set before the first load.
    std::unique_ptr<jsExecStateTag> page = std::make_unique<jsExecStateTag>();
};

namespace {

// Looks the pointer up without following it, so one that was never a view, or whose view is
// destroyed, is turned down before its members are touched.
bool IsView(wkeWebView view) {
    return view && Views().count(view) != 0;
}

// The caller must name the callback type that belongs to the event, as the cast hides a mismatch
// from the compiler. The result is null when nothing is registered.
template <typename Callback>
Callback RegisteredCallback(wkeWebView view, EventIndex event, void** param) {
    const auto& registration = view->events[static_cast<int>(event)];
    *param = registration.param;
    return reinterpret_cast<Callback>(registration.callback);
}

// A later registration replaces the earlier one, and a null callback removes it.
void SetEvent(wkeWebView view, EventIndex event, wkeEventCallback callback, void* param) {
    if (IsView(view))
        view->events[static_cast<int>(event)] = {callback, param};
}

// The page takes the record over here and finalizes it when it ends. Without a page the record is
// not taken: the result is undefined and its finalize callback will not run. Null data still makes
// a value of the kind, with nothing to finalize.
jsValue MakeRecordValue(jsExecState es, tagjsData* data, Value::Kind kind) {
    if (!es)
        return 0;
    if (data) {
        es->records.push_back(data);
        ++g_liveRecords;
    }
    Value value;
    value.kind = kind;
    value.data = data;
    return AddValue(std::move(value));
}

// Reads a property of an object made from a native record, as a page's script would.
jsValue ReadProperty(jsExecState es, jsValue object, const char* name) {
    // The getter may add values while this reference is in use, which the deque allows. Anything
    // but an object with a getter reads as undefined.
    const Value& holder = ValueOf(object);
    if (holder.kind != Value::Object || !holder.data || !holder.data->propertyGet)
        return 0;
    return holder.data->propertyGet(es, object, name);
}

} // namespace

// ---- The engine's own names -------------------------------------------------------------------------------

ENGINE_EXPORT void wkeInitializeEx(const wkeSettings*) {
    ++g_initializeCount;
}

// No processes of its own to end.
ENGINE_EXPORT void wkeShutdown() {}

ENGINE_EXPORT wkeWebView wkeCreateWebWindow(wkeWindowType type, HWND parent, int x, int y, int width, int height) {
    (void)x;
    (void)y;
    // The parent must be an existing window; otherwise no view is made and the caller gets null.
    if (!IsWindow(parent))
        return nullptr;
    auto* view = new wkeWebViewTag;
    // The window has to exist before the view is handed out, since scripted loads post messages to
    // it and set timers on it.
    view->CreateHandle();
    view->parent = parent;
    view->type = type;
    view->width = width;
    view->height = height;
    Views().insert(view);
    return view;
}

ENGINE_EXPORT void wkeSetUserAgent(wkeWebView view, const char* userAgent) {
    if (IsView(view))
        view->userAgent = userAgent ? userAgent : "";
}

ENGINE_EXPORT void wkeSetViewSettings(wkeWebView view, const wkeViewSettings* settings) {
    if (IsView(view) && settings) {
        view->settings = *settings;
        // Tells settings that were applied with all fields zero from none applied at all.
        view->settingsApplied = true;
    }
}

ENGINE_EXPORT void wkeShowWindow(wkeWebView view, bool show) {
    if (IsView(view))
        view->shown = show;
}

ENGINE_EXPORT void wkeResize(wkeWebView view, int width, int height) {
    if (IsView(view)) {
        view->width = width;
        view->height = height;
    }
}

ENGINE_EXPORT void wkeStopLoading(wkeWebView view) {
    if (IsView(view))
        ++view->stopCount;
}

ENGINE_EXPORT void wkeLoadURL(wkeWebView view, const char* url) {
    if (!IsView(view))
        return;
    // Address and HTML text replace each other, so a description of the view shows which kind of
    // load came last.
    view->url = url ? url : "";
    view->html.clear();
    ++view->loadCount;
    // The old page's finalizers run inside this call, when the view already holds the new page. A
    // jsExecState taken before is gone afterwards.
    view->NewPage();
    // Posted and not called, so the load returns before its finish and ready callbacks run.
    // Without a script neither comes until a test fires it.
    if (PageScript())
        PostMessageW(view->GetHandle(), kMsgPageLoaded, 0, 0);
}

ENGINE_EXPORT void wkeLoadHTML(wkeWebView view, const char* html) {
    if (!IsView(view))
        return;
    // Script lines are matched by address, so one for "about:blank" applies to pages loaded from a
    // text.
    view->url = "about:blank";
    view->html = html ? html : "";
    ++view->loadCount;
    view->NewPage();
    if (PageScript())
        PostMessageW(view->GetHandle(), kMsgPageLoaded, 0, 0);
}

// The pointer leads into the view's own string and holds until the next load or navigation.
ENGINE_EXPORT const char* wkeGetURL(wkeWebView view) {
    return IsView(view) ? view->url.c_str() : "";
}

ENGINE_EXPORT void wkeSetFocus(wkeWebView view) {
    if (IsView(view))
        ++view->focusCount;
}

ENGINE_EXPORT bool wkeFireKeyDownEvent(wkeWebView view, unsigned int keyCode, unsigned int flags, bool systemKey) {
    if (!IsView(view))
        return false;
    ++view->keyDownCount;
    view->lastKeyCode = keyCode;
    view->lastKeyFlags = flags;
    view->lastKeySystem = systemKey;
    return true;
}

// Bindings are ignored; native functions are reached through the page's globals and the records
// behind them.
ENGINE_EXPORT void wkeJsBindFunction(const char*, wkeJsNativeFunction, void*, unsigned int) {}

ENGINE_EXPORT const char* wkeGetString(wkeString text) {
    return text ? text->text.c_str() : "";
}

ENGINE_EXPORT void wkeSetString(wkeString text, const char* utf8, size_t length) {
    // The length counts bytes and the text needs no terminator. A null pointer empties the string
    // whatever length is given.
    if (text)
        text->text.assign(utf8 ? utf8 : "", utf8 ? length : 0);
}

ENGINE_EXPORT int wkeGetContentWidth(wkeWebView view) {
    return IsView(view) ? view->contentWidth : 0;
}

ENGINE_EXPORT int wkeGetContentHeight(wkeWebView view) {
    return IsView(view) ? view->contentHeight : 0;
}

ENGINE_EXPORT jsExecState wkeGlobalExec(wkeWebView view) {
    // The state belongs to the current page, so it must be fetched again after each load or
    // navigation.
    return IsView(view) ? view->page.get() : nullptr;
}

ENGINE_EXPORT jsValue jsObject(jsExecState es, tagjsData* data) {
    return MakeRecordValue(es, data, Value::Object);
}

ENGINE_EXPORT void jsSetGlobal(jsExecState es, const char* name, jsValue value) {
    // Replaces an earlier value of that name, but the record behind the old one stays with the
    // page until it ends. The test functions look up the name "external".
    if (es && name)
        es->globals[name] = value;
}

ENGINE_EXPORT tagjsData* jsGetData(jsExecState, jsValue object) {
    return ValueOf(object).data;
}

ENGINE_EXPORT jsValue jsFunction(jsExecState es, tagjsData* data) {
    return MakeRecordValue(es, data, Value::Function);
}

ENGINE_EXPORT jsValue jsUndefined() {
    return 0;
}

ENGINE_EXPORT jsValue jsInt(int number) {
    Value value;
    value.kind = Value::Int;
    value.number = number;
    return AddValue(std::move(value));
}

ENGINE_EXPORT const char* jsToTempString(jsExecState es, jsValue value) {
    if (!es)
        return "";
    const Value& v = ValueOf(value);
    switch (v.kind) {
    case Value::Undefined: es->tempText = "undefined"; break;
    case Value::Int: es->tempText = std::to_string(v.number); break;
    case Value::Text: es->tempText = v.text; break;
    case Value::Object: es->tempText = "[object Object]"; break;
    case Value::Function: es->tempText = "function"; break;
    }
    return es->tempText.c_str();
}

// Makes one exported setter per event: OnDocumentReady becomes wkeOnDocumentReady, which fills the
// slot EventIndex::OnDocumentReady.
#define TEST_ENGINE_SETTER(name)                                                                  \
    ENGINE_EXPORT void wke##name(wkeWebView view, wkeEventCallback callback, void* param) {       \
        SetEvent(view, EventIndex::name, callback, param);                                        \
    }
LAUNCHER_WEB_ENGINE_EVENTS(TEST_ENGINE_SETTER)
#undef TEST_ENGINE_SETTER

// Every name of the interface has the type the loader expects.
#define TEST_ENGINE_CHECK_TYPE(name, result, params) \
    static_assert(std::is_same_v<decltype(&::name), result(*) params>, #name);
LAUNCHER_WEB_ENGINE_FUNCTIONS(TEST_ENGINE_CHECK_TYPE)
#undef TEST_ENGINE_CHECK_TYPE
static_assert(std::is_same_v<decltype(&::wkeInitializeEx), wkeInitializeExFunction>);
// One setter is enough to check, as all of them come from the same macro.
static_assert(std::is_same_v<decltype(&::wkeOnDocumentReady), wkeEventSetterFunction>);

// ---- Test-only names --------------------------------------------------------------------------------------

ENGINE_EXPORT bool testEngineDescribeView(wkeWebView view, TestViewRecord* record) {
    // The record is filled by position, so the values must follow the order of the fields in
    // TestViewRecord. Its texts point into the view.
    if (!IsView(view) || !record)
        return false;
    *record = TestViewRecord{view->GetHandle(), view->parent, view->type, view->width, view->height,
                             view->url.c_str(), view->html.c_str(), view->userAgent.c_str(), view->settings.size,
                             view->settings.bgColor, view->settingsApplied, view->shown, view->loadCount,
                             view->stopCount, view->focusCount, view->keyDownCount, view->lastKeyCode,
                             view->lastKeyFlags, view->lastKeySystem};
    return true;
}

ENGINE_EXPORT int testEngineInitializeCount() {
    return g_initializeCount;
}

ENGINE_EXPORT void testEngineFireDocumentReady(wkeWebView view) {
    if (!IsView(view))
        return;
    void* param = nullptr;
    if (auto callback = RegisteredCallback<wkeDocumentReadyCallback>(view, EventIndex::OnDocumentReady, &param))
        callback(view, param);
}

ENGINE_EXPORT bool testEngineFireNavigation(wkeWebView view, wkeNavigationType type, const char* url) {
    if (!IsView(view))
        return false;
    void* param = nullptr;
    bool goOn = true;
    if (auto callback = RegisteredCallback<wkeNavigationCallback>(view, EventIndex::OnNavigation, &param)) {
        wkeStringTag text{url ? url : ""};
        goOn = callback(view, param, type, &text);
    }
    // The view changes only after the callback has agreed, so the callback still sees the old
    // address and page. The load count stays as it is, because no load function was called.
    if (goOn) {
        view->url = url ? url : "";
        view->html.clear();
        view->NewPage();
    }
    return goOn;
}

ENGINE_EXPORT bool testEngineFireScriptBox(wkeWebView view, int kind, const char* message, const char* defaultText,
                                           const char** text) {
    // Set first, so that the caller has a readable text on every way out.
    if (text)
        *text = "";
    if (!IsView(view))
        return false;
    void* param = nullptr;
    wkeStringTag messageText{message ? message : ""};
    // The answer when no callback is registered: true for an alert, false for the rest. Any kind
    // other than alert and confirm is played as a prompt.
    bool ok = kind == kTestEngineAlert;
    if (kind == kTestEngineAlert) {
        if (auto callback = RegisteredCallback<wkeAlertBoxCallback>(view, EventIndex::OnAlertBox, &param))
            callback(view, param, &messageText);
    } else if (kind == kTestEngineConfirm) {
        if (auto callback = RegisteredCallback<wkeConfirmBoxCallback>(view, EventIndex::OnConfirmBox, &param))
            ok = callback(view, param, &messageText);
    } else if (auto callback = RegisteredCallback<wkePromptBoxCallback>(view, EventIndex::OnPromptBox, &param)) {
        wkeStringTag proposed{defaultText ? defaultText : ""};
        wkeStringTag result{};
        ok = callback(view, param, &messageText, &proposed, &result);
        // The result string ends with this block, so the answer is copied to the view. A cancelled
        // prompt gives an empty text even if the callback wrote one.
        view->promptAnswer = ok ? result.text : "";
        if (text)
            *text = view->promptAnswer.c_str();
    }
    return ok;
}

ENGINE_EXPORT void testEngineFireLoadingFinish(wkeWebView view, const char* url, wkeLoadingResult result,
                                               const char* failedReason) {
    if (!IsView(view))
        return;
    void* param = nullptr;
    if (auto callback = RegisteredCallback<wkeLoadingFinishCallback>(view, EventIndex::OnLoadingFinish, &param)) {
        wkeStringTag urlText{url ? url : ""};
        wkeStringTag reasonText{failedReason ? failedReason : ""};
        callback(view, param, &urlText, result, &reasonText);
    }
}

ENGINE_EXPORT int testEngineCallExternal(wkeWebView view, const char* name, const char* const* args, int argCount) {
    if (!IsView(view))
        return kTestEngineNoExternal;
    jsExecState es = view->page.get();
    const auto external = es->globals.find("external");
    if (external == es->globals.end())
        return kTestEngineNoExternal;
    // Read anew for each call, as a script would, so a getter that makes a new function each time
    // adds one more record to the page.
    const jsValue function = ReadProperty(es, external->second, name);
    const Value& callee = ValueOf(function);
    if (callee.kind != Value::Function || !callee.data || !callee.data->callAsFunction)
        return kTestEngineNotAFunction;
    std::vector<jsValue> values;
    // All arguments reach the function as texts, a null one as an empty text.
    for (int i = 0; i < argCount; ++i) {
        Value text;
        text.kind = Value::Text;
        text.text = args[i] ? args[i] : "";
        values.push_back(AddValue(std::move(text)));
    }
    const jsValue result = callee.data->callAsFunction(es, function, values.data(), argCount);
    // Only an Int carries a number, so a function that returns undefined or a text gives 0.
    return ValueOf(result).number;
}

namespace {

const ScriptedCall* ScriptedCallOf(wkeWebView view) {
    // The address must match exactly, and the first matching line wins. The list is not null here,
    // since page messages are posted only when there is a script.
    for (const ScriptedCall& call : *PageScript())
        if (call.url == view->url)
            return &call;
    return nullptr;
}

void RunPageScript(wkeWebView view, UINT message) {
    // Looked up for each message from the address the view has now, so a tick after a move to an
    // address without a line does nothing.
    const ScriptedCall* call = ScriptedCallOf(view);
    if (message == kMsgPageLoaded) {
        testEngineFireLoadingFinish(view, view->url.c_str(), WKE_LOADING_SUCCEEDED, "");
        testEngineFireDocumentReady(view);
        // The timer repeats every 100 ms, which makes it a poll for the trigger file.
        if (call)
            SetTimer(view->GetHandle(), kTriggerTimer, 100, nullptr);
        return;
    }
    std::error_code error;
    // With the error code the check does not throw; a failed one counts as "not there yet" and the
    // next tick tries again.
    if (!call || !std::filesystem::exists(call->trigger, error))
        return;
    // Stopped before the call, so the function runs once per load even if it handles messages
    // itself.
    KillTimer(view->GetHandle(), kTriggerTimer);
    const char* args[] = {call->first.c_str(), call->second.c_str()};
    testEngineCallExternal(view, call->function.c_str(), args, 2);
}

} // namespace

ENGINE_EXPORT bool testEngineExternalReadsDiffer(wkeWebView view, const char* name) {
    if (!IsView(view))
        return false;
    jsExecState es = view->page.get();
    const auto external = es->globals.find("external");
    if (external == es->globals.end())
        return false;
    const Value first = ValueOf(ReadProperty(es, external->second, name));
    const Value second = ValueOf(ReadProperty(es, external->second, name));
    // The page keeps both records until it ends, so two different records cannot share an address
    // here.
    return first.kind == Value::Function && second.kind == Value::Function && first.data != second.data;
}

ENGINE_EXPORT void testEngineSetContentSize(wkeWebView view, int width, int height) {
    if (IsView(view)) {
        view->contentWidth = width;
        view->contentHeight = height;
    }
}

ENGINE_EXPORT int testEngineLiveRecords() {
    return g_liveRecords;
}

ENGINE_EXPORT void testEngineDestroyViews() {
    // The views leave the set before any page ends, so engine calls that a finalizer makes on them
    // are ignored.
    const std::set<wkeWebView> views = std::move(Views());
    // A moved-from set has no promised content; this makes it surely empty.
    Views().clear();
    for (wkeWebView view : views) {
        // Finalizers run first, while the view object and its window still exist.
        view->page.reset();
        DestroyWindow(view->GetHandle());
        delete view;
    }
}
