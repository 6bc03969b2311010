// The main window's window-size list on an X server of the test's own, driven only through X input: it drops down
// over the window looking as its headless rendering, and a size chosen by mouse or by keys is saved to the game's
// settings file.
#include "LauncherE2E.h"

#include "support/TestData.h"
#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace {

using testsupport::Crop;

// The main window and its window-size list opened by a click, rendered headless.
struct ExpectedSizeList {
    RECT window{};
    std::unique_ptr<gui::Bitmap> picture;
    POINT combo{};
    testsupport::ShownDropList list;
    std::unique_ptr<gui::Bitmap> listPicture;
};

ExpectedSizeList RenderSizeList(const std::string& listText) {
    testsupport::HeadlessLauncherWindows windows(listText);
    ExpectedSizeList expected;
    expected.window = windows.WindowRect();
    expected.picture = Crop(*windows.driver->Screenshot(), expected.window);
    expected.combo = gui::HeadlessDriver::CentreOf(windows.Main().m_CbxWndSizeList);
    windows.driver->Click(expected.combo);
    expected.list = testsupport::FindShownDropList();
    expected.listPicture = Crop(*windows.driver->Screenshot(), expected.list.place);
    return expected;
}

class DropListE2E : public testsupport::LauncherE2E {
protected:
    // The size index the game's settings file holds; -1 while it holds none.
    int SavedSize() {
        const std::string text = testsupport::ReadFile(client / "Resource3D" / "Setting" / "GameStartSetting.xml");
        const std::string key = R"(name="m_ScreenSizeIndex" value=")";
        const size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
    }
    bool WaitForSaved(int size) {
        return testsupport::WaitUntil([&] { return SavedSize() == size; }, std::chrono::seconds(10));
    }
    void Key(unsigned long key, std::initializer_list<unsigned long> modifiers = {}) {
        testsupport::TypeKeys(display, modifiers, key);
    }
};

TEST_F(DropListE2E, WindowSizeChosenByMouseAndByKeysIsSaved) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list));
    const ExpectedSizeList expected = RenderSizeList(list.Text());
    ASSERT_GT(expected.list.rowHeight, 0) << "the headless list did not open";
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*expected.picture, {expected.window.left, expected.window.top}, "e2e_size_list_before",
                               {.edge = 24}));

    // A click drops the list down over the window, drawn as headless; a click on "1920 × 1080" chooses it.
    testsupport::ClickAt(display, expected.combo);
    ASSERT_TRUE(WaitForPicture(*expected.listPicture, {expected.list.place.left, expected.list.place.top},
                               "e2e_size_list_open",
                               {.edge = 0, .slack = 0}));
    testsupport::ClickAt(display, expected.list.Row(5));
    EXPECT_TRUE(WaitForSaved(5)) << SavedSize() << "\n" << Log();

    // Alt+Down opens it, Up twice and Enter choose "1440 × 900".
    Key(XK_Down, {XK_Alt_L});
    Key(XK_Up);
    Key(XK_Up);
    Key(XK_Return);
    EXPECT_TRUE(WaitForSaved(3)) << SavedSize();
    // F4 opens it and Escape closes it without a choice; Down on the closed list chooses the next size.
    Key(XK_F4);
    Key(XK_Down);
    Key(XK_Escape);
    Key(XK_Down);
    EXPECT_TRUE(WaitForSaved(4)) << SavedSize();
    // Closed again: no list is shown.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            const auto shown = testsupport::ShownTopLevelWindows(display);
            return std::find(shown.begin(), shown.end(), expected.list.place) == shown.end();
        },
        std::chrono::seconds(5)));
    EXPECT_TRUE(LauncherRunning());
}

} // namespace
