#pragma once
// The script bridge: native objects a page's script can call, each call becoming a message posted to the
// window that owns the page. `window.external` offers "WebLogin" (0x7EE) and "WebCmd" (0x7E8); their first two
// arguments travel as UTF-8 string payloads in wParam and lParam, which the receiver takes with TakeBridgeTexts.
// Everything here runs on the UI thread, inside the engine's callbacks, and uses TheWebEngine().
#include "platform/msg/Win32Types.h"
#include "ui/WebEngineApi.h"

#include <memory>
#include <string>

class WebHostAllowList;

inline constexpr UINT kMsgWebCmd = 0x7E8;
inline constexpr UINT kMsgWebLogin = 0x7EE;

// A native script function object. The engine owns it once it is handed over (JsFunction) and deletes it
// through BindJsFinalize.
class BindJs : public tagjsData {
public:
    BindJs();
    virtual ~BindJs() = default;
    BindJs(const BindJs&) = delete;
    BindJs& operator=(const BindJs&) = delete;

    virtual jsValue Call(jsExecState es, jsValue self, jsValue* args, int argCount) = 0;
};

// Posts `message` to `target` with the first two arguments as texts (missing ones empty, further ones
// dropped). The texts are copied unchanged: what they may do (a login name with blanks or quotes) is for
// the receiver to handle. Returns jsInt(0) to the script.
class JsCmd : public BindJs {
public:
    JsCmd(HWND target, UINT message) : m_target(target), m_message(message) {}
    jsValue Call(jsExecState es, jsValue self, jsValue* args, int argCount) override;

private:
    HWND m_target;
    UINT m_message;
};

// The record behind `window.external`; freed by the engine through ExternalFinalize.
struct ExternalData : tagjsData {
    HWND owner = nullptr;
};

// The engine callbacks of the bridge's objects.
jsValue BindJsCallAsFunction(jsExecState es, jsValue object, jsValue* args, int argCount);
void BindJsFinalize(tagjsData* data);
// "WebLogin" and "WebCmd" (exact bytes) give a new function object; any other name is undefined.
jsValue ExternalGetProperty(jsExecState es, jsValue object, const char* propertyName);
// Always false: the page cannot change `window.external`.
bool ExternalSetProperty(jsExecState es, jsValue object, const char* propertyName, jsValue value);
void ExternalFinalize(tagjsData* data);

// Defines `window.external` for the page the view shows, with `owner` receiving its messages, but only when
// the page's address is an http(s) address of an allowed host. False (logged, nothing defined) otherwise,
// or when the engine cannot define it.
bool DefineExternal(wkeWebView view, HWND owner, const WebHostAllowList& allowedHosts);

// Takes the two texts of a 0x7EE or 0x7E8 message being handled (a missing one gives an empty text).
struct BridgeTexts {
    std::string first;
    std::string second;
};
BridgeTexts TakeBridgeTexts(WPARAM wParam, LPARAM lParam);

// Opens an address a page handed over (a link click) in the player's browser, given to it as one argument
// without a shell. Only addresses that parse as http or https (no user name, blank or control character) are
// opened; anything else is refused with a log line. Returns whether the browser was started.
bool OpenPageLink(const std::string& url);

// Whether a view of the operator's pages may go to `url` (IsWebViewAddress); a refusal is logged. The windows'
// navigation callbacks ask it, for an engine that does not refuse such addresses itself.
bool AllowPageNavigation(const std::string& url);
// AllowPageNavigation as a navigation callback (OnNavigation), for a view with nothing else to decide.
bool OnlyWebPageNavigation(wkeWebView view, void* param, wkeNavigationType type, wkeString url);
