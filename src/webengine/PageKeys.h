#pragma once
// Which key a page gets for a key-down of the launcher's window layer, as a browser passes keys on: every key with
// its Ctrl, Shift and Alt state. Keys that type no character (editing, moving, function keys) always go as keys;
// letters, digits and space go as keys only in a Ctrl or Alt chord (copy, select all, paste ...), since alone they
// arrive as characters.
// Key values are X keysyms (GDK's key values are the same numbers), states X modifier masks.

namespace webengine {

struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

struct PageKey {
    unsigned int keysym = 0; // 0: not a key for the page
    unsigned int state = 0;
};

PageKey PageKeyOf(unsigned int virtualKey, KeyModifiers modifiers);

} // namespace webengine
