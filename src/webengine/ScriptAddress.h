#pragma once
// Whether an address is a javascript: one as WebKit reads it. WebKit runs such an address in the page the view
// shows, without asking the library: one handed to a view from outside (a load the launcher asks for) is refused
// by this test, since script from outside is no page's own.
#include <string>

namespace webengine {

// True when the scheme is "javascript" in any case, with the blanks and control characters around the address
// and the tabs and line breaks inside it left out, as the URL parser leaves them out.
bool IsScriptAddress(const std::string& url);

} // namespace webengine
