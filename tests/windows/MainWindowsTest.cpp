// The background window, the main dialog with its server tree and the progress dialog, headless: controls and
// layout from the default skin, the engine's messages, the tree built from server lists, the keys and commands
// that must not end the launcher, and the end of the launcher through 0x4C8 with and without a tray.
#include "core/files/ProgramFolder.h"
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextConv.h"
#include "platform/gui/canvas/Canvas.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Shell.h"
#include "platform/msg/Payload.h"
#include "support/ScriptedMessageBoxes.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "ui/LayoutFile.h"
#include "ui/ReferenceImage.h"
#include "ui/SkinTables.h"
#include "update/LauncherAppState.h"
#include "update/UpdateMessages.h"
#include "windows/MainBgWnd.h"
#include "windows/VersionBox.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"
#include "windows/WindowTemplates.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

// The engine's side the tests look at: what the dialog asked of it.
class ScriptedEngine : public CUpdateMgr {
public:
    void OnStartGameCommand(int list, int index) override { starts.emplace_back(list, index); }
    void OnRepairCommand(int list, int index) override { repairs.emplace_back(list, index); }
    void ContinueExtraUpdate(bool post) override {
        if (!post)
            ++extraContinues;
    }
    void OnUpdateInfoLoaded() override { ++updateInfoLoads; }
    void OnErrorChoice(ErrorChoiceKind kind, int answer) override { choices.emplace_back(kind, answer); }
    std::vector<std::pair<int, int>> starts;
    std::vector<std::pair<int, int>> repairs;
    int extraContinues = 0;
    int updateInfoLoads = 0;
    std::vector<std::pair<int, int>> choices;
};

using testsupport::ServerListBuilder;

// Three roots: group 1 (expanded) with three servers, the second of them with id "0"; group 0 with three
// servers (the fold group); group 2 (collapsed) with one "hot" server. The test list is empty.
std::string TreeList() {
    ServerListBuilder list;
    list.Launcher("1.0.0", "0123456789ABCDEF0123456789ABCDEF", "http://127.0.0.1/Vudazezore.exe", "");
    list.Option("groupid", "1").Option("contactus", "10086");
    list.GroupsXml(R"(<group id="1" expand="true" fcolor="00FF00" hcolor="FFFF00"><name>电信区</name></group>
<group id="0"><name>推荐</name></group>
<group id="2" expand="false"><name>网通区</name></group>)");
    list.Address("a", "10.0.0.1:7000");
    list.Server(
        "电信一区",
        {{"id", "101"}, {"realareaid", "1001"}, {"ip", "a"}, {"groupid", "1"}, {"flag", "new"}, {"clientname", "dx1"}});
    list.Server("敬请期待", {{"id", "0"}, {"realareaid", "1002"}, {"ip", "a"}, {"groupid", "1"}});
    list.Server("电信三区",
                {{"id", "103"}, {"realareaid", "1003"}, {"ip", "a"}, {"groupid", "1"}, {"clientname", "dx3"}});
    list.Server("推荐一", {{"id", "201"}, {"realareaid", "2001"}, {"ip", "a"}, {"groupid", "0"}});
    list.Server("推荐二", {{"id", "202"}, {"realareaid", "2002"}, {"ip", "a"}, {"groupid", "0"}});
    list.Server("推荐三", {{"id", "203"}, {"realareaid", "0"}, {"ip", "a"}, {"groupid", "0"}});
    list.Server("网通一区", {{"id", "301"}, {"realareaid", "3001"}, {"ip", "a"}, {"groupid", "2"}, {"flag", "hot"}});
    return list.Text();
}

class MainWindows : public ::testing::Test {
protected:
    void SetUp() override {
        for (int window = 0; window < 14; ++window) {
            const std::wstring& file = FindSkinWindow(static_cast<uint32_t>(window))->layoutFile;
            if (!file.empty())
                ParseWindowLayout(layouts[static_cast<size_t>(window)], window, LoadResourceBytes(file, L"XML"));
        }
        SetSkinLayouts(layouts);
        if (GetTextTable().empty())
            LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
        RegisterLauncherWindowTemplates();
        GetWindowSeams().endProcess = [this](int code) { ended = code; };
        gui::SetModelTrayHost(true);
        SetUpdateSetting(&settings);
        // The main dialog keeps the game's settings files below the program folder.
        savedProgramFolder = GetProgramFolder();
        SetProgramFolder(programDir.wide());

        auto scripted = std::make_unique<ScriptedEngine>();
        engine = scripted.get();
        background = std::make_unique<CMainBgWnd>(std::move(scripted));
        // Counted, never replaced afterwards: a start thread may still be about to call it.
        background->m_MainDlg.runUpdateStart = [this] { ++updateStarts; };
        background->m_MainDlg.is64BitSystem = [] { return true; };
        ASSERT_TRUE(background->Create(wnd::kTemplateBgWnd));
        background->ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
        // The web engine's missing library is reported once per process, by the first window that wants it.
        boxesAtStart = boxes.Shown().size();
    }
    void TearDown() override {
        background.reset();
        driver.PumpUntilIdle();
        SetUpdateSetting(nullptr);
        SetProgramFolder(savedProgramFolder);
        ResetWindowSeams();
        gui::SetModelTrayHost(true);
        gui::SetModelWindowManager(true);
        ClearSkinLayouts();
    }

    COrvanceDlg& Main() { return background->m_MainDlg; }
    CUpdatingDlg& Progress() { return background->m_MainDlg.m_UpdatingDlg; }
    void PostList(const std::string& text, LPARAM source) {
        platform::PostWithPayload(Main().m_hWnd, kMsgServerList, ParseWholeServerList(text), source);
        driver.PumpUntilIdle();
    }
    std::vector<std::wstring> Children(HTREEITEM parent) {
        std::vector<std::wstring> names;
        CGdipTreeCtrl& tree = Main().m_TreeSvrList;
        for (HTREEITEM item = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); item;
             item = tree.GetNextSiblingItem(item))
            names.push_back(tree.GetItemText(item));
        return names;
    }
    HTREEITEM Root(int position) {
        CGdipTreeCtrl& tree = Main().m_TreeSvrList;
        HTREEITEM item = tree.GetRootItem();
        while (item && position-- > 0)
            item = tree.GetNextSiblingItem(item);
        return item;
    }

    testsupport::TempDir programDir;
    std::wstring savedProgramFolder;
    std::array<WindowLayout, 14> layouts;
    testsupport::ScriptedMessageBoxes boxes;
    gui::HeadlessDriver driver;
    CUpdateSetting settings;
    ScriptedEngine* engine = nullptr;
    std::unique_ptr<CMainBgWnd> background;
    std::optional<int> ended;
    std::atomic<int> updateStarts{0};
    size_t boxesAtStart = 0;
    // The boxes the test's own actions showed.
    std::vector<platform::MessageBoxRequest> Boxes() const {
        std::vector<platform::MessageBoxRequest> shown = boxes.Shown();
        shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(boxesAtStart));
        return shown;
    }
};

// The place of a control in its dialog.
POINT PlaceIn(CWnd& dialog, CWnd& control) {
    RECT r;
    control.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return {r.left, r.top};
}

void ExpectLaidOut(int skinWindow, CWnd& dialog, const WindowLayout& layout) {
    const SkinWindowEntry& window = *FindSkinWindow(static_cast<uint32_t>(skinWindow));
    int checked = 0;
    for (int32_t i = 0; i < window.ctrlCount; ++i) {
        const SkinCtrlEntry& row = window.firstCtrl[i];
        const CUIProperty* prop = layout.Find(row.uiid);
        auto* control = dynamic_cast<CWnd*>(row.ctrl);
        if (!prop || !control || row.kind == kSkinSelfLoaded)
            continue;
        SCOPED_TRACE(row.uiid);
        EXPECT_EQ(control->GetTopLevel(), &dialog);
        const POINT at = PlaceIn(dialog, *control);
        EXPECT_EQ(at.x, prop->PosX);
        EXPECT_EQ(at.y, prop->PosY);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(MainWindows, ControlsAndLayoutOfBothWindows) {
    // Every control of the table is bound to its template item and registered under its skin id.
    const std::pair<UINT, const char*> controls[] = {
        {1031, "BtnStartGame"},   {1025, "BtnWebSite"},      {1027, "BtnPayMoney"},       {1026, "BtnRepair"},
        {1029, "BtnRegister"},    {1028, "BtnFindPassword"}, {1030, "BtnChangePassword"}, {1032, "BtnMainWndClose"},
        {1033, "BtnMainWndMini"}, {1034, "BtnContactUs"},    {1127, "BtnRecent"},         {1128, "BtnFavorite"},
        {1035, "BtnBBS"},         {1018, "CkbWindowMode"},   {1020, "TreeSvrList"},       {1134, "CbxSvrList"},
        {1019, "CbxWndSizeList"}, {1024, "WebIntrGameWeb"},  {1091, "WebRecent"},         {1090, "WebFavorite"},
        {1133, "stcCurVersion"},
    };
    for (const auto& [id, uiid] : controls) {
        SCOPED_TRACE(uiid);
        CWnd* item = Main().GetDlgItem(static_cast<int>(id));
        ASSERT_NE(item, nullptr);
        auto* skinned = dynamic_cast<CGdipCtrlBase*>(item);
        ASSERT_NE(skinned, nullptr);
        EXPECT_EQ(skinned->m_UIID, uiid);
    }
    EXPECT_TRUE(Main().m_CkbWindowMode.m_bCheckBox);
    EXPECT_FALSE(Main().m_CbxSvrList.IsWindowVisible()) << "the tree has a width: the combo box stays hidden";
    EXPECT_EQ(Main().m_TreeSvrList.GetColor(CGdipTreeCtrl::kSelectionBar), 0x6B2408u);
    ExpectLaidOut(wnd::kSkinMain, Main(), layouts[0]);

    // The background takes the skin image's size and the main dialog lies exactly over it.
    RECT back, main;
    background->GetWindowRect(&back);
    Main().GetWindowRect(&main);
    EXPECT_EQ(back.Width(), 920);
    EXPECT_EQ(back.Height(), 600);
    EXPECT_EQ(main, back);
    EXPECT_TRUE(Main().IsWindowVisible());
    EXPECT_EQ(background->GetProp(L"VKRVudazezore"), wnd::kMarkerPropValue);

    // The progress dialog exists from the first update on, at the layout's offset from the main dialog.
    ASSERT_NE(Progress().m_hWnd, nullptr);
    ExpectLaidOut(wnd::kSkinUpdating, Progress(), layouts[1]);
    // Raised centred over the main dialog, then at its offset once the engine shows it.
    Progress().PostMessage(kMsgShowProgress, kSwShow, 0);
    driver.PumpUntilIdle();
    RECT progress;
    Progress().GetWindowRect(&progress);
    EXPECT_EQ(progress.left - main.left, layouts[1].PosX);
    EXPECT_EQ(progress.top - main.top, layouts[1].PosY);
    EXPECT_EQ(progress.Width(), 520);
    EXPECT_EQ(Progress().m_StcAllPrg.m_strText, L"进度");
    EXPECT_EQ(Progress().m_StcCurFilePct.m_Format, 0x26u);

    // Moving the background moves both dialogs with it.
    background->MoveWindow(50, 40, back.Width(), back.Height());
    driver.PumpUntilIdle();
    Main().GetWindowRect(&main);
    Progress().GetWindowRect(&progress);
    EXPECT_EQ(main.left, 50);
    EXPECT_EQ(progress.left, 50 + layouts[1].PosX);
}

TEST_F(MainWindows, EngineMessagesReachTheirHandlers) {
    Main().PostMessage(kMsgExtraUpdate);
    driver.PumpUntilIdle();
    EXPECT_EQ(engine->extraContinues, 1);

    // A stage's result goes to the engine: "UpdateInfo.XML" arrived, so it is loaded; it failed with no mirror
    // left, so the player is asked and the answer handed to the error choice.
    Main().PostMessage(kMsgStageResult, PackStageResult(UpdateStage::UpdateInfo, 1));
    driver.PumpUntilIdle();
    EXPECT_EQ(engine->updateInfoLoads, 1);
    EXPECT_TRUE(engine->choices.empty());
    Main().PostMessage(kMsgStageResult, PackStageResult(UpdateStage::UpdateInfo, 0));
    driver.PumpUntilIdle();
    EXPECT_EQ(engine->updateInfoLoads, 1);
    EXPECT_EQ(engine->choices, (std::vector<std::pair<int, int>>{{1, IDOK}}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text.rfind(L"官方资料更新信息文件下载遇到错误", 0), 0u) << WideToUtf8(Boxes()[0].text);

    PostList(TreeList(), 1);
    EXPECT_EQ(Children(nullptr), (std::vector<std::wstring>{L"电信区", L"推荐", L"网通区"}));

    // The texts, ranges and positions of the progress dialog.
    platform::PostWithPayload(Progress().m_hWnd, kMsgProgressText, WPARAM{kLineStatus},
                              std::make_unique<std::wstring>(L"正在下载 http://cdn.example.com/c/a.pak"));
    Progress().PostMessage(kMsgBarRange, kBarFile, 10485760);
    Progress().PostMessage(kMsgBarPos, kBarFile, 5242880);
    Progress().PostMessage(kMsgBarRange, kBarOverall, 5);
    Progress().PostMessage(kMsgBarPos, kBarOverall, 7);
    driver.PumpUntilIdle();
    EXPECT_EQ(Progress().m_StcDLStatus.m_strText, L"/c/a.pak");
    EXPECT_EQ(Progress().m_StcCurFilePct.m_strText, L"5.00M / 10.00M  50%");
    EXPECT_EQ(Progress().m_StcAllFilePct.m_strText, L"100%");
    EXPECT_EQ(Progress().Bounds(kBarOverall).pos, 5) << "beyond the range: clamped";
    Progress().PostMessage(kMsgBarRange, kBarFile, -3);
    driver.PumpUntilIdle();
    EXPECT_EQ(Progress().Bounds(kBarFile).lower, -3);
    EXPECT_EQ(Progress().Bounds(kBarFile).upper, 0);

    // A 5 GiB file keeps its size.
    Progress().PostMessage(kMsgBarRange, kBarFile, LPARAM{5368709120});
    Progress().PostMessage(kMsgBarPos, kBarFile, LPARAM{2684354560});
    driver.PumpUntilIdle();
    EXPECT_EQ(Progress().m_StcCurFilePct.m_strText, L"2.50G / 5.00G  50%");
    EXPECT_EQ(Progress().m_PrgCurFile.m_Upper / 2, Progress().m_PrgCurFile.m_Pos);

    // A long file name is shortened to the control; one over 260 characters is shown as it is.
    const std::wstring longPath =
        L"Resource3D\\" + std::wstring(60, L'd') + L"\\" + std::wstring(60, L'e') + L"\\Characters\\hero_body.dds";
    platform::PostWithPayload(Progress().m_hWnd, kMsgProgressText, WPARAM{kLineFile},
                              std::make_unique<std::wstring>(longPath));
    driver.PumpUntilIdle();
    EXPECT_NE(Progress().m_StcDLCurFileName.m_strText.find(L"...\\hero_body.dds"), std::wstring::npos);
    const std::wstring tooLong(300, L'x');
    platform::PostWithPayload(Progress().m_hWnd, kMsgProgressText, WPARAM{kLineFile},
                              std::make_unique<std::wstring>(tooLong));
    driver.PumpUntilIdle();
    EXPECT_EQ(Progress().m_StcDLCurFileName.m_strText, tooLong);
    // It and a status line longer than its field both end inside their fields.
    platform::PostWithPayload(Progress().m_hWnd, kMsgProgressText, WPARAM{kLineStatus},
                              std::make_unique<std::wstring>(L"文件: " + std::wstring(80, L'字') + L" 下载失败"));
    driver.PumpUntilIdle();
    std::vector<gui::DrawnText> drawn;
    gui::WatchDrawnText([&drawn](const gui::DrawnText& text) { drawn.push_back(text); });
    Progress().Render();
    gui::WatchDrawnText({});
    size_t lines = 0;
    for (const gui::DrawnText& text : drawn) {
        EXPECT_FALSE(text.cutAcross) << WideToUtf8(text.text);
        lines += text.text == tooLong || text.text.find(L"下载失败") != std::wstring::npos;
    }
    EXPECT_EQ(lines, 2u);

    // Showing the progress disables the main dialog's controls but minimise and close; hiding enables them.
    Progress().PostMessage(kMsgShowProgress, kSwShow, 0);
    driver.PumpUntilIdle();
    EXPECT_TRUE(Progress().IsWindowVisible());
    EXPECT_FALSE(Main().m_BtnStartGame.IsEnabled());
    EXPECT_FALSE(Main().m_TreeSvrList.IsEnabled());
    EXPECT_TRUE(Main().m_BtnMainWndClose.IsEnabled());
    EXPECT_TRUE(Main().m_BtnMainWndMini.IsEnabled());
    Progress().PostMessage(kMsgShowProgress, kSwHide, 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(Progress().IsWindowVisible());
    EXPECT_TRUE(Main().m_BtnStartGame.IsEnabled());
}

TEST_F(MainWindows, TreeFromTheDownloadedList) {
    PostList(TreeList(), 0);
    EXPECT_EQ(Main().m_TreeSvrList.GetCount(), 0u) << "the default list only refreshes the settings";
    EXPECT_EQ(Main().m_ContactUsUrl, "10086");

    Main().m_ListIndex = 1; // the test list was asked for, but it is empty
    PostList(TreeList(), 1);
    CGdipTreeCtrl& tree = Main().m_TreeSvrList;
    EXPECT_EQ(Main().m_CurList, 0);
    EXPECT_EQ(Children(Root(0)), (std::vector<std::wstring>{L"电信一区", L"敬请期待", L"电信三区"}));
    EXPECT_EQ(Children(Root(1)), std::vector<std::wstring>{L"推荐一"}) << "only the first of the fold group";
    EXPECT_EQ(tree.m_hFoldItem, Root(1));
    EXPECT_EQ(tree.m_FoldList.size(), 3u);
    EXPECT_EQ(Children(Root(2)), std::vector<std::wstring>{L"网通一区"});
    EXPECT_TRUE(tree.GetItemState(Root(0), TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(tree.GetItemState(Root(1), TVIS_EXPANDED) & TVIS_EXPANDED) << "group 0 is always expanded";
    EXPECT_FALSE(tree.GetItemState(Root(2), TVIS_EXPANDED) & TVIS_EXPANDED);

    // Item data: a group's colour pair, a server's mark.
    const auto* colours = reinterpret_cast<const uint32_t*>(tree.GetItemData(Root(0)));
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours[0], 0x00FF00u);
    EXPECT_EQ(tree.GetItemData(tree.GetChildItem(Root(0))), 1u);
    EXPECT_EQ(tree.GetItemData(tree.GetChildItem(Root(2))), 2u);

    // The last server of the expanded first group is preselected; the one with id "0" cannot be started.
    HTREEITEM closed = tree.GetNextSiblingItem(tree.GetChildItem(Root(0)));
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), L"电信三区");
    EXPECT_EQ(Main().FindServerIndexByItem(closed), -1);
    EXPECT_EQ(Main().GetSelectedServer(), 2);
    EXPECT_EQ(Main().m_CbxSvrList.GetCount(), 7);

    // The start button starts the selected server; a server of a closed area or none at all gives a box.
    EXPECT_TRUE(driver.ClickControl(Main(), wnd::kBtnStartGame));
    EXPECT_EQ(engine->starts, (std::vector<std::pair<int, int>>{{0, 2}}));
    tree.SelectItem(tree.GetChildItem(Root(1)));
    tree.Expand(Root(1), TVE_COLLAPSE); // the fold box: all of group 0
    EXPECT_EQ(Children(Root(1)), (std::vector<std::wstring>{L"推荐一", L"推荐二", L"推荐三"}));
    tree.SelectItem(tree.GetNextSiblingItem(tree.GetNextSiblingItem(tree.GetChildItem(Root(1)))));
    EXPECT_EQ(Main().GetSelectedServer(), 5);
    driver.ClickControl(Main(), wnd::kBtnStartGame);
    tree.SelectItem(closed);
    driver.ClickControl(Main(), wnd::kBtnStartGame);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].text, L"该区未开放!");
    EXPECT_EQ(Boxes()[1].text, L"请先选择一个服务器再点击[开始游戏]按钮!");
    EXPECT_EQ(Boxes()[1].caption, L"提示");
    EXPECT_EQ(engine->starts.size(), 1u);

    // A 32-bit system gets the message and the engine stays idle.
    Main().is64BitSystem = [] { return false; };
    tree.SelectItem(tree.GetChildItem(Root(0)));
    driver.ClickControl(Main(), wnd::kBtnStartGame);
    EXPECT_EQ(Boxes().back().text, L"游戏程序与正在运行的系统版本不兼容。仅支持64位操作系统。");
    EXPECT_EQ(engine->starts.size(), 1u);

    testsupport::ExpectMatchesReference(*driver.Screenshot(), "main_window_tree");
}

TEST_F(MainWindows, BrokenListsKeepTheTreeAndSayWhom) {
    PostList(TreeList(), 1);
    const UINT shown = Main().m_TreeSvrList.GetCount();
    PostList("<not xml", 1);
    PostList("", 0);
    Main().PostMessage(kMsgServerList, 0, 1);
    driver.PumpUntilIdle();
    EXPECT_EQ(Main().m_TreeSvrList.GetCount(), shown);
    ASSERT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes()[0].text, L"该游戏区服列表加载失败，请选择其他区服开始游戏或者联系QQ客服：10086 进行处理。");
}

// The tree's items point into the list it was built from: a later parse (the default list of the next pass,
// a failed list) must not free it while the tree shows it. Run under AddressSanitizer to see a fault.
TEST_F(MainWindows, ReparsedListsLeaveTheShownTreeIntact) {
    PostList(TreeList(), 1);
    PostList(TreeList(), 0);
    PostList("<broken", 0);
    CGdipTreeCtrl& tree = Main().m_TreeSvrList;
    background->Render();               // paints every group's colours from the item data
    tree.Expand(Root(1), TVE_COLLAPSE); // the fold click inserts the listed servers again
    EXPECT_EQ(Children(Root(1)).size(), 3u);
    EXPECT_EQ(Main().GetSelectedServer(), 2);
    background->Render();
    // Refused by the password check: the tree empties, the fold state with it.
    settings.m_VerifyUrl = "http://127.0.0.1/verify";
    settings.m_Secretkey = "key";
    GetWindowSeams().runPasswordDialog = [](CWnd*) { return false; };
    PostList(TreeList(), 1);
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.m_hFoldItem, nullptr);
    EXPECT_TRUE(tree.m_FoldList.empty());
    EXPECT_EQ(Main().GetSelectedServer(), std::nullopt);
    background->Render();
}

TEST_F(MainWindows, DoubleClickStartsOnlyAServerByItsLabel) {
    PostList(TreeList(), 1);
    CGdipTreeCtrl& tree = Main().m_TreeSvrList;
    // Where a double click lands: the middle of an item's label, or just right of it on the same row.
    const auto at = [&](HTREEITEM item, bool besideLabel) {
        RECT label{};
        tree.GetItemRect(item, &label, TRUE);
        POINT point{besideLabel ? label.right + 8 : (label.left + label.right) / 2, (label.top + label.bottom) / 2};
        tree.ClientToScreen(&point);
        return point;
    };
    HTREEITEM first = tree.GetChildItem(Root(0));
    HTREEITEM closed = tree.GetNextSiblingItem(first); // id "0"
    struct Case {
        const char* name;
        HTREEITEM item;
        bool besideLabel;
        std::vector<std::pair<int, int>> starts;
    };
    const Case cases[] = {
        {"a server's label", first, false, {{0, 0}}},
        {"beside a server's label", first, true, {}},
        {"a group's label", Root(0), false, {}},
        {"a server with id 0", closed, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->starts.clear();
        tree.SelectItem(tree.GetChildItem(Root(2)));
        driver.DoubleClick(at(c.item, c.besideLabel));
        driver.PumpUntilIdle();
        EXPECT_EQ(engine->starts, c.starts);
    }
}

TEST_F(MainWindows, RepairRoutesByTheChoiceAndTheSelectedServer) {
    PostList(TreeList(), 1);
    CGdipTreeCtrl& tree = Main().m_TreeSvrList;
    tree.Expand(Root(1), TVE_COLLAPSE); // the fold box: every server of group 0
    HTREEITEM first = tree.GetChildItem(Root(0));
    HTREEITEM unopened = tree.GetNextSiblingItem(tree.GetNextSiblingItem(tree.GetChildItem(Root(1))));
    struct Case {
        const char* name;
        int answer; // of the repair choice dialog
        int choice;
        HTREEITEM selected;
        std::vector<std::pair<int, int>> repairs;
        std::optional<std::string> checked; // the server id handed to the game check
        std::optional<std::wstring> box;
    };
    const Case cases[] = {
        {"quick repair", IDOK, 0, first, {{0, 0}}, std::nullopt, std::nullopt},
        {"full repair takes the same route", IDOK, 1, first, {{0, 0}}, std::nullopt, std::nullopt},
        {"game check", IDOK, 2, first, {}, "101", std::nullopt},
        {"closed choice dialog", IDCANCEL, 0, first, {}, std::nullopt, std::nullopt},
        {"no server selected", IDOK, 0, Root(0), {}, std::nullopt, L"请先选择一个服再修复!"},
        {"a closed area", IDOK, 1, unopened, {}, std::nullopt, L"您选择修复的区未开放!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->repairs.clear();
        std::optional<std::string> checked;
        GetWindowSeams().runRepairChoice = [&](CWnd*, int& choice) {
            choice = c.choice;
            return c.answer;
        };
        GetWindowSeams().runCheckReport = [&](CWnd*, const std::string& id) {
            checked = id;
            return IDOK;
        };
        tree.SelectItem(c.selected);
        const size_t boxesBefore = Boxes().size();
        EXPECT_TRUE(driver.ClickControl(Main(), wnd::kBtnRepair));
        driver.PumpUntilIdle();
        EXPECT_EQ(engine->repairs, c.repairs);
        EXPECT_EQ(checked, c.checked);
        const auto shown = Boxes();
        ASSERT_EQ(shown.size() - boxesBefore, c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(shown.back().text, *c.box);
            EXPECT_EQ(shown.back().caption, L"提示");
        }
    }
}

TEST_F(MainWindows, ListArrivingDuringTheListHandlersDialogWaitsForIt) {
    settings.m_VerifyUrl = "http://127.0.0.1/verify";
    settings.m_Secretkey = "key";
    std::vector<size_t> treeSizeSeen;
    GetWindowSeams().runPasswordDialog = [&](CWnd*) {
        treeSizeSeen.push_back(Main().m_TreeSvrList.GetCount());
        if (treeSizeSeen.size() == 1) {
            // The dialog pumps messages; the next list comes in meanwhile.
            platform::PostWithPayload(Main().m_hWnd, kMsgServerList, ParseWholeServerList(TreeList()), 1);
            gui::PumpPending();
            EXPECT_EQ(treeSizeSeen.size(), 1u) << "the nested list was handled inside the first";
            // Closed: nothing is recorded, so the later list asks again.
            return false;
        }
        return true;
    };
    PostList(testsupport::GeneratedServerList(3).Text(), 1);
    ASSERT_EQ(treeSizeSeen.size(), 2u);
    EXPECT_EQ(treeSizeSeen[1], Main().m_TreeSvrList.GetCount() == 0 ? 0 : treeSizeSeen[1]);
    EXPECT_EQ(Children(Root(0)).front(), L"电信一区") << "the later list is shown";
}

TEST_F(MainWindows, KeysAndCommandsThatMustNotEndTheLauncher) {
    Main().m_TreeSvrList.SetFocus();
    driver.PressKey(VK_RETURN);
    driver.PressKey(VK_ESCAPE);
    Main().SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); // what Alt+F4 asks of the window
    Main().SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Main().SendMessage(WM_COMMAND, IDOK, 0);
    Main().SendMessage(WM_COMMAND, IDCANCEL, 0);
    background->SetFocus();
    driver.PressKey(VK_ESCAPE);
    driver.PressKey(VK_RETURN);
    driver.PumpUntilIdle();
    EXPECT_TRUE(Main().IsWindowVisible());
    EXPECT_TRUE(background->IsWindowVisible());
    EXPECT_FALSE(ended);

    // Closing while the engine installs a file does nothing, by the button or the system command.
    background->m_bBusy = 1;
    driver.ClickControl(Main(), wnd::kBtnMainWndClose);
    background->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(ended);
    EXPECT_NE(background->m_hWnd, nullptr);
    background->m_bBusy = 0;
    driver.ClickControl(Main(), wnd::kBtnMainWndClose);
    driver.PumpUntilIdle();
    EXPECT_EQ(ended, -1);
}

TEST_F(MainWindows, EndAfterAGameStartWithAndWithoutATray) {
    struct Case {
        const char* name;
        bool trayMode;
        bool trayHost;
        WPARAM w;
        std::optional<int> ended;
        bool inTray;
        bool minimised;
    };
    const Case cases[] = {
        {"tray mode, tray host", true, true, 1, std::nullopt, true, false},
        {"tray mode, no tray host", true, false, 1, std::nullopt, false, true},
        {"tray mode, close button", true, true, 0, -1, true, false},
        {"no tray mode", false, true, 1, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ended.reset();
        background->m_bTrayMode = c.trayMode;
        gui::SetModelTrayHost(c.trayHost);
        background->PostMessage(kMsgQuit, c.w, 1);
        driver.PumpUntilIdle();
        EXPECT_EQ(ended, c.ended);
        const bool inTray = !gui::TrayIcons().empty();
        EXPECT_EQ(inTray, c.inTray);
        EXPECT_EQ(background->IsIconic() != FALSE, c.minimised);
        if (inTray) {
            EXPECT_FALSE(background->IsWindowVisible());
            EXPECT_FALSE(Main().IsWindowVisible());
            // The balloon comes with the first icon of the run only.
            EXPECT_EQ(gui::TrayIcons()[0].info, &c == &cases[0] ? L"点击这里显示登录器窗口" : L"");
            // A right click brings the launcher back and the icon goes.
            EXPECT_TRUE(gui::ClickTrayIcon(background->m_hWnd, 0, 0x204));
            driver.PumpUntilIdle();
            EXPECT_TRUE(background->IsWindowVisible());
            EXPECT_TRUE(Main().IsWindowVisible());
            EXPECT_TRUE(gui::TrayIcons().empty());
        }
        background->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        driver.PumpUntilIdle();
    }
    // The balloon is shown the first time only.
    EXPECT_FALSE(background->m_bBalloonOnce);

    // The progress dialog follows the main window into the tray and comes back with it.
    gui::SetModelTrayHost(true);
    background->m_bTrayMode = true;
    Progress().PostMessage(kMsgShowProgress, kSwShow, 0);
    driver.PumpUntilIdle();
    ASSERT_TRUE(Progress().IsWindowVisible());
    background->PostMessage(kMsgQuit, 1, 1);
    driver.Advance(300);
    EXPECT_FALSE(Progress().IsWindowVisible());
    gui::ClickTrayIcon(background->m_hWnd, 0, 0x201);
    driver.Advance(300);
    EXPECT_TRUE(Progress().IsWindowVisible());
}

// A tray that goes while the launcher hides in it takes the icon along: the launcher comes to the taskbar
// minimised, or shows where no window manager is left to list it. One restored before the tray went stays as it is.
TEST_F(MainWindows, ATrayThatGoesGivesTheLauncherBack) {
    struct Case {
        const char* name;
        bool windowManager;
        bool restoredFirst;
        bool visible;
        bool minimised;
    };
    const Case cases[] = {
        {"a manager lists it", true, false, true, true},
        {"no manager", false, false, true, false},
        {"restored from the tray before", true, true, true, false},
    };
    background->m_bTrayMode = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::SetModelWindowManager(c.windowManager);
        background->PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        driver.PumpUntilIdle();
        ASSERT_EQ(gui::TrayIcons().size(), 1u);
        ASSERT_FALSE(background->IsWindowVisible());
        if (c.restoredFirst) {
            gui::ClickTrayIcon(background->m_hWnd, 0, 0x201);
            driver.PumpUntilIdle();
            // The tray's going reaches the launcher after it took its icon back.
            ::PostMessageW(background->m_hWnd, WM_GUI_TRAYGONE, 0, 0);
        } else {
            EXPECT_TRUE(gui::LoseTrayIcon(background->m_hWnd, 0));
        }
        driver.PumpUntilIdle();
        EXPECT_TRUE(gui::TrayIcons().empty());
        for (CWnd* window : {static_cast<CWnd*>(background.get()), static_cast<CWnd*>(&Main())}) {
            EXPECT_EQ(window->IsWindowVisible() != FALSE, c.visible);
            EXPECT_EQ(window->IsIconic() != FALSE, c.minimised);
        }
        // The next minimise docks in the tray there is now.
        background->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        driver.PumpUntilIdle();
        background->PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        driver.PumpUntilIdle();
        EXPECT_EQ(gui::TrayIcons().size(), 1u);
        gui::ClickTrayIcon(background->m_hWnd, 0, 0x201);
        driver.PumpUntilIdle();
    }
}

// Each update pass brings the progress dialog up over the main window, centred on it, with its follow timer.
TEST_F(MainWindows, AnUpdatePassRaisesCentresAndTimesTheProgressDialog) {
    Progress().ShowWindow(SW_SHOW);
    Progress().SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE);
    Progress().KillTimer(wnd::kFollowTimer);
    Main().PostMessage(kMsgStartUpdate);
    driver.PumpUntilIdle();

    RECT main{}, progress{};
    Main().GetWindowRect(&main);
    Progress().GetWindowRect(&progress);
    EXPECT_NEAR((progress.left + progress.right) / 2, (main.left + main.right) / 2, 1);
    EXPECT_NEAR((progress.top + progress.bottom) / 2, (main.top + main.bottom) / 2, 1);
    // On top: the screen shows the dialog's own picture where it lies over the main window.
    const auto screen = driver.Screenshot();
    const auto own = Progress().Render();
    const POINT centre{progress.Width() / 2, progress.Height() / 2};
    EXPECT_EQ(screen->RawPixel(progress.left + centre.x, progress.top + centre.y), own->RawPixel(centre.x, centre.y));
    // The timer runs: the dialog follows the main window into the task bar.
    background->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    driver.Advance(300);
    EXPECT_FALSE(Progress().IsWindowVisible());
}

TEST_F(MainWindows, ProgressDialogMidDownload) {
    PostList(TreeList(), 1);
    Progress().PostMessage(kMsgShowProgress, kSwShow, 0);
    platform::PostWithPayload(Progress().m_hWnd, kMsgProgressText, WPARAM{kLineStage},
                              std::make_unique<std::wstring>(L"更新阶段:更新客户端"));
    platform::PostWithPayload(Progress().m_hWnd, kMsgProgressText, WPARAM{kLineStatus},
                              std::make_unique<std::wstring>(L"正在下载"));
    platform::PostWithPayload(Progress().m_hWnd, kMsgProgressText, WPARAM{kLineFile},
                              std::make_unique<std::wstring>(L"Resource3D\\Textures\\hero_body.dds"));
    Progress().PostMessage(kMsgBarRange, kBarFile, 10485760);
    Progress().PostMessage(kMsgBarPos, kBarFile, 5242880);
    Progress().PostMessage(kMsgBarRange, kBarOverall, 8);
    Progress().PostMessage(kMsgBarPos, kBarOverall, 3);
    driver.PumpUntilIdle();
    testsupport::ExpectMatchesReference(*Progress().Render(), "progress_dialog_mid_download");
    testsupport::ExpectMatchesReference(*driver.Screenshot(), "main_window_with_progress");
}

} // namespace

// The window-size list follows each parsed list, and the engine's save before a game start, sent from its own
// thread, runs on the dialog's thread with the controls' state.
TEST_F(MainWindows, WindowSizeListAndTheEnginesSave) {
    EXPECT_EQ(Main().m_CbxWndSizeList.GetCount(), 9);
    ServerListBuilder list;
    list.Launcher("1.0.0", "0123456789ABCDEF0123456789ABCDEF", "http://127.0.0.1/Vudazezore.exe", "");
    list.Option("groupid", "1").Option("availablescreensize", "1,5").Option("screensize", "5");
    list.Address("a", "10.0.0.1:7000");
    list.Server("一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "a"}, {"groupid", "1"}});
    PostList(list.Text(), 0);

    CGdipComboBox& sizes = Main().m_CbxWndSizeList;
    ASSERT_EQ(sizes.GetCount(), 3);
    std::wstring selected;
    sizes.GetLBText(sizes.GetCurSel(), selected);
    EXPECT_EQ(selected, L"1920 × 1080");
    const auto gameFile = programDir / "Resource3D/Setting/GameStartSetting.xml";
    EXPECT_NE(testsupport::ReadFile(gameFile).find(R"(name="m_ScreenSizeIndex" value="5")"), std::string::npos);

    Main().m_CkbWindowMode.m_bChecked = false;
    std::atomic<bool> sent{false};
    std::thread engineThread([&] {
        SendMessageW(Main().m_hWnd, kMsgSaveStartSetting, 0, 0);
        sent = true;
    });
    while (!sent)
        driver.PumpUntilIdle();
    engineThread.join();
    EXPECT_NE(testsupport::ReadFile(gameFile).find(R"(name="m_IsFullScreen" value="true")"), std::string::npos);

    // Opening the list leaves the marker in the list group's backup folder.
    std::filesystem::create_directories(programDir / "data/SvrListBak");
    Main().SendMessage(WM_COMMAND, MAKEWPARAM(wnd::kCbxWndSizeList, CBN_DROPDOWN), 0);
    EXPECT_EQ(testsupport::ReadFile(programDir / "data/SvrListBak/dlq.dat"), "1");
}

namespace {

constexpr UINT kCtrlAltShift = MOD_CONTROL | MOD_ALT | MOD_SHIFT;

// One official and one test server, with the agent and group ids the version box shows.
std::string ListWithTestServers() {
    ServerListBuilder list;
    list.Launcher("1.0.0", "0123456789ABCDEF0123456789ABCDEF", "http://127.0.0.1/Vudazezore.exe", "");
    list.Option("groupid", "3").Option("agentid", "12");
    list.Address("a", "10.0.0.1:7000");
    list.Server("正式一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "a"}, {"groupid", "1"}});
    list.TestServer("测试一区", {{"id", "901"}, {"realareaid", "9001"}, {"ip", "a"}, {"groupid", "1"}});
    return list.Text();
}

} // namespace

// Ctrl+Alt+Shift with I shows the version box once at a time, Z the server address, T switches between the
// official and the test list and restarts the update, giving up the single-instance lock.
TEST_F(MainWindows, HotKeysReachTheirActions) {
    PostList(ListWithTestServers(), 1);
    ASSERT_TRUE(gui::PressHotKey(kCtrlAltShift, 'I'));
    driver.PumpUntilIdle();
    auto shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[0].caption, L"版本信息");
    EXPECT_EQ(shown[0].text, L"\n            Version: pc.3,0,0,45.0.12.3.0(0)\n            Build: " +
                                 Utf8ToWide(BuildIdentification()) + L"      \n            ");

    // A second I while the box is up is ignored.
    int versionBoxes = 0;
    GetWindowSeams().showVersionBox = [&](CWnd*) {
        ++versionBoxes;
        gui::PressHotKey(kCtrlAltShift, 'I');
        driver.PumpUntilIdle();
    };
    gui::PressHotKey(kCtrlAltShift, 'I');
    driver.PumpUntilIdle();
    EXPECT_EQ(versionBoxes, 1);

    int addressDialogs = 0;
    GetWindowSeams().runServerAddress = [&](CWnd* parent, std::string&) {
        EXPECT_EQ(parent, &Main());
        ++addressDialogs;
        return IDCANCEL;
    };
    gui::PressHotKey(kCtrlAltShift, 'Z');
    driver.PumpUntilIdle();
    EXPECT_EQ(addressDialogs, 1);

    // The first pass, from the dialog's start.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return updateStarts == 1; }));
    int mutexCloses = 0;
    GetLauncherAppState().closeInstanceMutex = [&] { ++mutexCloses; };
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        gui::PressHotKey(kCtrlAltShift, 'T');
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            driver.PumpUntilIdle();
            return updateStarts == press + 1;
        }));
        EXPECT_EQ(Main().m_ListIndex, press % 2);
        EXPECT_EQ(mutexCloses, press);
    }
    // The next list shows the servers of the list the index names.
    gui::PressHotKey(kCtrlAltShift, 'T');
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        driver.PumpUntilIdle();
        return updateStarts == 4;
    }));
    PostList(ListWithTestServers(), 1);
    EXPECT_EQ(Main().m_CurList, 1);

    // Without test servers T does nothing.
    ServerListBuilder official;
    official.Address("a", "10.0.0.1:7000");
    official.Server("正式一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "a"}, {"groupid", "1"}});
    PostList(official.Text(), 1);
    gui::PressHotKey(kCtrlAltShift, 'T');
    driver.PumpUntilIdle();
    EXPECT_EQ(updateStarts, 4);
    EXPECT_EQ(mutexCloses, 3);
    GetLauncherAppState().closeInstanceMutex = nullptr;
    EXPECT_EQ(Boxes().size(), 1u);
}

// The quit message ends the process with -1. After a game start it first removes the installed version list
// and the data folders, where a symbolic link in a folder's place goes as a link only; before one it shows
// its notice and removes nothing. Its log lines are in the file before the end.
TEST_F(MainWindows, QuitMessageBeforeAndAfterAGameStart) {
    namespace fs = std::filesystem;
    testsupport::TempDir outside;
    testsupport::WriteFile(outside / "canary", "alive");
    SetLogFilePath((programDir / "quit-log.txt").wstring());
    int mutexCloses = 0;
    GetLauncherAppState().closeInstanceMutex = [&] { ++mutexCloses; };
    std::string logAtEnd;
    GetWindowSeams().endProcess = [&](int code) {
        ended = code;
        logAtEnd = testsupport::ReadFile(programDir / "quit-log.txt");
    };
    const struct {
        const char* name;
        int started;
        bool removed;
    } cases[] = {{"before a start", 0, false}, {"after a start", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(programDir / "vkr_ver.dat", "list");
        testsupport::WriteFile(programDir / "Font" / "f.ttf", "font");
        testsupport::WriteFile(programDir / "extra" / "sub" / "e.dat", "extra");
        fs::remove_all(programDir / "DB");
        fs::create_directory_symlink(outside.path(), programDir / "DB");
        ended.reset();
        const size_t boxesBefore = Boxes().size();
        Main().m_bStartRequested = c.started;
        Main().SendMessage(wnd::kMsgQuitLauncher, 0, 0);
        EXPECT_EQ(ended, -1);
        EXPECT_EQ(mutexCloses, c.started + 1);
        for (const char* entry : {"vkr_ver.dat", "Font", "extra", "DB"})
            EXPECT_EQ(fs::exists(fs::symlink_status(programDir / entry)), !c.removed) << entry;
        EXPECT_EQ(testsupport::ReadFile(outside / "canary"), "alive");
        const auto shown = Boxes();
        ASSERT_EQ(shown.size() - boxesBefore, c.removed ? 0u : 1u);
        if (!c.removed) {
            EXPECT_EQ(shown.back().text, UnmaskWide(kMaskedQuitNotice));
        }
        EXPECT_NE(logAtEnd.find(WideToGb18030(L"收到退出登录器消息")), std::string::npos);
    }
    SetLogFilePath(L"");
    GetLauncherAppState().closeInstanceMutex = nullptr;
}
