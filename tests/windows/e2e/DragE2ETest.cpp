// Dragging the launcher's main window by its background on an X server of the test's own, under a window manager
// (openbox) and without one: at each point of the drag, with the button still held, the main window stands on its
// background and the favourites pop-up at its right edge, and the screen shows the window whole there; a dialog
// opened meanwhile comes up over the window where it is; once the button is released the window moves no more.
#include "LauncherE2E.h"

#include "support/WaitUntil.h"
#include "support/x11/XInput.h"

#include <gtest/gtest.h>

// Key symbols only (no Xlib), after gtest's headers.
#include <X11/keysym.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using testsupport::Crop;
using testsupport::kFavouritesPopupSize;

class DragE2E : public testsupport::LauncherE2E, public ::testing::WithParamInterface<bool> {
protected:
    // A screen with room for the favourites pop-up beside the main window.
    DragE2E() : LauncherE2E({1600, 1000}) {}
    void SetUp() override { UnderManager() ? SetUpUnderWindowManager() : LauncherE2E::SetUp(); }
    bool UnderManager() const { return GetParam(); }
    std::string Name(const std::string& what) const {
        return "e2e_drag_" + what + (UnderManager() ? "_openbox" : "_no_manager");
    }

    // Whether the background and the main window stand at `place` and the favourites pop-up at its right edge.
    bool TogetherAt(const RECT& place) {
        return WindowsAt(place) == 2 &&
               WindowsAt(MakeRect(place.right, place.top, kFavouritesPopupSize.cx, kFavouritesPopupSize.cy)) == 1;
    }
    // A window smaller than a main window at `place` that stands centred over it (a pixel either way); none when
    // none does.
    std::optional<RECT> DialogCentredOver(const RECT& place) {
        for (const RECT& r : testsupport::ShownTopLevelWindows(display))
            if (r.Width() < place.Width() && r.Height() < place.Height() &&
                std::abs(r.left + r.right - place.left - place.right) <= 2 &&
                std::abs(r.top + r.bottom - place.top - place.bottom) <= 2)
                return r;
        return std::nullopt;
    }
    // Whether the screen shows something in most of `area` (an X window not drawn yet is black).
    bool Drawn(const RECT& area) {
        const auto shot = Screen();
        if (!shot)
            return false;
        const auto crop = Crop(*shot, area);
        long lit = 0;
        for (int y = 0; y < crop->Height(); ++y)
            for (int x = 0; x < crop->Width(); ++x)
                lit += (crop->Row(y)[x] & 0xFFFFFF) != 0;
        return lit * 2 > static_cast<long>(crop->Width()) * crop->Height();
    }
    // The shown top-level windows, for a failure's message.
    std::string Places() {
        std::string text;
        for (const RECT& r : testsupport::ShownTopLevelWindows(display))
            text += " " + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
                    std::to_string(r.Height());
        return text;
    }
};

TEST_P(DragE2E, TheMainWindowItsBackgroundAndItsPopupMoveTogetherAtEachPointOfADrag) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, false));
    ASSERT_NO_FATAL_FAILURE(InstallSkinWithFavouritesButton());
    RECT window{};
    std::unique_ptr<gui::Bitmap> picture;
    {
        testsupport::HeadlessLauncherWindows windows(list.Text(), screenSize,
                                                     testsupport::MainLayoutWithFavouritesButton());
        window = windows.WindowRect();
        picture = Crop(*windows.driver->Screenshot(), window);
    }
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(WaitForPicture(*picture, {window.left, window.top}, Name("before"), {.edge = 24})) << Log();
    ASSERT_EQ(WindowsAt(window), 2) << Places();
    testsupport::ClickAt(
        display, {window.left + testsupport::kFavouritesButton.x, window.top + testsupport::kFavouritesButton.y});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return TogetherAt(window); }, std::chrono::seconds(10)))
        << "the favourites pop-up is not beside the main window:" << Places() << "\n"
        << Log();

    // The player holds the button down on the background's title area and moves the pointer; at each stop the
    // three windows stand together where the pointer took them, and the screen shows the main window whole.
    const POINT grip{window.left + 500, window.top + 40};
    testsupport::PressAt(display, grip);
    POINT pointer = grip;
    RECT place = window;
    const POINT stops[] = {{-60, 30}, {-200, 90}, {-300, 160}, {-150, 60}};
    for (size_t stop = 0; stop < std::size(stops); ++stop) {
        const POINT to{grip.x + stops[stop].x, grip.y + stops[stop].y};
        testsupport::DragTo(display, pointer, to);
        pointer = to;
        place = MakeRect(window.left + stops[stop].x, window.top + stops[stop].y, window.Width(), window.Height());
        const bool together = testsupport::WaitUntil([&] { return TogetherAt(place); }, std::chrono::seconds(10));
        if (!together)
            SaveScreen(Name("apart_" + std::to_string(stop)) + ".png");
        EXPECT_TRUE(together) << "stop " << stop << ":" << Places();
        EXPECT_TRUE(WaitForPicture(*picture, {place.left, place.top}, Name("stop_" + std::to_string(stop)),
                                   {.tolerance = 0.001, .edge = 24, .slack = 0, .colour = 16}));
    }
    // Before the release the player opens the server address dialog (hot key Z): it comes up over the window
    // where the drag has taken it.
    testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_z);
    std::optional<RECT> dialog;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return (dialog = DialogCentredOver(place)).has_value(); },
                                       std::chrono::seconds(20)))
        << "no dialog over the window:" << Places() << "\n"
        << Log();
    if (dialog) {
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Drawn(*dialog); }, std::chrono::seconds(10)));
        SaveScreen(Name("dialog") + ".png");
    }

    // The release ends the drag: the pointer moves on with no button held, and nothing follows it.
    testsupport::ReleaseButton(display);
    testsupport::MovePointer(display, {pointer.x + 150, pointer.y + 100});
    EXPECT_FALSE(testsupport::WaitUntil([&] { return !TogetherAt(place); }, std::chrono::milliseconds(1500)))
        << "moved after the release:" << Places();
    EXPECT_TRUE(LauncherRunning());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DragE2E, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderOpenbox" : "WithoutManager";
                         });

} // namespace
