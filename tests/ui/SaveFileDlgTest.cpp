// The save-file chooser over a small folder tree, driven headless: what the list shows under each file type,
// moving through folders, and where Save leads for each kind of typed name.
#include "core/text/TextConv.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/TempDir.h"
#include "ui/SaveFileDlg.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Each file type is a label and a pattern parted by bars, and a double bar ends the list. The
// order gives the indexes used below: 0 shows *.txt, 1 shows everything.
const wchar_t kFilter[] = L"检查报告 (*.txt)|*.txt|所有文件 (*.*)|*.*||";

// Each test works in a temporary folder of its own with two files of different extensions and a
// sub-folder holding one more, so a change of the file type and a change of the folder each give a
// different list. Message boxes are answered from a script, as no person is there to close them.
class SaveFileDlgTest : public ::testing::Test {
protected:
    SaveFileDlgTest() {
        fs::create_directories(folder / "sub");
        testsupport::WriteFile(folder / "a.txt", "a");
        testsupport::WriteFile(folder / "b.log", "b");
        testsupport::WriteFile(folder / "sub" / "old.txt", "old");
    }
    std::wstring Wide(const fs::path& path) const { return Utf8ToWide(path.string()); }
    void Open(CSaveFileDlg& chooser) {
        ASSERT_TRUE(chooser.Create(CSaveFileDlg::kTemplateId));
        chooser.ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
    }
    // Walks the top-level items in display order, so a comparison with its result checks the order
    // as well as the names: the way up first, then folders with a trailing slash, then files.
    static std::vector<std::wstring> Entries(CSaveFileDlg& chooser) {
        std::vector<std::wstring> entries;
        CTreeCtrl& list = chooser.m_ListEntries;
        for (HTREEITEM item = list.GetRootItem(); item; item = list.GetNextSiblingItem(item))
            entries.push_back(list.GetItemText(item));
        return entries;
    }
    // Finds the entry by its exact text, trailing slash of a folder included, and double-clicks it
    // with the mouse. It returns right after the click, because opening a folder fills the list
    // anew and the item in hand can't be used to walk on. An unknown text fails the test instead
    // of passing silently.
    void DoubleClickEntry(CSaveFileDlg& chooser, const std::wstring& text) {
        CTreeCtrl& list = chooser.m_ListEntries;
        for (HTREEITEM item = list.GetRootItem(); item; item = list.GetNextSiblingItem(item))
            if (list.GetItemText(item) == text) {
                RECT r;
                // TRUE asks for the rectangle of the text alone, so its centre lies on the label
                // and not on the blank rest of the row. It is in the list's own coordinates and
                // has to be turned into screen coordinates for the driver.
                list.GetItemRect(item, &r, TRUE);
                POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                list.ClientToScreen(&centre);
                driver.DoubleClick(centre);
                driver.PumpUntilIdle();
                return;
            }
        ADD_FAILURE() << "no entry " << WideToUtf8(text);
    }

    testsupport::TempDir folder;
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver;
};

TEST_F(SaveFileDlgTest, ListFollowsTheFileTypeAndTheFolderDoubleClickedInto) {
    CSaveFileDlg chooser(L"txt", L"游戏检查报告.txt", kFilter, nullptr, Wide(folder.path()));
    Open(chooser);
    EXPECT_EQ(chooser.GetWindowText(), L"另存为");
    EXPECT_EQ(chooser.m_EditFolder.GetWindowText(), Wide(folder.path()));
    EXPECT_EQ(Entries(chooser), (std::vector<std::wstring>{L"..", L"sub/", L"a.txt"}));
    int start = -1, end = -1;
    chooser.m_EditName.GetSel(start, end);
    // The proposed name has 6 characters and ".txt" adds 4, so 0 to 10 covers the whole name with
    // its extension.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 10)) << "the proposed name is selected";

    // Setting the selection from code sends no notification, so the change message a player's
    // choice would cause is sent by hand; without it the list would keep showing the first type.
    chooser.m_ComboTypes.SetCurSel(1);
    chooser.SendMessage(WM_COMMAND, MAKEWPARAM(CSaveFileDlg::kComboTypes, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(chooser.m_ComboTypes.m_hWnd));
    EXPECT_EQ(Entries(chooser), (std::vector<std::wstring>{L"..", L"sub/", L"a.txt", L"b.log"}));

    DoubleClickEntry(chooser, L"sub/");
    EXPECT_EQ(chooser.Folder(), Wide(folder / "sub"));
    EXPECT_EQ(Entries(chooser), (std::vector<std::wstring>{L"..", L"old.txt"}));
    DoubleClickEntry(chooser, L"..");
    EXPECT_EQ(chooser.Folder(), Wide(folder.path()));

    // A double click on a file saves over it, after asking.
    boxes.Answer({IDYES});
    // The answer has to be queued before this call, since the question comes up while the double
    // click is being handled. Leaving the sub-folder first matters too: a.txt is listed only in
    // the start folder.
    DoubleClickEntry(chooser, L"a.txt");
    EXPECT_EQ(chooser.GetPathName(), Wide(folder / "a.txt"));
    EXPECT_FALSE(chooser.IsWindowVisible());
}

TEST_F(SaveFileDlgTest, SaveLeadsWhereTheTypedNameSays) {
    struct Case {
        const char* name;
        std::wstring typed;
        int answer;            // to a box the save shows (0: no box expected)
        const wchar_t* box;    // the start of that box's text
        std::string path;      // relative to the folder; empty: the chooser stays open
        std::string openFolder; // the folder the chooser shows afterwards (relative; "" the start folder)
    };
    // "report" becomes "report.txt" through the default extension "txt" given to the chooser, and
    // "sub/new" becomes "sub/new.txt" while the folder on show stays the start folder. Only the
    // bare folder name "sub" moves the chooser. Both a.txt cases expect the question, so agreeing
    // to replace the file must leave it in place: the chooser hands back a path and writes
    // nothing.
    const Case cases[] = {
        {"a name gets the default extension", L"report", 0, nullptr, "report.txt", ""},
        {"a name with its own extension keeps it", L"report.log", 0, nullptr, "report.log", ""},
        {"an existing file is replaced when the player agrees", L"a.txt", IDYES, L"a.txt 已存在。", "a.txt", ""},
        {"and kept when not", L"a.txt", IDNO, L"a.txt 已存在。", "", ""},
        {"a relative path into a sub-folder", L"sub/new", 0, nullptr, "sub/new.txt", ""},
        {"a folder's name opens it", L"sub", 0, nullptr, "", "sub"},
        {"a missing folder is refused", L"none/x.txt", IDOK, L"文件夹不存在", "", ""},
        {"blanks only do nothing", L"  ", 0, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of shown boxes grows over all cases, so each case compares with the count at
        // its start.
        const size_t shownBefore = boxes.Shown().size();
        // An answer is queued only where a box is expected; one left unused could answer a later
        // case's box.
        if (c.answer)
            boxes.Answer({c.answer});
        CSaveFileDlg chooser(L"txt", L"游戏检查报告.txt", kFilter, nullptr, Wide(folder.path()));
        Open(chooser);
        chooser.m_EditName.SetFocus();
        // Selects the whole proposed name so that the typed text replaces it instead of being
        // added to it.
        chooser.m_EditName.SetSel(0, -1);
        driver.Type(c.typed);
        ASSERT_TRUE(driver.ClickControl(chooser, IDOK));
        driver.PumpUntilIdle();
        const auto shown = boxes.Shown();
        if (c.box) {
            ASSERT_EQ(shown.size(), shownBefore + 1);
            // rfind with position 0 can match only at the very start, so this is a prefix test and
            // the rest of the box's text is free to differ.
            EXPECT_EQ(shown.back().text.rfind(c.box, 0), 0u) << WideToUtf8(shown.back().text);
        } else {
            EXPECT_EQ(shown.size(), shownBefore);
        }
        if (c.path.empty()) {
            EXPECT_TRUE(chooser.IsWindowVisible());
            EXPECT_EQ(chooser.GetPathName(), L"");
        } else {
            EXPECT_FALSE(chooser.IsWindowVisible());
            EXPECT_EQ(chooser.GetPathName(), Wide(folder / c.path));
        }
        EXPECT_EQ(chooser.Folder(), Wide(c.openFolder.empty() ? folder.path() : folder / c.openFolder));
    }
}

} // namespace
