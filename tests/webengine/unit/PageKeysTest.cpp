// Which keys a page gets, with which modifier state.
#include "webengine/PageKeys.h"

#include "platform/gui/window/WinDefs.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

using webengine::KeyModifiers;

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kCtrl{true, false, false};
constexpr KeyModifiers kShift{false, true, false};
constexpr KeyModifiers kCtrlShift{true, true, false};
constexpr KeyModifiers kAlt{false, false, true};

TEST(PageKeysTest, KeysReachThePageWithTheirModifiers) {
    struct Case {
        const char* name;
        unsigned int key;
        KeyModifiers modifiers;
        unsigned int keysym; // 0: the key is not one for the page (it comes as a character)
        unsigned int state;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const webengine::PageKey key = webengine::PageKeyOf(c.key, c.modifiers);
        EXPECT_EQ(key.keysym, c.keysym);
        if (c.keysym) {
            EXPECT_EQ(key.state, c.state);
        }
    }
}

} // namespace
