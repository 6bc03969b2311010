#pragma once
// Which key a page gets for a key-down of the launcher's window layer, as a browser passes keys on: every key with
// its Ctrl, Shift and Alt state. Keys that type no character (editing, moving, function keys) always go as keys;
// letters, digits, punctuation and space go as keys only in a Ctrl or Alt chord (copy, select all, Ctrl+plus ...),
// since alone they arrive as characters.
// And what a key the page left unhandled does: undo and redo, which WebKit binds to no key.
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

// The editing command of a key press the page did not take (its keydown went by without preventDefault and
// WebKit did nothing with it): Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, as on the desktop.
enum class PageEdit { Nothing, Undo, Redo };
PageEdit PageEditOf(unsigned int keysym, unsigned int state);

} // namespace webengine
