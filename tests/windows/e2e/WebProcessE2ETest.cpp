// The launcher with the real web engine on an X server of the test's own, driven only through X input, when its web
// process ends under it: killed, hung and stopped, or past its memory bound, the introduction view and the pop-up
// web dialog show the not-found page and the next page comes from a new web process; and when the launcher ends,
// its web process ends with it, however busy a page keeps it.
#include "LauncherE2E.h"

#include "support/ProcessLookup.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

// Key symbols only (no Xlib), after gtest's headers.
#include <X11/keysym.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

// Named, not anonymous: a unity build compiles this file together with the other web page tests.
namespace web_process_e2e {

namespace fs = std::filesystem;
using testsupport::NearColour;

// The default skin: the main window, the introduction view in it, the contact button (it opens the pop-up web
// dialog), the window-mode check box, the close button; the pop-up dialog's web area.
constexpr SIZE kMainSize{920, 600};
constexpr RECT kIntroView{320, 80, 320 + 564, 80 + 328};
constexpr POINT kContactButton{748, 428};
constexpr POINT kWindowModeBox{281, 512};
constexpr POINT kCloseButton{878, 34};
constexpr RECT kPopUpView{13, 50, 13 + 324, 50 + 321};
// The pages' colours, and the built-in not-found page's grey.
constexpr uint32_t kBlue = 0x2040C0;
constexpr uint32_t kGreen = 0x20A020;
constexpr uint32_t kNotFoundGrey = 0x505050;

// A page of one colour with `body` in it.
std::string Page(const char* colour, const std::string& body = {}) {
    return std::string("<html><body style=\"margin:0;height:100%;background:") + colour + "\">" + body +
           "</body></html>";
}

class WebProcessE2E : public testsupport::LauncherE2E {
protected:
    WebProcessE2E() : LauncherE2E({1600, 1000}) {}

    void SetUp() override {
        if (!fs::exists(fs::path(REAL_WEB_ENGINE_DIR) / "node.dll"))
            GTEST_SKIP() << "the web engine library was not built (WebKitGTK missing)";
        LauncherE2E::SetUp();
    }

    // The launcher with the real web engine beside it; its list names the site's `intro` as the introduction page
    // and `contact` as the contact button's page.
    void InstallWithPages(const std::string& intro, const std::string& contact = "/contact.html") {
        testsupport::ServerListBuilder list;
        list.Version("20261214")
            .Option("groupid", "demo")
            .Option("introurl", site.server().Url(intro))
            .Option("wndcontactus", site.server().Url(contact))
            .Address("dx1", "127.0.0.1:7000")
            .Server("龙腾一区", {{"id", "101"}, {"realareaid", "101"}, {"ip", "dx1"}});
        fs::create_directories(client / "data");
        ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, false));
        fs::copy_file(fs::path(REAL_WEB_ENGINE_DIR) / "node.dll", client / "node.dll",
                      fs::copy_options::overwrite_existing);
    }

    // A point of the main window (found again: it is shown once the launcher has made it).
    std::optional<POINT> InMain(POINT point) {
        if (!main)
            main = ShownWindow(kMainSize);
        return main ? std::optional<POINT>(POINT{main->left + point.x, main->top + point.y}) : std::nullopt;
    }
    // The pop-up web dialog's place, when it is shown: the shown window that is neither the main window nor small.
    std::optional<RECT> PopUp() {
        for (const RECT& shown : testsupport::ShownTopLevelWindows(display))
            if (main && shown != *main && shown.Width() > 100)
                return shown;
        return std::nullopt;
    }
    bool ScreenShows(std::optional<POINT> point, uint32_t colour) {
        auto screen = point ? Screen() : nullptr;
        return screen && NearColour(screen->Row(point->y)[point->x], colour);
    }
    bool IntroShows(uint32_t colour) {
        return ScreenShows(InMain({kIntroView.left + 400, kIntroView.top + 250}), colour);
    }
    bool PopUpShows(uint32_t colour) {
        const std::optional<RECT> popUp = PopUp();
        return popUp &&
               ScreenShows(POINT{popUp->left + kPopUpView.left + 160, popUp->top + kPopUpView.top + 200}, colour);
    }
    // Clicks the contact button and waits until the pop-up web dialog is up.
    void OpenPopUp() {
        std::optional<POINT> button = InMain(kContactButton);
        ASSERT_TRUE(button);
        testsupport::ClickAt(display, *button);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return PopUp().has_value(); }, std::chrono::seconds(30))) << Story();
    }
    std::vector<pid_t> WebProcesses() const { return testsupport::ChildProcessesOf(launcher, "WebKitWebProces"); }
    // The paths the site was asked for, the launcher's output and its log.
    std::string Story() {
        std::string requests = "requests:";
        for (const testsupport::RequestRecord& request : site.server().Requests())
            requests += " " + request.path;
        return requests + "\n" + Output() + Log();
    }
    // The lines of the log that hold `text`.
    std::vector<std::string> LogLinesWith(const std::string& text) {
        std::vector<std::string> found;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }

    std::optional<RECT> main;
};

// The highest resident memory of a process so far, in megabytes (VmHWM); 0 once it is gone.
long PeakMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    return 0;
}

// The processor time the processes have taken so far, in clock ticks.
long CpuTicks(const std::vector<pid_t>& processes) {
    long ticks = 0;
    for (pid_t pid : processes) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue; // gone
        // "pid (command) state" and ten more fields before the user and system times.
        std::istringstream rest(line.substr(close + 1));
        std::string field;
        for (int i = 0; i < 11; ++i)
            rest >> field;
        long user = 0;
        long system = 0;
        rest >> user >> system;
        ticks += user + system;
    }
    return ticks;
}

// The web process is killed (as a crash or the kernel's out-of-memory killer ends it) while the introduction view
// shows the page its script went to and the pop-up web dialog the page the player reached by a link: both show the
// not-found page, the log says once what happened and on which pages, and the pop-up opened again shows its page
// from a new web process.
TEST_F(WebProcessE2E, ViewsWhoseWebProcessWasKilledShowTheNotFoundPageAndLoadAgain) {
    site.server().AddStatus("/intro.html", 200,
                            Page("#E02020", "<script>window.addEventListener('load', function () { setTimeout("
                                            "function () { location.href = '/intro-next.html'; }, 0); });</script>"));
    site.server().AddStatus("/intro-next.html", 200, Page("#2040C0"));
    site.server().AddStatus("/contact.html", 200,
                            Page("#20A020", "<a href=\"/contact-next.html\" style=\"position:absolute;left:0;top:0;"
                                            "width:100%;height:100%\"></a>"));
    site.server().AddStatus("/contact-next.html", 200, Page("#2040C0"));
    ASSERT_NO_FATAL_FAILURE(InstallWithPages("/intro.html"));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return IntroShows(kBlue); }, std::chrono::seconds(90))) << Story();
    ASSERT_NO_FATAL_FAILURE(OpenPopUp());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return PopUpShows(kGreen); }, std::chrono::seconds(60))) << Story();
    const RECT popUp = *PopUp();
    testsupport::ClickAt(display, {(popUp.left + popUp.right) / 2, (popUp.top + popUp.bottom) / 2});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return PopUpShows(kBlue); })) << Story();
    SaveScreen("e2e_web_process_before_kill.png");

    const std::vector<pid_t> killed = WebProcesses();
    ASSERT_FALSE(killed.empty());
    for (pid_t pid : killed)
        kill(pid, SIGKILL);
    const bool notFound =
        testsupport::WaitUntil([&] { return IntroShows(kNotFoundGrey) && PopUpShows(kNotFoundGrey); });
    SaveScreen("e2e_web_process_killed.png");
    ASSERT_TRUE(notFound) << Story();
    std::vector<std::string> said;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        said = LogLinesWith("web engine: the web process crashed");
        return !said.empty();
    })) << Story();
    ASSERT_EQ(said.size(), 1u) << Log();
    for (const char* page : {"/intro-next.html", "/contact-next.html"})
        EXPECT_NE(said[0].find(site.server().Url(page)), std::string::npos) << said[0];

    // Escape closes the pop-up; opened again, it shows its page from a new web process.
    testsupport::TypeKeys(display, {}, XK_Escape);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !PopUp(); })) << Story();
    ASSERT_NO_FATAL_FAILURE(OpenPopUp());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return PopUpShows(kGreen); }, std::chrono::seconds(60))) << Story();
    const std::vector<pid_t> now = WebProcesses();
    EXPECT_TRUE(std::ranges::none_of(now, [&](pid_t pid) { return std::ranges::count(killed, pid) != 0; }));
    SaveScreen("e2e_web_process_new.png");
}

// A page keeps its web process busy in an endless script and stops answering the player's click; the player opens
// the pop-up web dialog meanwhile, whose loading page the hung process never draws. Once the process is judged hung
// and stopped, both views show the not-found page.
TEST_F(WebProcessE2E, APopUpOpenedWhileTheWebProcessHangsShowsTheNotFoundPageOnceTheProcessIsStopped) {
    site.server().AddStatus("/intro.html", 200,
                            Page("#2040C0", "<script>document.addEventListener('mousedown', function () {"
                                            " for (;;) {} });</script>"));
    site.server().AddStatus("/contact.html", 200, Page("#20A020"));
    ASSERT_NO_FATAL_FAILURE(InstallWithPages("/intro.html"));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return IntroShows(kBlue); }, std::chrono::seconds(90))) << Story();
    // The click starts the endless script; the page never answers it.
    testsupport::ClickAt(display, *InMain({kIntroView.left + 400, kIntroView.top + 250}));
    ASSERT_NO_FATAL_FAILURE(OpenPopUp());
    SaveScreen("e2e_web_process_hung_popup.png");
    const bool notFound = testsupport::WaitUntil([&] { return IntroShows(kNotFoundGrey) && PopUpShows(kNotFoundGrey); },
                                                 std::chrono::seconds(90));
    SaveScreen("e2e_web_process_hung_stopped.png");
    ASSERT_TRUE(notFound) << Story() << "\n" << Log();
    EXPECT_EQ(LogLinesWith("web engine: the web process stopped answering and was stopped while showing " +
                           site.server().Url("/intro.html"))
                  .size(),
              1u)
        << Log();
}

// A page fills memory without end, in a script that never yields and in one that allocates a piece at a time,
// under a bound of 300 MB: its web process ends near the bound (its highest resident memory measured from
// outside), the introduction view shows the not-found page, and the main window answers clicks all the while.
TEST_F(WebProcessE2E, APageThatTakesMemoryWithoutEndIsEndedNearTheBound) {
    constexpr long kBoundMb = 300;
    // About 100 MB a second.
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"loop", "var kept = []; for (;;) { kept.push(new Array(131072).fill(1.5));"
                 " var until = Date.now() + 10; while (Date.now() < until) {} }"},
        {"pieces", "var kept = []; (function more() { kept.push(new Array(131072).fill(1.5));"
                   " setTimeout(more, 10); })();"},
    };
    ASSERT_NO_FATAL_FAILURE(InstallWithPages("/memory.html"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.server().AddStatus("/memory.html", 200,
                                Page("#2040C0", std::string("<script>window.addEventListener('load', function () {"
                                                            " setTimeout(function () {") +
                                                    c.script + " }, 300); });</script>"));
        main.reset();
        ASSERT_NO_FATAL_FAILURE(StartLauncher({}, {{"LAUNCHER_WEB_MEMORY_LIMIT_MB", std::to_string(kBoundMb)}}));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return IntroShows(kBlue); }, std::chrono::seconds(90))) << Story();
        // The window-mode check box changes its look at each click: the main window answers.
        const POINT box = *InMain(kWindowModeBox);
        const RECT boxArea{box.x - 9, box.y - 11, box.x + 9, box.y + 11};
        const auto changed = [&](const gui::Bitmap& now, const gui::Bitmap& before) {
            return testsupport::DifferingShare(*testsupport::Crop(now, boxArea), *testsupport::Crop(before, boxArea),
                                               0) > 0;
        };
        const POINT intro = *InMain({kIntroView.left + 400, kIntroView.top + 250});
        // The highest resident memory of the web processes, measured all the while; one click while the page
        // grows.
        long peak = 0;
        std::unique_ptr<gui::Bitmap> beforeClick;
        bool clicked = false;
        bool answered = false;
        const bool ended = testsupport::WaitUntil(
            [&] {
                for (pid_t pid : WebProcesses())
                    peak = std::max(peak, PeakMb(pid));
                std::unique_ptr<gui::Bitmap> screen = Screen();
                if (!screen)
                    return false;
                if (!clicked && peak > kBoundMb / 2) {
                    testsupport::ClickAt(display, box);
                    clicked = true;
                    beforeClick = std::move(screen);
                    return false;
                }
                answered = answered || (beforeClick && changed(*screen, *beforeClick));
                return answered && NearColour(screen->Row(intro.y)[intro.x], kNotFoundGrey);
            },
            std::chrono::seconds(60));
        SaveScreen(std::string("e2e_web_process_memory_") + c.name + ".png");
        ASSERT_TRUE(ended) << (clicked ? answered ? "" : "the click while the page grew went unanswered\n"
                                       : "the page never grew past half the bound\n")
                           << Story();
        std::printf("%s: the web process peaked at %ld MB under a bound of %ld MB\n", c.name, peak, kBoundMb);
        EXPECT_GE(peak, kBoundMb) << "ended before it reached the bound";
        EXPECT_LT(peak, 2 * kBoundMb) << "ended far past the bound";
        EXPECT_EQ(LogLinesWith("bound of " + std::to_string(kBoundMb) + " MB").size(), 1u) << Log();
        // And after the page's end.
        const std::unique_ptr<gui::Bitmap> before = Screen();
        testsupport::ClickAt(display, box);
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            const std::unique_ptr<gui::Bitmap> now = Screen();
            return now && changed(*now, *before);
        }));
        testsupport::ClickAt(display, *InMain(kCloseButton));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return LauncherEnded(); })) << Story();
        fs::remove_all(client / "Log");
    }
}

// The player closes the launcher while a page keeps its web process busy in an endless script: the web process
// ends with the launcher, and adds nothing to its output after it.
TEST_F(WebProcessE2E, TheWebProcessEndsWithTheLauncher) {
    // The page asks the site for /looping (and waits for the answer) just before its endless script.
    site.server().AddStatus("/looping", 200, "");
    site.server().AddStatus("/intro.html", 200,
                            Page("#2040C0", "<script>window.addEventListener('load', function () { setTimeout("
                                            "function () { var ask = new XMLHttpRequest(); ask.open('GET', "
                                            "'/looping', false); ask.send(); for (;;) {} }, 300); });</script>"));
    ASSERT_NO_FATAL_FAILURE(InstallWithPages("/intro.html"));
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return IntroShows(kBlue); }, std::chrono::seconds(90))) << Story();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return site.server().CountRequests("/looping") > 0; })) << Story();
    const std::vector<pid_t> processes = WebProcesses();
    ASSERT_FALSE(processes.empty());
    // Busy: a quarter of a second of processor time more.
    const long start = CpuTicks(processes);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CpuTicks(processes) > start + sysconf(_SC_CLK_TCK) / 4; }))
        << Story();

    testsupport::ClickAt(display, *InMain(kCloseButton));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return LauncherEnded(); })) << Story();
    const std::string output = Output();
    for (pid_t pid : processes)
        EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::ProcessEnded(pid); }, std::chrono::seconds(3)))
            << "web process " << pid << " runs on";
    EXPECT_EQ(Output(), output);
}

} // namespace web_process_e2e
