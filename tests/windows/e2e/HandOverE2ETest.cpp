// Windowed self-updates with the real web engine on an X server of the test's own: launcher v1 shows its windows
// and its web view (WebKit's processes start beside it), downloads v2 and hands over; the copy puts v2 in its place
// and v2 shows its main window. Round after round the new launcher starts (a web process that inherited the open
// download would keep the file busy), and the web processes hold nothing of the launcher's but their standard
// streams.
#include "LauncherE2E.h"

#include "core/text/TextConv.h"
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
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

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

// The objects a process holds open from descriptor 3 on, by (device, inode), with what each descriptor names.
// Left out: character devices (/dev/null, a terminal), anonymous inodes (one inode serves every eventfd or epoll)
// and shared memory, which WebKit hands over its own channel on purpose.
std::map<std::pair<dev_t, ino_t>, std::string> OpenObjects(pid_t pid) {
    std::map<std::pair<dev_t, ino_t>, std::string> objects;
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

// What the web process holds of the launcher: objects the launcher holds as well, and files of the client folder
// (a download the launcher has closed since).
std::vector<std::string> HeldOfTheLauncher(pid_t launcher, pid_t web, const fs::path& client) {
    const auto own = OpenObjects(launcher);
    std::vector<std::string> held;
    for (const auto& [object, target] : OpenObjects(web))
        if (own.count(object) != 0 || target.rfind(client.string() + "/", 0) == 0)
            held.push_back(target);
    return held;
}

// The launcher's descriptors from 3 on that a program it starts would receive (no close-on-exec), each as its number
// and what it names. Character devices are left out: WebKit opens its random source (/dev/urandom) that way inside
// the launcher.
std::set<std::string> InheritableDescriptors(pid_t pid) {
    std::set<std::string> found;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/fdinfo", error)) {
        const std::string fd = entry.path().filename().string();
        std::ifstream info(entry.path());
        std::string line;
        unsigned long flags = O_CLOEXEC;
        while (std::getline(info, line))
            if (line.rfind("flags:", 0) == 0)
                flags = std::strtoul(line.c_str() + 6, nullptr, 8);
        struct stat target {};
        std::error_code linkError;
        const std::string name = fs::read_symlink(folder + "/fd/" + fd, linkError).string();
        if (std::atoi(fd.c_str()) >= 3 && (flags & O_CLOEXEC) == 0 && !linkError &&
            stat((folder + "/fd/" + fd).c_str(), &target) == 0 && !S_ISCHR(target.st_mode))
            found.insert(fd + " " + name);
    }
    return found;
}

// The inheritable descriptors the launcher keeps: those still seen after looks 100 ms apart for two seconds. The
// libraries under the web view (GLib, GTK) read files without close-on-exec for a moment (GLib reads
// /proc/self/cmdline so while GTK starts), longer when a loaded machine stops them midway; what the launcher holds
// open stays.
std::set<std::string> KeptInheritableDescriptors(pid_t pid) {
    std::set<std::string> kept = InheritableDescriptors(pid);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!kept.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::set<std::string> now = InheritableDescriptors(pid);
        std::erase_if(kept, [&](const std::string& descriptor) { return now.count(descriptor) == 0; });
    }
    return kept;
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

TEST_F(HandOverE2E, WindowedSelfUpdatesHandOverAndWebProcessesHoldNothingOfTheLauncher) {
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

    const int rounds = Rounds();
    const auto started = std::chrono::steady_clock::now();
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Put in place as an update does: a launcher just ended may still hold the old file for a moment.
        fs::copy_file(dir / "v1", client / "v1.part", fs::copy_options::overwrite_existing);
        fs::rename(client / "v1.part", installed);
        ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_DEBUG", "1"}}));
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

        // The introduction view's page brings WebKit's processes up beside v2.
        std::vector<pid_t> web;
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return (web = testsupport::ChildProcessesOf(resumed[0], "WebKitWebProces")).size() > 0; }, kLimit))
            << Evidence();
        EXPECT_EQ(KeptInheritableDescriptors(resumed[0]), std::set<std::string>());
        // WebKit keeps its copy of the sockets it hands to a new process until that process has started: what the
        // two share must go within moments.
        for (const pid_t pid : testsupport::ChildProcessesOf(resumed[0], "WebKit")) {
            std::vector<std::string> held;
            testsupport::WaitUntil([&] { return (held = HeldOfTheLauncher(resumed[0], pid, client)).empty(); },
                                   std::chrono::seconds(10));
            EXPECT_EQ(held, std::vector<std::string>()) << "process " << pid;
        }
        EndLaunchers();
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() /
        1000.0;
    std::printf("%d windowed hand-overs in %.1f s\n", rounds, seconds);
}

} // namespace
