// The editing of the edit control and of the combo box's edit part, driven by key and mouse input as the
// presenters deliver it: one table of key sequences runs against both, then what only some fields do (password,
// read-only, paste limits), the mouse and the primary selection.
#include "platform/gui/controls/ComboBox.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/controls/RichEdit.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Input.h"
#include "platform/gui/window/Shell.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

// A parent window that records the notification codes of its controls.
class FieldHost : public CWnd {
public:
    FieldHost() {
        m_background = RGB(240, 240, 240);
        m_map.On(WM_COMMAND, [this](WPARAM wParam, LPARAM) {
            codes.push_back(HIWORD(wParam));
            return 0;
        });
    }
    ~FieldHost() override { DestroyWindow(); }
    std::vector<UINT> codes;
};

// One step of a player: a key with Shift or Ctrl held, or typed text.
struct Step {
    UINT key = 0;
    bool shift = false;
    bool ctrl = false;
    std::wstring text;
};
Step Key(UINT key) {
    return {key, false, false, {}};
}
Step Shift(UINT key) {
    return {key, true, false, {}};
}
Step Ctrl(UINT key) {
    return {key, false, true, {}};
}
Step Type(const std::wstring& text) {
    return {0, false, false, text};
}

void Play(gui::HeadlessDriver& driver, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (!step.text.empty())
            driver.Type(step.text);
        else if (step.shift)
            driver.PressKey(step.key, {VK_SHIFT});
        else if (step.ctrl)
            driver.PressKey(step.key, {VK_CONTROL});
        else
            driver.PressKey(step.key);
    }
}

void ClearClipboard() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

void PutOnClipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardText(text);
    CloseClipboard();
}

struct EditingCase {
    const char* name;
    std::vector<Step> steps;
    std::wstring text;
    int selStart; // the selection afterwards (the caret where both are equal)
    int selEnd;
};

const std::vector<EditingCase>& EditingCases() {
    static const std::vector<EditingCase> cases = {
        {"backspace erases before the caret", {Type(L"hello"), Key(VK_BACK)}, L"hell", 4, 4},
        {"backspace at the start erases nothing", {Type(L"ab"), Key(VK_HOME), Key(VK_BACK)}, L"ab", 0, 0},
        {"delete erases after the caret", {Type(L"hello"), Key(VK_HOME), Key(VK_RIGHT), Key(VK_DELETE)}, L"hllo", 1, 1},
        {"delete at the end erases nothing", {Type(L"ab"), Key(VK_DELETE)}, L"ab", 2, 2},
        {"shift with the arrows selects and typing replaces the selection",
         {Type(L"hello"), Shift(VK_LEFT), Shift(VK_LEFT), Type(L"p!")}, L"help!", 5, 5},
        {"shift with home selects to the start", {Type(L"hello"), Key(VK_LEFT), Shift(VK_HOME)}, L"hello", 0, 4},
        {"shift with end from the middle, then backspace erases the selection",
         {Type(L"hello"), Key(VK_HOME), Key(VK_RIGHT), Shift(VK_END), Key(VK_BACK)}, L"h", 1, 1},
        {"left ends a selection at its start",
         {Type(L"hello"), Shift(VK_LEFT), Shift(VK_LEFT), Shift(VK_LEFT), Key(VK_LEFT), Type(L"X")}, L"heXllo", 3, 3},
        {"right ends a selection at its end",
         {Type(L"hello"), Key(VK_HOME), Shift(VK_RIGHT), Shift(VK_RIGHT), Key(VK_RIGHT), Type(L"X")}, L"heXllo", 3, 3},
        {"ctrl+a selects all and typing replaces it", {Type(L"hello"), Ctrl('A'), Type(L"新名")}, L"新名", 2, 2},
        {"ctrl+x cuts and ctrl+v pastes at the caret",
         {Type(L"hello"), Shift(VK_LEFT), Shift(VK_LEFT), Ctrl('X'), Key(VK_HOME), Ctrl('V')}, L"lohel", 2, 2},
        {"ctrl+c copies and shift+insert pastes over the selection",
         {Type(L"ab"), Ctrl('A'), Ctrl('C'), Key(VK_END), Type(L"-"), Shift(VK_HOME), Shift(VK_INSERT)}, L"ab", 2, 2},
        {"a character past U+FFFF is one character", {Type(L"\U0001F600x"), Key(VK_LEFT), Key(VK_BACK)}, L"x", 0, 0},
        {"home and end move the caret without selecting",
         {Type(L"abc"), Key(VK_HOME), Type(L"<"), Key(VK_END), Type(L">")}, L"<abc>", 5, 5},
    };
    return cases;
}

struct Field {
    const char* kind;
    std::function<std::unique_ptr<CWnd>(FieldHost&)> make;
};

TEST(EditingKeys, SequencesEditTheEditAndTheComboBoxsEditPartAlike) {
    const Field fields[] = {
        {"edit",
         [](FieldHost& host) {
             auto edit = std::make_unique<CEdit>();
             edit->CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 200, 22), &host, 6);
             return std::unique_ptr<CWnd>(std::move(edit));
         }},
        {"combo box",
         [](FieldHost& host) {
             auto combo = std::make_unique<CComboBox>();
             combo->CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, MakeRect(10, 10, 200, 22),
                             &host, 6);
             return std::unique_ptr<CWnd>(std::move(combo));
         }},
    };
    for (const Field& kind : fields)
        for (const EditingCase& c : EditingCases()) {
            SCOPED_TRACE(std::string(kind.kind) + ": " + c.name);
            gui::HeadlessDriver driver({400, 300});
            ClearClipboard();
            FieldHost host;
            host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 320, 100), nullptr, 0);
            std::unique_ptr<CWnd> field = kind.make(host);
            field->SetFocus();
            Play(driver, c.steps);
            EXPECT_EQ(field->GetWindowText(), c.text);
            const auto sel = static_cast<uintptr_t>(
                field->SendMessage(kind.kind == std::string("edit") ? EM_GETSEL : CB_GETEDITSEL));
            EXPECT_EQ(std::make_pair(int(LOWORD(sel)), int(HIWORD(sel))), std::make_pair(c.selStart, c.selEnd));
            field->DestroyWindow();
        }
}

// The screen point of caret place `index` of a one-line field.
POINT placeOf(CWnd& field, size_t index) {
    RECT r;
    field.GetWindowRect(&r);
    const gui::Font font = gui::ControlFont(field);
    const std::wstring text = field.GetWindowText();
    const gui::EditLine line(text, font, gui::FieldTextRect(RECT{0, 0, r.Width(), r.Height()}), DT_LEFT);
    return POINT{r.left + line.XOf(index), (r.top + r.bottom) / 2};
}

// A parent window on a headless screen, for the fields of a test.
class Editing : public ::testing::Test {
protected:
    void SetUp() override {
        host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 320, 160), nullptr, 0);
    }
    gui::HeadlessDriver driver{{400, 300}};
    FieldHost host;
};

// Shift pressed, an arrow, Shift released, all delivered before any is handled (a fast typist): the arrow still
// counts as held with Shift.
TEST_F(Editing, ShiftHeldForAKeyCountsAsTheKeysArriveNotAsTheyAreHandled) {
    CEdit edit;
    edit.CreateEx(0, L"Edit", L"abc", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 200, 22), &host, 6);
    edit.SetFocus();
    edit.SetSel(3, 3);
    for (const auto& [kind, key] : {std::pair{gui::InputEvent::Kind::KeyDown, VK_SHIFT},
                                    {gui::InputEvent::Kind::KeyDown, VK_LEFT},
                                    {gui::InputEvent::Kind::KeyUp, VK_LEFT},
                                    {gui::InputEvent::Kind::KeyUp, VK_SHIFT}}) {
        gui::InputEvent event{kind};
        event.key = key;
        gui::DeliverInput(event);
    }
    driver.PumpUntilIdle();
    int start = 0, end = 0;
    edit.GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 3));
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

TEST_F(Editing, APasswordGivesNothingToTheClipboardAndAReadOnlyFieldOnlyCopies) {
    CEdit password, readOnly;
    password.CreateEx(0, L"Edit", L"secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD, MakeRect(10, 10, 200, 22), &host, 6);
    readOnly.CreateEx(0, L"Edit", L"张三", WS_CHILD | WS_VISIBLE | ES_READONLY, MakeRect(10, 40, 200, 22), &host, 7);

    PutOnClipboard(L"kept");
    password.SetFocus();
    Play(driver, {Ctrl('A'), Ctrl('C'), Ctrl('X')});
    EXPECT_EQ(GetClipboardText(), std::optional<std::wstring>(L"kept"));
    EXPECT_EQ(password.GetWindowText(), L"secret");
    password.SendMessage(WM_COPY);
    EXPECT_EQ(GetClipboardText(), std::optional<std::wstring>(L"kept"));
    // Pasting into a password field is fine.
    Play(driver, {Ctrl('V')});
    EXPECT_EQ(password.GetWindowText(), L"kept");

    readOnly.SetFocus();
    host.codes.clear();
    Play(driver, {Ctrl('A'), Ctrl('C'), Key(VK_BACK), Key(VK_DELETE), Ctrl('X'), Ctrl('V'), Shift(VK_INSERT),
                  Type(L"x")});
    EXPECT_EQ(readOnly.GetWindowText(), L"张三");
    EXPECT_EQ(GetClipboardText(), std::optional<std::wstring>(L"张三"));
    EXPECT_EQ(std::count(host.codes.begin(), host.codes.end(), EN_CHANGE), 0);
}

TEST_F(Editing, APasteKeepsToTheLimitAndToOneLine) {
    CEdit line, lines, number;
    line.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 200, 22), &host, 6);
    lines.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, MakeRect(10, 40, 200, 60), &host, 7);
    CComboBox combo;
    combo.CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, MakeRect(10, 110, 200, 22), &host, 8);
    line.SetLimitText(8);
    combo.SendMessage(CB_LIMITTEXT, 5);

    PutOnClipboard(L"ab\r\ncd\tef\nghijkl");
    line.SetFocus();
    host.codes.clear();
    Play(driver, {Type(L"1"), Ctrl('V')});
    EXPECT_EQ(line.GetWindowText(), L"1abcdefg");
    EXPECT_EQ(host.codes, (std::vector<UINT>{EN_CHANGE, EN_MAXTEXT, EN_CHANGE}));
    lines.SetFocus();
    Play(driver, {Shift(VK_INSERT)});
    EXPECT_EQ(lines.GetWindowText(), L"ab\r\ncd\tef\nghijkl");
    combo.SetFocus();
    Play(driver, {Ctrl('V')});
    EXPECT_EQ(combo.GetWindowText(), L"abcde");
    // Nothing on the clipboard: nothing pasted, nothing changed.
    ClearClipboard();
    line.SetFocus();
    host.codes.clear();
    Play(driver, {Ctrl('V')});
    EXPECT_EQ(line.GetWindowText(), L"1abcdefg");
    EXPECT_TRUE(host.codes.empty());
}

TEST_F(Editing, AClickPlacesTheCaretAndADragSelects) {
    CEdit edit;
    edit.CreateEx(0, L"Edit", L"10.0.0.5:7000", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 200, 22), &host, 6);
    CComboBox combo;
    combo.CreateEx(0, L"ComboBox", L"您的学号", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, MakeRect(10, 50, 200, 22), &host,
                   7);
    driver.Click(placeOf(edit, 2));
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    Play(driver, {Type(L"#")});
    EXPECT_EQ(edit.GetWindowText(), L"10#.0.0.5:7000");
    driver.Drag(placeOf(edit, 4), placeOf(edit, 9));
    int start = 0, end = 0;
    edit.GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(4, 9));
    Play(driver, {Type(L"1")});
    EXPECT_EQ(edit.GetWindowText(), L"10#.1:7000");

    driver.Drag(placeOf(combo, 2), placeOf(combo, 4));
    EXPECT_EQ(CWnd::GetFocus(), &combo);
    Play(driver, {Type(L"姓名")});
    EXPECT_EQ(combo.GetWindowText(), L"您的姓名");
}

TEST_F(Editing, ADoubleClickSelectsTheWordUnderItAndAPasswordWhole) {
    CEdit edit;
    edit.CreateEx(0, L"Edit", L"server one.two  三区", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 260, 22), &host, 6);
    CEdit password;
    password.CreateEx(0, L"Edit", L"abc def", WS_CHILD | WS_VISIBLE | ES_PASSWORD, MakeRect(10, 50, 200, 22), &host,
                      7);
    CComboBox combo;
    combo.CreateEx(0, L"ComboBox", L"您的 学号", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, MakeRect(10, 90, 200, 22),
                   &host, 8);
    // The middle of character `index` of the field's text on the screen.
    const auto middleOf = [](CWnd& field, size_t index) {
        RECT r;
        field.GetWindowRect(&r);
        const gui::Font font = gui::ControlFont(field);
        const std::wstring text = field.GetWindowText();
        const gui::EditLine line(text, font, gui::FieldTextRect(RECT{0, 0, r.Width(), r.Height()}), DT_LEFT);
        return POINT{r.left + (line.XOf(index) + line.XOf(index + 1)) / 2, (r.top + r.bottom) / 2};
    };
    struct Case {
        const char* name;
        CWnd& field;
        size_t character;
        int selStart, selEnd;
    };
    const Case cases[] = {
        {"a word", edit, 8, 7, 10},
        {"the first word, on its last letter", edit, 5, 0, 6},
        {"a sign between words", edit, 10, 10, 11},
        {"the blanks between words", edit, 14, 14, 16},
        {"Chinese characters", edit, 17, 16, 18},
        {"a password", password, 1, 0, 7},
        {"the combo box's edit part", combo, 4, 3, 5},
    };
    for (const Case& c : cases) {
        driver.DoubleClick(middleOf(c.field, c.character));
        EXPECT_EQ(CWnd::GetFocus(), &c.field) << c.name;
        const auto selection = c.field.SendMessage(&c.field == &combo ? CB_GETEDITSEL : EM_GETSEL);
        EXPECT_EQ(std::make_pair(static_cast<int>(LOWORD(selection)), static_cast<int>(HIWORD(selection))),
                  std::make_pair(c.selStart, c.selEnd))
            << c.name;
    }
}

// What the player selects in a field is offered as the primary selection (a password's never); a middle click
// pastes the primary selection where it points, in any field but a read-only one.
TEST_F(Editing, ASelectionIsOfferedAsThePrimarySelectionAndAMiddleClickPastesIt) {
    CEdit edit, password, readOnly;
    edit.CreateEx(0, L"Edit", L"10.0.0.5:7000", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 200, 22), &host, 6);
    password.CreateEx(0, L"Edit", L"secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD, MakeRect(10, 40, 200, 22), &host, 7);
    readOnly.CreateEx(0, L"Edit", L"张三", WS_CHILD | WS_VISIBLE | ES_READONLY, MakeRect(10, 70, 200, 22), &host, 8);
    CComboBox combo;
    combo.CreateEx(0, L"ComboBox", L"您的 学号", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, MakeRect(10, 100, 200, 22),
                   &host, 9);
    CRichEditCtrl report;
    report.CreateEx(0, L"RichEdit20W", L"第一行\r\nline two", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_HSCROLL,
                    MakeRect(220, 10, 90, 60), &host, 10);
    const auto focusThen = [&](CWnd& field, std::vector<Step> steps) {
        return [&field, steps, this] {
            field.SetFocus();
            Play(driver, steps);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> select;
        std::wstring primary;
    };
    const Case cases[] = {
        {"a drag", [&] { driver.Drag(placeOf(edit, 3), placeOf(edit, 8)); }, L"0.0.5"},
        {"Shift with the arrows", focusThen(edit, {Key(VK_END), Shift(VK_LEFT), Shift(VK_LEFT)}), L"00"},
        {"Ctrl+A in a read-only field", focusThen(readOnly, {Ctrl('A')}), L"张三"},
        {"a password: nothing", focusThen(password, {Ctrl('A'), Key(VK_HOME), Shift(VK_END)}), L"张三"},
        {"a double click in the combo box's edit part", [&] { driver.DoubleClick(placeOf(combo, 4)); }, L"学号"},
        {"Shift with End in a report", focusThen(report, {Shift(VK_END)}), L"第一行"},
    };
    for (const Case& c : cases) {
        c.select();
        EXPECT_EQ(GetPrimarySelectionText(), std::optional<std::wstring>(c.primary)) << c.name;
    }
    // Another program's text pasted by the middle button where it points; a read-only field takes nothing.
    SetPrimarySelectionText(L"8\r\n0");
    host.codes.clear();
    driver.MiddleClick(placeOf(edit, 2));
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    EXPECT_EQ(edit.GetWindowText(), L"1080.0.0.5:7000");
    EXPECT_EQ(std::count(host.codes.begin(), host.codes.end(), EN_CHANGE), 1);
    driver.MiddleClick(placeOf(combo, 0));
    EXPECT_EQ(combo.GetWindowText(), L"80您的 学号");
    RECT passwordRect;
    password.GetWindowRect(&passwordRect);
    driver.MiddleClick({passwordRect.right - 4, (passwordRect.top + passwordRect.bottom) / 2});
    EXPECT_EQ(password.GetWindowText(), L"secret80");
    for (CWnd* untouched : {static_cast<CWnd*>(&readOnly), static_cast<CWnd*>(&report)}) {
        const std::wstring before = untouched->GetWindowText();
        driver.MiddleClick(gui::HeadlessDriver::CentreOf(*untouched));
        EXPECT_EQ(untouched->GetWindowText(), before);
    }
}

} // namespace

namespace {

// A question of the player's own typed over the chosen one is no item of the list; typing an item's text is that item.
TEST_F(Editing, TypingIntoTheComboBoxsEditPartChoosesNoItemUnlessTheTextIsOne) {
    CComboBox combo;
    combo.CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, MakeRect(10, 10, 200, 22), &host, 6);
    for (const wchar_t* item : {L"请选择", L"您父亲的姓名是?"})
        combo.AddString(item);
    combo.SetCurSel(0);
    combo.SetFocus();
    host.codes.clear();
    Play(driver, {Ctrl('A'), Type(L"我的问题")});
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.GetWindowText(), L"我的问题");
    EXPECT_EQ(host.codes.back(), CBN_EDITCHANGE);
    Play(driver, {Ctrl('A'), Type(L"您父亲的姓名是?")});
    EXPECT_EQ(combo.GetCurSel(), 1);
}

} // namespace

// Every field that takes typed text tells where its caret is as it moves, so that an input method opens its
// candidates beside it: the edit, the combo box's edit part and the rich edit, by keys and by a click.
TEST_F(Editing, EachTextFieldTellsWhereItsCaretIs) {
    CEdit edit;
    edit.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 200, 22), &host, 6);
    CComboBox combo;
    combo.CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, MakeRect(10, 50, 200, 22), &host, 7);
    CRichEditCtrl rich;
    rich.CreateEx(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_HSCROLL, MakeRect(10, 90, 200, 60),
                  &host, 8);
    for (CWnd* field : std::initializer_list<CWnd*>{&edit, &combo, &rich}) {
        SCOPED_TRACE(field->GetDlgCtrlID());
        RECT place;
        field->GetWindowRect(&place);
        field->SetFocus();
        driver.Type(L"张三李四");
        driver.Screenshot();
        const std::optional<RECT> typed = driver.CaretOf(host);
        ASSERT_TRUE(typed.has_value());
        EXPECT_GT(typed->left, place.left + 20) << "after the typed text";
        EXPECT_LT(typed->right, place.right);
        EXPECT_GE(typed->top, place.top);
        EXPECT_LE(typed->bottom, place.bottom);
        driver.PressKey(VK_HOME);
        driver.Screenshot();
        const std::optional<RECT> home = driver.CaretOf(host);
        ASSERT_TRUE(home.has_value());
        EXPECT_LT(home->left, place.left + 8) << "at the field's start";
        EXPECT_EQ(home->top, typed->top);
    }
    // A click in the edit's text moves the caret there, and the place told follows.
    driver.Click(POINT{12 + 20, 21});
    driver.Screenshot();
    const std::optional<RECT> clicked = driver.CaretOf(host);
    ASSERT_TRUE(clicked.has_value());
    EXPECT_GT(clicked->left, 14);
    EXPECT_LT(clicked->left, 60);
    EXPECT_LT(clicked->bottom, 33);
}

// The input method hears where the keyboard goes as the focus moves, before any key comes: the window of the field
// that took it, and whether its keys compose. Password fields take keys without it, also one made so while focused.
TEST_F(Editing, TheInputMethodHearsWhereTheKeyboardGoesAndWhetherItComposes) {
    CEdit name;
    name.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, MakeRect(10, 10, 200, 22), &host, 6);
    CEdit password;
    password.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD, MakeRect(10, 40, 200, 22),
                      &host, 7);
    CEdit masked;
    masked.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, MakeRect(10, 70, 200, 22), &host, 8);
    masked.SetPasswordChar(L'●');
    CComboBox combo;
    combo.CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, MakeRect(10, 100, 200, 22), &host, 9);
    FieldHost box;
    box.CreateEx(0, L"box", L"", WS_POPUP | WS_VISIBLE, MakeRect(330, 200, 60, 60), &host, 0);
    const struct {
        const char* name;
        std::function<void()> move;
        HWND topLevel;
        bool composes;
    } moves[] = {
        {"a field", [&] { name.SetFocus(); }, host.m_hWnd, true},
        {"a password field", [&] { password.SetFocus(); }, host.m_hWnd, false},
        {"another window", [&] { box.SetFocus(); }, box.m_hWnd, true},
        {"a field with a password character, by a click", [&] { driver.Click(gui::HeadlessDriver::CentreOf(masked)); },
         host.m_hWnd, false},
        {"that field stops being a password field", [&] { masked.SetPasswordChar(0); }, host.m_hWnd, true},
        {"the combo box's edit part", [&] { combo.SetFocus(); }, host.m_hWnd, true},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        move.move();
        const auto told = driver.KeyboardTold();
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->topLevel, move.topLevel);
        EXPECT_EQ(told->composes, move.composes);
    }
}

// A one-line rich edit in its own format (the installer's folder field: light text on a dark box) draws its caret
// where it tells the input method it is, in its text's colour. The keys and the mouse place it by the field's own
// font, a selection shows, and a text wider than the field scrolls sideways to keep the caret in view.
TEST_F(Editing, AOneLineRichEditDrawsItsCaretWhereItSaysAndKeepsItInView) {
    const RECT field = MakeRect(10, 10, 160, 24);
    CRichEditCtrl folder;
    folder.CreateEx(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP, field, &host, 6);
    CHARFORMAT2 format;
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR;
    format.yHeight = 14 * 15;
    format.crTextColor = RGB(255, 227, 179);
    std::wcsncpy(format.szFaceName, L"宋体", 31);
    folder.SetDefaultCharFormat(format);
    folder.SetBackgroundColor(FALSE, RGB(24, 28, 40));
    const std::wstring path = L"/home/player/游戏/梦幻登录器/客户端";
    folder.SetWindowText(path);
    folder.SetSel(-1, -1);
    folder.SetFocus();

    const gui::Argb ink = gui::FromColorref(format.crTextColor);
    std::unique_ptr<gui::Bitmap> picture;
    // Where the field says its caret is, once it is drawn; the picture must show a caret line there.
    const auto caret = [&] {
        picture = driver.Screenshot();
        const std::optional<RECT> told = driver.CaretOf(host);
        if (!told) {
            ADD_FAILURE() << "no caret place told";
            return RECT{};
        }
        int drawn = 0;
        for (int y = told->top; y < told->bottom; ++y)
            drawn += picture->Pixel(told->left, y) == ink;
        EXPECT_GE(drawn, told->Height() - 1) << "no caret drawn at " << told->left; // a line ends before its last point
        EXPECT_GE(told->left, field.left);
        EXPECT_LT(told->right, field.right) << "the caret out of view";
        return *told;
    };
    const gui::Font font(L"宋体", -14);
    const gui::EditLine line(path, font, gui::FieldTextRect(field), DT_LEFT);
    const auto selection = [&] {
        int start = 0, end = 0;
        folder.GetSel(start, end);
        return std::make_pair(start, end);
    };

    // The end of the text lies beyond the field: the line scrolled to show the caret there, and Left moves it back
    // by a character.
    const RECT atEnd = caret();
    EXPECT_GT(atEnd.left, field.left + field.Width() / 2);
    driver.PressKey(VK_LEFT);
    const RECT left = caret();
    EXPECT_LT(left.left, atEnd.left - 8) << "Left moved the caret a character back";
    EXPECT_EQ(left.top, atEnd.top);
    EXPECT_EQ(folder.GetWindowText(), path);
    driver.PressKey(VK_HOME);
    EXPECT_LT(caret().left, field.left + 6) << "Home shows the start";

    // A click places the caret by the field's own font; a double click selects the word, Shift with an arrow
    // selects on, and the selection shows.
    driver.Click(POINT{line.XOf(6), (field.top + field.bottom) / 2});
    EXPECT_EQ(selection(), std::make_pair(6, 6));
    EXPECT_NEAR(caret().left, line.XOf(6), 1);
    const auto selected = [&] {
        int count = 0;
        for (int y = field.top; y < field.bottom; ++y)
            for (int x = field.left; x < field.right; ++x)
                count += picture->Pixel(x, y) == gui::ControlTheme{}.selectionFill;
        return count;
    };
    EXPECT_EQ(selected(), 0);
    driver.DoubleClick(POINT{(line.XOf(7) + line.XOf(8)) / 2, (field.top + field.bottom) / 2});
    EXPECT_EQ(selection(), std::make_pair(6, 12)) << "player";
    driver.PressKey(VK_RIGHT, {VK_SHIFT});
    EXPECT_EQ(selection(), std::make_pair(6, 13));
    EXPECT_NEAR(caret().left, line.XOf(13), 1);
    EXPECT_GT(selected(), 7 * 10);
}
