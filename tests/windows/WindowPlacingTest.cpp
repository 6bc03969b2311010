// Where the launcher's main window comes up on the desktops players have, and where it goes when the screen
// changes under it: rendered headless with the desktop's layout (monitors, panels) given to the window layer.
#include "core/files/ProgramFolder.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/WorkArea.h"
#include "support/TempDir.h"
#include "windows/DefaultSkin.h"
#include "windows/MainBgWnd.h"
#include "windows/WindowIds.h"
#include "windows/WindowTemplates.h"

#include <gtest/gtest.h>

#include <memory>

static void PrintTo(const RECT& r, std::ostream* out) {
    *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

using gui::DesktopLayout;

constexpr SIZE kMainWindow{920, 600};

// The main window and its background made headless on the desktop `layout` describes.
class PlacedMainWindow {
public:
    explicit PlacedMainWindow(const DesktopLayout& layout) : driver(layout.screen) {
        gui::SetModelDesktopLayout(layout);
        RegisterLauncherWindowTemplates();
        savedProgramFolder = GetProgramFolder();
        SetProgramFolder(programDir.wide());
        background = std::make_unique<CMainBgWnd>();
        background->m_MainDlg.runUpdateStart = [] {};
        background->Create(wnd::kTemplateBgWnd);
        background->ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
    }
    ~PlacedMainWindow() {
        background.reset();
        driver.PumpUntilIdle();
        SetProgramFolder(savedProgramFolder);
        gui::SetModelDesktopLayout(std::nullopt);
    }
    RECT Background() const {
        RECT r;
        background->GetWindowRect(&r);
        return r;
    }
    RECT Main() const {
        RECT r;
        background->m_MainDlg.GetWindowRect(&r);
        return r;
    }

    testsupport::DefaultSkin skin;
    testsupport::TempDir programDir;
    std::wstring savedProgramFolder;
    gui::HeadlessDriver driver;
    std::unique_ptr<CMainBgWnd> background;
};

} // namespace

// The main window comes up centred in the desktop work area: on the primary monitor, above a panel, and on a
// screen smaller than itself with its caption at the top and its close button (top right) on the screen.
TEST(WindowPlacing, TheMainWindowComesUpInTheWorkArea) {
    const RECT left{0, 0, 1280, 800}, right{1280, 0, 2560, 800};
    struct Case {
        const char* desktop;
        DesktopLayout layout;
        POINT place;
    };
    const Case cases[] = {
        {"one monitor", {{1024, 768}, {{RECT{0, 0, 1024, 768}, true}}, {}, {}, {}}, POINT{52, 84}},
        {"two side by side, the left primary",
         {{2560, 800}, {{left, true}, {right, false}}, {}, {}, {}},
         POINT{180, 100}},
        {"two side by side, the right primary",
         {{2560, 800}, {{left, false}, {right, true}}, {}, {}, {}},
         POINT{1460, 100}},
        {"none primary, the pointer on the right",
         {{2560, 800}, {{left, false}, {right, false}}, {}, {}, POINT{2000, 5}},
         POINT{1460, 100}},
        {"a panel along the bottom", {{1024, 768}, {}, {}, {RECT{0, 740, 1024, 768}}, {}}, POINT{52, 70}},
        {"a screen smaller than the window", {{800, 600}, {}, {}, {}, {}}, POINT{-120, 0}},
        {"a smaller screen with a panel along the top",
         {{800, 600}, {}, RECT{0, 30, 800, 600}, {}, {}},
         POINT{-120, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        PlacedMainWindow window(c.layout);
        const RECT expected = MakeRect(c.place.x, c.place.y, kMainWindow.cx, kMainWindow.cy);
        EXPECT_EQ(window.Background(), expected);
        EXPECT_EQ(window.Main(), expected);
    }
}

// The screen shrinks under the shown window (RandR's notice reaches every top-level window as WM_DISPLAYCHANGE):
// with its close button past the new edge the window moves back, its caption at the top and its right edge at the
// screen's; a window whose caption is still in sight stays where the player left it.
TEST(WindowPlacing, AWindowWhoseCaptionWentOutOfSightComesBack) {
    PlacedMainWindow window({{1280, 800}, {{RECT{0, 0, 1280, 800}, true}}, {}, {}, {}});
    ASSERT_EQ(window.Background(), MakeRect(180, 100, kMainWindow.cx, kMainWindow.cy));

    gui::SetScreenSize({1100, 800});
    gui::SetModelDesktopLayout(DesktopLayout{{1100, 800}, {{RECT{0, 0, 1100, 800}, true}}, {}, {}, {}});
    window.background->PostMessage(WM_DISPLAYCHANGE);
    window.driver.PumpUntilIdle();
    EXPECT_EQ(window.Background(), MakeRect(180, 100, kMainWindow.cx, kMainWindow.cy)) << "its caption in sight";

    gui::SetScreenSize({800, 600});
    gui::SetModelDesktopLayout(DesktopLayout{{800, 600}, {}, {}, {}, {}});
    window.background->PostMessage(WM_DISPLAYCHANGE);
    window.driver.PumpUntilIdle();
    const RECT back = MakeRect(-120, 0, kMainWindow.cx, kMainWindow.cy);
    EXPECT_EQ(window.Background(), back);
    EXPECT_EQ(window.Main(), back) << "the main window stays over its background";
}
