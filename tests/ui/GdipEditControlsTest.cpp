#include "platform/gui/present/HeadlessDriver.h"
#include "support/ScriptedMessageBoxes.h"
#include "ui/Backdrop.h"
#include "ui/GdipComboBox.h"
#include "ui/GdipEdit.h"
#include "ui/GdipRichEdit.h"
#include "ui/ReferenceImage.h"

#include <gtest/gtest.h>

namespace {

struct ReportFixture {
    gui::HeadlessDriver driver;
    Backdrop backdrop{{320, 120}};
    CGdipRichEdit report;
    ReportFixture() {
        report.Create(L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, MakeRect(10, 10, 300, 100),
                      &backdrop, 200);
        report.SetSize(300, 100);
    }
};

} // namespace

TEST(GdipRichEdit, AppendedLinesScrollToTheEndWhenAsked) {
    ReportFixture f;
    EXPECT_TRUE(f.report.m_bMultiLine);
    EXPECT_TRUE(f.report.LoadImages(1904800242));
    f.report.m_bAutoScroll = true;
    for (int i = 1; i <= 12; ++i)
        f.report.AppendLine(L"检查文件 " + std::to_wstring(i) + L" ... 正常");
    f.report.AppendLine(L"");
    EXPECT_EQ(f.report.GetLineCount(), 14) << "twelve lines, one empty line, and the empty line after it";
    std::wstring text = f.report.GetWindowText();
    EXPECT_EQ(text.substr(text.size() - 4), L"\r\n\r\n");
    EXPECT_GT(f.report.GetFirstVisibleLine(), 0) << "scrolled to the end";
    testsupport::ExpectMatchesReference(*f.backdrop.Render(), "rich_edit_report");

    f.report.m_bAutoScroll = false;
    const int first = f.report.GetFirstVisibleLine();
    f.report.AppendLine(L"不滚动");
    EXPECT_EQ(f.report.GetFirstVisibleLine(), first);

    CGdipRichEdit windowless;
    windowless.AppendLine(L"nothing happens");
    EXPECT_EQ(windowless.GetWindowText(), L"");
}

TEST(GdipRichEdit, WheelScrollsBySystemLinesAndStopsAtTheTop) {
    ReportFixture f;
    for (int i = 0; i < 30; ++i)
        f.report.AppendLine(L"行 " + std::to_wstring(i));
    f.report.LineScroll(-100);
    ASSERT_EQ(f.report.GetFirstVisibleLine(), 0);
    const POINT centre = gui::HeadlessDriver::CentreOf(f.report);
    f.driver.Scroll(centre, -120); // one notch towards the player
    EXPECT_EQ(f.report.GetFirstVisibleLine(), f.report.m_WheelLines);
    f.driver.Scroll(centre, 120);
    f.driver.Scroll(centre, 120);
    EXPECT_EQ(f.report.GetFirstVisibleLine(), 0);
}

TEST(GdipComboBox, ColoursItsPartsOnlyWhenAColourIsSet) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({200, 40});
    CGdipComboBox combo;
    combo.Create(L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, MakeRect(0, 0, 150, 20), &backdrop, 300);
    gui::Bitmap scratch(4, 4);
    CDC dc;
    dc.AttachTarget(&scratch, {0, 0}, std::nullopt);
    dc.SetTextColor(RGB(1, 2, 3));
    combo.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3)) << "no colour set: the system's";
    combo.SetItemTextColor(0x000081);
    combo.SendMessage(WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    EXPECT_EQ(dc.GetTextColor(), 0x000081u);
}

TEST(GdipComboBox, FieldsInTheSystemLookAndInTheSkinsColours) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({400, 70});
    // Left: the system's light fields; right: the same fields in dark field colours such as a skin gives.
    const gui::FieldColours dark{0xFF0E1119, 0xFFDEE4F0, 0xFF4E5874};
    CGdipComboBox combos[2];
    CGdipEdit edits[2];
    for (int i = 0; i < 2; ++i) {
        CGdipComboBox& combo = combos[i];
        combo.Create(L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, MakeRect(10 + i * 200, 10, 180, 20),
                     &backdrop, 300 + i);
        // Longer than the field: it must stop short of the drop button.
        combo.AddString(L"========请选择一个密保问题========");
        combo.AddString(L"1280*720");
        combo.SetCurSel(i == 0 ? 0 : 1);
        edits[i].Create(L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(10 + i * 200, 40, 180, 20), &backdrop, 310 + i);
        edits[i].SetWindowText(L"player01");
    }
    combos[1].SetFieldColours(dark);
    edits[1].SetFieldColours(dark);
    const auto screen = backdrop.Render();
    testsupport::ExpectMatchesReference(*screen, "combo_and_edit");

    // The long text leaves the drop button's side of the field untouched, and the texts keep off the frame.
    for (int y = 11; y < 29; ++y) {
        for (int x = 190 - 24; x < 190 - 20; ++x)
            EXPECT_EQ(screen->Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
        for (int x = 11; x < 13; ++x) {
            EXPECT_EQ(screen->Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
            EXPECT_EQ(screen->Pixel(x, y + 30), 0xFFFFFFFFu) << x << "," << y + 30;
        }
    }
    EXPECT_EQ(screen->Pixel(300, 15), dark.fill) << "the dark fill of the right combo box";
    EXPECT_EQ(screen->Pixel(210, 40), dark.frame) << "and the dark frame of the right edit";
}

TEST(GdipEdit, LayoutImageLeavesTheTemplateSizeWithoutAMessage) {
    gui::HeadlessDriver driver;
    testsupport::ScriptedMessageBoxes boxes;
    Backdrop backdrop({200, 40});
    CGdipEdit edit;
    edit.Create(L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 120, 20), &backdrop, 301);
    EXPECT_FALSE(edit.LoadImages(1904800228));
    edit.SizeToImage();
    RECT place;
    edit.GetClientRect(&place);
    EXPECT_EQ(place.Width(), 120);
    EXPECT_TRUE(boxes.Shown().empty());
}
