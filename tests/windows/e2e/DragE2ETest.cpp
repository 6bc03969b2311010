// Dragging the launcher's main window by its background on an X server of the test's own, under a window manager
// (openbox) and without one: at each point of the drag, with the button still held, the main window stands on its
// background and the favourites pop-up at its right edge, and the screen shows the window whole there; a dialog
// opened meanwhile comes up over the window where it is; once the button is released the window moves no more.
// A box that opens while the button is held ends the drag there.
#include "LauncherE2E.h"

#include "support/WaitUntil.h"
#include "support/x11/XInput.h"
#include "windows/VersionBox.h"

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

    // Whether the main window (one window with its background) stands at `place` and the favourites pop-up at its
    // right edge.
    bool TogetherAt(const RECT& place) {
        return WindowsAt(place) == 1 &&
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
    ASSERT_EQ(WindowsAt(window), 1) << Places();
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

// The version box (its hot key pressed with the button held) ends the drag, as the start of any modal box does:
// the pointer moves on with the button held while the box is up, and the main window stays where the box found it.
// Once the box is answered and the button released, a new press on the same spot of the background drags the
// window from there.
TEST_P(DragE2E, ABoxThatOpensEndsTheDrag) {
    testsupport::ServerListBuilder list = testsupport::OneServerList();
    ASSERT_NO_FATAL_FAILURE(InstallLauncher(list, false));
    RECT window{};
    {
        testsupport::HeadlessLauncherWindows windows(list.Text(), screenSize);
        window = windows.WindowRect();
    }
    // The box has no owner: it stands in the middle of the screen. The ids of the list (agent 12, group 3).
    const testsupport::RenderedBox box = testsupport::RenderMsgBox(
        L"版本信息\r\n" + VersionBoxText("12", "3", "", "", BuildIdentification()), RECT{}, screenSize);
    ASSERT_NO_FATAL_FAILURE(StartLauncher());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WindowsAt(window) == 1; }, std::chrono::seconds(30)))
        << Places() << "\n"
        << Log();

    const POINT grip{window.left + 500, window.top + 40};
    testsupport::PressAt(display, grip);
    const POINT stop{grip.x - 200, grip.y + 90};
    testsupport::DragTo(display, grip, stop);
    const RECT place = MakeRect(window.left - 200, window.top + 90, window.Width(), window.Height());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WindowsAt(place) == 1; }, std::chrono::seconds(10)))
        << "the drag did not take the window along:" << Places();

    testsupport::TypeKeys(display, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_i);
    ASSERT_TRUE(WaitForPicture(*box.picture, {box.area.left, box.area.top}, Name("box")));
    // With the button still held the pointer goes on, then Enter answers the box: once the box is gone, the
    // launcher has seen every move before the key.
    testsupport::DragTo(display, stop, {stop.x + 150, stop.y + 100});
    testsupport::TypeKeys(display, {}, XK_Return);
    ASSERT_TRUE(WaitUntilGone(box.area)) << "the box stayed:" << Places();
    testsupport::ReleaseButton(display);

    // A drag from the same spot of the window as before: it lands a step on only from where the box found it.
    const POINT again{place.left + 500, place.top + 40};
    testsupport::PressAt(display, again);
    testsupport::DragTo(display, again, {again.x + 40, again.y - 30});
    const RECT next = MakeRect(place.left + 40, place.top - 30, place.Width(), place.Height());
    const bool landed = testsupport::WaitUntil([&] { return WindowsAt(next) == 1; }, std::chrono::seconds(10));
    if (!landed)
        SaveScreen(Name("box_ended_drag") + ".png");
    EXPECT_TRUE(landed) << "the window followed the pointer while the box was up:" << Places();
    testsupport::ReleaseButton(display);
    EXPECT_TRUE(LauncherRunning());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DragE2E, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderOpenbox" : "WithoutManager";
                         });

} // namespace
