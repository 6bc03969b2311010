/*
 * Turns X key symbols into virtual keys and, separately, into characters, by value alone: neither
 * function keeps state or asks the X server. Contiguous ranges are computed, named keys go through
 * a switch, and what remains is looked up in the punctuation table. The two answers are
 * independent: Return has a virtual key but no character.
 */
#include "platform/gui/present/X11Keys.h"

#include "platform/gui/window/PunctuationKeys.h"

#include <X11/keysym.h>

namespace gui {

UINT VirtualKeyOfKeySym(unsigned long sym) {
    // Both cases of a letter give one virtual key, its capital: XK_c is 'A' + 2, 'C'.
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<UINT>('A' + (sym - XK_a));
    if ((sym >= XK_A && sym <= XK_Z) || (sym >= XK_0 && sym <= XK_9))
        return static_cast<UINT>(sym);
    if (sym >= XK_F1 && sym <= XK_F12)
        return static_cast<UINT>(VK_F1 + (sym - XK_F1));
    switch (sym) {
    case XK_space:
        return 0x20; // VK_SPACE
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_BackSpace:
        return VK_BACK;
    case XK_Tab:
    // Shift+Tab commonly arrives as this symbol rather than XK_Tab.
    case XK_ISO_Left_Tab:
        return VK_TAB;
    case XK_Left:
    case XK_KP_Left:
        return VK_LEFT;
    case XK_Right:
    case XK_KP_Right:
        return VK_RIGHT;
    case XK_Up:
    case XK_KP_Up:
        return VK_UP;
    case XK_Down:
    case XK_KP_Down:
        return VK_DOWN;
    case XK_Home:
    case XK_KP_Home:
        return VK_HOME;
    case XK_End:
    case XK_KP_End:
        return VK_END;
    case XK_Prior:
    case XK_KP_Prior:
        return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
        return VK_NEXT;
    case XK_Insert:
    case XK_KP_Insert:
        return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete:
        return VK_DELETE;
    case XK_KP_Multiply:
        return VK_MULTIPLY;
    case XK_KP_Add:
        return VK_ADD;
    case XK_KP_Subtract:
        return VK_SUBTRACT;
    case XK_Shift_L:
    case XK_Shift_R:
        return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
        return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return VK_MENU;
    default:
        break;
    }
    // The plain and shifted symbols of a key share its virtual key; the first matching entry wins.
    for (const PunctuationKey& key : kPunctuationKeys)
        if (sym == key.plain || sym == key.shifted)
            return key.virtualKey;
    return 0;
}

wchar_t CharacterOfKeySym(unsigned long sym) {
    // The gap from 0x7F to 0x9F leaves out control codes.
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        return static_cast<wchar_t>(sym);
    // For example, 0x010020AC gives 0x20AC, the euro sign.
    if (sym >= 0x01000100 && sym <= 0x0110FFFF)
        return static_cast<wchar_t>(sym - 0x01000000);
    return 0;
}

} // namespace gui
