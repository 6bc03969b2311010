// Which keys a page gets, with which modifier state, and which chords go to the desktop's clipboard.
#include "webengine/PageKeys.h"

#include "platform/gui/window/WinDefs.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

using webengine::ClipboardChord;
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

TEST(PageKeysTest, CopyCutAndPasteChords) {
    struct Case {
        unsigned int key;
        KeyModifiers modifiers;
        ClipboardChord chord;
    };
    const Case cases[] = {
        {'C', kCtrl, ClipboardChord::Copy},       {VK_INSERT, kCtrl, ClipboardChord::Copy},
        {'X', kCtrl, ClipboardChord::Cut},        {VK_DELETE, kShift, ClipboardChord::Cut},
        {'V', kCtrl, ClipboardChord::Paste},      {VK_INSERT, kShift, ClipboardChord::Paste},
        {'C', kNone, ClipboardChord::NoChord},       {'C', kCtrlShift, ClipboardChord::NoChord},
        {'V', kAlt, ClipboardChord::NoChord},        {VK_INSERT, kNone, ClipboardChord::NoChord},
        {VK_DELETE, kNone, ClipboardChord::NoChord}, {'A', kCtrl, ClipboardChord::NoChord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " ctrl " << c.modifiers.ctrl << " shift "
                                        << c.modifiers.shift << " alt " << c.modifiers.alt);
        EXPECT_EQ(webengine::ClipboardChordOf(c.key, c.modifiers), c.chord);
    }
}

} // namespace
