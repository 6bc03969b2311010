#pragma once
// The input method most players type Chinese with, run by a test on its X server: fcitx5 with its pinyin engine, in
// a home folder of the test's own (a profile with pinyin after the keyboard layout; Ctrl+Space switches to pinyin
// and back), on a session bus of the test's own. Programs reach it through XIM (XMODIFIERS=@im=fcitx). Ends with
// this object.
#include "platform/gui/window/WinDefs.h"
#include "support/x11/DesktopProcess.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace testsupport {

class TestInputMethod {
public:
    // Starts fcitx5 on `display` with its files in `folder`; Running() once it serves XIM there.
    TestInputMethod(const std::string& display, const std::filesystem::path& folder);
    ~TestInputMethod();
    TestInputMethod(const TestInputMethod&) = delete;
    TestInputMethod& operator=(const TestInputMethod&) = delete;

    bool Running() const { return m_running; }
    // Whether fcitx5 and its pinyin engine are installed (scripts/setup installs them).
    static bool Installed();
    // What a program needs in its environment to type through it.
    std::vector<std::pair<std::string, std::string>> ProgramEnvironment() const;
    // Where its candidate window shows now (its own override-redirect window of class "fcitx", wider than the
    // moment's window that names the input method after a switch); none when hidden.
    static std::optional<RECT> CandidateWindow(_XDisplay* display);
    // Waits (20 s at most) for the candidate window to open at a caret in `field`: right below the field's line (its
    // top within the field or at most 30 px below it), its left edge at most `leftReach` right of the field's left.
    // `where` tells where it was, for a failure's message.
    static bool OpensAtTheCaret(_XDisplay* display, const RECT& field, int leftReach, std::string& where);
    // Its output, for a failure's message.
    std::string Output() const;

private:
    std::filesystem::path m_folder;
    std::unique_ptr<TestSessionBus> m_bus;
    std::unique_ptr<DesktopProcess> m_fcitx;
    bool m_running = false;
};

} // namespace testsupport
