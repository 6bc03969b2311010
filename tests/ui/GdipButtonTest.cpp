#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Input.h"
#include "support/ScriptedMessageBoxes.h"
#include "platform/gui/canvas/Canvas.h"
#include "ui/GdipButton.h"
#include "ui/SkinImage.h"
#include "ui/Backdrop.h"
#include "ui/ReferenceImage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kOkImage = 1904800228;        // the message box's OK button, 96 x 30
constexpr int kCheckBoxImages = 1904800062; // unchecked; the checked picture is 1904800066
constexpr COLORREF kBackdrop = RGB(40, 60, 90);

const gui::ColorMatrix kHover{{
    {1.3f, 0, 0, 0, 0}, {0, 1.2f, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0.05f, 0.05f, 0.05f, 0, 1}}};

std::unique_ptr<gui::Bitmap> LoadImage(int id) {
    CGdiPlusBmp holder;
    EXPECT_TRUE(LoadSkinImage(&holder, static_cast<uint32_t>(id)));
    return std::move(holder.m_pBitmap);
}

// A picture pixel as it shows over the backdrop.
gui::Argb OverBackdrop(gui::Argb pixel) {
    const gui::Argb back = gui::FromColorref(kBackdrop);
    const int alpha = gui::AlphaOf(pixel);
    auto mix = [&](int shift) {
        const int a = (pixel >> shift) & 0xFF;
        const int b = (back >> shift) & 0xFF;
        return static_cast<gui::Argb>((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
    };
    return 0xFF000000 | mix(16) | mix(8) | mix(0);
}

void ExpectColour(gui::Argb actual, gui::Argb expected, const char* what) {
    EXPECT_LE(testsupport::ChannelDistance(actual, expected), 3)
        << what << ": " << std::hex << actual << " instead of " << expected;
}

// Five buttons side by side on one backdrop: normal, hover, pressed, disabled and a checked check box.
struct ButtonRow {
    gui::HeadlessDriver driver;
    Backdrop backdrop{{5 * 110, 50}, kBackdrop};
    CGdipButton buttons[5];

    // Every button gets the caption text and, when given, the caption style (as the skin layout gives it).
    explicit ButtonRow(const wchar_t* caption = L"", const CaptionStyle* style = nullptr) {
        for (int i = 0; i < 5; ++i) {
            CGdipButton& button = buttons[i];
            button.m_bCheckBox = i == 4;
            button.Create(L"Button", caption, WS_CHILD | WS_VISIBLE, MakeRect(10 + i * 110, 10, 10, 10), &backdrop,
                          static_cast<UINT>(100 + i));
            if (style)
                button.SetCaptionStyle(*style);
            EXPECT_TRUE(button.LoadImages(i == 4 ? kCheckBoxImages : kOkImage));
            button.SizeToImage();
        }
        buttons[1].m_bHover = true;
        buttons[2].SendMessage(BM_SETSTATE, TRUE);
        buttons[3].EnableWindow(FALSE);
        buttons[4].m_bChecked = true;
    }
};

// Caption colours no button picture has, one per state, so that caption pixels are told from the picture.
const CaptionStyle kLoudCaptions{16, true, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 255)}};

// The columns (relative to the control) of the pixels in the control's area that have the colour.
std::vector<int> ColumnsOf(const gui::Bitmap& screen, CWnd& control, COLORREF colour) {
    RECT area;
    control.GetWindowRect(&area);
    std::vector<int> columns;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (testsupport::ChannelDistance(screen.Pixel(x, y), gui::FromColorref(colour)) <= 40)
                columns.push_back(x - area.left);
    return columns;
}

} // namespace

TEST(GdipButton, StatesAreDrawnThroughTheirMatrices) {
    ButtonRow row;
    const auto screen = row.backdrop.Render();
    testsupport::ExpectMatchesReference(*screen, "button_states");

    const auto picture = LoadImage(kOkImage);
    // A point inside the picture where it is opaque and coloured.
    const int px = 48, py = 15;
    const gui::Argb source = picture->Pixel(px, py);
    ASSERT_EQ(gui::AlphaOf(source), 255);
    auto at = [&](int button, int x, int y) { return screen->Pixel(10 + button * 110 + x, 10 + y); };

    ExpectColour(at(0, px, py), source, "normal");
    ExpectColour(at(1, px, py), gui::TransformColor(source, kHover), "hover");
    auto brightness = [](gui::Argb c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    EXPECT_GT(brightness(at(1, px, py)), brightness(source)) << "hover is brighter";
    // Pressed: moved one pixel right and down, and darker, so that the press shows.
    const gui::Argb pressed = at(2, px + 1, py + 1);
    EXPECT_LT(brightness(pressed), brightness(source) * 9 / 10);
    EXPECT_GT(brightness(pressed), brightness(source) / 2);
    ExpectColour(at(2, 0, 0), gui::FromColorref(kBackdrop), "pressed: the backdrop shows in the freed corner");
    // Disabled: the grey picture, faded towards what lies behind, never brighter than the normal picture.
    const gui::Argb grey = at(3, px, py);
    EXPECT_LT(brightness(grey), brightness(source) * 3 / 4);
    EXPECT_LT(testsupport::ChannelDistance(grey, gui::FromColorref(kBackdrop)),
              testsupport::ChannelDistance(source, gui::FromColorref(kBackdrop)) / 2);
    const auto checked = LoadImage(kCheckBoxImages + 4);
    ExpectColour(at(4, 9, 11), OverBackdrop(checked->Pixel(9, 11)), "checked");

    EXPECT_EQ(row.buttons[0].m_State, CGdipButton::kNormal);
    EXPECT_EQ(row.buttons[1].m_State, CGdipButton::kHover);
    EXPECT_EQ(row.buttons[2].m_State, CGdipButton::kPressed);
    EXPECT_EQ(row.buttons[3].m_State, CGdipButton::kGrey);
    EXPECT_TRUE(row.buttons[4].m_bHasChecked);
}

TEST(GdipButton, GreyWinsOverTheMouseAndAPressedCheckBoxLooksLikeHover) {
    ButtonRow row;
    row.buttons[3].m_bHover = true;
    row.buttons[3].SendMessage(BM_SETSTATE, TRUE);
    row.buttons[4].SendMessage(BM_SETSTATE, TRUE);
    row.buttons[4].m_bChecked = false;
    row.backdrop.Render();
    EXPECT_EQ(row.buttons[3].m_State, CGdipButton::kGrey);
    const gui::Bitmap* pressed = row.buttons[4].StateBitmap(0, CGdipButton::kPressed);
    const gui::Bitmap* hover = row.buttons[4].StateBitmap(0, CGdipButton::kHover);
    ASSERT_TRUE(pressed && hover);
    for (int y = 0; y < hover->Height(); ++y)
        for (int x = 0; x < hover->Width(); ++x)
            ASSERT_EQ(pressed->Pixel(x, y), hover->Pixel(x, y)) << x << "," << y;
}

TEST(GdipButton, ImageThatFailedShowsOnlyWhatLiesBehind) {
    gui::HeadlessDriver driver;
    testsupport::ScriptedMessageBoxes boxes;
    Backdrop backdrop({100, 50}, kBackdrop);
    CGdipButton button;
    button.Create(L"Button", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 40, 20), &backdrop, 100);
    EXPECT_FALSE(button.LoadImages(1904812345));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    button.SizeToImage();
    EXPECT_EQ(button.GetWidth(), 0);
    EXPECT_EQ(button.GetHeight(), 0);
    // Keeping the layout size, it shows the backdrop under it and nothing else.
    button.SetSize(40, 20);
    button.ApplySize();
    const auto screen = backdrop.Render();
    ExpectColour(screen->Pixel(30, 20), gui::FromColorref(kBackdrop), "snapshot only");
}

TEST(GdipButton, MouseHoverLeaveAndToolTip) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({200, 60}, kBackdrop);
    CGdipButton plain;
    CGdipButton tipped;
    plain.Create(L"Button", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 96, 30), &backdrop, 100);
    tipped.Create(L"Button", L"", WS_CHILD | WS_VISIBLE, MakeRect(100, 0, 96, 30), &backdrop, 101);
    tipped.m_strToolTip = L"开始游戏";
    for (CGdipButton* button : {&plain, &tipped}) {
        button->LoadImages(kOkImage);
        button->SizeToImage();
    }
    driver.MoveMouse(gui::HeadlessDriver::CentreOf(plain));
    driver.Advance(10);
    EXPECT_TRUE(plain.m_bHover);
    EXPECT_EQ(plain.m_pToolTip, nullptr) << "no text, no tool tip";
    driver.MoveMouse(gui::HeadlessDriver::CentreOf(tipped));
    driver.Advance(10);
    EXPECT_FALSE(plain.m_bHover);
    EXPECT_TRUE(tipped.m_bHover);
    ASSERT_NE(tipped.m_pToolTip, nullptr);
    EXPECT_EQ(tipped.m_pToolTip->GetToolCount(), 1);
    // The tip shows once the pointer has rested on the button for the button's delay, and goes with the pointer.
    driver.Advance(1900);
    EXPECT_EQ(gui::ToolTipWindowText(), L"");
    driver.Advance(100);
    EXPECT_EQ(gui::ToolTipWindowText(), L"开始游戏");
    driver.MoveMouse({150, 55});
    driver.Advance(10);
    EXPECT_FALSE(tipped.m_bHover);
    EXPECT_EQ(gui::ToolTipWindowText(), L"");
}

// The pointer leaves the window with the button when the window goes (hidden, minimised): the hover look ends
// and no tip is left behind.
TEST(GdipButton, HoverEndsWhenItsWindowGoes) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({200, 60}, kBackdrop);
    CGdipButton button;
    button.Create(L"Button", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 96, 30), &backdrop, 100);
    button.m_strToolTip = L"最小化";
    button.LoadImages(kOkImage);
    button.SizeToImage();
    for (const int command : {SW_MINIMIZE, SW_HIDE}) {
        backdrop.ShowWindow(SW_SHOW);
        driver.MoveMouse({150, 55});
        driver.MoveMouse(gui::HeadlessDriver::CentreOf(button));
        driver.Advance(10); // hover
        driver.Advance(2000);
        ASSERT_TRUE(button.m_bHover);
        ASSERT_EQ(gui::ToolTipWindowText(), L"最小化");
        backdrop.ShowWindow(command);
        driver.PumpUntilIdle();
        EXPECT_FALSE(button.m_bHover) << command;
        EXPECT_EQ(gui::ToolTipWindowText(), L"") << command;
    }
}

// A press dragged off the button and released elsewhere ends the hover look at the release, as the pointer is no
// longer over the button (no move reaches the window after a release outside it); released over the button, the
// press is a click and the button stays hovered.
TEST(GdipButton, APressReleasedOffTheButtonEndsItsHover) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({200, 60}, kBackdrop);
    CGdipButton button;
    button.Create(L"Button", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 96, 30), &backdrop, 100);
    button.LoadImages(kOkImage);
    button.SizeToImage();
    const POINT centre = gui::HeadlessDriver::CentreOf(button);
    const struct {
        const char* where;
        POINT release;
        bool hovered;
    } cases[] = {
        {"outside the window", {400, 300}, false},
        {"beside the button in its window", {150, 45}, false},
        {"over the button", {centre.x + 5, centre.y}, true},
    };
    for (const auto& c : cases) {
        backdrop.commands.clear();
        driver.MoveMouse(centre);
        driver.Advance(10);
        ASSERT_TRUE(button.m_bHover) << c.where;
        driver.Drag(centre, c.release);
        driver.Advance(10);
        EXPECT_EQ(button.m_bHover, c.hovered) << c.where;
        backdrop.Render();
        EXPECT_EQ(button.m_State, c.hovered ? CGdipButton::kHover : CGdipButton::kNormal) << c.where;
        EXPECT_EQ(backdrop.commands.size(), c.hovered ? 1u : 0u) << c.where;
    }
}

TEST(GdipButton, CheckBoxTogglesBeforeTheOwnerHearsAndADoubleClickIsTwoClicks) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({100, 60}, kBackdrop);
    CGdipButton box;
    box.m_bCheckBox = true;
    box.Create(L"Button", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 18, 22), &backdrop, 100);
    box.LoadImages(kCheckBoxImages);
    box.SizeToImage();
    std::vector<bool> seen;
    backdrop.onCommand = [&](UINT) { seen.push_back(box.m_bChecked); };
    driver.Click(gui::HeadlessDriver::CentreOf(box));
    EXPECT_EQ(seen, std::vector<bool>{true});
    driver.DoubleClick(gui::HeadlessDriver::CentreOf(box));
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(box.m_bChecked);
    // Space on the focused box toggles it the same way.
    box.SetFocus();
    driver.PressKey(VK_SPACE);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(box.m_bChecked);
}

TEST(GdipButton, AStyledCaptionTakesTheColourOfEachStateAndSitsBesideACheckBox) {
    ButtonRow row(L"确定", &kLoudCaptions);
    const auto screen = row.backdrop.Render();
    testsupport::ExpectMatchesReference(*screen, "button_state_captions");
    for (int button = 0; button < 4; ++button)
        for (int state = 0; state < 4; ++state) {
            const size_t found = ColumnsOf(*screen, row.buttons[button], kLoudCaptions.colours[state]).size();
            if (state == button)
                EXPECT_GT(found, 20u) << "button in state " << button << " draws its caption in its colour";
            else
                EXPECT_EQ(found, 0u) << "button in state " << button << " shows the colour of state " << state;
        }

    // The checked check box is as wide as its box and its caption, which stands right of the box.
    CGdipButton& box = row.buttons[4];
    const int picture = 18;
    const SIZE text = gui::TextExtent(L"确定", gui::Font(L"宋体", -16, true));
    EXPECT_EQ(box.GetWidth(), picture + 4 + text.cx);
    const std::vector<int> columns = ColumnsOf(*screen, box, kLoudCaptions.colours[CGdipButton::kNormal]);
    ASSERT_GT(columns.size(), 20u);
    EXPECT_GE(*std::min_element(columns.begin(), columns.end()), picture);
}

TEST(GdipButton, WithoutAStyleTheButtonDrawsNoTextOfItsOwn) {
    // A skin whose pictures carry their captions gives no style: the window text must not be drawn over them.
    std::unique_ptr<gui::Bitmap> plain;
    {
        ButtonRow row;
        plain = row.backdrop.Render();
    }
    ButtonRow captioned(L"确定");
    const auto screen = captioned.backdrop.Render();
    EXPECT_EQ(captioned.buttons[4].GetWidth(), 18);
    EXPECT_LE(testsupport::ReferenceDifference(*screen, *plain), 0.0);
}
