// The launcher program with the real web engine on an X server of the test's own (Xvfb), driven only through
// X input: the introduction view shows the operator's page from the loopback site, and the favourites pop-up
// opens at the main window's right edge and keeps to it while the player drags the main window.
#include "core/text/TextConv.h"
#include "support/OperatorSite.h"
#include "support/RunProgram.h"
#include "support/SandboxEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"
#include "support/x11/Xvfb.h"
#include "windows/e2e/InstalledLauncher.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
// The default skin: the main window's size, the introduction view and the favourites button in it, and the
// favourites pop-up's size.
constexpr SIZE kMainSize{920, 600};
constexpr RECT kIntroView{320, 80, 320 + 564, 80 + 328};
constexpr POINT kFavoriteButton{234 + 28, 83 + 11};
constexpr SIZE kPopupSize{240, 420};
// The introduction page's colours.
constexpr uint32_t kPageBlue = 0x2040C0;
constexpr uint32_t kPageRed = 0xE02020;

// Windows of the launcher come and go while the test looks at them: an error about one that is gone is no
// failure of the test.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The place of the first viewable top-level window of that size, if any.
std::optional<RECT> FindWindowOfSize(Display* display, SIZE size) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<RECT> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width == size.cx && attributes.height == size.cy)
            found = MakeRect(attributes.x, attributes.y, attributes.width, attributes.height);
    }
    XFree(children);
    return found;
}

// A loopback port nothing listens on (taken from the system and let go).
int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

bool Near(uint32_t pixel, uint32_t colour) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

class WebPagesE2E : public ::testing::Test {
protected:
    WebPagesE2E() : sandbox(dir.path()) {}
    ~WebPagesE2E() override {
        if (launcher > 0) {
            kill(launcher, SIGKILL);
            waitpid(launcher, nullptr, 0);
        }
        if (display)
            XCloseDisplay(display);
        xvfb.reset();
    }

    // The launcher with the web engine beside it.
    void InstallLauncher(testsupport::ServerListBuilder& list) {
        fs::create_directories(client / "data");
        ASSERT_TRUE(testsupport::InstallLauncher(dir.path(), client, site, list, false));
        fs::copy_file(fs::path(REAL_WEB_ENGINE_DIR) / "node.dll", client / "node.dll", fs::copy_options::overwrite_existing);
    }

    std::unique_ptr<gui::Bitmap> Screen() {
        return testsupport::Screenshot(display, 0, MakeRect(0, 0, kScreenWidth, kScreenHeight));
    }
    void Save(const gui::Bitmap& picture, const std::string& name) {
        const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
        picture.SavePng(fs::path(folder ? folder : dir.path().string()) / name);
    }
    std::string Log() {
        const fs::path log = client / "Log" / "VudazezoreLog_00001.txt";
        std::string requests = "requests:";
        for (const testsupport::RequestRecord& request : site.server().Requests())
            requests += " " + request.path;
        return requests + "\n" + ReadFile(dir / "output.txt") +
               (fs::exists(log) ? Gb18030ToUtf8(ReadFile(log)) : std::string());
    }

    std::unique_ptr<testsupport::Xvfb> xvfb;
    testsupport::TempDir dir;
    testsupport::SandboxEnv sandbox;
    testsupport::OperatorSite site;
    fs::path client = dir / "client";
    pid_t launcher = 0;
    Display* display = nullptr;
};

TEST_F(WebPagesE2E, IntroductionPageAndFavouritesPopupBesideTheDraggedMainWindow) {
    if (!testsupport::Xvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    if (!fs::exists(fs::path(REAL_WEB_ENGINE_DIR) / "node.dll"))
        GTEST_SKIP() << "the web engine library was not built (WebKitGTK missing)";
    xvfb = std::make_unique<testsupport::Xvfb>(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) +
                                               "x24");
    ASSERT_FALSE(xvfb->Display().empty());
    display = XOpenDisplay(xvfb->Display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(IgnoreXError);

    // The operator's introduction page: blue with a red block in its top left corner.
    site.server().AddStatus("/intro.html", 200,
                            "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:0;background:#2040C0\">"
                            "<div style=\"width:200px;height:120px;background:#E02020\"></div>"
                            "<p style=\"color:white;font-size:24px\">欢迎来到龙腾服务器</p></body></html>");
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        // Nothing listens on the first address's port: it fails to load.
        .Option("introurl", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/intro.html;" +
                                site.server().Url("/intro.html"))
        .Address("dx1", "127.0.0.1:7000")
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}});
    InstallLauncher(list);
    WriteFile(client / "data" / "favorite.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><item name=\"Dragon\" url=\"http://127.0.0.1/a\"/>"
              "<item name=\"Phoenix\" url=\"http://127.0.0.1/b\"/></root>");

    setenv("DISPLAY", xvfb->Display().c_str(), 1);
    launcher = testsupport::SpawnProgram({(client / "Vudazezore.exe").string()}, dir / "output.txt");
    unsetenv("DISPLAY");
    ASSERT_GT(launcher, 0);

    // The first address fails and the view goes on to the second: the page shows in the view.
    std::optional<RECT> main;
    std::unique_ptr<gui::Bitmap> screen;
    const auto introShown = [&] {
        main = FindWindowOfSize(display, kMainSize);
        screen = main ? Screen() : nullptr;
        if (!screen)
            return false;
        const int left = main->left + kIntroView.left, top = main->top + kIntroView.top;
        return Near(screen->Row(top + 20)[left + 20], kPageRed) &&
               Near(screen->Row(top + 200)[left + 400], kPageBlue);
    };
    const bool shown = testsupport::WaitUntil(introShown, std::chrono::seconds(90));
    if (screen)
        Save(*screen, "e2e_intro_page.png");
    ASSERT_TRUE(shown) << Log();

    // The favourites button opens the pop-up at the main window's right edge.
    std::optional<RECT> popup;
    const auto popupBeside = [&] {
        main = FindWindowOfSize(display, kMainSize);
        popup = FindWindowOfSize(display, kPopupSize);
        return main && popup && popup->left == main->right && popup->top == main->top;
    };
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        testsupport::ClickAt(display, {main->left + kFavoriteButton.x, main->top + kFavoriteButton.y});
        opened = testsupport::WaitUntil(popupBeside, std::chrono::seconds(3));
    }
    if (auto picture = Screen())
        Save(*picture, "e2e_favourites_popup.png");
    ASSERT_TRUE(opened) << Log();
    EXPECT_NE(ReadFile(client / "data" / "favorite.html").find("WebCmd('Phoenix', 'http://127.0.0.1/b')"),
              std::string::npos);

    // The player drags the main window by its background; the pop-up keeps to its edge.
    const RECT before = *main;
    const POINT grip{before.left + 500, before.top + 40};
    const POINT drop{grip.x - 260, grip.y + 120};
    testsupport::DragFromTo(display, grip, drop);
    const bool followed = testsupport::WaitUntil(
        [&] { return popupBeside() && main->left == before.left - 260 && main->top == before.top + 120; },
        std::chrono::seconds(10));
    if (auto picture = Screen())
        Save(*picture, "e2e_favourites_popup_dragged.png");
    EXPECT_TRUE(followed) << "main at " << (main ? main->left : -1) << "," << (main ? main->top : -1)
                          << ", pop-up at " << (popup ? popup->left : -1) << "," << (popup ? popup->top : -1) << "\n"
                          << Log();
}

} // namespace
