// Which keys a page gets, with which modifier state.
#include "webengine/PageKeys.h"

#include "platform/gui/window/WinDefs.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

using webengine::KeyModifiers;

// The flags stand in the order Ctrl, Shift, Alt.
constexpr KeyModifiers kNone{};
constexpr KeyModifiers kCtrl{true, false, false};
constexpr KeyModifiers kShift{false, true, false};
constexpr KeyModifiers kCtrlShift{true, true, false};
constexpr KeyModifiers kAlt{false, false, true};

// With Ctrl or Alt, a printable key must yield a keysym; alone or with Shift it must yield 0,
// because its character arrives separately. Navigation and function keys yield a keysym with or
// without modifiers.
TEST(PageKeysTest, KeysReachThePageWithTheirModifiers) {
    struct Case {
        const char* name;
        unsigned int key;
        KeyModifiers modifiers;
        unsigned int keysym; // 0: the key is not one for the page (it comes as a character)
        unsigned int state;
    };
    // Shift can alter the keysym as well as the state: 'A' with Ctrl gives XK_a, but 'Z' with
    // Ctrl+Shift gives XK_Z, and VK_OEM_PLUS turns from XK_equal into XK_plus. Tab becomes
    // XK_ISO_Left_Tab, while Home stays XK_Home and only gains ShiftMask. Function keys are
    // numbered consecutively, so VK_F1 + 4 is F5.
    const Case cases[] = {
        {"Home", VK_HOME, kNone, XK_Home, 0},
        {"End", VK_END, kNone, XK_End, 0},
        {"Page Up", VK_PRIOR, kNone, XK_Prior, 0},
        {"Page Down", VK_NEXT, kNone, XK_Next, 0},
        {"Insert", VK_INSERT, kNone, XK_Insert, 0},
        {"F5", VK_F1 + 4, kNone, XK_F5, 0},
        {"Shift+Home selects", VK_HOME, kShift, XK_Home, ShiftMask},
        {"Ctrl+End", VK_END, kCtrl, XK_End, ControlMask},
        {"Ctrl+Shift+Left", VK_LEFT, kCtrlShift, XK_Left, ControlMask | ShiftMask},
        {"Shift+Tab goes back", VK_TAB, kShift, XK_ISO_Left_Tab, ShiftMask},
        {"Ctrl+A", 'A', kCtrl, XK_a, ControlMask},
        {"Ctrl+Shift+Z", 'Z', kCtrlShift, XK_Z, ControlMask | ShiftMask},
        {"Alt+1", '1', kAlt, XK_1, Mod1Mask},
        {"Ctrl+V, which the page pastes with", 'V', kCtrl, XK_v, ControlMask},
        {"and Shift+Insert", VK_INSERT, kShift, XK_Insert, ShiftMask},
        {"a letter alone comes as its character", 'A', kNone, 0, 0},
        {"so does Shift with a letter", 'A', kShift, 0, 0},
        {"and space", ' ', kNone, 0, 0},
        {"Ctrl alone", VK_CONTROL, kCtrl, 0, 0},
        {"Ctrl+minus", VK_OEM_MINUS, kCtrl, XK_minus, ControlMask},
        {"Ctrl+plus is Ctrl+Shift with the = key", VK_OEM_PLUS, kCtrlShift, XK_plus, ControlMask | ShiftMask},
        {"Ctrl+=", VK_OEM_PLUS, kCtrl, XK_equal, ControlMask},
        {"Ctrl+/", VK_OEM_2, kCtrl, XK_slash, ControlMask},
        {"Ctrl+[", VK_OEM_4, kCtrl, XK_bracketleft, ControlMask},
        {"Ctrl+Shift+] is Ctrl with }", VK_OEM_6, kCtrlShift, XK_braceright, ControlMask | ShiftMask},
        {"Alt+'", VK_OEM_7, kAlt, XK_apostrophe, Mod1Mask},
        {"Ctrl with the keypad's plus", VK_ADD, kCtrl, XK_KP_Add, ControlMask},
        {"a punctuation key alone comes as its character", VK_OEM_MINUS, kNone, 0, 0},
        {"so does the keypad's plus", VK_ADD, kNone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const webengine::PageKey key = webengine::PageKeyOf(c.key, c.modifiers);
        EXPECT_EQ(key.keysym, c.keysym);
        // The state is compared only for keys the page gets; with keysym 0 it is left unchecked.
        if (c.keysym) {
            EXPECT_EQ(key.state, c.state);
        }
    }
}

// Undo and redo of the keys a page left unhandled.
TEST(PageKeysTest, UndoAndRedoChords) {
    struct Case {
        const char* name;
        unsigned int keysym;
        unsigned int state;
        webengine::PageEdit edit;
    };
    using webengine::PageEdit;
    // ShiftMask, not the case of the keysym, separates undo from redo: Caps Lock also produces
    // XK_Z, yet without ShiftMask that is still Undo. LockMask and Mod2Mask must therefore be
    // ignored, whereas Mod1Mask turns the chord into Nothing. Y is redo only without Shift, and a
    // letter without ControlMask does nothing.
    const Case cases[] = {
        {"Ctrl+Z", XK_z, ControlMask, PageEdit::Undo},
        {"Ctrl+Z with Caps Lock", XK_Z, ControlMask | LockMask, PageEdit::Undo},
        {"Ctrl+Shift+Z", XK_Z, ControlMask | ShiftMask, PageEdit::Redo},
        {"Ctrl+Y", XK_y, ControlMask, PageEdit::Redo},
        {"Ctrl+Z with Num Lock on", XK_z, ControlMask | Mod2Mask, PageEdit::Undo},
        {"Z alone", XK_z, 0, PageEdit::Nothing},
        {"Ctrl+Alt+Z", XK_z, ControlMask | Mod1Mask, PageEdit::Nothing},
        {"Ctrl+Shift+Y", XK_Y, ControlMask | ShiftMask, PageEdit::Nothing},
        {"Ctrl+X", XK_x, ControlMask, PageEdit::Nothing},
    };
    for (const Case& c : cases) {
        // Names the failing row, since all rows share the same expectation line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(webengine::PageEditOf(c.keysym, c.state), c.edit);
    }
}

} // namespace
