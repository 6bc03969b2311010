/*
 * Translates the launcher's virtual keys into X keysyms with a modifier mask, and picks the undo
 * or redo command for a key press. PageKeyOf asks the table of command keys first and turns to the
 * character table only in a Ctrl or Alt chord. PageEditOf works on the keysym side, so it can
 * judge the values PageKeyOf gave out. Nothing here keeps state.
 */
#include "webengine/PageKeys.h"

#include "platform/gui/window/PunctuationKeys.h"
#include "platform/gui/window/WinDefs.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace webengine {
namespace {

// The keysym of a key that types no character; 0 for any other key.
unsigned int CommandKeysym(unsigned int key, bool shift) {
    // Both sets number F1 to F12 in one run, so the offset carries over: VK_F1 + 4 gives XK_F1 +
    // 4, which is F5.
    if (key >= VK_F1 && key < VK_F1 + 12)
        return XK_F1 + (key - VK_F1);
    switch (key) {
    case VK_BACK: return XK_BackSpace;
    // X gives Shift+Tab a keysym of its own, which GTK knows as the step backwards.
    case VK_TAB: return shift ? XK_ISO_Left_Tab : XK_Tab;
    case VK_RETURN: return XK_Return;
    case VK_ESCAPE: return XK_Escape;
    case VK_PRIOR: return XK_Prior;
    case VK_NEXT: return XK_Next;
    case VK_END: return XK_End;
    case VK_HOME: return XK_Home;
    case VK_LEFT: return XK_Left;
    case VK_UP: return XK_Up;
    case VK_RIGHT: return XK_Right;
    case VK_DOWN: return XK_Down;
    case VK_INSERT: return XK_Insert;
    case VK_DELETE: return XK_Delete;
    default: return 0;
    }
}

// The keysym of a key that types a character (virtual keys 'A'..'Z', '0'..'9', ' ', punctuation and the keypad's
// operators); 0 for any other key.
unsigned int CharacterKeysym(unsigned int key, bool shift) {
    // Shift picks the capital's keysym: 'C' is offset 2, so Ctrl+C gives XK_c and Ctrl+Shift+C
    // gives XK_C.
    if (key >= 'A' && key <= 'Z')
        return shift ? XK_A + (key - 'A') : XK_a + (key - 'A');
    if ((key >= '0' && key <= '9') || key == ' ')
        return key; // the keysyms of the digits and space are their characters
    for (const gui::PunctuationKey& punctuation : gui::kPunctuationKeys)
        if (punctuation.virtualKey == key)
            return static_cast<unsigned int>(shift ? punctuation.shifted : punctuation.plain);
    switch (key) {
    case VK_ADD: return XK_KP_Add;
    case VK_SUBTRACT: return XK_KP_Subtract;
    case VK_MULTIPLY: return XK_KP_Multiply;
    default: return 0;
    }
}

} // namespace

PageKey PageKeyOf(unsigned int virtualKey, KeyModifiers modifiers) {
    unsigned int keysym = CommandKeysym(virtualKey, modifiers.shift);
    if (!keysym && (modifiers.ctrl || modifiers.alt))
        keysym = CharacterKeysym(virtualKey, modifiers.shift);
    // Also the way out for a plain letter or digit: without Ctrl or Alt the character table was
    // not asked.
    if (!keysym)
        return {};
    unsigned int state = 0;
    if (modifiers.shift)
        state |= ShiftMask;
    if (modifiers.ctrl)
        state |= ControlMask;
    if (modifiers.alt)
        state |= Mod1Mask;
    return {keysym, state};
}

PageEdit PageEditOf(unsigned int keysym, unsigned int state) {
    // Drops the other bits, such as Caps Lock and Num Lock, which would make the exact comparisons
    // below fail.
    const unsigned int chord = state & (ControlMask | ShiftMask | Mod1Mask);
    // Both cases count, since Shift or Caps Lock may deliver the capital; the chord alone tells
    // undo from redo.
    const bool z = keysym == XK_z || keysym == XK_Z;
    const bool y = keysym == XK_y || keysym == XK_Y;
    if (chord == ControlMask && z)
        return PageEdit::Undo;
    if ((chord == (ControlMask | ShiftMask) && z) || (chord == ControlMask && y))
        return PageEdit::Redo;
    return PageEdit::Nothing;
}

} // namespace webengine
