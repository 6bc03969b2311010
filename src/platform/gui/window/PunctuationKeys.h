#pragma once
// The punctuation keys as virtual keys name them: VK_OEM_* stand for the keys of the US layout by their place, each
// with the key symbol it types alone and the one it types with Shift there. The window layer takes a key by either
// symbol; a web page gets the one its Shift state picks.
#include "platform/gui/window/WinDefs.h"

#include <X11/keysym.h>

namespace gui {

struct PunctuationKey {
    UINT virtualKey;
    unsigned long plain;
    unsigned long shifted;
};

inline constexpr PunctuationKey kPunctuationKeys[] = {
    {VK_OEM_1, XK_semicolon, XK_colon},     {VK_OEM_PLUS, XK_equal, XK_plus},
    {VK_OEM_COMMA, XK_comma, XK_less},      {VK_OEM_MINUS, XK_minus, XK_underscore},
    {VK_OEM_PERIOD, XK_period, XK_greater}, {VK_OEM_2, XK_slash, XK_question},
    {VK_OEM_3, XK_grave, XK_asciitilde},    {VK_OEM_4, XK_bracketleft, XK_braceleft},
    {VK_OEM_5, XK_backslash, XK_bar},       {VK_OEM_6, XK_bracketright, XK_braceright},
    {VK_OEM_7, XK_apostrophe, XK_quotedbl},
};

} // namespace gui
