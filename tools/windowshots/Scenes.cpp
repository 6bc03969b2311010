#include "Scenes.h"

#include "core/files/ProgramFolder.h"
#include "core/files/ResourceBytes.h"
#include "core/serverlist/ServerListData.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "platform/gui/canvas/Canvas.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Payload.h"
#include "ui/GdipCtrlBase.h"
#include "ui/LayoutFile.h"
#include "ui/MsgBox.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/ErrorCheckDlg.h"
#include "windows/FolderChooserDlg.h"
#include "windows/InstallBgWnd.h"
#include "windows/MainBgWnd.h"
#include "windows/NewIPDlg.h"
#include "windows/PopWebDlg.h"
#include "windows/RecentPopups.h"
#include "windows/RegisterBgWnd.h"
#include "windows/RepairDlg.h"
#include "windows/ShowRecentDlg.h"
#include "windows/SkinStartup.h"
#include "windows/VerifyDlg.h"
#include "windows/VersionBox.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"
#include "windows/WindowTemplates.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace windowshots {

namespace {

namespace fs = std::filesystem;

constexpr SIZE kScreen{1280, 800};
// A dark grey desktop: what shows through a window's rounded corners and soft edges.
constexpr gui::Argb kDesktop = 0xFF202225;

// Boxes shown while the scenes are built (the web engine's missing library, say) take their default answer
// without a word: the scenes show the boxes they want themselves.
class DefaultAnswers : public platform::MessageBoxPresenter {
public:
    int Show(const platform::MessageBoxRequest& request) override { return platform::DefaultAnswerOf(request.style); }
};

// What every scene needs: the default skin's layouts and texts, a headless screen, quiet boxes, settings and a
// program folder of the run's own (the main window keeps the game's settings files there).
class Stage {
public:
    Stage() : driver(kScreen) {
        InitSkinLayouts(layouts, L"");
        SetSkinLayouts(layouts);
        if (GetTextTable().empty())
            LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
        previousBoxes = platform::SetMessageBoxPresenter(std::make_shared<DefaultAnswers>());
        std::string pattern = (fs::temp_directory_path() / "windowshots-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        savedProgramFolder = GetProgramFolder();
        SetProgramFolder(Utf8ToWide(folder.string()));
        settings.m_strShortCutName = WideToGb18030(L"梦幻登录器");
        SetUpdateSetting(&settings);
        RegisterLauncherWindowTemplates();
        RegisterRegistrationTemplates();
        RegisterErrorCheckDlgTemplate();
        RegisterInstallTemplates();
        RegisterFolderChooserTemplate();
        RegisterPopWebDlgTemplate();
        RegisterShowRecentDlgTemplate();
        driver.PumpUntilIdle();
    }
    ~Stage() {
        driver.PumpUntilIdle();
        SetUpdateSetting(nullptr);
        SetProgramFolder(savedProgramFolder);
        platform::SetMessageBoxPresenter(previousBoxes);
        ClearSkinLayouts();
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    gui::HeadlessDriver driver;
    std::array<WindowLayout, kSkinWindowCount> layouts;
    std::shared_ptr<platform::MessageBoxPresenter> previousBoxes;
    fs::path folder;
    std::wstring savedProgramFolder;
    CUpdateSetting settings;
};

// Where a scene's shots go: skips the ones not asked for.
struct Camera {
    Stage& stage;
    const std::vector<std::string>& only;
    const std::function<void(Shot&)>& take;
    std::vector<std::string> taken;

    bool Wanted(const std::string& name) const {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    }
    void Shoot(const std::string& name, const std::string& title, CWnd& window);
};

// The deepest visible child of `window` at a screen point, or the window itself.
CWnd* ControlAt(CWnd& window, POINT screen) {
    CWnd* found = &window;
    while (true) {
        POINT client = screen;
        found->ScreenToClient(&client);
        CWnd* child = found->ChildWindowFromPoint(client);
        if (!child || child == found || !child->IsWindowVisible())
            return found;
        found = child;
    }
}

std::string ControlName(CWnd& control, CWnd& window) {
    if (&control == &window)
        return "(window)";
    if (const auto* skinned = dynamic_cast<const CGdipCtrlBase*>(&control); skinned && !skinned->m_UIID.empty())
        return skinned->m_UIID;
    return fmt::format("{}#{}", WideToUtf8(control.GetClassName()), control.GetDlgCtrlID());
}

void AddVisibleChildren(CWnd& window, std::vector<CWnd*>& found) {
    for (CWnd* child : window.GetChildren())
        if (child->IsWindowVisible()) {
            found.push_back(child);
            AddVisibleChildren(*child, found);
        }
}

// The one visible control whose client area has the size of `buffer`; null when none or several have it.
CWnd* ControlOfBuffer(const std::vector<CWnd*>& controls, SIZE buffer) {
    CWnd* match = nullptr;
    for (CWnd* control : controls) {
        RECT client;
        control->GetClientRect(&client);
        if (client.Width() != buffer.cx || client.Height() != buffer.cy)
            continue;
        if (match)
            return nullptr;
        match = control;
    }
    return match;
}

// The visible top-level window that shows at a screen point (the top one), or null.
// Whether a window above `top` (a tip, a drop-down list) covers any of a screen rectangle.
bool CoveredAbove(const CWnd& top, const RECT& box) {
    for (CWnd* other : gui::TopLevelWindows()) {
        if (other == &top)
            return false;
        RECT r;
        other->GetWindowRect(&r);
        if (other->IsWindowVisible() && !other->IsIconic() && r.left < box.right && box.left < r.right &&
            r.top < box.bottom && box.top < r.bottom)
            return true;
    }
    return false;
}

CWnd* TopWindowAt(POINT screen) {
    for (CWnd* top : gui::TopLevelWindows()) {
        RECT r;
        top->GetWindowRect(&r);
        if (top->IsWindowVisible() && !top->IsIconic() && r.Contains(screen))
            return top;
    }
    return nullptr;
}

void Camera::Shoot(const std::string& name, const std::string& title, CWnd& window) {
    if (!Wanted(name))
        return;
    stage.driver.PumpUntilIdle();
    // The screen is composed anew from every window's frame; the texts drawn meanwhile are those it shows.
    std::vector<gui::DrawnText> drawn;
    gui::WatchDrawnText([&drawn](const gui::DrawnText& text) { drawn.push_back(text); });
    const auto screen = gui::ComposeScreen(kDesktop);
    gui::WatchDrawnText({});

    RECT area;
    window.GetWindowRect(&area);
    // An open drop-down list of the window may reach past its edge: the picture takes it in whole.
    for (CWnd* top : gui::TopLevelWindows())
        if (top->GetClassName() == L"ComboLBox" && top->IsWindowVisible())
            for (CWnd* owner = top->GetOwner(); owner; owner = owner->GetOwner())
                if (owner == &window) {
                    RECT list;
                    top->GetWindowRect(&list);
                    area = {std::min(area.left, list.left), std::min(area.top, list.top),
                            std::max(area.right, list.right), std::max(area.bottom, list.bottom)};
                    break;
                }
    Shot shot;
    shot.name = name;
    shot.title = title;
    shot.picture = std::make_unique<gui::Bitmap>(area.Width(), area.Height());
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) {
            const int sx = area.left + x, sy = area.top + y;
            const bool inside = sx >= 0 && sy >= 0 && sx < screen->Width() && sy < screen->Height();
            shot.picture->Row(y)[x] = 0xFF000000u | (inside ? screen->Row(sy)[sx] : 0);
        }
    shot.picture->MarkDirty();

    std::map<const gui::Bitmap*, CWnd*> frames;
    std::vector<CWnd*> controls;
    const std::vector<CWnd*> tops = gui::TopLevelWindows();
    for (CWnd* top : tops)
        if (top->IsWindowVisible()) {
            if (const gui::Bitmap* frame = top->LastFrame())
                frames[frame] = top;
            AddVisibleChildren(*top, controls);
        }
    for (const gui::DrawnText& text : drawn) {
        // The text lands on a window's frame, or on a buffer of a control's own that is copied to the control
        // (found by its size).
        CWnd* painted = nullptr;
        POINT origin{};
        if (const auto frame = frames.find(text.target); frame != frames.end()) {
            painted = frame->second;
            RECT place;
            painted->GetWindowRect(&place);
            origin = {place.left, place.top};
        } else if ((painted = ControlOfBuffer(controls, text.targetSize))) {
            painted->ClientToScreen(&origin);
        } else {
            continue;
        }
        RECT box = text.box;
        box.Offset(origin.x, origin.y);
        const POINT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        // The top-level window the control is part of (a top-level window's parent is its owner).
        CWnd* top = painted;
        while (std::find(tops.begin(), tops.end(), top) == tops.end() && top->GetParent())
            top = top->GetParent();
        // Text under another window, even in part, or outside the photographed area, is not in the picture.
        if (TopWindowAt(centre) != top || !area.Contains(centre) || CoveredAbove(*top, box))
            continue;
        CWnd& control = *ControlAt(*top, centre);
        box.Offset(-area.left, -area.top);
        box = {std::max<LONG>(box.left, 0), std::max<LONG>(box.top, 0), std::min<LONG>(box.right, area.Width()),
               std::min<LONG>(box.bottom, area.Height())};
        shot.texts.push_back({ControlName(control, *top), text.text, box, text.colour, text.pixelSize,
                              text.bold, text.cutAcross, dynamic_cast<CEdit*>(&control) != nullptr});
    }
    take(shot);
    taken.push_back(name);
}

template <class T>
T* FindShown() {
    for (CWnd* top : gui::TopLevelWindows())
        if (auto* window = dynamic_cast<T*>(top); window && window->IsWindowVisible())
            return window;
    return nullptr;
}

// Runs `act` from the message loop of a modal window once it returns true (it is tried again while it returns
// false, as long as the window has not come up yet).
class WhileModal : public CWnd {
public:
    static constexpr UINT kMsgTry = WM_USER + 93;
    explicit WhileModal(std::function<bool()> act) : m_act(std::move(act)) {
        m_map.On(kMsgTry, [this](WPARAM, LPARAM) -> LRESULT {
            if (m_act && !m_act() && ++m_tries < 1000)
                PostMessage(kMsgTry);
            return 0;
        });
        CreateEx(0, L"WindowShotsStep", L"", WS_POPUP, MakeRect(0, 0, 1, 1), nullptr, 0);
        PostMessage(kMsgTry);
    }
    ~WhileModal() override { DestroyWindow(); }

private:
    std::function<bool()> m_act;
    int m_tries = 0;
};

// Photographs the modal dialog of type T that `open` shows, after `prepare` filled it, and closes it.
template <class T>
void ShootModal(Camera& camera, const std::string& name, const std::string& title,
                const std::function<void(T&)>& prepare, const std::function<void()>& open) {
    if (!camera.Wanted(name))
        return;
    WhileModal step([&] {
        T* dialog = FindShown<T>();
        if (!dialog)
            return false;
        if (prepare)
            prepare(*dialog);
        camera.Shoot(name, title, *dialog);
        dialog->EndDialog(IDCANCEL);
        return true;
    });
    open();
    camera.stage.driver.PumpUntilIdle();
}

// Focuses a field and types into it.
void TypeFocused(gui::HeadlessDriver& driver, CWnd& field, const std::wstring& text) {
    field.SetFocus();
    driver.Type(text);
}

void TypeInto(gui::HeadlessDriver& driver, CWnd& field, const std::wstring& text) {
    driver.Click(gui::HeadlessDriver::CentreOf(field));
    driver.Type(text);
    driver.PumpUntilIdle();
}

// Drops a message the window posted to itself and has not yet received (the start of work a scene must not
// begin: a check, an installation's downloads).
void DropPosted(CWnd& window, UINT message) {
    MSG msg;
    while (PeekMessage(&msg, window.m_hWnd, message, message, PM_REMOVE)) {
    }
}

// The operator's demo server list: three groups, the first open with three servers (one not yet open), the
// recommended fold group and a closed group with a hot server.
std::string DemoServerList() {
    return Utf8ToGb18030(R"(<?xml version="1.0" encoding="gb2312"?>
<root ver="20261214">
  <config>
    <groupid>1</groupid>
    <contactus>10086</contactus>
  </config>
  <groups>
<group id="1" expand="true" fcolor="00FF00" hcolor="FFFF00"><name>电信区</name></group>
<group id="0"><name>推荐</name></group>
<group id="2" expand="false"><name>网通区</name></group>
  </groups>
  <ips>
    <ip id="a">10.0.0.1:7000</ip>
  </ips>
  <serverlistv2>
    <server id="101" realareaid="1001" ip="a" groupid="1" flag="new" clientname="dx1">电信一区</server>
    <server id="0" realareaid="1002" ip="a" groupid="1">敬请期待</server>
    <server id="103" realareaid="1003" ip="a" groupid="1" clientname="dx3">电信三区</server>
    <server id="201" realareaid="2001" ip="a" groupid="0">推荐一</server>
    <server id="202" realareaid="2002" ip="a" groupid="0">推荐二</server>
    <server id="301" realareaid="3001" ip="a" groupid="2" flag="hot">网通一区</server>
  </serverlistv2>
</root>
)");
}

// A list longer than the tree: one open group of 40 servers after the demo's first group.
std::string LongServerList() {
    std::string servers;
    for (int i = 1; i <= 40; ++i)
        servers += "<server id=\"" + std::to_string(400 + i) + "\" realareaid=\"" + std::to_string(4000 + i) +
                   "\" ip=\"a\" groupid=\"4\">联通" + std::to_string(i) + "区</server>\n";
    return Utf8ToGb18030(R"(<?xml version="1.0" encoding="gb2312"?>
<root ver="20261214">
  <config><groupid>1</groupid></config>
  <groups>
<group id="1" expand="true" fcolor="00FF00" hcolor="FFFF00"><name>电信区</name></group>
<group id="4" expand="true"><name>联通区</name></group>
  </groups>
  <ips><ip id="a">10.0.0.1:7000</ip></ips>
  <serverlistv2>
    <server id="101" realareaid="1001" ip="a" groupid="1" flag="new" clientname="dx1">电信一区</server>
    <server id="103" realareaid="1003" ip="a" groupid="1" clientname="dx3">电信三区</server>
)" + servers + R"(  </serverlistv2>
</root>
)");
}

void MainWindows(Camera& camera) {
    if (!camera.Wanted("main_window") && !camera.Wanted("main_window_size_list") &&
        !camera.Wanted("main_window_tip_focus") && !camera.Wanted("main_window_long_list") &&
        !camera.Wanted("main_window_updating") &&
        !camera.Wanted("progress_dialog"))
        return;
    gui::HeadlessDriver& driver = camera.stage.driver;
    CMainBgWnd background;
    background.m_MainDlg.runUpdateStart = [] {};
    background.m_MainDlg.is64BitSystem = [] { return true; };
    if (!background.Create(wnd::kTemplateBgWnd))
        return;
    background.ShowWindow(SW_SHOW);
    driver.PumpUntilIdle();
    platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList, ParseWholeServerList(DemoServerList()), 1);
    driver.PumpUntilIdle();
    camera.Shoot("main_window", "主窗口", background);
    if (camera.Wanted("main_window_size_list")) {
        // The window-size list dropped down by a click, its third entry highlighted; the focus goes back after.
        CWnd* focus = CWnd::GetFocus();
        CGdipComboBox& sizes = background.m_MainDlg.m_CbxWndSizeList;
        driver.Click(gui::HeadlessDriver::CentreOf(sizes));
        driver.PressKey(VK_HOME);
        driver.PressKey(VK_DOWN);
        driver.PressKey(VK_DOWN);
        camera.Shoot("main_window_size_list", "主窗口 (窗口大小列表)", background);
        sizes.ShowDropDown(FALSE);
        if (focus)
            focus->SetFocus();
    }

    if (camera.Wanted("main_window_long_list")) {
        // A list longer than the tree: its scroll bar shows; the player clicked the first server and walked to the
        // last one with End.
        CGdipTreeCtrl& tree = background.m_MainDlg.m_TreeSvrList;
        CWnd* focus = CWnd::GetFocus();
        platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList, ParseWholeServerList(LongServerList()),
                                  1);
        driver.PumpUntilIdle();
        RECT first;
        if (tree.GetItemRect(tree.GetChildItem(tree.GetRootItem()), &first, TRUE)) {
            POINT centre{(first.left + first.right) / 2, (first.top + first.bottom) / 2};
            tree.ClientToScreen(&centre);
            driver.Click(centre);
        }
        driver.PressKey(VK_END);
        camera.Shoot("main_window_long_list", "主窗口 (长服务器列表)", background);
        platform::PostWithPayload(background.m_MainDlg.m_hWnd, kMsgServerList, ParseWholeServerList(DemoServerList()),
                                  1);
        driver.PumpUntilIdle();
        if (focus)
            focus->SetFocus();
    }

    CUpdatingDlg& progress = background.m_MainDlg.m_UpdatingDlg;
    progress.PostMessage(kMsgShowProgress, kSwShow, 0);
    // The launcher's own update: the longest status line and the full local path of the file.
    platform::PostWithPayload(progress.m_hWnd, kMsgProgressText, WPARAM{kLineStage},
                              std::make_unique<std::wstring>(L"更新阶段:更新客户端"));
    platform::PostWithPayload(progress.m_hWnd, kMsgProgressText, WPARAM{kLineStatus},
                              std::make_unique<std::wstring>(L"正在下载新版本的登录器"));
    platform::PostWithPayload(
        progress.m_hWnd, kMsgProgressText, WPARAM{kLineFile},
        std::make_unique<std::wstring>(L"/home/player/游戏/客户端/DownloadTemp/Resource3D/Textures/hero_body.dds"));
    progress.PostMessage(kMsgBarRange, kBarFile, 10485760);
    progress.PostMessage(kMsgBarPos, kBarFile, 5242880);
    progress.PostMessage(kMsgBarRange, kBarOverall, 8);
    progress.PostMessage(kMsgBarPos, kBarOverall, 3);
    driver.PumpUntilIdle();
    camera.Shoot("main_window_updating", "主窗口 (更新中)", background);
    camera.Shoot("progress_dialog", "更新进度", progress);
    // Last: the focus mark stays on in the window from here on.
    if (camera.Wanted("main_window_tip_focus")) {
        // The window-mode box reached by Tab and Shift+Tab shows its focus mark; the pointer rests on a server,
        // whose tip shows below it.
        progress.PostMessage(kMsgShowProgress, kSwHide, 0);
        driver.PumpUntilIdle();
        background.m_MainDlg.m_CkbWindowMode.SetFocus();
        driver.PressKey(VK_TAB);
        driver.PressKey(VK_TAB, {VK_SHIFT});
        CGdipTreeCtrl& tree = background.m_MainDlg.m_TreeSvrList;
        RECT row;
        tree.GetItemRect(tree.GetChildItem(tree.GetRootItem()), &row, TRUE);
        tree.ClientToScreen(&row);
        driver.MoveMouse({row.left + 10, row.top + row.Height() / 2});
        driver.Advance(500);
        camera.Shoot("main_window_tip_focus", "主窗口 (提示与焦点)", background);
        driver.MoveMouse({0, 0});
    }
    background.DestroyWindow();
    driver.PumpUntilIdle();
}

void SmallDialogs(Camera& camera) {
    gui::HeadlessDriver& driver = camera.stage.driver;
    ShootModal<CRepairDlg>(camera, "repair_choice", "修复选择", {}, [] {
        int choice = -1;
        GetWindowSeams().runRepairChoice(nullptr, choice);
    });
    ShootModal<CNewIPDlg>(
        camera, "server_address", "服务器地址",
        [&](CNewIPDlg& dialog) {
            // The port selected with Shift and the arrows, as the player is about to type over it.
            TypeFocused(driver, dialog.m_EditServerAddr, L"10.0.0.5:7000");
            for (int i = 0; i < 4; ++i)
                driver.PressKey(VK_LEFT, {VK_SHIFT});
        },
        [] {
            std::string address;
            GetWindowSeams().runServerAddress(nullptr, address);
        });
    ShootModal<CVerifyDlg>(
        camera, "launcher_password", "登录器密码",
        [&](CVerifyDlg& dialog) { TypeFocused(driver, dialog.m_EditPassword, L"secret"); },
        [] { GetWindowSeams().runPasswordDialog(nullptr); });
    // The version box as the skinned box service shows it: the caption as its first line. The build stamp is a
    // fixed demo one, so the picture does not change with every commit.
    const std::wstring version =
        L"版本信息\r\n" + VersionBoxText("12", "3", "", "", "4f2a9c1 2026-12-14 20:15:00 +0000");
    ShootModal<CMsgBox>(camera, "version_box", "版本信息", {}, [&] { ShowMsgBox(nullptr, version, false); });
    ShootModal<CMsgBox>(camera, "message_box_one_button", "提示框 (一个按钮)", {}, [] {
        ShowMsgBox(nullptr, L"更新失败：无法连接到更新服务器，请检查网络连接以后再试一次。", false);
    });
    ShootModal<CMsgBox>(camera, "message_box_two_buttons", "提示框 (两个按钮)", {},
                        [] { ShowMsgBox(nullptr, L"确定退出游戏吗？", true); });
}

void WebWindows(Camera& camera) {
    if (camera.Wanted("popweb_frame")) {
        CPopWebDlg dialog(nullptr, true);
        dialog.m_strUrl = "https://login.example.com/web";
        ShootModal<CPopWebDlg>(camera, "popweb_frame", "网页弹窗", {}, [&] { dialog.DoModal(); });
    }
    if (!camera.Wanted("recent_popup") && !camera.Wanted("favourite_popup"))
        return;
    CWnd owner;
    owner.CreateEx(0, L"WindowShotsOwner", L"", WS_POPUP, MakeRect(180, 100, 920, 600), nullptr, 0);
    const std::pair<uint32_t, std::pair<const char*, const char*>> popups[] = {
        {RecentPopups::kRecentBackground, {"recent_popup", "最近玩过"}},
        {RecentPopups::kFavoriteBackground, {"favourite_popup", "收藏夹"}},
    };
    for (const auto& [image, names] : popups) {
        if (!camera.Wanted(names.first))
            continue;
        CShowRecentDlg popup(image);
        if (!popup.CreatePopup(&owner))
            continue;
        popup.ShowWindow(SW_SHOW);
        camera.Shoot(names.first, names.second, popup);
        popup.DestroyWindow();
        camera.stage.driver.PumpUntilIdle();
    }
    owner.DestroyWindow();
}

void RegistrationWindows(Camera& camera) {
    gui::HeadlessDriver& driver = camera.stage.driver;
    const struct {
        const char* needIdNo;
        const char* name;
        const char* title;
    } layouts[] = {{"1", "register_window_with_id", "注册 (实名)"}, {"0", "register_window", "注册"}};
    for (const auto& layout : layouts) {
        const bool wantWaiting = std::string(layout.needIdNo) == "0" && camera.Wanted("register_waiting");
        const bool wantQuestions = std::string(layout.needIdNo) == "0" && camera.Wanted("register_question_list");
        if (!camera.Wanted(layout.name) && !wantWaiting && !wantQuestions)
            continue;
        CRegisterBgWnd window;
        window.m_strParam = "https://reg.example/register.html?gid=12&subpackageid=3";
        window.m_strNeedIdNo = layout.needIdNo;
        window.m_strServers = "127.0.0.1:1";
        window.m_RegisterDlg.m_Captcha = CaptchaGenerator(7);
        // Requests are not sent: the waiting notice stays up as while a server takes its time.
        window.m_RegisterDlg.startRequest = [](std::unique_ptr<RegisterJob>) { return true; };
        if (!window.Create(CRegisterBgWnd::kTemplateId))
            continue;
        window.ShowWindow(SW_SHOW);
        driver.PumpUntilIdle();
        CRegisterWndDlg& form = window.m_RegisterDlg;
        TypeInto(driver, form.m_EditAccount, L"player_01");
        TypeInto(driver, form.m_EditPwd, L"s3cret!pw");
        TypeInto(driver, form.m_EditPwdCheck, L"s3cret!pw");
        if (form.NeedsIdNo()) {
            TypeInto(driver, form.m_EditUserName, L"李四");
            TypeInto(driver, form.m_EditIdNo, L"11010119900307003X");
        }
        TypeInto(driver, form.m_EditAnswer, L"red fox");
        TypeInto(driver, form.m_EditMail, L"player01@example.com");
        TypeInto(driver, form.m_EditPhone, L"13800138000");
        TypeInto(driver, form.m_EditValidateNumber, form.m_strCaptcha);
        camera.Shoot(layout.name, layout.title, window);
        if (wantQuestions) {
            // The question list dropped down by a click on its drop button; the focus goes back after.
            CWnd* focus = CWnd::GetFocus();
            RECT combo;
            form.m_ComboQuest.GetWindowRect(&combo);
            driver.Click({combo.right - combo.Height() / 2, combo.top + combo.Height() / 2});
            camera.Shoot("register_question_list", "注册 (密保问题列表)", window);
            form.m_ComboQuest.ShowDropDown(FALSE);
            if (focus)
                focus->SetFocus();
        }
        if (wantWaiting) {
            driver.ClickControl(form, CRegisterWndDlg::kBtnRegist);
            driver.PumpUntilIdle();
            camera.Shoot("register_waiting", "注册 (等待回应)", window);
        }
        window.DestroyWindow();
        driver.PumpUntilIdle();
    }
}

// The file probes of a check, more lines than the report shows at once.
std::wstring FileCheckLines() {
    std::wstring lines;
    for (int i = 1; i <= 24; ++i)
        lines += L"文件 Resource3D/Textures/terrain_" + std::to_wstring(i) + L".dds 校验正常\r\n";
    return lines + L"下载地址 http://patch.example.com/client/fullres/Resource3D/Textures/terrain_high_quality.dds.fz "
                   L"响应正常\r\n";
}

void CheckReport(Camera& camera) {
    if (!camera.Wanted("check_report"))
        return;
    ErrCheckContext context;
    context.appDir = Utf8ToWide(camera.stage.folder.string());
    context.launcherName = L"Vudazezore.exe";
    context.serverId = "101";
    CErrorCheckDlg dialog(std::move(context));
    if (!dialog.Create(CErrorCheckDlg::kTemplateId))
        return;
    // The report of a check that has ended, without running one.
    DropPosted(dialog, CErrorCheckDlg::kMsgStartCheck);
    dialog.ShowWindow(SW_SHOW);
    camera.stage.driver.PumpUntilIdle();
    dialog.m_Report.SetWindowText(L"开始检测...\r\n"
                                  L"操作系统: Linux 6.1 x86_64\r\n"
                                  L"游戏目录: /home/player/游戏/梦幻登录器/\r\n"
                                  L"服务器列表下载成功, 用时 120 毫秒\r\n"
                                  L"服务器 电信一区 (10.0.0.1:7000) 连接成功, 用时 35 毫秒\r\n"
                                  L"网站 www.example.com 平均延迟 28 毫秒, 丢包 0%\r\n"
                                  L"网站 www.example.net 平均延迟 310 毫秒, 丢包 25%\r\n"
                                  L"下载速度测试: 1.8 MB/s\r\n"
                                  + FileCheckLines() +
                                  L"检测结束\r\n");
    dialog.m_Report.SendMessage(WM_VSCROLL, SB_BOTTOM);
    dialog.m_Status.SetWindowText(CErrorCheckDlg::VerdictText(2));
    dialog.m_BtnCopy.EnableWindow(TRUE);
    dialog.m_BtnSave.EnableWindow(TRUE);
    camera.Shoot("check_report", "检测报告", dialog);
    dialog.DestroyWindow();
    camera.stage.driver.PumpUntilIdle();
}

void Installer(Camera& camera) {
    gui::HeadlessDriver& driver = camera.stage.driver;
    const std::wstring demoFolder = L"/home/player/游戏/梦幻登录器/";
    if (camera.Wanted("install_page1") || camera.Wanted("install_page2") || camera.Wanted("install_page3")) {
        InstallContext context;
        context.appDir = Utf8ToWide(camera.stage.folder.string());
        context.launcherPath = context.appDir + L"/Vudazezore.exe";
        context.startInstalledLauncher = [](const std::wstring&, const std::wstring&, const std::wstring&) {};
        CInstallBgWnd background(context);
        background.m_InstallDlg.m_strChosenDir = demoFolder;
        background.m_InstallDlg.m_strSelSaveDir = demoFolder;
        if (background.Create(install::kTemplateBgWnd)) {
            background.ShowWindow(SW_SHOW);
            driver.PumpUntilIdle();
            camera.Shoot("install_page1", "安装 第一页", background);
            background.NextPage();
            driver.PumpUntilIdle();
            camera.Shoot("install_page2", "安装 第二页", background);
            background.m_InstallDlg.m_strInstallDir = demoFolder;
            background.NextPage();
            // The page's downloads are not started: it shows a download half done.
            DropPosted(background.m_InstallDlg, install::kMsgPrepareInstall);
            CInstallDlg& dialog = background.m_InstallDlg;
            dialog.PostMessage(install::kMsgProgress, install::kBarBounds, 100);
            dialog.PostMessage(install::kMsgProgress, install::kBarPosition, 45);
            dialog.SetStatus(L"正在下载游戏必要文件: node.dll (45%)");
            driver.PumpUntilIdle();
            camera.Shoot("install_page3", "安装 第三页", background);
            background.DestroyWindow();
            driver.PumpUntilIdle();
        }
    }
    if (camera.Wanted("folder_chooser")) {
        const fs::path games = camera.stage.folder / "games";
        for (const char* sub : {"下载", "游戏", "文档"})
            fs::create_directories(games / fs::u8path(sub));
        ShootModal<CFolderChooserDlg>(
            camera, "folder_chooser", "选择文件夹",
            [](CFolderChooserDlg& chooser) {
                chooser.m_LstFolders.SetCurSel(std::min(1, chooser.m_LstFolders.GetCount() - 1));
                // The demo shows a player's folder, not the run's temporary one.
                chooser.m_EdtFolder.SetWindowText(L"/home/player/游戏");
            },
            [&] {
                std::wstring chosen;
                RunFolderChooserDialog(L"请选择游戏下载目录", Utf8ToWide(games.string()), chosen);
            });
    }
}

const std::vector<std::string>& AllNames() {
    static const std::vector<std::string> names = {
        "main_window",       "main_window_size_list", "main_window_long_list",  "main_window_updating",
        "progress_dialog",   "main_window_tip_focus",
        "repair_choice",     "server_address",        "launcher_password",      "version_box",
        "message_box_one_button", "message_box_two_buttons", "popweb_frame",    "recent_popup",
        "favourite_popup",   "register_window_with_id", "register_window",      "register_question_list",
        "register_waiting",  "check_report",          "install_page1",          "install_page2",
        "install_page3",     "folder_chooser",
    };
    return names;
}

} // namespace

std::vector<std::string> SceneNames() {
    return AllNames();
}

std::vector<std::string> RenderScenes(const std::vector<std::string>& only, const std::function<void(Shot&)>& take) {
    std::vector<std::string> unknown;
    for (const std::string& name : only)
        if (std::find(AllNames().begin(), AllNames().end(), name) == AllNames().end())
            unknown.push_back(name);
    Stage stage;
    Camera camera{stage, only, take, {}};
    MainWindows(camera);
    SmallDialogs(camera);
    WebWindows(camera);
    RegistrationWindows(camera);
    CheckReport(camera);
    Installer(camera);
    return unknown;
}

} // namespace windowshots
