#pragma once
// The page's caret for the launcher's input method. The launcher's own X input context takes the player's keys
// and hands the page the picked characters; the page's caret place has to reach that context, since the one
// WebKit would use (GTK's input module on the offscreen window) never sees a key and knows no place on the
// screen. WebKit tells an input method context of its own kind where the caret of the focused field is
// (notify_cursor_area, in the view's coordinates); this one passes that on and leaves every key to the page.
#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace webengine {

// Gives the view a context that calls `caretMoved` (x, y, width, height in the view's coordinates) on the engine
// thread whenever the caret of the page's focused field moves.
void FollowPageCaret(WebKitWebView* web, std::function<void(int, int, int, int)> caretMoved);

} // namespace webengine
