#pragma once
// The script this library puts at the start of every top-level document of a view. It tells the library when
// the document is ready and how large its content is, turns calls of the page into messages to the library,
// and stops links and forms that lead anywhere but to web addresses (a javascript: link within the page is the
// page's own script and runs). Every message carries the view's secret token, which only this script knows:
// frames of other sites inside the page cannot read it and so cannot speak for the page.
#include <string>
#include <vector>

namespace webengine {

// The name of the script message handler the page posts to.
inline constexpr char kMessageHandlerName[] = "launcherBridge";
// The global through which the launcher's pages call it.
inline constexpr char kBridgeObjectName[] = "external";

// The script for one view: `token` is the view's secret; `functions` the names bound with wkeJsBindFunction.
std::string PageScript(const std::string& token, const std::vector<std::string>& functions);
// The script that defines the global `name` as an object whose methods reach the library.
std::string DefineGlobalScript(const std::string& token, const std::string& name);
// True for a name the page script may define: letters, digits, '_' and '$', not starting with a digit.
bool IsScriptName(const std::string& name);

} // namespace webengine
