// The plain controls drawn in the theme their window answers, their states, and the list box.
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/ComboBox.h"
#include "platform/gui/controls/ListBox.h"
#include "platform/gui/controls/RichEdit.h"
#include "platform/gui/present/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Colours no control would draw by chance, so that a pixel tells which theme colour it is.
gui::ControlTheme TestTheme() {
    gui::ControlTheme theme;
    // The first value is the fill that the tests read just inside a field. All the colours here
    // differ widely, so even a loose match on text pixels can not take one for another.
    theme.field = {0xFF102030, 0xFFE0E0C0, 0xFF506070};
    theme.focusFrame = 0xFFF0A000;
    theme.selectionFill = 0xFF2040A0;
    theme.selectionText = 0xFFFFFFFF;
    theme.caret = 0xFFFF00FF;
    theme.button = {0xFF405070, 0xFF405070, 0xFF8090B0, 0xFFE0E0E0};
    theme.defaultButton = {0xFFF0B040, 0xFFF0B040, 0xFFFFE0A0, 0xFF301000};
    return theme;
}

// A top-level window whose controls sit on a panel (a plain child): the theme is found through the parents.
class ThemedWindow : public CWnd {
public:
    // The theme is captured as a pointer and not copied, so it must outlive the window. With null
    // no handler is registered and the question stays unanswered, which is the case where controls
    // must fall back to the light look.
    explicit ThemedWindow(const gui::ControlTheme* theme) {
        m_background = RGB(30, 30, 30);
        if (theme)
            m_map.On(gui::WM_GUI_CONTROLTHEME, [theme](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(theme); });
        m_map.On(WM_COMMAND, [this](WPARAM wParam, LPARAM) {
            commands.push_back(HIWORD(wParam));
            return 0;
        });
        // Created after the handlers are in place, so a message sent during creation already finds
        // them. Window and panel both start at 0,0, so a control's rectangle on the panel, its
        // screen rectangle and its pixels in the rendered frame share the same numbers.
        CreateEx(0, L"Themed", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 300, 200), nullptr, 0);
        panel.CreateEx(0, L"Panel", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 300, 200), this, 1);
    }
    // The child goes before its parent, while both objects are still whole and the handlers that
    // use `this` can still run.
    ~ThemedWindow() override {
        panel.DestroyWindow();
        DestroyWindow();
    }
    CWnd panel;
    std::vector<UINT> commands; // notification codes of the controls on the window itself
};

// Creates a visible child and hands its ownership to the caller. Callers declare the window first,
// so the controls are destroyed before the parent they sit on. MakeRect takes left, top, width and
// height.
template <class Control>
std::unique_ptr<Control> Make(CWnd& parent, const wchar_t* className, DWORD style, RECT rect, UINT id = 10,
                              const wchar_t* text = L"") {
    auto control = std::make_unique<Control>();
    control->CreateEx(0, className, text, WS_CHILD | WS_VISIBLE | style, rect, &parent, id);
    return control;
}

// Pixels of `colour` in an area; with a tolerance, also those within it on every channel (text is anti-aliased).
int Count(const gui::Bitmap& frame, const RECT& area, gui::Argb colour, int tolerance = 0) {
    // Compares red, green and blue one by one and ignores alpha. With a tolerance of 40, 0xC0C0A0
    // counts as the text colour 0xE0E0C0, since each channel is 32 away; the field's fill 0x102030
    // does not.
    auto near = [&](gui::Argb pixel) {
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) >
                tolerance)
                return false;
        return true;
    };
    // Right and bottom are excluded, so an area one pixel wide covers exactly one column. The area
    // is not clipped here and has to lie inside the frame.
    int found = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            found += near(frame.Pixel(x, y));
    return found;
}

constexpr int kInk = 40; // tolerance for text pixels

} // namespace

TEST(ControlTheme, FieldsListsAndButtonsTakeTheThemeTheirWindowAnswers) {
    // Declared before any window, so it is destroyed last.
    gui::HeadlessDriver driver({400, 300});
    const gui::ControlTheme theme = TestTheme();
    const gui::ControlTheme& light = gui::LightControls();
    // One round with an answered theme and one without. The cast gives both list elements the same
    // type; a bare nullptr would leave the loop's list type undeducible.
    for (const gui::ControlTheme* answered : {&theme, static_cast<const gui::ControlTheme*>(nullptr)}) {
        const gui::ControlTheme& expected = answered ? *answered : light;
        ThemedWindow window(answered);
        auto edit = Make<CEdit>(window.panel, L"Edit", 0, MakeRect(10, 10, 120, 22));
        auto combo = Make<CComboBox>(window.panel, L"ComboBox", CBS_DROPDOWNLIST, MakeRect(10, 40, 120, 22));
        auto list = Make<CListBox>(window.panel, L"ListBox", 0, MakeRect(10, 70, 120, 60));
        auto rich = Make<CRichEditCtrl>(window.panel, L"RichEdit20W", ES_MULTILINE, MakeRect(10, 140, 120, 40));
        auto button = Make<CButton>(window.panel, L"Button", BS_PUSHBUTTON, MakeRect(150, 10, 80, 24));
        auto primary = Make<CButton>(window.panel, L"Button", BS_DEFPUSHBUTTON, MakeRect(150, 40, 80, 24));
        rich->SetWindowText(L"报告");
        const auto frame = window.Render();
        SCOPED_TRACE(answered ? "answered theme" : "no answer: the light look");
        // The controls have different classes, so the list names the common base pointer.
        for (CWnd* field : std::initializer_list<CWnd*>{edit.get(), combo.get(), list.get(), rich.get()}) {
            RECT r;
            field->GetWindowRect(&r);
            // Two pixels in and three down is past the frame and clear of any text: the edit at
            // 10,10 is read at 12,13.
            EXPECT_EQ(frame->Pixel(r.left + 2, r.top + 3), expected.field.fill) << "field at " << r.top;
            // The rich edit is checked for its fill and text but not for a frame.
            if (field != rich.get()) {
                EXPECT_EQ(frame->Pixel(r.left, r.top + 5), expected.field.frame) << "frame at " << r.top;
            }
        }
        // No character format was set, so the text colour has to come from the theme. Glyph edges
        // blend into the fill, hence the tolerance and the low threshold.
        EXPECT_GT(Count(*frame, MakeRect(10, 140, 120, 40), expected.field.text, kInk), 5)
            << "rich edit's automatic text";
        // 153,13 lies three pixels inside the button at 150,10, while 150,20 is on its left edge.
        // The default button at 150,40 is read at the same inner offset.
        EXPECT_EQ(frame->Pixel(153, 13), expected.button.top);
        EXPECT_EQ(frame->Pixel(150, 20), expected.button.frame);
        EXPECT_EQ(frame->Pixel(153, 43), expected.defaultButton.top);
    }

    // Colours a window sets on a field stay; the field's parent's brush wins over both.
    ThemedWindow window(&theme);
    auto edit = Make<CEdit>(window.panel, L"Edit", 0, MakeRect(10, 10, 120, 22));
    // The window still answers its theme, so a fill of 0xFF102030 at 12,13 would mean the theme
    // had overruled the field's own colour.
    edit->SetFieldColours({0xFF000080, 0xFFFFFFFF, 0xFF0000FF});
    auto rich = Make<CRichEditCtrl>(window.panel, L"RichEdit20W", ES_MULTILINE, MakeRect(10, 140, 120, 40));
    // FALSE means that the given colour is used and not the system's window colour.
    rich->SetBackgroundColor(FALSE, RGB(0, 90, 0));
    const auto frame = window.Render();
    EXPECT_EQ(frame->Pixel(12, 13), 0xFF000080u);
    EXPECT_EQ(frame->Pixel(12, 143), gui::FromColorref(RGB(0, 90, 0)));
}

TEST(ControlTheme, PushButtonShowsHoverPressFocusAndDisabledApart) {
    gui::HeadlessDriver driver({400, 300});
    const gui::ControlTheme theme = TestTheme();
    ThemedWindow window(&theme);
    auto button = Make<CButton>(window.panel, L"Button", BS_PUSHBUTTON, MakeRect(20, 20, 100, 30), 10, L"确定");
    auto other = Make<CButton>(window.panel, L"Button", BS_PUSHBUTTON, MakeRect(20, 100, 100, 30), 11, L"取消");
    // Five pixels in from the button's corner: inside the frame, right of the ring's column and
    // left of the centred caption.
    const POINT face{25, 25};
    // This area includes the ring's column, so a focused shot counts ring pixels as ink too. The
    // ink is therefore compared for the normal and disabled shots alone.
    const RECT caption = MakeRect(22, 22, 96, 26);
    struct Shot {
        const char* state;
        gui::Argb face;
        bool ring;
        int captionInk;
    };
    // Renders the button as it stands and reduces the frame to the values compared below. The ring
    // has the caption's colour, and more than 5 of the 26 pixels in its column are enough, so it
    // need not be a solid line.
    auto shoot = [&](const char* state) {
        const auto frame = window.Render();
        // The focus ring runs along x = 22, inside the frame and left of the caption.
        return Shot{state, frame->Pixel(face.x, face.y), Count(*frame, MakeRect(22, 22, 1, 26), theme.button.text) > 5,
                    Count(*frame, caption, theme.button.text, kInk)};
    };
    const Shot normal = shoot("normal");
    driver.MoveMouse({70, 35});
    const Shot hover = shoot("hover");
    driver.MoveMouse({70, 150}); // over the other button: the first one is left
    const Shot left = shoot("left");
    // Gives the pushed look without a click. It has to be taken back before the next shot, or the
    // focused and disabled states would be drawn pushed as well.
    button->SendMessage(BM_SETSTATE, 1);
    const Shot pushed = shoot("pushed");
    button->SendMessage(BM_SETSTATE, 0);
    button->SetFocus();
    const Shot focused = shoot("focused");
    // The focus moves away first, so that the disabled shot can be expected to have no ring.
    other->SetFocus();
    button->EnableWindow(FALSE);
    const Shot disabled = shoot("disabled");

    EXPECT_EQ(normal.face, theme.button.top);
    EXPECT_EQ(left.face, normal.face) << "hover ends when the pointer leaves";
    // The plain sum of the channels, 64 + 80 + 112 = 256 for the normal face. Hover and press are
    // tested for their direction, lighter or darker, and not for an exact shade.
    auto brightness = [](gui::Argb c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    EXPECT_GT(brightness(hover.face), brightness(normal.face));
    EXPECT_LT(brightness(pushed.face), brightness(normal.face));
    EXPECT_NE(disabled.face, normal.face);
    for (const Shot& shot : {normal, hover, pushed, disabled})
        EXPECT_FALSE(shot.ring) << shot.state;
    EXPECT_TRUE(focused.ring);
    EXPECT_GT(normal.captionInk, 5);
    // Zero means that every pixel has some channel more than 40 away from 0xE0, that is below 184.
    EXPECT_EQ(disabled.captionInk, 0) << "the disabled caption is dimmed";
}

TEST(ControlTheme, FocusedEditShowsItsFrameCaretAndSelection) {
    gui::HeadlessDriver driver({400, 300});
    const gui::ControlTheme theme = TestTheme();
    ThemedWindow window(&theme);
    auto edit = Make<CEdit>(window.panel, L"Edit", 0, MakeRect(10, 10, 200, 24), 10, L"server:7000");
    auto other = Make<CEdit>(window.panel, L"Edit", 0, MakeRect(10, 50, 200, 24));
    const RECT field = MakeRect(10, 10, 200, 24);
    // Gives the focus to the other field, so the first frame shows `edit` without it.
    other->SetFocus();
    auto frame = window.Render();
    EXPECT_EQ(frame->Pixel(10, 20), theme.field.frame);
    EXPECT_EQ(Count(*frame, field, theme.caret), 0) << "no caret without the focus";

    edit->SetFocus();
    // Leaves a bare caret with nothing selected, so the next frame can be checked for a caret and
    // for no selection fill.
    edit->SetSel(-1, -1);
    frame = window.Render();
    EXPECT_EQ(frame->Pixel(10, 20), theme.focusFrame);
    EXPECT_GT(Count(*frame, field, theme.caret), 8) << "a caret line";
    EXPECT_EQ(Count(*frame, field, theme.selectionFill), 0);

    edit->SetSel(0, 6); // "server"
    frame = window.Render();
    // Kept as the measure for the longer selection: all 11 characters must fill more pixels than
    // these 6.
    const int selected = Count(*frame, field, theme.selectionFill);
    EXPECT_GT(selected, 100);
    EXPECT_GT(Count(*frame, field, theme.selectionText, kInk), 5) << "the selected text in the selection's colour";
    edit->SetSel(0, 11);
    EXPECT_GT(Count(*window.Render(), field, theme.selectionFill), selected) << "a longer selection, a wider band";
}

TEST(ListBox, PicksByClickKeysAndWheelAndTellsItsParent) {
    gui::HeadlessDriver driver({400, 300});
    const gui::ControlTheme theme = TestTheme();
    ThemedWindow window(&theme);
    // Sits on the window itself and not on the panel, so its notifications reach `commands`.
    // LBS_NOTIFY is the style that asks for them.
    auto list = Make<CListBox>(window, L"ListBox", LBS_NOTIFY, MakeRect(10, 10, 150, 100));
    for (int i = 0; i < 20; ++i)
        list->SetItemData(list->AddString(L"文件夹 " + std::to_wstring(i)), static_cast<DWORD_PTR>(100 + i));
    ASSERT_EQ(list->GetCount(), 20);
    EXPECT_EQ(list->GetText(3), L"文件夹 3");
    EXPECT_EQ(list->GetItemData(3), 103u);
    EXPECT_EQ(list->GetCurSel(), -1);
    // Valid indexes are 0 to 19. One past the end gives an error here and an empty text below.
    EXPECT_EQ(list->SetCurSel(20), LB_ERR);
    EXPECT_EQ(list->GetText(20), L"");

    const int row = list->GetItemHeight();
    // Whole rows inside the list: its height less one pixel of frame at the top and bottom. A row
    // height of 16 would give 98 / 16 = 6.
    const int shown = (100 - 2) / row;
    // The middle of a row, counted from the list's top at 10 plus the frame. Scrolling is not
    // taken into account, so this holds while the top index is 0.
    auto rowPoint = [&](int index) { return POINT{40, 11 + index * row + row / 2}; };
    list->SetCurSel(1);
    EXPECT_TRUE(window.commands.empty()) << "a selection by the program tells nothing";

    driver.Click(rowPoint(2));
    EXPECT_EQ(list->GetCurSel(), 2);
    // The row is already selected, so neither this click nor the double click after it adds
    // another LBN_SELCHANGE.
    driver.Click(rowPoint(2));
    driver.DoubleClick(rowPoint(2));
    EXPECT_EQ(window.commands, (std::vector<UINT>{LBN_SELCHANGE, LBN_DBLCLK})) << "only changes, then the double click";
    auto frame = window.Render();
    EXPECT_GT(Count(*frame, MakeRect(11, 11 + 2 * row, 148, row), theme.selectionFill), 100) << "the picked row";

    // Keys move the selection and keep it in view; the wheel scrolls three rows a notch, within the list.
    for (int i = 0; i < shown; ++i)
        list->SendMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 2 + shown);
    // The selection is now the last row in view, so the top is (2 + shown) - shown + 1 = 3.
    EXPECT_EQ(list->GetTopIndex(), 3);
    // Ten notches ask for 30 rows, which is more than there are, so the list stops with its last
    // item on the bottom row.
    driver.Scroll(gui::HeadlessDriver::CentreOf(*list), -120 * 10);
    EXPECT_EQ(list->GetTopIndex(), 20 - shown);
    driver.Scroll(gui::HeadlessDriver::CentreOf(*list), 120);
    EXPECT_EQ(list->GetTopIndex(), 20 - shown - 3);
    list->SendMessage(WM_KEYDOWN, VK_UP);
    // One up from 2 + shown: the wheel moved the view but left the selection alone.
    EXPECT_EQ(list->GetCurSel(), 1 + shown);

    // A click below the last item picks nothing; emptied, the list has no selection.
    list->ResetContent();
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(list->GetTopIndex(), 0);
    // The earlier clicks left codes here, which would hide whether the next click adds one.
    window.commands.clear();
    driver.Click(rowPoint(1));
    EXPECT_TRUE(window.commands.empty());
}
