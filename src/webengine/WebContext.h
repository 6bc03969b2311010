#pragma once
// The WebKit context of this library, shared by every view: its own data and cache folders (under the
// launcher's XDG data and cache folders), the bound on its web processes' memory, and settings with hardware
// acceleration off. Engine thread only.
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace webengine {

WebKitWebContext* SharedWebContext();
// New settings for one view (the caller owns the reference).
WebKitSettings* NewViewSettings();
// Releases the context; at exit, on the engine thread, after every view is gone.
void ReleaseWebContext();

} // namespace webengine
