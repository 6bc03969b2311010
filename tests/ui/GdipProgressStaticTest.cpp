/*
 * Checks how the progress bar and the static control paint, and which text and font they derive
 * from their fields. The drawing tests create controls on a coloured Backdrop, set the public
 * fields and then render once, so the fields have to be complete by that call. Probed pixels are
 * compared with the source pictures, loaded again through LoadImage, or with the backdrop colour
 * where nothing may cover it. The text and font tests work on objects without a window.
 */
#include "platform/gui/present/HeadlessDriver.h"
#include "ui/GdipProgress.h"
#include "ui/GdipStatic.h"
#include "ui/SkinImage.h"
#include "ui/Backdrop.h"
#include "ui/ReferenceImage.h"

#include <gtest/gtest.h>

namespace {

constexpr int kBarImages = 1904800008;  // back 480 x 16, fill 480 x 16 (1904800009)
constexpr int kSmallImage = 1904899999; // 4 x 3: red, green, half-transparent blue rows
constexpr COLORREF kBackdrop = RGB(40, 60, 90);

// The bitmap is moved out of the temporary holder, so the caller owns it. The load is checked with
// EXPECT because gtest's ASSERT macros need a function that returns void.
std::unique_ptr<gui::Bitmap> LoadImage(int id) {
    CGdiPlusBmp holder;
    EXPECT_TRUE(LoadSkinImage(&holder, static_cast<uint32_t>(id)));
    return std::move(holder.m_pBitmap);
}

// A distance of up to 3 passes, which leaves room for rounding when see-through or scaled pixels
// are blended.
void ExpectColour(gui::Argb actual, gui::Argb expected, const std::string& what) {
    EXPECT_LE(testsupport::ChannelDistance(actual, expected), 3)
        << what << ": " << std::hex << actual << " instead of " << expected;
}

// With noBack set, imageId is the fill itself; otherwise it is the back picture and the next
// number is the fill. The flag is therefore in place before LoadImages runs. The range of 0 to 100
// makes m_Pos a percentage of the width.
void MakeBar(CGdipProgress& bar, CWnd& parent, int y, int width, int imageId, bool noBack) {
    bar.m_bNoBackImage = noBack;
    bar.Create(L"Static", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, y, width, 16), &parent, 0);
    EXPECT_TRUE(bar.LoadImages(imageId));
    bar.SetSize(width, 16);
    bar.ApplySize();
    bar.m_Lower = 0;
    bar.m_Upper = 100;
}

} // namespace

TEST(GdipProgress, FillModesRevealTheFillFromTheLeft) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({500, 110}, kBackdrop);
    CGdipProgress tiled, unscaled, scaled, texted;
    MakeBar(tiled, backdrop, 10, 480, kSmallImage, true);         // fill narrower than a quarter: tiled
    MakeBar(unscaled, backdrop, 35, 480, kBarImages, false);      // fill as large as the bar: unscaled
    MakeBar(scaled, backdrop, 60, 240, kBarImages, false);        // any other size: scaled
    MakeBar(texted, backdrop, 85, 480, kBarImages, false);
    // The bar was loaded without a back picture, so one is put in by hand to show past the tiled
    // fill.
    tiled.m_pBackImage = std::make_unique<CGdiPlusBmp>();
    tiled.m_pBackImage->m_pBitmap = LoadImage(kBarImages);
    tiled.m_Pos = 30;
    tiled.m_bShowNumbers = false;
    unscaled.m_Pos = 50;
    scaled.m_Pos = 75;
    texted.m_Pos = 120; // past the range: the fill is clipped by the bar
    texted.m_bShowText = true;
    texted.m_strText = L"正在更新 3/7";
    texted.m_TextColor = RGB(255, 230, 120);
    const auto screen = backdrop.Render();
    testsupport::ExpectMatchesReference(*screen, "progress_bars");

    const auto small = LoadImage(kSmallImage);
    const auto back = LoadImage(kBarImages);
    // Tiled from the bar's origin: row y of the bar shows row y % 3 of the picture, up to 30 % of 480.
    ExpectColour(screen->Pixel(10 + 5, 10 + 0), small->Pixel(1, 0), "tiled, first row");
    // 30 % of 480 is 144, so column 143 is the last filled one; 143 % 4 = 3 picks the picture's
    // last column.
    ExpectColour(screen->Pixel(10 + 143, 10 + 1), small->Pixel(3, 1), "tiled, second row");
    ExpectColour(screen->Pixel(10 + 144, 10 + 1), back->Pixel(144, 1), "tiled, past the fill: the back image");

    const auto fill = LoadImage(kBarImages + 1);
    ExpectColour(screen->Pixel(10 + 100, 35 + 1), fill->Pixel(100, 1), "unscaled, filled half");
    // 50 % of 480 is 240, so the fill covers columns 0 to 239.
    ExpectColour(screen->Pixel(10 + 239, 35 + 1), fill->Pixel(239, 1), "unscaled, last filled column");
    ExpectColour(screen->Pixel(10 + 400, 35 + 1), back->Pixel(400, 1), "unscaled, empty half");
    // The 480 wide picture is squeezed into 240, so column x of the bar shows picture column 2x:
    // 20 shows 40. The fill ends at 75 % of 240 = 180, so column 200 shows back column 400.
    ExpectColour(screen->Pixel(10 + 20, 60 + 1), fill->Pixel(40, 1), "scaled to half the width");
    ExpectColour(screen->Pixel(10 + 200, 60 + 1), back->Pixel(400, 1), "scaled, empty quarter");
    ExpectColour(screen->Pixel(10 + 470, 85 + 2), fill->Pixel(470, 2), "past the range: full, clipped");
    ExpectColour(screen->Pixel(10 + 480, 85 + 2), gui::FromColorref(kBackdrop), "nothing beyond the bar");
    // The pictures' rounded ends are see-through: there every kind of bar shows what lies behind it.
    ASSERT_EQ(gui::AlphaOf(back->Pixel(0, 0)), 0);
    ASSERT_EQ(gui::AlphaOf(fill->Pixel(0, 0)), 0);
    for (int y : {35, 60, 85})
        ExpectColour(screen->Pixel(10, y), gui::FromColorref(kBackdrop), "rounded end at " + std::to_string(y));
    ExpectColour(screen->Pixel(10 + 479, 35), gui::FromColorref(kBackdrop), "rounded right end");
}

TEST(GdipProgress, TextFollowsTheFlagsAndTheRange) {
    struct Case {
        int lower, upper, pos;
        bool percent, numbers, text;
        const wchar_t* expected;
    };
    // The percentage is counted over the length of the range and is not limited to 100: for -100,
    // 0, 50 it is 150 * 100 / 100 = 150.
    const Case cases[] = {
        {0, 100, 50, true, true, false, L"50%"},
        {0, 0, 5, true, true, false, L"0%"},            // no range: no division
        {0, 0, 5, false, true, false, L"5/0"},
        {-100, 0, 50, true, true, false, L"150%"},      // the text counts from the lower end
        {0, 100, 50, true, true, true, L"自定义"},       // the owner's text wins
        {0, 100, 50, true, false, false, L""},
    };
    for (const Case& c : cases) {
        CGdipProgress bar;
        bar.m_Lower = c.lower;
        bar.m_Upper = c.upper;
        bar.m_Pos = c.pos;
        bar.m_bPercent = c.percent;
        bar.m_bShowNumbers = c.numbers;
        bar.m_bShowText = c.text;
        bar.m_strText = L"自定义";
        EXPECT_EQ(bar.BarText(), c.expected) << c.lower << " " << c.upper << " " << c.pos;
    }
}

TEST(GdipProgress, HiddenBarPaintsNothingAndKeyFillLeavesHoles) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({200, 40}, kBackdrop);
    CGdipProgress hidden, keyed;
    for (CGdipProgress* bar : {&hidden, &keyed}) {
        // The hidden bar takes rows 0 to 15 and the keyed one rows 20 to 35, so the probes at y 8
        // and y 28 fall inside one bar each.
        bar->Create(L"Static", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, bar == &hidden ? 0 : 20, 200, 16), &backdrop, 0);
        bar->SetSize(200, 16);
        bar->m_bShowNumbers = false;
    }
    // The window keeps WS_VISIBLE; this is the bar's own flag, so its painting has to respect it.
    hidden.m_bVisible = false;
    keyed.m_bKeyFill = true;
    const auto screen = backdrop.Render();
    ExpectColour(screen->Pixel(50, 8), gui::FromColorref(kBackdrop), "hidden");
    EXPECT_EQ(screen->Pixel(50, 28), 0xFF050505u) << "the colour key, made see-through by a layered owner";
}

TEST(GdipStatic, TextOverSnapshotPictureOrBackgroundSlice) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({380, 200}, kBackdrop);
    CGdipStatic label, wrapped, picture, sliced;
    label.Create(L"Static", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 160, 20), &backdrop, 11);
    label.m_strText = L"当前版本 1.0.3";
    label.m_TextColor = RGB(255, 255, 255);
    wrapped.Create(L"Static", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 40, 160, 70), &backdrop, 12);
    wrapped.m_strText = L"这是一段很长的提示文字，它会在控件里自动换行显示。";
    wrapped.m_Format = DT_WORDBREAK;
    wrapped.m_FontHeight = 14;
    wrapped.m_bUnderline = true;
    wrapped.m_TextColor = RGB(255, 220, 120);
    wrapped.m_MarginX = 4;
    picture.Create(L"Static", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 120, 160, 30), &backdrop, 13);
    ASSERT_TRUE(picture.LoadImages(1904800010));
    picture.m_bFillBeforeImage = true;
    sliced.Create(L"Static", L"", WS_CHILD | WS_VISIBLE, MakeRect(190, 10, 180, 180), &backdrop, 14);
    sliced.SetBgImageId(1904800236);
    sliced.m_strText = L"背景切片";
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    sliced.m_Format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    const auto screen = backdrop.Render();
    testsupport::ExpectMatchesReference(*screen, "statics");

    ExpectColour(screen->Pixel(168, 12), gui::FromColorref(kBackdrop), "the snapshot of the parent");
    // The slice is the background image at the control's own place (no offset).
    const auto background = LoadImage(1904800236);
    // Point 30, 150 of the control lies at 220, 160 of the backdrop, and the picture is read at
    // that same point.
    ExpectColour(screen->Pixel(190 + 30, 10 + 150), background->Pixel(220, 160), "background slice");
    // The text wraps: something is drawn on the third line of the wrapped static.
    bool secondLine = false;
    for (int x = 14; x < 166; ++x)
        secondLine = secondLine || testsupport::ChannelDistance(screen->Pixel(x, 40 + 22), gui::FromColorref(kBackdrop)) > 60;
    EXPECT_TRUE(secondLine);
}

TEST(GdipStatic, FontIsMadeOnceFromItsFields) {
    CGdipStatic label;
    EXPECT_EQ(label.CreateTextFont().GetSafeHandle(), nullptr) << "height 0 without underline: the context's font";
    label.m_FontHeight = 12;
    label.m_bBold = true;
    HFONT made = label.CreateTextFont().GetSafeHandle();
    ASSERT_NE(made, nullptr);
    LOGFONTW description;
    label.m_Font.GetLogFont(&description);
    // A positive lfHeight asks for a cell height, a negative one for a character height.
    EXPECT_EQ(description.lfHeight, 12);
    EXPECT_EQ(description.lfWeight, FW_BOLD);
    label.m_FontHeight = 14; // without deleting the font the one made stays in use
    EXPECT_EQ(label.CreateTextFont().GetSafeHandle(), made);
}
