/*
 * Turns a page script's calls into messages posted to a native window, and decides which addresses
 * a page may open. DefineExternal checks the page's host and gives the engine a record holding the
 * owner window. When the script reads a property of that object, ExternalGetProperty answers with
 * a new JsCmd, and calling it posts the arguments. Records handed to the engine come back only
 * through the finalizers, which free them.
 */
#include "ui/ScriptBridge.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Payload.h"
#include "platform/os/Browser.h"
#include "ui/WebEngine.h"
#include "ui/WebHostAllowList.h"

#include <cstring>

namespace {

// Clearing first and copying one byte less than the field holds keeps the name zero-terminated; a
// longer name is cut.
void SetTypeName(tagjsData& data, const char* name) {
    std::memset(data.typeName, 0, sizeof(data.typeName));
    std::strncpy(data.typeName, name, sizeof(data.typeName) - 1);
}

// The record of a script object, but only when it is one of the bridge's own (its callbacks say so), so a
// foreign record is never taken for ours.
ExternalData* ExternalRecordOf(jsExecState es, jsValue object) {
    tagjsData* data = TheWebEngine().JsGetData(es, object);
    if (!data || data->propertyGet != &ExternalGetProperty)
        return nullptr;
    return static_cast<ExternalData*>(data);
}

// The callback pointer serves as the type tag, and the cast is valid only after that test. It has
// to be a static_cast, since the tagjsData part need not lie at the start of a class with virtual
// functions.
BindJs* FunctionRecordOf(tagjsData* data) {
    if (!data || data->callAsFunction != &BindJsCallAsFunction)
        return nullptr;
    return static_cast<BindJs*>(data);
}

} // namespace

// The base is value-initialised so that callbacks not set here stay null.
BindJs::BindJs() : tagjsData{} {
    SetTypeName(*this, "Function");
    finalize = &BindJsFinalize;
    callAsFunction = &BindJsCallAsFunction;
}

// Each text gets its own heap string, whose ownership moves into the posted message, because the
// handler runs after this call has returned. The script receives 0 whether or not the message
// could be posted.
jsValue JsCmd::Call(jsExecState es, jsValue, jsValue* args, int argCount) {
    const WebEngine& engine = TheWebEngine();
    if (!m_target)
        return engine.JsInt(0);
    auto first = std::make_unique<std::string>(argCount >= 1 && args ? engine.JsToString(es, args[0]) : "");
    auto second = std::make_unique<std::string>(argCount >= 2 && args ? engine.JsToString(es, args[1]) : "");
    if (!platform::PostWithPayload(m_target, m_message, std::move(first), std::move(second))) {
        LogLine(L"script bridge: the page's window is gone; message " + std::to_wstring(m_message) + L" dropped");
    }
    return engine.JsInt(0);
}

jsValue BindJsCallAsFunction(jsExecState es, jsValue object, jsValue* args, int argCount) {
    BindJs* function = FunctionRecordOf(TheWebEngine().JsGetData(es, object));
    if (!function)
        return TheWebEngine().JsInt(0);
    return function->Call(es, object, args, argCount);
}

// The virtual destructor of BindJs lets this delete a JsCmd completely. A record that is not a
// BindJs yields null, and deleting null does nothing.
void BindJsFinalize(tagjsData* data) {
    delete FunctionRecordOf(data);
}

jsValue ExternalGetProperty(jsExecState es, jsValue object, const char* propertyName) {
    const WebEngine& engine = TheWebEngine();
    ExternalData* record = ExternalRecordOf(es, object);
    // jsFunction is checked before anything is allocated: without it no engine object would take
    // over the new JsCmd and later free it.
    if (!record || !propertyName || !engine.Has("jsFunction"))
        return engine.JsUndefined();
    UINT message = 0;
    if (std::strcmp(propertyName, "WebLogin") == 0)
        message = kMsgWebLogin;
    else if (std::strcmp(propertyName, "WebCmd") == 0)
        message = kMsgWebCmd;
    else
        return engine.JsUndefined();
    // Each read makes a new function object; the engine frees it through BindJsFinalize.
    return engine.JsFunction(es, new JsCmd(record->owner, message));
}

bool ExternalSetProperty(jsExecState, jsValue, const char*, jsValue) {
    return false;
}

// The tag is checked before the cast, as in ExternalRecordOf, and the delete goes through the full
// type.
void ExternalFinalize(tagjsData* data) {
    if (data && data->propertyGet == &ExternalGetProperty)
        delete static_cast<ExternalData*>(data);
}

// Every check comes before the record is created, so a refusal leaves nothing to undo. The address
// is read from the view at the time of the call, so the decision holds for the page shown then.
bool DefineExternal(wkeWebView view, HWND owner, const WebHostAllowList& allowedHosts) {
    const WebEngine& engine = TheWebEngine();
    const std::string url = engine.GetURL(view);
    if (!allowedHosts.Allows(url)) {
        const std::string host = WebAddressHost(url);
        LogLine(L"script bridge: withheld from a page of " +
                (host.empty() ? std::wstring(L"an unknown or non-web address") : L"host " + Utf8ToWide(host)));
        return false;
    }
    const jsExecState es = engine.GlobalExec(view);
    if (!es || !engine.Has("jsObject") || !engine.Has("jsSetGlobal")) {
        LogLine(L"script bridge: the web engine cannot define window.external");
        return false;
    }
    auto record = std::make_unique<ExternalData>();
    SetTypeName(*record, "Object");
    record->propertyGet = &ExternalGetProperty;
    record->propertySet = &ExternalSetProperty;
    record->finalize = &ExternalFinalize;
    record->owner = owner;
    const jsValue object = engine.JsObject(es, record.get());
    // From here on the engine frees the record through ExternalFinalize.
    record.release();
    return engine.JsSetGlobal(es, "external", object);
}

// The payload type must stay the std::string that JsCmd::Call posts.
BridgeTexts TakeBridgeTexts(WPARAM wParam, LPARAM lParam) {
    const auto first = platform::TakePayload<std::string>(wParam);
    const auto second = platform::TakePayload<std::string>(lParam);
    return {first ? std::move(*first) : std::string(), second ? std::move(*second) : std::string()};
}

bool OpenPageLink(const std::string& url) {
    // The address is parsed as the browser will read it (libcurl's URL parser), not only looked at.
    if (WebAddressHost(url).empty()) {
        LogLine(L"web page: refused to open a link that is not an http or https address");
        return false;
    }
    std::wstring why;
    if (platform::OpenInBrowser(url, &why))
        return true;
    LogLine(L"web page: link not opened: " + why);
    return false;
}

bool AllowPageNavigation(const std::string& url) {
    if (IsWebViewAddress(url))
        return true;
    LogLine(L"web page: refused to go to " + RefusedAddressText(url) + L"; a view shows http and https pages only");
    return false;
}

// The view, the parameter and the navigation type play no part; the address alone decides.
bool OnlyWebPageNavigation(wkeWebView, void*, wkeNavigationType, wkeString url) {
    return AllowPageNavigation(TheWebEngine().GetString(url));
}
