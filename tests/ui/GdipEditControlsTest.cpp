/*
 * Drives the edit, rich edit and combo box controls through a headless GUI: a test puts controls
 * on a Backdrop, gives them text, mouse input or Windows messages, then asks a control for its
 * state or renders the backdrop and looks at pixels. The driver is declared before the windows and
 * so outlives them, and the backdrop, as their parent, before its children. Clicks and probed
 * pixels use backdrop coordinates, so a control's own offset is added to them.
 */
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/controls/Static.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/ScriptedMessageBoxes.h"
#include "ui/Backdrop.h"
#include "ui/GdipComboBox.h"
#include "ui/GdipEdit.h"
#include "ui/GdipRichEdit.h"
#include "ui/ReferenceImage.h"

#include <gtest/gtest.h>

namespace {

// Members are built in this order and destroyed in reverse, so the report goes before its parent
// and the driver goes last. The report has no scroll bar style; the tests built on it scroll by
// appended lines, calls and the wheel.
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
    // A line break ends each appended line, so thirteen calls leave thirteen breaks and a
    // fourteenth, empty line behind the last one.
    EXPECT_EQ(f.report.GetLineCount(), 14) << "twelve lines, one empty line, and the empty line after it";
    std::wstring text = f.report.GetWindowText();
    EXPECT_EQ(text.substr(text.size() - 4), L"\r\n\r\n");
    EXPECT_GT(f.report.GetFirstVisibleLine(), 0) << "scrolled to the end";
    testsupport::ExpectMatchesReference(*f.backdrop.Render(), "rich_edit_report");

    f.report.m_bAutoScroll = false;
    const int first = f.report.GetFirstVisibleLine();
    f.report.AppendLine(L"不滚动");
    EXPECT_EQ(f.report.GetFirstVisibleLine(), first);

    // Create is never called here, so the append has no window to write to and must be ignored
    // instead of failing.
    CGdipRichEdit windowless;
    windowless.AppendLine(L"nothing happens");
    EXPECT_EQ(windowless.GetWindowText(), L"");
}

TEST(GdipRichEdit, WheelScrollsBySystemLinesAndStopsAtTheTop) {
    ReportFixture f;
    for (int i = 0; i < 30; ++i)
        f.report.AppendLine(L"行 " + std::to_wstring(i));
    // A hundred lines is more than the text holds, so this reaches the top wherever the appends
    // left the view.
    f.report.LineScroll(-100);
    ASSERT_EQ(f.report.GetFirstVisibleLine(), 0);
    const POINT centre = gui::HeadlessDriver::CentreOf(f.report);
    f.driver.Scroll(centre, -120); // one notch towards the player
    // Compared with the control's own count, not a fixed number, so the test does not depend on
    // the wheel setting.
    EXPECT_EQ(f.report.GetFirstVisibleLine(), f.report.m_WheelLines);
    f.driver.Scroll(centre, 120);
    f.driver.Scroll(centre, 120);
    EXPECT_EQ(f.report.GetFirstVisibleLine(), 0);
}

// Whether anything other than the white background is drawn in a part of the picture.
bool HasInk(const gui::Bitmap& screen, const RECT& area) {
    // Right and bottom are exclusive, so an empty rectangle has no ink. A distance of 80 or less
    // counts as white, which lets faint shading pass.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (testsupport::ChannelDistance(screen.Pixel(x, y), 0xFFFFFFFF) > 80)
                return true;
    return false;
}

TEST(GdipRichEdit, LongLinesStayWholeAndTheBarScrollsThemSideways) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({320, 240});
    // Shared by both controls; WS_HSCROLL, added to the first one alone, is the difference under
    // test.
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL;
    CGdipRichEdit sideways, wrapping;
    sideways.Create(L"RichEdit20W", L"", style | WS_HSCROLL, MakeRect(10, 10, 300, 100), &backdrop, 200);
    wrapping.Create(L"RichEdit20W", L"", style, MakeRect(10, 130, 300, 100), &backdrop, 201);
    for (CGdipRichEdit* report : {&sideways, &wrapping}) {
        report->AppendLine(L"检查文件 1 ... 正常");
        report->AppendLine(L"下载地址 http://patch.example.com/" + std::wstring(60, L'x') + L"/END");
    }
    // Row n starts at the control's top plus the padding plus n line heights. The two appended
    // lines fill rows 0 and 1, and row 2 is the empty one after the last break, so ink there means
    // the long line wrapped.
    const int line = static_cast<int>(gui::Font(L"宋体", -12).LineHeight());
    const int third = 10 + gui::kFieldPaddingY + 2 * line;
    const RECT bar = MakeRect(12, 10 + 100 - 12, 296, 10);
    auto screen = backdrop.Render();
    EXPECT_TRUE(HasInk(*screen, RECT{14, 130 + gui::kFieldPaddingY + 2 * line, 300, 130 + gui::kFieldPaddingY + 3 * line}))
        << "without a horizontal scroll bar the long line wraps onto a third line";
    EXPECT_FALSE(HasInk(*screen, RECT{14, third, 300, third + line})) << "with one it stays whole";
    EXPECT_TRUE(HasInk(*screen, bar)) << "and the bar shows";
    EXPECT_FALSE(HasInk(*screen, MakeRect(12, 130 + 100 - 12, 296, 10))) << "no bar without the style";

    // A click right of the thumb pages right; SB_RIGHT shows the line's end; the thumb drags back to the start.
    driver.Click({10 + 280, bar.top + 5});
    const int paged = sideways.GetScrollPos(SB_HORZ);
    EXPECT_GT(paged, 200);
    // SB_BOTTOM and SB_LINEDOWN have the values of SB_RIGHT and SB_LINERIGHT, so with WM_HSCROLL
    // they mean the far end and one step right.
    sideways.SendMessage(WM_HSCROLL, SB_BOTTOM);
    const int end = sideways.GetScrollPos(SB_HORZ);
    // Room left after one page shows that the click moved by a page and did not jump to the end.
    EXPECT_GT(end, paged);
    screen = backdrop.Render();
    const int second = 10 + gui::kFieldPaddingY + line;
    EXPECT_TRUE(HasInk(*screen, RECT{200, second, 300, second + line})) << "the end of the long line";
    EXPECT_FALSE(HasInk(*screen, RECT{14, 10 + gui::kFieldPaddingY, 300, second})) << "the short line is out of view";
    driver.Drag({10 + 270, bar.top + 5}, {10 + 20, bar.top + 5}); // the thumb, at the end of the track
    EXPECT_EQ(sideways.GetScrollPos(SB_HORZ), 0);
    sideways.SendMessage(WM_HSCROLL, SB_LINEDOWN);
    EXPECT_EQ(sideways.GetScrollPos(SB_HORZ), 16);
}

TEST(GdipRichEdit, ShiftAndTheWheelScrollSideways) {
    gui::HeadlessDriver driver;
    Backdrop backdrop({320, 120});
    CGdipRichEdit report;
    report.Create(L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL,
                  MakeRect(10, 10, 300, 100), &backdrop, 200);
    for (int i = 0; i < 30; ++i)
        report.AppendLine(L"行 " + std::to_wstring(i) + L" http://patch.example.com/" + std::wstring(60, L'x'));
    report.LineScroll(-100);
    const POINT centre = gui::HeadlessDriver::CentreOf(report);

    // Turned towards the player with Shift held, the view moves right, three lines a notch, and not down.
    driver.Scroll(centre, -120, true);
    EXPECT_EQ(report.GetScrollPos(SB_HORZ), 3 * 16);
    EXPECT_EQ(report.GetFirstVisibleLine(), 0);
    // Two notches in one turn add 2 * 3 steps to the 3 already made: 48 + 96 = 144.
    driver.Scroll(centre, -240, true);
    EXPECT_EQ(report.GetScrollPos(SB_HORZ), 9 * 16);
    // Without Shift the wheel scrolls down and leaves the sideways position.
    driver.Scroll(centre, -120);
    EXPECT_EQ(report.GetFirstVisibleLine(), report.m_WheelLines);
    EXPECT_EQ(report.GetScrollPos(SB_HORZ), 9 * 16);
    // Away from the player it goes back left, and stops at the start.
    for (int i = 0; i < 5; ++i)
        driver.Scroll(centre, 120, true);
    // Five notches back would be 240, more than the 144 travelled, so the position is held at 0.
    EXPECT_EQ(report.GetScrollPos(SB_HORZ), 0);

    // A control without a sideways bar hands the turn on to its parent: here the report scrolls for the label.
    CStatic label;
    // The label's place is relative to the report, its parent. Without SS_NOTIFY a static is
    // transparent to hit tests, and the turn could reach the report without passing through the
    // label.
    label.Create(L"Static", L"标签", WS_CHILD | WS_VISIBLE | SS_NOTIFY, MakeRect(20, 20, 60, 20), &report, 201);
    driver.Scroll(gui::HeadlessDriver::CentreOf(label), -120, true);
    EXPECT_EQ(report.GetScrollPos(SB_HORZ), 3 * 16);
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
    // The context travels in wParam, as when Windows asks for the colours of a combo box's parts,
    // so a changed text colour shows that the combo box answered.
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
    // Index 0 sits at x 10 and keeps the system colours; index 1 sits 200 further right and is
    // recoloured after the loop.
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
        // The left combo box spans x 10 to 189, so these are columns 166 to 169, just beside the
        // button.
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
    // Called after the failed load: with no image to measure, the width must stay the 120 given to
    // Create.
    edit.SizeToImage();
    RECT place;
    edit.GetClientRect(&place);
    EXPECT_EQ(place.Width(), 120);
    EXPECT_TRUE(boxes.Shown().empty());
}
