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

TEST(GdipComboBox, ComboAndEditKeepTheSystemLook) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({200, 70});
    CGdipComboBox combo;
    combo.Create(L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, MakeRect(10, 10, 180, 20), &backdrop, 300);
    combo.AddString(L"1024*768");
    combo.AddString(L"1280*720");
    combo.SetCurSel(1);
    combo.SetItemTextColor(0x000081);
    CGdipEdit edit;
    edit.Create(L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 40, 180, 20), &backdrop, 301);
    edit.SetWindowText(L"player01");
    testsupport::ExpectMatchesReference(*backdrop.Render(), "combo_and_edit");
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
