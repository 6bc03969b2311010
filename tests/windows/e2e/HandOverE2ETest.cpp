// Windowed self-updates with the real web engine on an X server of the test's own: launcher v1 shows its windows
// and its web view (WebKit's processes start beside it), downloads v2 and hands over; the copy puts v2 in its place
// and v2 shows its main window. Round after round the new launcher starts (a web process that inherited the open
// download would keep the file busy), and the programs a launcher starts hold nothing of it but their standard
// streams: the new launcher does not receive a file the old one holds open without close-on-exec, and the web
// processes share nothing with the launcher.
#include "LauncherE2E.h"

#include "core/text/TextConv.h"
#include "platform/os/OwnedFd.h"
#include "support/ProcessLookup.h"
#include "support/RunProgram.h"
#include "support/WaitUntil.h"
#include "update/SelfUpdateHandOver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr SIZE kMainWindowSize{920, 600};
constexpr auto kLimit = std::chrono::seconds(90);

// Hand-overs in a row: 20, or LAUNCHER_E2E_HANDOVERS of them (0 leaves the test out, a larger number soaks).
int Rounds() {
    const char* text = std::getenv("LAUNCHER_E2E_HANDOVERS");
    return text != nullptr ? std::max(0, std::atoi(text)) : 20;
}

// The objects a process holds open, by (device, inode), with what each descriptor names.
using Objects = std::map<std::pair<dev_t, ino_t>, std::string>;

// The objects a process holds open from descriptor 3 on. Left out: character devices (/dev/null, a terminal),
// anonymous inodes (one inode serves every eventfd or epoll) and shared memory, which WebKit hands over its own
// channel on purpose.
Objects OpenObjects(pid_t pid) {
    Objects objects;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::atoi(entry.path().filename().c_str()) < 3)
            continue;
        std::error_code linkError;
        const std::string target = fs::read_symlink(entry.path(), linkError).string();
        struct stat info {};
        if (linkError || target.rfind("anon_inode:", 0) == 0 || target.rfind("/memfd:", 0) == 0 ||
            target.rfind("/dev/shm/", 0) == 0 || stat(entry.path().c_str(), &info) != 0 || S_ISCHR(info.st_mode))
            continue;
        objects[{info.st_dev, info.st_ino}] = target;
    }
    return objects;
}

// The objects of `objects` that the launcher's own code opened: the read-only statistics of the kernel (/proc,
// /sys) are left out. The web library's memory monitor reads them in the launcher's process without
// close-on-exec, and every web process started after its first look holds them; they carry none of the
// launcher's data.
Objects LaunchersOwn(Objects objects) {
    std::erase_if(objects, [](const auto& object) {
        return object.second.rfind("/proc/", 0) == 0 || object.second.rfind("/sys/", 0) == 0;
    });
    return objects;
}

// What a started program holds of the launcher that started it: its descriptors from 3 on that name one of the
// launcher's `objects`, or a file under `folder` when one is given (a download the launcher has closed since).
std::vector<std::string> HeldOf(pid_t started, const Objects& objects, const fs::path& folder = {}) {
    std::vector<std::string> held;
    for (const auto& [object, target] : OpenObjects(started))
        if (objects.count(object) != 0 || (!folder.empty() && target.rfind(folder.string() + "/", 0) == 0))
            held.push_back(target);
    return held;
}

class HandOverE2E : public testsupport::LauncherE2E {
protected:
    HandOverE2E() : LauncherE2E({1600, 1000}) {}
    ~HandOverE2E() override { EndLaunchers(); }

    // A build of the launcher with `version` in its settings; its bytes. The build's debugging sections are left
    // out where `strip` is at hand: each round downloads, checks and copies the program, and they make it 20 times
    // as large.
    std::string Build(const std::string& version, const std::string& listUrl) {
        const fs::path base = dir / "launcher";
        if (!fs::exists(base) &&
            testsupport::RunProgram({"/usr/bin/strip", "--strip-debug", "-o", base.string(), LAUNCHER_PATH},
                                    dir / "strip.txt") != 0)
            fs::copy_file(LAUNCHER_PATH, base, fs::copy_options::overwrite_existing);
        WriteFile(dir / "settings.xml", testsupport::LauncherSettingsText([&](CUpdateSetting& settings) {
                      settings.m_strOrvanceVer = version;
                      settings.m_strOemSvrlstUrl = listUrl;
                      settings.m_bMiniToNotifyIcon = false;
                  }));
        const fs::path program = dir / ("v" + version);
        EXPECT_EQ(testsupport::RunProgram({YPKTOOL_PATH, "attach", base.string(), program.string(),
                                           (dir / "settings.xml").string(), (dir / "config.xml").string()},
                                          dir / "tool.txt"),
                  0)
            << ReadFile(dir / "tool.txt");
        fs::permissions(program, fs::perms::owner_all);
        return ReadFile(program);
    }

    // The launchers started from the client folder with the resume switch, as the copy starts the new one: a child
    // that the old launcher (or its web engine) forked just before it ended runs the same program file until it
    // starts its own, and is not the new launcher.
    std::vector<pid_t> ResumedLaunchers() const {
        std::vector<pid_t> resumed;
        const std::string resume = WideToUtf8(ResumeSwitchText());
        for (const pid_t pid : testsupport::ProcessesOf(installed)) {
            const std::string command = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
            const size_t program = command.find('\0');
            if (program != std::string::npos && command.compare(program + 1, resume.size() + 1, resume + '\0') == 0)
                resumed.push_back(pid);
        }
        return resumed;
    }

    // Ends the launchers running from the client folder and every process they started, and waits until each has
    // ended in full: the next round's launcher finds the client folder's lock free. A launcher is stopped first so
    // that it starts nothing more while its children are found (one just forked still holds the lock).
    void EndLaunchers() {
        std::vector<pid_t> ended;
        for (const pid_t pid : testsupport::ProcessesOf(installed)) {
            kill(pid, SIGSTOP);
            EXPECT_TRUE(testsupport::WaitUntil([pid] { return StoppedOrGone(pid); })) << pid;
            for (const pid_t child : testsupport::ChildProcessesOf(pid, "")) {
                kill(child, SIGKILL);
                ended.push_back(child);
            }
            kill(pid, SIGKILL);
            ended.push_back(pid);
        }
        for (const pid_t pid : ended)
            EXPECT_TRUE(testsupport::WaitUntil([pid] { return testsupport::ProcessEnded(pid); })) << pid;
    }

    // True once the process is stopped, a zombie or gone.
    static bool StoppedOrGone(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const size_t close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() ||
               std::string_view("TtZX").find(line[close + 2]) != std::string_view::npos;
    }

    // What tells a failed round apart: the launchers' shared output (with the debugger lines of the launcher that
    // replaces the old one, which opens no log file), the log, and which processes hold the client folder's lock.
    std::string Evidence() const {
        std::string text = "output:\n" + Output() + "\nlog:\n" + Log() + "\nholding the lock:\n";
        std::error_code error;
        for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
            std::error_code fdError;
            for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
                std::error_code linkError;
                const std::string target = fs::read_symlink(fd.path(), linkError).string();
                if (target.find("QZOrvance") == std::string::npos)
                    continue;
                std::string command = ReadFile(process.path() / "cmdline");
                std::replace(command.begin(), command.end(), '\0', ' ');
                text += process.path().string() + ": " + command + "\n";
            }
        }
        return text;
    }

    fs::path installed = client / "Vudazezore.exe";
};

TEST_F(HandOverE2E, WindowedSelfUpdatesHandOverAndStartedProgramsInheritNothingOfTheLauncher) {
    const fs::path engine = fs::path(REAL_WEB_ENGINE_DIR) / "node.dll";
    if (!fs::exists(engine))
        GTEST_SKIP() << "the web engine library was not built (WebKitGTK missing)";
    if (Rounds() == 0)
        GTEST_SKIP() << "LAUNCHER_E2E_HANDOVERS=0 leaves the windowed hand-overs out";
    site.server().AddStatus("/intro.html", 200, "<html><body style=\"background:#2040C0\">intro</body></html>");
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .Option("introurl", site.server().Url("/intro.html"))
        .Address("dx1", "127.0.0.1:7000")
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}});
    WriteFile(dir / "config.xml", list.Text());
    const std::string listUrl = site.server().Url("/m0/demo/oemserverlist.xml");
    ASSERT_FALSE(Build("1", listUrl).empty());
    const std::string v2 = Build("2", listUrl);
    // The new launcher is answered after a pause, which its download spends open while the web engine starts.
    site.server().AddSlowFile("/launcher/Vudazezore.exe", v2, 500);
    list.Launcher("2", testsupport::Md5Text(v2), site.server().Url("/launcher/Vudazezore.exe"), "");
    site.PublishServerList(list, true);
    fs::create_directories(client / "Resource3D" / "Setting");
    WriteFile(client / "GameStartSetting.xml", "");
    fs::copy_file(engine, client / "node.dll", fs::copy_options::overwrite_existing);

    // Every launcher the test starts receives this file open without close-on-exec, as a library inside the
    // launcher holds a file for a moment (WebKit's memory monitor reads /proc/meminfo so) while the launcher starts
    // a program; the new launcher must not receive it through the hand-over.
    const platform::OwnedFd stray(open((dir / "stray").c_str(), O_RDONLY | O_CREAT, 0600));
    ASSERT_GE(stray.get(), 0);
    struct stat strayInfo {};
    ASSERT_EQ(fstat(stray.get(), &strayInfo), 0);
    const Objects strayObject{{{strayInfo.st_dev, strayInfo.st_ino}, "stray"}};

    const int rounds = Rounds();
    const auto started = std::chrono::steady_clock::now();
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Put in place as an update does: a launcher just ended may still hold the old file for a moment.
        fs::copy_file(dir / "v1", client / "v1.part", fs::copy_options::overwrite_existing);
        fs::rename(client / "v1.part", installed);
        ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
        ASSERT_EQ(HeldOf(launcher, strayObject).size(), 1u)
            << "the stray file never reached v1: what v1 hands on would prove nothing";
        // v1 ends as it hands over.
        int status = 0;
        ASSERT_TRUE(testsupport::WaitUntil([&] { return LauncherEnded(&status); }, kLimit)) << Evidence();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status << Evidence();
        std::vector<pid_t> resumed;
        const bool shown = testsupport::WaitUntil(
            [&] {
                resumed = ResumedLaunchers();
                return resumed.size() == 1 && ShownWindow(kMainWindowSize).has_value();
            },
            kLimit);
        ASSERT_TRUE(shown) << Evidence();
        EXPECT_TRUE(ReadFile(installed) == v2) << Evidence();
        EXPECT_EQ(HeldOf(resumed[0], strayObject), std::vector<std::string>()) << "the new launcher";

        // The introduction view's page brings WebKit's processes up beside v2.
        std::vector<pid_t> web;
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return (web = testsupport::ChildProcessesOf(resumed[0], "WebKitWebProces")).size() > 0; }, kLimit))
            << Evidence();
        // WebKit starts its processes with every descriptor the launcher holds without close-on-exec, so none of
        // those may be the launcher's own (its log, lock, settings, downloads and sockets). It also keeps its copy
        // of the sockets it hands to a new process until that process has started: what the two share must go
        // within moments.
        for (const pid_t pid : testsupport::ChildProcessesOf(resumed[0], "WebKit")) {
            std::vector<std::string> held;
            testsupport::WaitUntil(
                [&] { return (held = HeldOf(pid, LaunchersOwn(OpenObjects(resumed[0])), client)).empty(); },
                std::chrono::seconds(10));
            EXPECT_EQ(held, std::vector<std::string>()) << "web process " << pid;
        }
        EndLaunchers();
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() /
        1000.0;
    std::printf("%d windowed hand-overs in %.1f s\n", rounds, seconds);
}

} // namespace
