/*
 * Builds the JavaScript that links a page to the library by filling the placeholders of one
 * template. In the page, that script stops at once if the message handler is missing; otherwise
 * its send function stamps the token on each message, be it about readiness, size, a press, a
 * refusal or a call. The template also leaves a define function on the window under a name made
 * from the token. The text from DefineGlobalScript calls that function later, so both must be
 * built with the same token.
 */
#include "webengine/PageScript.h"

namespace webengine {
namespace {

// `send` posts one message; `size` reports the scrollable size of the document. Calls post their arguments
// as texts and return 0 at once: the page does not wait for the launcher.
constexpr char kScriptTemplate[] = R"JS((function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.%HANDLER%;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var token = "%TOKEN%";
  function send(message) { message.k = token; post(message); }
  function texts(list) { return Array.prototype.map.call(list, function (a) { return String(a); }); }
  var lastW = -1, lastH = -1;
  function size() {
    var d = document.documentElement;
    if (!d) return;
    var w = d.scrollWidth, h = d.scrollHeight;
    if (w === lastW && h === lastH) return;
    lastW = w; lastH = h;
    send({t: "size", w: w, h: h});
  }
  function ready() {
    send({t: "ready"});
    size();
    if (window.ResizeObserver) new ResizeObserver(size).observe(document.documentElement);
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ready);
  else ready();
  window.addEventListener("load", size);
  // Links and forms lead to web addresses only. WebKit runs a javascript: address and stops a file: one without
  // asking the library, so such a link or form is stopped here, before WebKit acts on it, and reported. A
  // javascript: link that stays in its page is that page's own script and runs there, as in every browser; one
  // for a new window is stopped like any other address.
  function web(address) { return /^https?:/i.test(address) || address === "about:blank"; }
  function script(address) { return /^javascript:/i.test(address); }
  // Whether an element's target opens a new window: any name but the page's own frame (a <base> gives the default).
  function newWindow(element) {
    var base = document.querySelector("base[target]");
    var target = element.target || (base ? base.target : "");
    return target !== "" && !/^_(self|top|parent)$/i.test(target);
  }
  function refuse(event, address, inNewWindow) {
    event.preventDefault();
    send({t: "refused", u: String(address), w: inNewWindow ? 1 : 0});
  }
  window.addEventListener("click", function (event) {
    var link = event.target && event.target.closest ? event.target.closest("a[href], area[href]") : null;
    if (!link || web(link.href)) return;
    var inNewWindow = newWindow(link);
    if (!script(link.href) || inNewWindow) refuse(event, link.href, inNewWindow);
  }, true);
  window.addEventListener("submit", function (event) {
    var form = event.target;
    if (form && !web(form.action)) refuse(event, form.action, newWindow(form));
  }, true);
  // A press is reported as it reaches the page, before the page's own handlers run: the library's hang check
  // then asks the web process a question that waits behind them.
  function pressed() { send({t: "press"}); }
  window.addEventListener("mousedown", pressed, true);
  window.addEventListener("keydown", pressed, true);
  var define = function (name) {
    var target = {};
    window[name] = new Proxy(target, {
      get: function (object, property) {
        if (typeof property !== "string") return undefined;
        return function () { send({t: "call", g: name, n: property, a: texts(arguments)}); return 0; };
      },
      set: function () { return false; }
    });
  };
  Object.defineProperty(window, "__define_%TOKEN%", {value: define});
  // The launcher's bridge object is there from the start, so that a page may call it before its document is
  // ready; the library holds such calls until the launcher has decided whether the page gets the bridge.
  define("%BRIDGE%");
  %FUNCTIONS%
})();
)JS";

// `from` must not be empty, as an empty string is found at every position and the loop would not
// end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again: "a" to "aa" turns "a" into "aa" and stops.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// The name is pasted into script source unescaped, so this test is what keeps quotes, dots, blanks
// and line breaks out of it. Reserved words pass, which does no harm in the property form
// `window.name`.
bool IsScriptName(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        // The ranges are spelled out so that the locale has no say; each byte of a non-ASCII UTF-8
        // character fails.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '$';
        if (!ok)
            return false;
    }
    return true;
}

std::string PageScript(const std::string& token, const std::vector<std::string>& functions) {
    std::string bound;
    // Each accepted name becomes a function on the window that posts a call message. For the name
    // "open" the message carries g: "" and n: "open"; the empty g tells it from a method call on a
    // defined object, where g is the object's name. A name that fails the test is left out
    // silently and the others are still bound.
    for (const std::string& name : functions) {
        if (IsScriptName(name))
            bound += "window." + name + " = function () { send({t: \"call\", g: \"\", n: \"" + name +
                     "\", a: texts(arguments)}); return 0; };\n";
    }
    std::string script = kScriptTemplate;
    ReplaceAll(script, "%HANDLER%", kMessageHandlerName);
    // The token stands in two places, the variable that send reads and the name of the define
    // function, and both must match.
    ReplaceAll(script, "%TOKEN%", token);
    // The wrappers land inside the template's outer function, where they can reach send and texts.
    // They contain no '%', since IsScriptName admits none, so the replacement after this one
    // cannot alter them.
    ReplaceAll(script, "%FUNCTIONS%", bound);
    ReplaceAll(script, "%BRIDGE%", kBridgeObjectName);
    return script;
}

// The test in front makes the text do nothing in a document where the page script has not run or
// stopped early, instead of throwing. The name goes between the quotes unchanged, so it has to be
// one that IsScriptName accepts.
std::string DefineGlobalScript(const std::string& token, const std::string& name) {
    return "if (window.__define_" + token + ") window.__define_" + token + "(\"" + name + "\");";
}

} // namespace webengine
