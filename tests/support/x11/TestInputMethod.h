#pragma once
// The input methods most players type Chinese with, run by a test on its X server, in a home folder of the test's
// own and on a session bus of the test's own, each with its pinyin engine; programs reach them through XIM.
// - fcitx5 (XMODIFIERS=@im=fcitx): a profile with pinyin after the keyboard layout; Ctrl+Space switches to pinyin
//   and back.
// - ibus (XMODIFIERS=@im=ibus), as most desktops start it (ibus-daemon with its XIM server, ibus-x11): the libpinyin
//   engine is the global engine from the start.
// Ends with this object.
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
    enum class Server { Fcitx5, Ibus };
    // Starts the input method on `display` with its files in `folder`; Running() once it serves XIM there.
    TestInputMethod(const std::string& display, const std::filesystem::path& folder, Server server = Server::Fcitx5);
    ~TestInputMethod();
    TestInputMethod(const TestInputMethod&) = delete;
    TestInputMethod& operator=(const TestInputMethod&) = delete;

    bool Running() const { return m_running; }
    // Whether the input method and its pinyin engine are installed (scripts/setup installs them).
    static bool Installed(Server server = Server::Fcitx5);
    // What a program needs in its environment to type through it.
    std::vector<std::pair<std::string, std::string>> ProgramEnvironment() const;
    // Where its candidate window shows now (its own override-redirect window, wider than the moment's window that
    // names the input method after a switch); none when hidden.
    std::optional<RECT> CandidateWindow(_XDisplay* display) const;
    // Waits (20 s at most) for the candidate window to open at a caret in `field`: right below the field's line (its
    // top within the field or at most 30 px below it), its left edge at most `leftReach` right of the field's left.
    // `where` tells where it was, for a failure's message.
    bool OpensAtTheCaret(_XDisplay* display, const RECT& field, int leftReach, std::string& where) const;

    // ibus: makes libpinyin the global engine again; true once ibus names it.
    bool SelectPinyin();
    // ibus: types "n" into the field that has the keyboard until the candidate window opens for it, naming the
    // engine again between tries and taking back with BackSpace a letter the field took. ibus names an engine before
    // it is in place, and now and then a fresh ibus leaves a first context without it until it is named again.
    bool StartComposing(_XDisplay* display);
    // ibus: the process of its XIM server (0 when none runs); ends it at once as a crash would (SIGKILL); starts a
    // new one, true once it serves XIM.
    pid_t XimServer() const;
    void KillXimServer();
    bool StartXimServer();
    // ibus: stops its XIM server as a stalled or swapped-out process stands (SIGSTOP), still owning its name; lets it
    // go on (SIGCONT). One stopped when this object ends goes on first.
    bool StopXimServer();
    void ContinueXimServer();
    // Whether its XIM server owns its name on the X server (it still serves).
    bool ServesXim() const;
    // Its output, for a failure's message.
    std::string Output() const;

private:
    std::vector<std::string> Environment() const;

    std::string m_display;
    std::filesystem::path m_folder;
    Server m_server;
    std::unique_ptr<TestSessionBus> m_bus;
    std::unique_ptr<DesktopProcess> m_daemon;
    std::unique_ptr<DesktopProcess> m_ximServer; // ibus: one the test started after ending the daemon's own
    pid_t m_stoppedXimServer = 0;
    bool m_running = false;
};

} // namespace testsupport
