/*
 * Drives the controls, menus, tooltips and shell functions with simulated input and checks their
 * answers, what they tell their parent and a few painted pixels. A test sets up a driver first and
 * then a parent window, usually a Host, whose handlers collect notification codes for comparison.
 * Driver input uses screen coordinates, so a control's offset in its parent is added to points the
 * control reports in its own. Input delivered directly, and messages that menus, hot keys and tray
 * icons queue, are handled when the driver pumps, which has to happen before the records are read.
 */
#include "platform/gui/controls/ComboBox.h"
#include "platform/gui/controls/Menu.h"
#include "platform/gui/controls/RichEdit.h"
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/controls/Static.h"
#include "platform/gui/controls/ToolTip.h"
#include "platform/gui/controls/TreeCtrl.h"
#include "platform/gui/window/Desktop.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Dialog.h"
#include "platform/gui/window/Input.h"
#include "platform/gui/window/Shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <cstdlib>

namespace {

// A plain parent window that records the notifications of its controls.
class Host : public CWnd {
public:
    Host() {
        m_background = RGB(240, 240, 240);
        // The header belongs to the sender and is valid during the call, so its code is copied and
        // the pointer is not kept.
        m_map.On(WM_NOTIFY, [this](WPARAM, LPARAM lParam) -> LRESULT {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            notifications.push_back(header->code);
            // A nonzero answer to this notification refuses the new selection. The other codes are
            // answered with 0.
            if (header->code == TVN_SELCHANGINGW)
                return refuseSelection;
            return 0;
        });
        m_map.On(WM_COMMAND, [this](WPARAM wParam, LPARAM) {
            // Stored as control id and notification code. A menu command has no code and arrives
            // as its id and 0.
            commands.push_back({LOWORD(wParam), HIWORD(wParam)});
            return 0;
        });
    }
    // Destroys the window while the vectors still exist, because messages sent during destruction
    // can reach handlers that write to them.
    ~Host() override { DestroyWindow(); }
    // Lets a test register handlers after construction. A handler for a message that already has
    // one takes its place, so a new WM_COMMAND handler must fill `commands` itself.
    MessageMap& Map() { return m_map; }
    std::vector<UINT> notifications;
    std::vector<std::pair<UINT, UINT>> commands;
    LRESULT refuseSelection = 0;
};

// Saves a picture when the environment variable names a folder and otherwise does nothing, so the
// checks do not depend on it.
void Snapshot(CWnd& window, const char* name) {
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        gui::HeadlessDriver::SaveWindow(window, std::filesystem::path(folder) / name);
}

} // namespace

TEST(TreeCtrl, ItemsStatesNotificationsAndHitTests) {
    gui::HeadlessDriver driver({400, 300});
    Host host;
    host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 300, 200), nullptr, 0);
    CTreeCtrl tree;
    // Both styles are needed for the button test below: one gives the items expand buttons, the
    // other gives them to root items as well.
    ASSERT_TRUE(tree.CreateEx(0, L"SysTreeView32", L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT,
                              MakeRect(10, 10, 200, 120), &host, 77));
    const HTREEITEM group = tree.InsertItem(L"电信一区");
    const HTREEITEM first = tree.InsertItem(L"龙腾", group);
    const HTREEITEM second = tree.InsertItem(L"凤舞", group);
    // Goes to the place its text sorts to among the root items, which is after the group, as the
    // sibling check below expects.
    const HTREEITEM sorted = tree.InsertItem(L"龙组", TVI_ROOT, TVI_SORT);
    // Goes before the group although it is inserted last. The root order is now this item, the
    // group and the sorted one; with the two children that makes five items.
    tree.InsertItem(L"A组", TVI_ROOT, TVI_FIRST);
    tree.SetItemData(second, 1234);
    EXPECT_EQ(tree.GetCount(), 5u);
    EXPECT_EQ(tree.GetNextSiblingItem(group), sorted);
    EXPECT_EQ(tree.GetNextVisibleItem(group), sorted); // collapsed: its children are not rows
    RECT rect;
    // A child of a collapsed group has no row and so no rectangle. The same kind of call succeeds
    // once the group is open.
    EXPECT_FALSE(tree.GetItemRect(first, &rect, FALSE));

    // Clicking the expand button opens the group; clicking a label selects it.
    ASSERT_TRUE(tree.GetItemRect(group, &rect, TRUE));
    UINT flags = 0;
    // TRUE asked for the label's rectangle alone, so five pixels to its left is the expand button.
    // HitTest takes the tree's own coordinates.
    EXPECT_EQ(tree.HitTest({rect.left - 5, rect.top + 2}, &flags), group);
    EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
    // The driver clicks in screen coordinates, so the tree's position of 10,10 is added.
    driver.Click({10 + rect.left - 5, 10 + rect.top + 2});
    EXPECT_EQ(tree.GetItemState(group, TVIS_EXPANDED), TVIS_EXPANDED);
    ASSERT_TRUE(tree.GetItemRect(second, &rect, TRUE));
    EXPECT_EQ(tree.HitTest({rect.left + 3, rect.top + 2}, &flags), second);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    // Drops what the click on the expand button sent, so the comparison below sees one click.
    host.notifications.clear();
    driver.Click({10 + rect.left + 3, 10 + rect.top + 2});
    EXPECT_EQ(tree.GetSelectedItem(), second);
    EXPECT_EQ(tree.GetItemState(second, TVIS_SELECTED), TVIS_SELECTED);
    EXPECT_EQ(tree.GetItemData(tree.GetSelectedItem()), 1234u);
    // The order matters: the parent is asked with TVN_SELCHANGINGW before the selection moves and
    // told with TVN_SELCHANGEDW afterwards.
    EXPECT_EQ(host.notifications, (std::vector<UINT>{NM_CLICK, TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
    // Below the last row nothing is hit; the parent can refuse a selection change.
    EXPECT_EQ(tree.HitTest({5, 100}, &flags), nullptr);
    // Five rows are open. The next test shows that a row is at most 18 pixels high, so they end at
    // 90 or above, and y = 100 is below them but still inside the tree.
    EXPECT_EQ(flags, TVHT_BELOW);
    host.refuseSelection = 1;
    // A refusal makes the call fail and leaves the old selection in place.
    EXPECT_FALSE(tree.SelectItem(first));
    EXPECT_EQ(tree.GetSelectedItem(), second);
    host.refuseSelection = 0;
    Snapshot(host, "tree.png");

    // A deleted item's handle is refused, and deleting the selection clears it.
    tree.DeleteItem(group);
    // Deleting the group takes its two children along, and the selected item is one of them.
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(tree.GetItemText(second), L"");
    EXPECT_FALSE(tree.SetItemData(second, 1));
    // A dead handle is refused as a parent too. The count of 2 below, five less the group and its
    // children, shows that nothing was added.
    EXPECT_EQ(tree.InsertItem(L"x", second), nullptr);
    EXPECT_EQ(tree.GetCount(), 2u);
}

TEST(TreeCtrl, ScrollingKeepsRowsInRange) {
    gui::HeadlessDriver driver({400, 300});
    Host host;
    host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 300, 200), nullptr, 0);
    CTreeCtrl tree;
    tree.CreateEx(0, L"SysTreeView32", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 200, 90), &host, 1);
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 20; ++i)
        items.push_back(tree.InsertItem(L"服务器 " + std::to_wstring(i)));
    // Five whole rows fit into 90 pixels, so with 20 items the highest scroll row is 20 - 5 = 15.
    EXPECT_EQ(tree.GetVisibleCount(), 5u);
    driver.Scroll({50, 50}, -120);
    // One notch scrolls three rows.
    EXPECT_EQ(tree.GetFirstVisibleItem(), items[3]);
    driver.Scroll({50, 50}, -120 * 10);
    EXPECT_EQ(tree.GetScrollRow(), 15); // never past the last page
    driver.Scroll({50, 50}, 120 * 10);
    EXPECT_EQ(tree.GetScrollRow(), 0);
    tree.SelectItem(items[12]);
    // The view moves no further than needed: item 12 becomes the last of five rows, so the first
    // is 12 - 4 = 8.
    EXPECT_EQ(tree.GetScrollRow(), 8); // selecting scrolls the item into view
}

// The tree keeps its shown rows between changes: every change of the items or of their expanded state must
// show in the rows, the row rectangles and the next-row walk at once.
TEST(TreeCtrl, ShownRowsFollowEveryChange) {
    gui::HeadlessDriver driver({400, 300});
    Host host;
    host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 300, 200), nullptr, 0);
    CTreeCtrl tree;
    // High enough for all the rows of this test, so nothing scrolls and a row's top is its index
    // times the row height.
    tree.CreateEx(0, L"SysTreeView32", L"", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 200, 180), &host, 1);
    const HTREEITEM a = tree.InsertItem(L"A");
    const HTREEITEM a1 = tree.InsertItem(L"a1", a);
    const HTREEITEM b = tree.InsertItem(L"B");
    const HTREEITEM b1 = tree.InsertItem(L"b1", b);
    // Walks the rows from the first visible one, checks each rectangle on the way and returns the
    // texts as one string to compare.
    auto shown = [&] {
        std::wstring rows;
        for (HTREEITEM at = tree.GetFirstVisibleItem(); at; at = tree.GetNextVisibleItem(at)) {
            RECT rect;
            EXPECT_TRUE(tree.GetItemRect(at, &rect, FALSE));
            // Each row adds exactly three characters, so the length so far gives the index of this
            // row. With two rows collected it is 6 / 3 = 2, and the top must be two row heights
            // down.
            EXPECT_EQ(rect.top, static_cast<LONG>(rows.size() / 3) * tree.GetItemHeight()) << tree.GetItemText(at);
            // Pads or cuts the text to two characters and adds a blank: "A" becomes "A" and two
            // blanks, "a1" becomes "a1" and one.
            rows += (tree.GetItemText(at) + L"  ").substr(0, 2) + L" ";
        }
        return rows;
    };
    // Filled by one step and deleted by a later one. The steps hold it by reference, so it must be
    // declared before them.
    HTREEITEM a0 = nullptr;
    // Each step builds on the tree the one before it left, so their order can not be changed.
    // Making b1 visible opens its parent, which is why b1 stays in the rows when `a` is collapsed
    // afterwards.
    const struct {
        const char* change;
        std::function<void()> make;
        std::wstring rows;
    } steps[] = {
        {"start", [] {}, L"A  B  "},
        {"expand", [&] { tree.Expand(a, TVE_EXPAND); }, L"A  a1 B  "},
        {"insert first", [&] { a0 = tree.InsertItem(L"a0", a, TVI_FIRST); }, L"A  a0 a1 B  "},
        {"ensure visible", [&] { tree.EnsureVisible(b1); }, L"A  a0 a1 B  b1 "},
        {"collapse by state", [&] { tree.SetItemState(a, 0, TVIS_EXPANDED); }, L"A  B  b1 "},
        {"expand by state", [&] { tree.SetItemState(a, TVIS_EXPANDED, TVIS_EXPANDED); }, L"A  a0 a1 B  b1 "},
        {"delete", [&] { tree.DeleteItem(a0); }, L"A  a1 B  b1 "},
        {"delete all", [&] { tree.DeleteAllItems(); }, L""},
        {"insert again", [&] { tree.InsertItem(L"C"); }, L"C  "},
    };
    for (const auto& step : steps) {
        // Nothing is painted or pumped between the change and the walk, so rows kept from before
        // the change would show up at once.
        step.make();
        EXPECT_EQ(shown(), step.rows) << step.change;
    }
    // The item went with the others, so the call has to fail on the handle, without needing the
    // rectangle, which is null here.
    EXPECT_FALSE(tree.GetItemRect(a1, nullptr, FALSE));
}

TEST(Controls, ComboEditStaticAndRichEdit) {
    gui::HeadlessDriver driver({400, 300});
    Host host;
    host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 320, 200), nullptr, 0);
    CComboBox combo;
    combo.CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, MakeRect(10, 10, 150, 22), &host, 5);
    for (const wchar_t* name : {L"电信", L"网通", L"教育网"})
        combo.AddString(name);
    combo.SetItemData(2, 99);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.GetWindowText(), L"网通");
    // An index out of range is an error and also clears the selection that was there.
    EXPECT_EQ(combo.SetCurSel(7), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_TRUE(host.commands.empty()); // program selections do not notify
    // Takes the path of a user's choice, which tells the parent, unlike SetCurSel above.
    EXPECT_TRUE(combo.SelectByUser(2));
    EXPECT_EQ(host.commands, (std::vector<std::pair<UINT, UINT>>{{5, CBN_SELCHANGE}}));
    EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 99u);
    // The search begins after the given index, so -1 starts it at the first item.
    EXPECT_EQ(combo.FindStringExact(-1, L"网通"), 1);
    std::wstring text;
    combo.GetLBText(0, text);
    EXPECT_EQ(text, L"电信");

    CEdit edit;
    edit.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_NUMBER, MakeRect(10, 40, 150, 22), &host, 6);
    edit.SetLimitText(4);
    // Typed characters go to the window with the focus, so it has to be set first.
    edit.SetFocus();
    driver.Type(L"12a3456");
    // The refused letter does not use up the limit: 1, 2, 3 and 4 fill it, and 5 and 6 are
    // dropped.
    EXPECT_EQ(edit.GetWindowText(), L"1234"); // digits only, at most four
    CEdit password;
    password.CreateEx(0, L"Edit", L"secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD, MakeRect(10, 70, 150, 22), &host, 7);
    // The style alone provides the mask character; the test sets none.
    EXPECT_EQ(password.GetPasswordChar(), L'*');

    CStatic label;
    label.CreateEx(0, L"Static", L"选择服务器：", WS_CHILD | WS_VISIBLE, MakeRect(170, 10, 140, 22), &host, 8);
    CRichEditCtrl rich;
    rich.CreateEx(0, L"RichEdit20W", L"公告：今晚维护", WS_CHILD | WS_VISIBLE | ES_MULTILINE, MakeRect(10, 100, 300, 60),
                  &host, 9);
    CHARFORMAT2 format;
    // The mask names the members that count, here colour and size. The face name is not among
    // them, so the default one is read back below.
    format.dwMask = CFM_COLOR | CFM_SIZE;
    format.crTextColor = RGB(200, 0, 0);
    // The height is in twentieths of a point, so 240 is 12 points.
    format.yHeight = 240;
    rich.SetDefaultCharFormat(format);
    rich.SetBackgroundColor(FALSE, RGB(255, 250, 220));
    CHARFORMAT2 read;
    rich.GetDefaultCharFormat(read);
    EXPECT_EQ(read.crTextColor, RGB(200, 0, 0));
    EXPECT_EQ(std::wstring(read.szFaceName), L"宋体");
    Snapshot(host, "controls.png");
    // The rich edit paints its own background; the static its text over the parent's.
    const auto frame = host.Render();
    // Close to the bottom right corner of the rich edit, which spans 10 to 310 and 100 to 160, and
    // so away from its single line of text.
    EXPECT_EQ(frame->Pixel(305, 155), gui::FromColorref(RGB(255, 250, 220)));
}

// Keys typed right after a click, before the click's messages are handled, go to the window the click focuses
// (a fast typist's first letters went to the field that had the focus before).
// A host window with two edits one above the other: `first` (id 6, at 10,10) and `second` (id 7, at 10,40).
struct TwoEdits {
    // Runs when all the members exist. The edits are created after the host because they need its
    // window as their parent.
    TwoEdits() {
        host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 320, 200), nullptr, 0);
        first.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 150, 22), &host, 6);
        second.CreateEx(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 40, 150, 22), &host, 7);
    }
    // The first member, so the driver is set up before the windows and destroyed after them.
    gui::HeadlessDriver driver{SIZE{400, 300}};
    Host host;
    CEdit first, second;
};

TEST(Controls, KeysRightAfterAClickFollowTheFocusTheClickGives) {
    TwoEdits edits;
    gui::HeadlessDriver& driver = edits.driver;
    CEdit& first = edits.first;
    CEdit& second = edits.second;
    // The focus starts on the field that is not clicked, so characters sent to the old focus would
    // show up in it.
    first.SetFocus();
    // This point lies in the second edit, which spans 40 to 62 from top to bottom.
    driver.MoveMouse({80, 50});
    // As a presenter delivers a burst of input: nothing is handled between the events.
    gui::DeliverInput({gui::InputEvent::Kind::ButtonDown, POINT{80, 50}});
    gui::DeliverInput({gui::InputEvent::Kind::ButtonUp, POINT{80, 50}});
    for (wchar_t c : std::wstring(L"10.0")) {
        gui::InputEvent key{gui::InputEvent::Kind::Char};
        // A character event carries the character's code in `key`.
        key.key = static_cast<UINT>(c);
        gui::DeliverInput(key);
    }
    // The click and the four characters are worked off here, after all of them have been
    // delivered.
    driver.PumpUntilIdle();
    EXPECT_EQ(first.GetWindowText(), L"");
    EXPECT_EQ(second.GetWindowText(), L"10.0");
}

// A control whose leave handling moves the focus on (a field that refuses its text and takes the focus back)
// leaves it there: the control the focus was first given to hears nothing of a focus it no longer has.
TEST(Controls, FocusMovedOnWhileTheOldControlLeavesStaysWhereItWasMoved) {
    TwoEdits edits;
    Host& host = edits.host;
    CEdit& refusing = edits.first;
    CEdit& clicked = edits.second;
    refusing.SetFocus();
    bool refused = false;
    // Takes the place of the host's own handler, so it records the command itself before it
    // reacts.
    host.Map().On(WM_COMMAND, [&](WPARAM wParam, LPARAM) -> LRESULT {
        host.commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        // The exchange comes last in the condition, so the flag is set by the first EN_KILLFOCUS
        // of edit 6 and by no other command. Without it each later loss of the focus would pull
        // the focus back again.
        if (LOWORD(wParam) == 6 && HIWORD(wParam) == EN_KILLFOCUS && !std::exchange(refused, true))
            refusing.SetFocus();
        return 0;
    });
    // Removes what giving `refusing` the focus has already recorded.
    host.commands.clear();
    clicked.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &refusing);
    // Edit 6 hears that it loses the focus and takes it back from inside that notification, so
    // edit 7 loses it and edit 6 gains it. When the outer SetFocus goes on, it must not send edit
    // 7 an EN_SETFOCUS.
    const std::vector<std::pair<UINT, UINT>> heard = {{6, EN_KILLFOCUS}, {7, EN_KILLFOCUS}, {6, EN_SETFOCUS}};
    EXPECT_EQ(host.commands, heard);
}

TEST(Controls, MenusToolTipsAndShellModels) {
    gui::HeadlessDriver driver({400, 300});
    Host host;
    host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 100, 100), nullptr, 0);

    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 10, L"显示");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 11, L"退出");
    // The chooser stands in for the user and is shared by all menus, so the earlier one is kept
    // and put back below.
    auto before = gui::SetMenuChooser([](const CMenu&, POINT) { return UINT_PTR{11}; });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &host), 0); // greyed items can not be chosen
    gui::SetMenuChooser([](const CMenu&, POINT) { return UINT_PTR{10}; });
    // Without TPM_RETURNCMD the result means success, and the chosen id goes to the host as a
    // command, which is read after pumping.
    EXPECT_TRUE(menu.TrackPopupMenu(0, 0, 0, &host));
    driver.PumpUntilIdle();
    EXPECT_EQ(host.commands, (std::vector<std::pair<UINT, UINT>>{{10, 0}}));
    gui::SetMenuChooser(before);

    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&host));
    RECT area = MakeRect(0, 0, 50, 50);
    tips.AddTool(&host, L"提示", &area, 1);
    // Built by hand and relayed directly. The point is in the host's own coordinates: 10,10 lies
    // in the tool's area, and 70,70 further down lies outside and takes the text away.
    MSG move{host.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0};
    tips.RelayEvent(&move);
    EXPECT_EQ(tips.ShownText(), L"提示");
    move.lParam = MAKELPARAM(70, 70);
    tips.RelayEvent(&move);
    EXPECT_EQ(tips.ShownText(), L"");

    EXPECT_TRUE(RegisterHotKey(host.m_hWnd, 1, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'T'));
    // The combination is already taken, so another id does not help.
    EXPECT_FALSE(RegisterHotKey(host.m_hWnd, 2, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'T'));
    std::vector<WPARAM> hotKeys;
    std::vector<LPARAM> trayClicks;
    host.Map().On(WM_HOTKEY, [&](WPARAM id, LPARAM) { hotKeys.push_back(id); return 0; });
    // The same number is given to the icon below as its callback message, and the two have to
    // agree. The mouse message arrives in the second parameter.
    host.Map().On(0x52C, [&](WPARAM, LPARAM mouse) { trayClicks.push_back(mouse); return 0; });
    EXPECT_TRUE(gui::PressHotKey(MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'T'));
    // The modifiers must match exactly; the key alone is not enough.
    EXPECT_FALSE(gui::PressHotKey(MOD_CONTROL, 'T'));
    NOTIFYICONDATAW icon;
    icon.hWnd = host.m_hWnd;
    icon.uID = 1;
    // The flags name the members that are filled in, here the callback message and the tip.
    icon.uFlags = NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = 0x52C;
    std::wcscpy(icon.szTip, L"启动器");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon));
    // Window and id together identify an icon, so a second add with the same pair fails.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &icon));
    EXPECT_TRUE(gui::ClickTrayIcon(host.m_hWnd, 1, WM_LBUTTONDBLCLK));
    // The hot key and the tray click reach the host's handlers while pumping, so both records are
    // compared afterwards.
    driver.PumpUntilIdle();
    EXPECT_EQ(hotKeys, std::vector<WPARAM>{1});
    EXPECT_EQ(trayClicks, std::vector<LPARAM>{WM_LBUTTONDBLCLK});
    // Removed before the next part, so the failed add there is due to the absent tray host and not
    // to a duplicate icon.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
    // Without a tray host no icon can be added: the window must not hide into a tray nobody shows.
    gui::SetModelTrayHost(false);
    EXPECT_FALSE(gui::TrayHostAvailable());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &icon));
    // This setting outlives the test's own objects, so it is restored for whatever runs next.
    gui::SetModelTrayHost(true);
    EXPECT_TRUE(UnregisterHotKey(host.m_hWnd, 1));

    EXPECT_FALSE(SetClipboardText(L"x")); // not open
    ASSERT_TRUE(OpenClipboard(host.m_hWnd));
    EXPECT_TRUE(SetClipboardText(L"复制"));
    CloseClipboard();
    // The text can still be read after the clipboard has been closed.
    EXPECT_EQ(GetClipboardText(), std::optional<std::wstring>(L"复制"));
    // The screen has the size that was given to the driver.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 400);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
}

TEST(Controls, ReflectedNotificationsGoToTheControlFirst) {
    gui::HeadlessDriver driver({400, 300});
    Host host;
    host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 200, 100), nullptr, 0);
    // A button that handles its own click (reflected) and one that leaves it to the parent.
    struct SelfHandling : CButton {
        // The control's own handler uses up the click, so the host records the click on button 22
        // and none from 21.
        SelfHandling() { m_map.OnReflectedCommand(BN_CLICKED, [this] { ++clicks; }); }
        // The window goes while `clicks` and the handler that counts in it still exist.
        ~SelfHandling() override { DestroyWindow(); }
        int clicks = 0;
    } own;
    CButton plain;
    own.CreateEx(0, L"Button", L"自己", WS_CHILD | WS_VISIBLE, MakeRect(0, 0, 90, 30), &host, 21);
    plain.CreateEx(0, L"Button", L"父窗口", WS_CHILD | WS_VISIBLE, MakeRect(100, 0, 90, 30), &host, 22);
    driver.ClickControl(host, 21);
    driver.ClickControl(host, 22);
    EXPECT_EQ(own.clicks, 1);
    EXPECT_EQ(host.commands, (std::vector<std::pair<UINT, UINT>>{{22, BN_CLICKED}}));
    // A click that is released outside the button is no click.
    driver.Drag(gui::HeadlessDriver::CentreOf(plain), {150, 80});
    EXPECT_EQ(host.commands.size(), 1u);
}

TEST(Controls, ColourMessagesGiveBackgroundsAndTextColours) {
    gui::HeadlessDriver driver({400, 300});
    DialogTemplate t;
    t.size = {200, 100};
    t.items = {{L"Static", 40, MakeRect(10, 10, 120, 30), WS_CHILD | WS_VISIBLE, L"名字"}};
    RegisterDialogTemplate(9201, t);
    // The dialog paints its background with the colour key; the static answers its own colours (reflected).
    struct KeyedDialog : CDialog {
        // A member, because the handler returns its handle and the brush has to exist whenever the
        // dialog paints.
        CBrush key{RGB(5, 5, 5)};
        KeyedDialog() : CDialog(9201) {
            m_map.On(WM_CTLCOLORDLG, [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(key.m_hObject); });
        }
        ~KeyedDialog() override { DestroyWindow(); }
    } dialog;
    struct ColouredStatic : CStatic {
        CBrush back{RGB(250, 240, 200)};
        ColouredStatic() {
            // The dialog hands the colour question back to the control under this shifted number.
            // The handler sets the text colour on the given device context, and the brush it
            // returns fills the background.
            m_map.On(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, [this](WPARAM dc, LPARAM) {
                CDC::FromHandle(reinterpret_cast<HDC>(dc))->SetTextColor(RGB(200, 0, 0));
                return reinterpret_cast<LRESULT>(back.m_hObject);
            });
        }
        ~ColouredStatic() override { DestroyWindow(); }
    } label;
    ASSERT_TRUE(dialog.Create(9201));
    // The dialog has to be created first, since that makes control 40 from the template. The label
    // then takes over this existing control and does not create one.
    ASSERT_TRUE(label.SubclassDlgItem(40, &dialog));
    const auto frame = dialog.Render();
    Snapshot(dialog, "colours.png");
    // Outside the static, which spans 10 to 130 and 10 to 40, so this is the dialog's background.
    // The next point is inside it, near the corner the text does not reach.
    EXPECT_EQ(frame->Pixel(150, 80), gui::FromColorref(RGB(5, 5, 5)));
    EXPECT_EQ(frame->Pixel(125, 35), gui::FromColorref(RGB(250, 240, 200)));
    int red = 0;
    // Strong red with weak green picks out the text colour 200,0,0. The static's background has
    // green 240 and the dialog's has red 5, so neither is counted.
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 130; ++x)
            red += ((frame->Pixel(x, y) >> 16) & 0xFF) > 150 && ((frame->Pixel(x, y) >> 8) & 0xFF) < 120;
    EXPECT_GT(red, 5); // the text is in the static's own colour

    LOGFONT description;
    // A negative height gives the size of the characters and not of the whole line cell, and the
    // sign must survive the way through the font.
    description.lfHeight = -14;
    description.lfWeight = FW_BOLD;
    std::wcscpy(description.lfFaceName, L"宋体");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&description));
    LOGFONT back;
    ASSERT_TRUE(font.GetLogFont(&back));
    EXPECT_EQ(back.lfHeight, -14);
    EXPECT_EQ(std::wstring(back.lfFaceName), L"宋体");
    EXPECT_TRUE(gui::FontFromHandle(font)->Bold());
}

TEST(Controls, ToolTipTextIsAskedOfTheWindowPerTool) {
    gui::HeadlessDriver driver({400, 300});
    Host host;
    host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 200, 100), nullptr, 0);
    // Rows of 20 pixels are tools 1, 2, ...; the text is asked for when the pointer reaches a new row.
    struct Rows : CWnd {
        Rows() {
            // Switches on the asking through OnToolHitTest; the handler below then supplies the
            // texts.
            EnableToolTips();
            m_map.OnNotifyCode(TTN_NEEDTEXTW, [this](NMHDR* header) -> LRESULT {
                auto* request = reinterpret_cast<NMTTDISPINFOW*>(header);
                // The notification's sender id is the tool id that OnToolHitTest gave. Recording
                // it shows how often each text is asked for.
                asked.push_back(header->idFrom);
                // The position of the message being handled, packed in screen coordinates. It has
                // to be that of the move which led to the question.
                const DWORD pos = GetMessagePos();
                cursor = POINT{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
                std::wcscpy(request->szText, (L"第" + std::to_wstring(header->idFrom) + L"行").c_str());
                return TRUE;
            });
        }
        ~Rows() override { DestroyWindow(); }
        // Turns a point in the window's own coordinates into a tool. Screen point 30,35 is 20,25
        // here, so the id is 25 / 20 + 1 = 2 and its area starts at 25 / 20 * 20 = 20. From y = 40
        // on there is no tool, although the window is 60 high.
        intptr_t OnToolHitTest(POINT point, TOOLINFOW* info) const override {
            if (point.y >= 40)
                return -1;
            info->hwnd = m_hWnd;
            info->uId = static_cast<UINT_PTR>(point.y / 20 + 1);
            info->rect = MakeRect(0, point.y / 20 * 20, 100, 20);
            // Marks the text as one to be asked for, which is what leads to TTN_NEEDTEXTW.
            info->lpszText = LPSTR_TEXTCALLBACKW;
            return static_cast<intptr_t>(info->uId);
        }
        std::vector<UINT_PTR> asked;
        POINT cursor{};
    } rows;
    rows.CreateEx(0, L"rows", L"", WS_CHILD | WS_VISIBLE, MakeRect(10, 10, 100, 60), &host, 50);
    driver.MoveMouse({20, 15});
    EXPECT_EQ(gui::ShownToolTip(), L"第1行");
    EXPECT_EQ(rows.cursor, (POINT{20, 15}));
    driver.MoveMouse({30, 18}); // the same tool: not asked again
    driver.MoveMouse({30, 35});
    EXPECT_EQ(gui::ShownToolTip(), L"第2行");
    EXPECT_EQ(gui::ToolTipOwner(), rows.m_hWnd);
    // Four moves, two questions: the second stayed on its row, and the last reached no tool.
    EXPECT_EQ(rows.asked, (std::vector<UINT_PTR>{1, 2}));
    driver.MoveMouse({30, 60}); // no tool there
    EXPECT_EQ(gui::ShownToolTip(), L"");
}

TEST(Controls, MultiLineEditScrollsByLines) {
    gui::HeadlessDriver driver({400, 300});
    Host host;
    host.CreateEx(0, L"host", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, 300, 200), nullptr, 0);
    CRichEditCtrl report;
    report.CreateEx(0, L"RichEdit20W", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, MakeRect(0, 0, 280, 60), &host, 60);
    for (int i = 1; i <= 12; ++i) {
        // Puts the caret at the end, so the replacement below appends a line and overwrites
        // nothing.
        report.SetSel(-1, -1);
        report.ReplaceSel(L"第" + std::to_wstring(i) + L"行\r\n");
    }
    EXPECT_EQ(report.GetLineCount(), 13); // the last line end opens an empty line
    report.SendMessage(WM_VSCROLL, SB_BOTTOM);
    const int shown = 60 / static_cast<int>(gui::Font(L"宋体", -12).LineHeight());
    EXPECT_EQ(report.GetFirstVisibleLine(), 13 - shown);
    report.LineScroll(-100);
    EXPECT_EQ(report.GetFirstVisibleLine(), 0); // never above the first line
    UINT wheelLines = 0;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheelLines, 0));
    driver.Scroll({100, 30}, -120);
    EXPECT_EQ(report.GetFirstVisibleLine(), static_cast<int>(wheelLines));
    Snapshot(host, "report.png");
}
