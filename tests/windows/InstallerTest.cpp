// The first-run installer driven headless: the folder chooser and its remembering, the default folder and the
// name check, the page flow of the installer's modal run, and page 3's jobs against a loopback site whose
// mirrors fail in different ways.
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/TextConv.h"
#include "net/HttpClientOptions.h"
#include "patch/PatchPackWriter.h"
#include "platform/gui/present/HeadlessDriver.h"
#include "support/CurlTestEnvironment.h"
#include "support/HttpTestServer.h"
#include "support/OperatorSite.h"
#include "support/RawHttpServer.h"
#include "support/SandboxEnv.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/LayoutFile.h"
#include "ui/MsgBox.h"
#include "ui/SkinTables.h"
#include "update/DownloadBounds.h"
#include "windows/FolderChooser.h"
#include "windows/FolderChooserDlg.h"
#include "windows/InstallBgWnd.h"
#include "windows/InstallChecks.h"
#include "windows/InstallFolders.h"
#include "windows/SkinStartup.h"
#include "windows/WindowSeams.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Drives the real installer windows with scripted steps and checks the files, message boxes and
// recorded calls they leave. A hidden window runs the steps from posted messages, so they work
// inside the installer's own modal loop; a step finds the visible dialog, posts a command or reads
// its state, and returns false to be run again. The fixture must set up layouts, texts, settings,
// the folder presenter and the seams before Run, and takes back those that point into it. The
// tests without the fixture call the folder, mirror and library checks directly. GoogleTest owns
// the environment object registered here.
const auto* const kCurlEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::CurlTestEnvironment);

// Answers the folder chooser from a list and records what it was asked.
class ScriptedFolderPresenter : public FolderPresenter {
public:
    std::deque<std::wstring> answers; // an empty answer cancels
    std::vector<std::wstring> initialFolders;
    // Returns false for a cancel and leaves `folder` as it was. A used-up list counts as a cancel
    // too, so an unexpected extra question cannot block a run.
    bool PickFolder(const std::wstring&, const std::wstring& initialFolder, std::wstring& folder) override {
        // Recorded before the answer is looked at, so a cancelled question is in the list as well.
        initialFolders.push_back(initialFolder);
        if (answers.empty() || answers.front().empty()) {
            // An empty answer is used up by its cancel, so the next question gets the next answer.
            // The check is needed because popping an empty deque is undefined.
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        folder = answers.front();
        answers.pop_front();
        return true;
    }
};

constexpr UINT kMsgStep = WM_USER + 91;

// Runs steps from the message loop while a modal window runs: each step runs from its own posted message and
// returns false to be tried again once the queue has moved on (it waits for a state, such as a download's end).
class Script : public CWnd {
public:
    using Step = std::function<bool()>;
    // The window is created without WS_VISIBLE, so it stays hidden. Its messages are dispatched by
    // whichever loop is running, which is how steps get into a dialog's or a message box's modal
    // loop.
    Script() {
        m_map.On(kMsgStep, [this](WPARAM, LPARAM) -> LRESULT {
            // A message can still be waiting when the list has run out; front() on an empty deque
            // would be undefined.
            if (steps.empty())
                return 0;
            // The step stays at the front until it succeeds. The next message is posted after it
            // returns, so a step that itself opened a modal box would hold up the script: the step
            // meant to answer the box would not get its turn. The short sleep keeps a waiting step
            // from using a whole processor.
            if (steps.front()())
                steps.pop_front();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Posting puts the next turn behind messages already queued, so a command posted by
            // one step is handled before the following step looks at its effect.
            if (!steps.empty())
                PostMessage(kMsgStep);
            return 0;
        });
        CreateEx(0, L"Script", L"", WS_POPUP, MakeRect(0, 0, 1, 1), nullptr, 0);
    }
    // The window goes while the steps and the handler's `this` are still valid, so no step message
    // can reach a destroyed object.
    ~Script() override { DestroyWindow(); }
    // Call this before the modal function: the posted message waits in the queue until that
    // function's loop fetches it. Steps left from an earlier run are replaced.
    void Start(std::deque<Step> script) {
        steps = std::move(script);
        PostMessage(kMsgStep);
    }
    std::deque<Step> steps;
};

// Returns the first visible top-level window whose C++ object is a T, or null. Steps use the null
// to wait for a window that is not up yet.
template <class T>
T* FindShown() {
    T* found = nullptr;
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            // dynamic_cast gives null both for a null pointer and for a window of another class,
            // so one check covers the two.
            auto* window = dynamic_cast<T*>(CWnd::FromHandle(hwnd));
            if (window && window->IsWindowVisible()) {
                *reinterpret_cast<T**>(param) = window;
                // Ends the enumeration, so a later window of the same type does not replace the
                // one found.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The dialog is a member of the background window, so its address exists before its window does;
// the handle shows whether it has been created. Steps ask anew each time, since the result is null
// before the installer opens.
CInstallDlg* Installer() {
    CInstallBgWnd* background = FindShown<CInstallBgWnd>();
    return background && background->m_InstallDlg.m_hWnd ? &background->m_InstallDlg : nullptr;
}

// Returns the bytes of the packed file, for the test site to serve. The package is written to
// `dir` under the source's own name plus .pz, such as node.dll.pz, so a second source of the same
// name would overwrite it.
std::string Packed(const fs::path& file, const testsupport::TempDir& dir) {
    std::string error;
    const fs::path out = dir / (file.filename().string() + ".pz");
    EXPECT_TRUE(PackSingleFile(file, PackOptions{}, out, error)) << error;
    return ReadFile(out);
}

class InstallerTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so `dir` exists when the sandbox and the
    // program path are made from it.
    InstallerTest() : sandbox(dir.path()) {}

    void SetUp() override {
        // The built-in skin (no skin folder).
        ASSERT_TRUE(InitSkinLayouts(layouts, L""));
        SetSkinLayouts(layouts);
        // The text table belongs to the process and is not cleared in TearDown, so it is loaded by
        // the first test that finds it empty.
        if (GetTextTable().empty())
            LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
        // The settings keep this name in GB18030. It comes back below as the last part of the
        // default folder and as the name of the desktop file.
        settings.m_strShortCutName = WideToGb18030(L"测试登录器");
        settings.m_strOemSvrlstUrl = "http://127.0.0.1/m0/demo/oemserverlist.xml";
        SetUpdateSetting(&settings);
        previousPresenter = SetFolderPresenter(folders);
        // Records the exit code; really ending the process here would end the whole test program.
        GetWindowSeams().endProcess = [this](int code) { endedWith.push_back(code); };
        fs::create_directories(program);
        // The tests compare the installed copy with these bytes, so the content just has to be
        // recognisable.
        WriteFile(program / "Vudazezore.exe", "#!/bin/sh\necho launcher\n");
        context.appDir = program.wstring();
        context.launcherPath = (program / "Vudazezore.exe").wstring();
        // Records the call in place of starting a program; the tests check that it came once, or
        // not at all, and with which paths.
        context.startInstalledLauncher = [this](const std::wstring& running, const std::wstring& target,
                                                const std::wstring& name) {
            started.push_back({running, target, name});
        };
    }
    // The settings pointer and the seam lead into this fixture, so they are cleared before its
    // members are destroyed.
    void TearDown() override {
        SetFolderPresenter(previousPresenter);
        ResetWindowSeams();
        SetUpdateSetting(nullptr);
        ClearSkinLayouts();
    }

    // Runs the installer with the steps acting on it; true when it ended with OK.
    bool Run(std::deque<Script::Step> steps) {
        // The script is posted first because RunInstallDialog returns only when the installer has
        // ended. The steps therefore have to bring about that end, by closing it or by letting the
        // installation finish.
        script.Start(std::move(steps));
        return RunInstallDialog(context);
    }
    // A step that posts a command to the installer dialog (posted: a command that opens a box must not run
    // inside the step).
    static Script::Step Command(UINT id) {
        return [id] {
            CInstallDlg* dialog = Installer();
            // The dialog is not there yet: false makes the script try this step again.
            if (!dialog)
                return false;
            // The same message a click on the button gives: the control id in the low word and the
            // notification in the high word.
            dialog->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            return true;
        };
    }
    // Page 3 is the one the installer opens with and page 4 the one with the folder edit box; the
    // snapshots call them page 1 and page 2.
    static Script::Step WaitForPage(int page) {
        return [page] {
            CInstallDlg* dialog = Installer();
            return dialog && dialog->m_nPage == page && dialog->IsWindowVisible();
        };
    }
    // Answers the message box that is up with `answer` and keeps its text.
    Script::Step AnswerBox(int answer) {
        return [this, answer] {
            CMsgBox* box = FindShown<CMsgBox>();
            if (!box)
                return false;
            // The text is copied before the box is ended, since the box may be gone afterwards.
            // `answer` becomes the result its caller sees.
            boxTexts.push_back(box->m_strMessage);
            box->EndDialog(answer);
            return true;
        };
    }
    // Waits for page 4, where the edit box is in use. The folder is captured by value because the
    // step runs after this function has returned.
    Script::Step TypeFolder(const std::wstring& folder) {
        return [folder] {
            CInstallDlg* dialog = Installer();
            if (!dialog || dialog->m_nPage != 4)
                return false;
            dialog->m_EdtSelSaveDir.SetWindowText(folder);
            return true;
        };
    }
    // Without LAUNCHER_GUI_SNAPSHOTS the picture goes into the temporary folder and disappears
    // with it; set the variable to keep the pictures.
    Script::Step Snapshot(const std::string& name) {
        return [this, name] {
            const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS");
            driver.SaveScreenshot(fs::path(folder ? folder : dir.path().string()) / name);
            return true;
        };
    }
    // Polls the status line and keeps what it saw: `statuses` gets one entry per try, with
    // repeats, and `lastStatus` can still be read after the dialog has closed. A text replaced
    // between two tries is not seen.
    Script::Step WaitForStatus(const std::wstring& part) {
        return [this, part] {
            CInstallDlg* dialog = Installer();
            if (!dialog)
                return false;
            lastStatus = dialog->m_StcLoading.m_strText;
            statuses.push_back(lastStatus);
            return lastStatus.find(part) != std::wstring::npos;
        };
    }

    testsupport::TempDir dir;
    testsupport::SandboxEnv sandbox;
    std::array<WindowLayout, kSkinWindowCount> layouts;
    CUpdateSetting settings;
    std::shared_ptr<ScriptedFolderPresenter> folders = std::make_shared<ScriptedFolderPresenter>();
    std::shared_ptr<FolderPresenter> previousPresenter;
    // Declared before `script`, whose constructor creates a window, so the driver is in place
    // first and is destroyed after that window.
    gui::HeadlessDriver driver{{1024, 768}};
    Script script;
    fs::path program = dir / "program";
    InstallContext context;
    struct Start {
        std::wstring running, target, name;
    };
    std::vector<Start> started;
    std::vector<int> endedWith;
    std::vector<std::wstring> boxTexts;
    std::vector<std::wstring> statuses;
    std::wstring lastStatus;
};

// A later folder must have strictly more space to win: 500 against 500 keeps the first, 500
// against 501 takes the second. A folder with 0 free is not taken, which leaves an empty root.
TEST(InstallFolders, MostFreeSpaceWinsAndTheFirstOfEquals) {
    struct Case {
        const char* name;
        std::vector<InstallFolderCandidate> candidates;
        std::wstring root;
    };
    const Case cases[] = {
        {"equal free space", {{L"/home/p", 500}, {L"/data", 500}}, L"/home/p"},
        {"more space later", {{L"/home/p", 500}, {L"/data", 501}}, L"/data"},
        {"no space anywhere", {{L"/home/p", 0}}, L""},
        {"no candidate", {}, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickInstallRoot(c.candidates), c.root) << c.name;
    // The live list starts with the home folder, and the default folder is always absolute.
    testsupport::TempDir home;
    // HOME is replaced so that the first entry of the live list is known. The variable is put back
    // before the temporary folder is removed, as it was declared later.
    testsupport::ScopedEnv homeEnv("HOME", home.path().string());
    const std::vector<InstallFolderCandidate> live = InstallFolderCandidates();
    // Stops here on an empty list, since front() below needs an entry.
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.front().folder, home.wide());
    const std::wstring folder = DefaultInstallFolder(L"登录器");
    EXPECT_EQ(folder.front(), L'/');
    // The expected ending has five characters, a slash on either side of the three-character name.
    EXPECT_EQ(folder.substr(folder.size() - 5), L"/登录器/");
}

TEST(InstallFolders, NameCheckRefusesWindowsReservedAndControlCharacters) {
    // The check looks at characters, not at the form of the path: an empty text and a relative
    // folder both pass.
    for (const wchar_t* good : {L"/home/p/游戏", L"", L"relative/folder", L"/a b/c.d"})
        EXPECT_TRUE(IsValidInstallFolderName(good)) << WideToUtf8(good);
    for (const wchar_t* bad : {L"/a*b", L"/a<b", L"/a>b", L"/a\"b", L"/a\\b", L"/a|b", L"/a?b", L"/a\tb", L"/a\x01"})
        EXPECT_FALSE(IsValidInstallFolderName(bad)) << WideToUtf8(bad);
}

TEST(InstallChecks, MirrorsAreHttpsOrALoopbackTestHost) {
    // Four of the seven entries stay, in their order. Plain http to b.example, the ftp address and
    // the empty entry between two semicolons are dropped; the scheme in capitals is accepted and
    // kept as written.
    EXPECT_EQ(AllowedEnginePackMirrors("https://a.example/x.pz; http://b.example/x.pz;;http://127.0.0.1:8080/x.pz;"
                                       "ftp://c.example/x.pz;http://localhost/x.pz;HTTPS://d.example/x.pz"),
              "https://a.example/x.pz;http://127.0.0.1:8080/x.pz;http://localhost/x.pz;HTTPS://d.example/x.pz");
}

TEST(InstallChecks, OnlyAnElfSharedObjectOfThisMachineLoads) {
    testsupport::TempDir files;
    // 64 bytes is the length of a 64-bit ELF header, which holds the fields the rows below change.
    std::string header = ReadFile(TEST_WEB_ENGINE_DIR "/node.dll").substr(0, 64);
    ASSERT_EQ(header.size(), 64u);
    std::wstring why;
    EXPECT_TRUE(IsLoadableWebEngine(Utf8ToWide(TEST_WEB_ENGINE_DIR "/node.dll"), why)) << WideToUtf8(why);
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
    };
    // The changes follow the ELF header: byte 1 belongs to the magic, EI_CLASS is the word size,
    // and 16 and 18 are the low bytes of type and machine in a little-endian file. Word size and
    // machine are switched to the other of two values, so the row differs from the real library on
    // either kind of build machine.
    const Case cases[] = {
        {"not ELF", [](std::string& h) { h[1] = 'X'; }},
        {"other word size", [](std::string& h) { h[EI_CLASS] = h[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64; }},
        {"an executable", [](std::string& h) { h[16] = ET_EXEC; }},
        {"another architecture", [](std::string& h) { h[18] = static_cast<char>(h[18] == 62 ? 183 : 62); }},
        {"too short", [](std::string& h) { h.resize(10); }},
    };
    for (const Case& c : cases) {
        // Each row starts from the unchanged header, so a refusal comes from that row's change
        // alone.
        std::string bytes = header;
        c.change(bytes);
        WriteFile(files / "node.dll", bytes);
        EXPECT_FALSE(IsLoadableWebEngine((files / "node.dll").wstring(), why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST_F(InstallerTest, ChooserDropsOneSeparatorAndRemembersOnlyANamedChoice) {
    struct Case {
        const char* name;
        std::wstring answer; // empty: cancelled
        std::wstring valueName;
        std::wstring initial;
        bool chosen;
        std::wstring result;
        std::wstring initialSeen;
    };
    // 261 characters with the slash. The last row expects the presenter to be given an empty
    // initial folder in its place.
    const std::wstring longFolder = L"/" + std::wstring(260, L'a');
    const Case cases[] = {
        {"chosen with a separator", L"/srv/games/", L"Purpose1", L"/srv", true, L"/srv/games", L"/srv"},
        {"the root stays", L"/", L"Purpose2", L"", true, L"/", L""},
        {"not remembered", L"/srv/other", L"", L"/srv", true, L"/srv/other", L"/srv"},
        {"cancelled", L"", L"Purpose3", L"/srv", false, L"before", L"/srv"},
        {"initial folder too long", L"/srv/x", L"", longFolder, true, L"/srv/x", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one answer of this row. An empty one makes the presenter cancel.
        folders->answers = {c.answer};
        folders->initialFolders.clear();
        CDirDialog chooser;
        chooser.m_strValueName = c.valueName;
        chooser.m_strInitDir = c.initial;
        // A marker that shows whether a cancel leaves the earlier result alone.
        chooser.m_strResultDir = L"before";
        EXPECT_EQ(chooser.DoModal(), c.chosen);
        EXPECT_EQ(chooser.m_strResultDir, c.result);
        ASSERT_EQ(folders->initialFolders.size(), 1u);
        EXPECT_EQ(folders->initialFolders[0], c.initialSeen);
        // The rows that are remembered use a value name of their own, so the cancelled row must
        // find nothing under Purpose3 and cannot pick up the folder of an earlier row.
        if (!c.valueName.empty()) {
            EXPECT_EQ(LoadDirDialogFolder(c.valueName), c.chosen ? c.result : L"");
        }
    }
}

TEST_F(InstallerTest, ToolkitChooserListsSubFoldersAndTakesTheOnePicked) {
    fs::create_directories(dir / "pick" / "alpha");
    fs::create_directories(dir / "pick" / "beta" / "inner");
    fs::create_directories(dir / "pick" / ".hidden");
    WriteFile(dir / "pick" / "file.txt", "x");
    std::vector<std::wstring> listed;
    // The steps hold references to locals of this test, which stay alive because the chooser call
    // below runs the whole script before it returns.
    script.Start({
        [&] {
            auto* chooser = FindShown<CFolderChooserDlg>();
            if (!chooser)
                return false;
            CListBox& list = chooser->m_LstFolders;
            for (int i = 0; i < list.GetCount(); ++i)
                listed.push_back(list.GetText(i));
            // A click on the second row, "beta", puts its path into the edit box.
            const int row = list.GetItemHeight();
            // The height is one and a half rows, the middle of the second row: with rows 20 high,
            // y is 30. The message is sent, not posted, so the choice is made before the next step
            // takes its picture.
            list.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, static_cast<WORD>(row + row / 2)));
            return true;
        },
        Snapshot("folder_chooser.png"),
        [] {
            // Posted, so that the dialog closes after this step has returned. The first step has
            // already waited for the chooser, so no check for null is made here.
            FindShown<CFolderChooserDlg>()->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        },
    });
    std::wstring chosen;
    ASSERT_TRUE(RunFolderChooserDialog(L"请选择游戏下载目录", (dir / "pick").wstring(), chosen));
    // The hidden folder and the plain file are left out, and the list is in alphabetical order.
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"alpha", L"beta"}));
    EXPECT_EQ(chosen, (dir / "pick" / "beta").wstring());

    // A typed folder that does not exist is not taken; Cancel ends without a folder.
    script.Start({
        [&] {
            auto* chooser = FindShown<CFolderChooserDlg>();
            if (!chooser)
                return false;
            chooser->m_EdtFolder.SetWindowText((dir / "missing").wstring());
            // OK goes into the queue ahead of the next step's message, so that step sees the edit
            // box after the refusal.
            chooser->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        },
        [&] {
            auto* chooser = FindShown<CFolderChooserDlg>();
            // The refused text has been replaced by the folder the chooser was opened with.
            EXPECT_EQ(chooser->m_EdtFolder.GetWindowText(), (dir / "pick").wstring());
            chooser->PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        },
    });
    // Still holds the pick of the first run; emptied so that the check after Cancel means
    // something.
    chosen.clear();
    EXPECT_FALSE(RunFolderChooserDialog(L"", (dir / "pick").wstring(), chosen));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(InstallerTest, StaleRememberedFolderGivesTheDefaultOnPageOne) {
    // This folder is not created anywhere in the test, so the remembered path leads nowhere.
    SaveDirDialogFolder(ChooseGameDirValueName(L"00001"), (dir / "gone").wstring());
    std::wstring shown, chosen, defaultDir;
    const bool ok = Run({
        WaitForPage(3),
        Snapshot("install_page1.png"),
        [&] {
            CInstallDlg* dialog = Installer();
            // The values are copied out while the dialog is up, because they are compared after
            // Run has returned.
            shown = dialog->m_StcOneKeyInstall.m_strText;
            chosen = dialog->m_strChosenDir;
            defaultDir = dialog->m_strDefaultDir;
            return true;
        },
        Command(CInstallDlg::kBtnClose),
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(chosen, defaultDir);
    EXPECT_EQ(shown, L"微端将安装到：(" + defaultDir + L")");
    // Seven characters: the five of the shortcut name from the settings and a slash on either
    // side.
    EXPECT_EQ(defaultDir.substr(defaultDir.size() - 7), L"/测试登录器/");
}

// The window layer leaves owned windows where they are: the background takes the installer dialog along when it
// is minimised (by the dialog's minimise button), restored and moved.
TEST_F(InstallerTest, TheBackgroundTakesTheDialogAlongWhenMinimisedRestoredAndMoved) {
    CInstallBgWnd* background = nullptr;
    bool bothMinimised = false, bothRestored = false;
    RECT backgroundRect{}, dialogRect{};
    const bool ok = Run({
        WaitForPage(3),
        [&] { return (background = FindShown<CInstallBgWnd>()) != nullptr; },
        Command(CInstallDlg::kBtnMini),
        [&] {
            // The minimise command was posted, so its effect may not be there yet; the step is
            // tried again until it is.
            if (!background->IsIconic())
                return false;
            bothMinimised = background->m_InstallDlg.IsIconic() != FALSE;
            // Sent, so the restore has been handled when the next line reads both windows.
            background->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            bothRestored = !background->IsIconic() && !background->m_InstallDlg.IsIconic();
            // SWP_NOSIZE makes the two zeros for width and height count for nothing: the window
            // just moves to 40, 30.
            background->SetWindowPos(static_cast<HWND>(nullptr), 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            background->GetWindowRect(&backgroundRect);
            background->m_InstallDlg.GetWindowRect(&dialogRect);
            return true;
        },
        Command(CInstallDlg::kBtnClose),
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(bothMinimised);
    EXPECT_TRUE(bothRestored);
    EXPECT_EQ(backgroundRect.left, 40);
    // Equal rectangles: the dialog has the background's size and has followed it to the new place.
    EXPECT_EQ(dialogRect, backgroundRect);
}

TEST_F(InstallerTest, OneKeyIntoAFolderWithTheEngineFinishesAtOnceAndKeepsTheGameSettings) {
    const fs::path target = dir / "games" / "client";
    fs::create_directories(target);
    // The engine is already in the target, so there is nothing to download and the run goes
    // straight on to the launcher copy.
    WriteFile(target / "node.dll", ReadFile(TEST_WEB_ENGINE_DIR "/node.dll"));
    // Stands for settings the player has changed; the installation must leave them as they are.
    WriteFile(target / "GameStartSetting.xml", "<root>player settings</root>");
    // The folder exists, so the remembered choice is used here, unlike the stale one in the test
    // above.
    SaveDirDialogFolder(ChooseGameDirValueName(L"00001"), target.wstring());
    fs::create_directories(dir / "home" / "Desktop");
    int pagesSeen = 0;
    const bool ok = Run({
        WaitForPage(3),
        [&] {
            pagesSeen = Installer()->m_nPage;
            return true;
        },
        Command(CInstallDlg::kBtnOnekeyInstall),
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(pagesSeen, 3);
    EXPECT_EQ(ReadFile(target / "GameStartSetting.xml"), "<root>player settings</root>");
    EXPECT_TRUE(fs::is_directory(target / "Resource3D"));
    EXPECT_EQ(ReadFile(target / "Vudazezore.exe"), ReadFile(program / "Vudazezore.exe"));
    EXPECT_NE(fs::status(target / "Vudazezore.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
    // No partly written copy may stay beside the finished launcher.
    EXPECT_FALSE(fs::exists(target / "Vudazezore.exe.part"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].running, context.launcherPath);
    EXPECT_EQ(started[0].target, (target / "Vudazezore.exe").wstring());
    // The end of this process is asked for exactly once, with code -1, after the copy was started.
    EXPECT_EQ(endedWith, std::vector<int>{-1});
    // The shortcuts point at the copy.
    const std::string desktop = ReadFile(dir / "home" / "Desktop" / "测试登录器.desktop");
    EXPECT_NE(desktop.find((target / "Vudazezore.exe").string()), std::string::npos) << desktop;
}

TEST_F(InstallerTest, AFailedLauncherCopyShowsItsBoxAndEndsWithoutOk) {
    const fs::path target = dir / "games" / "client";
    // A folder with a file in it stands where the launcher is to be copied.
    fs::create_directories(target / "Vudazezore.exe");
    // The file inside keeps the folder from being replaced or removed as an empty one would be,
    // which makes the copy fail.
    WriteFile(target / "Vudazezore.exe" / "in the way", "x");
    WriteFile(target / "node.dll", ReadFile(TEST_WEB_ENGINE_DIR "/node.dll"));
    SaveDirDialogFolder(ChooseGameDirValueName(L"00001"), target.wstring());
    // The failure also opens the folder for the player: no desktop program is found here.
    const testsupport::ScopedEnv noPrograms("PATH", (dir / "no-programs").string());
    const bool ok = Run({WaitForPage(3), Command(CInstallDlg::kBtnOnekeyInstall), AnswerBox(IDOK)});
    EXPECT_FALSE(ok) << "the end is 0x4C9 (1, 0)";
    ASSERT_EQ(boxTexts.size(), 1u);
    // Compares the beginning alone; what follows the line break is left open.
    EXPECT_TRUE(boxTexts[0].starts_with(L"复制登录器到游戏目录失败!请自行复制!\r\n")) << WideToUtf8(boxTexts[0]);
    // After a failed copy nothing is started and the process is not asked to end.
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(endedWith.empty());
    EXPECT_TRUE(fs::exists(target / "Vudazezore.exe" / "in the way"));
}

TEST_F(InstallerTest, ABarPositionOutOfItsBoundsLeavesTheBarAtItsLowerBound) {
    std::vector<int> positions;
    // SendMessage returns after the bar has taken the value, so its position can be read on the
    // next line.
    const auto post = [](WPARAM kind, LPARAM value) { Installer()->SendMessage(install::kMsgProgress, kind, value); };
    Run({WaitForPage(3),
         [&] {
             CGdipProgress& bar = Installer()->m_PrgLoading;
             post(install::kBarBounds, 100);
             // With bounds of 0 to 100, 40 and 100 are kept, while 101 and -1 fall back to 0 and
             // are not cut to the nearer bound.
             for (const LPARAM position : {40, 101, 100, -1}) {
                 post(install::kBarPosition, position);
                 positions.push_back(static_cast<int>(bar.m_Pos));
             }
             post(install::kBarBounds, -50); // a negative bound is the lower one
             post(install::kBarPosition, -20);
             positions.push_back(static_cast<int>(bar.m_Pos));
             // With the lower bound at -50, the -20 before this was accepted; 1 is outside, so the
             // bar goes to -50.
             post(install::kBarPosition, 1);
             positions.push_back(static_cast<int>(bar.m_Pos));
             return true;
         },
         Command(CInstallDlg::kBtnClose)});
    EXPECT_EQ(positions, (std::vector<int>{40, 0, 100, 0, -20, -50}));
}

TEST_F(InstallerTest, PageTwoRefusesAReservedCharacterAndTakesAnEmptyTextAsTheProgramFolder) {
    // The program folder already holds the engine: the install folder is the program folder, nothing is copied.
    WriteFile(program / "node.dll", ReadFile(TEST_WEB_ENGINE_DIR "/node.dll"));
    // The single empty answer cancels the browse step below.
    folders->answers = {L""};
    // The name with an asterisk brings up the box, and after its answer the installer is still on
    // page 4, where the empty text is then accepted.
    const bool ok = Run({
        WaitForPage(3),
        Command(CInstallDlg::kBtnCustomInstall),
        WaitForPage(4),
        Snapshot("install_page2.png"),
        // Browsing and cancelling the chooser changes nothing.
        Command(CInstallDlg::kBtnSelSaveDir),
        TypeFolder((dir / "a*b").wstring()),
        Command(CInstallDlg::kBtnNext),
        AnswerBox(IDCANCEL),
        WaitForPage(4),
        TypeFolder(L""),
        Command(CInstallDlg::kBtnNext),
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"目录名不合法！"});
    // The chooser was opened once, starting in the program folder.
    EXPECT_EQ(folders->initialFolders, std::vector<std::wstring>{program.wstring()});
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(endedWith.empty());
    // Installing in place adds no settings file to the program folder.
    EXPECT_FALSE(fs::exists(program / "GameStartSetting.xml"));
}

// Page 3 against a loopback site: which mirrors answer and with what decides what gets installed.
TEST_F(InstallerTest, EnginePackageThroughTheMirrorsIsCheckedBeforeItIsInstalled) {
    testsupport::HttpTestServer site;
    const std::string engine = ReadFile(TEST_WEB_ENGINE_DIR "/node.dll");
    WriteFile(dir / "engine" / "node.dll", engine);
    WriteFile(dir / "engine" / "notes.txt", "not a library");
    const std::string package = Packed(dir / "engine" / "node.dll", dir);
    const std::string textPackage = Packed(dir / "engine" / "notes.txt", dir);
    site.AddFile("/good/node.dll.pz", package);
    site.AddFile("/text/node.dll.pz", textPackage);
    // The library itself under a package name, for the row in which unpacking has to fail.
    site.AddFile("/plain/node.dll.pz", engine);
    const std::string missing = site.Url("/missing/node.dll.pz");
    struct Case {
        const char* name;
        std::string mirrors;
        // Digest of the package as downloaded, not of the library in it. The rows that are to fail
        // at a later check carry a matching digest, so they get past this one.
        std::string digest;
        bool installed;
        std::wstring lastStatus; // part of the status the page ends with
    };
    const Case cases[] = {
        {"mirror 2 answers", missing + ";" + site.Url("/good/node.dll.pz") + ";" + missing,
         testsupport::Md5Text(package), true, L"正在下载游戏必要文件(第2次重试)"},
        {"every mirror fails", missing + ";" + missing + ";" + missing, testsupport::Md5Text(package), false,
         L"游戏必要文件下载失败: node.dll, ERROR: "},
        {"digest differs", site.Url("/good/node.dll.pz"), std::string(32, 'A'), false, L"安装包MD5校验失败"},
        {"no digest in the settings", site.Url("/good/node.dll.pz"), "", false, L"配置中没有安装包的MD5校验值"},
        {"not a package", site.Url("/plain/node.dll.pz"), testsupport::Md5Text(engine), false, L"解包失败"},
        {"not a library", site.Url("/text/node.dll.pz"), testsupport::Md5Text(textPackage), false,
         L"node.dll 不能在本机使用"},
        {"plain http to another host", "http://192.0.2.1/node.dll.pz", testsupport::Md5Text(package), false,
         L"游戏必要文件下载失败: node.dll"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The installer was given a pointer to these settings in SetUp, so changing them here is
        // enough for the next run.
        settings.m_WebEnginePackUrls = c.mirrors;
        settings.m_WebEnginePackMd5 = c.digest;
        started.clear();
        statuses.clear();
        // A new folder for each row: an engine installed by an earlier row would let a later one
        // finish without a download.
        const fs::path target = dir / ("install" + std::to_string(row++));
        std::deque<Script::Step> steps{
            WaitForPage(3), Command(CInstallDlg::kBtnCustomInstall), WaitForPage(4), TypeFolder(target.wstring()),
            Command(CInstallDlg::kBtnNext),
        };
        if (c.installed) {
            // The success ends the installer at once: the status to see is the second mirror's announcement.
            steps.push_back(WaitForStatus(c.lastStatus));
        } else {
            // The general failure text shows that the job has ended, so Close is sent after that;
            // the reason belonging to the row is looked for in the collected statuses further
            // down.
            steps.push_back(WaitForStatus(L"游戏必要文件下载失败: node.dll, ERROR: "));
            // `row` was already raised when the folder was named, so 2 means the second row, in
            // which all mirrors fail.
            if (row == 2)
                steps.push_back(Snapshot("install_page3.png"));
            steps.push_back(Command(CInstallDlg::kBtnClose));
        }
        const bool ok = Run(steps);
        EXPECT_EQ(ok, c.installed);
        EXPECT_EQ(fs::exists(target / "node.dll"), c.installed);
        EXPECT_EQ(fs::exists(target / "Vudazezore.exe"), c.installed);
        EXPECT_EQ(started.size(), c.installed ? 1u : 0u);
        // Looks through all the polls, as the wanted text may have been followed by another one
        // before the run ended.
        bool said = false;
        for (const std::wstring& status : statuses)
            said = said || status.find(c.lastStatus) != std::wstring::npos;
        EXPECT_TRUE(said) << WideToUtf8(lastStatus);
        if (c.installed) {
            EXPECT_EQ(ReadFile(target / "node.dll"), engine);
        } else {
            // A package that failed its check or did not unpack is not kept.
            EXPECT_FALSE(fs::exists(target / "DownloadTemp" / "node.dll.pz"));
        }
    }
}

// Mirrors that never stop sending: the package stops at its bound, the page names the failure and nothing stays
// in DownloadTemp.
TEST_F(InstallerTest, EnginePackageFromAMirrorWithoutEndStopsAtItsBound) {
    // 49,152 bytes, small enough for a mirror without end to reach it quickly.
    SetDownloadBound(DownloadKind::EnginePackage, 48 * 1024);
    // The list holds the running servers, so it has to outlive the loop.
    const std::vector<testsupport::HostileMirror> mirrors = testsupport::MakeHostileMirrors();
    int row = 0;
    for (const testsupport::HostileMirror& mirror : mirrors) {
        SCOPED_TRACE(mirror.name);
        settings.m_WebEnginePackUrls = mirror.server->Url("/node.dll.pz");
        // Some digest must be set: without one the run would be refused for that reason. Its value
        // does not matter, as the transfer is stopped before there is a whole package to compare.
        settings.m_WebEnginePackMd5 = std::string(32, 'A');
        const fs::path target = dir / ("bounded" + std::to_string(row++));
        const bool ok = Run({
            WaitForPage(3), Command(CInstallDlg::kBtnCustomInstall), WaitForPage(4), TypeFolder(target.wstring()),
            Command(CInstallDlg::kBtnNext), WaitForStatus(L"游戏必要文件下载失败: node.dll, ERROR: "),
            Command(CInstallDlg::kBtnClose),
        });
        EXPECT_FALSE(ok);
        // The status kept by the last poll is still there after the dialog has closed, and has to
        // contain the text for a download that is too large.
        EXPECT_NE(lastStatus.find(DownloadResultText(kDlTooLarge)), std::wstring::npos) << WideToUtf8(lastStatus);
        // The folder has to exist as well, because is_empty throws for a path that is not there.
        EXPECT_TRUE(fs::is_empty(target / "DownloadTemp"));
    }
    // The bound is not part of the fixture and TearDown does not touch it, so the test sets it
    // again itself.
    SetDownloadBound(DownloadKind::EnginePackage, 0);
}

TEST_F(InstallerTest, CancelDuringADownloadEndsTheTransfer) {
    testsupport::HttpTestServer site;
    site.AddEndlessFile("/endless/node.dll.pz");
    settings.m_WebEnginePackUrls = site.Url("/endless/node.dll.pz");
    settings.m_WebEnginePackMd5 = std::string(32, 'A');
    DWORD queueThread = 1;
    // Hides the fixture's list of the same name inside this test.
    const auto started = std::chrono::steady_clock::now();
    // Cancel is pressed once the site has counted a request, so a transfer is really under way.
    // After the first question is declined, the download queue must still have its thread; the
    // second question is accepted and ends the installer.
    const bool ok = Run({
        WaitForPage(3), Command(CInstallDlg::kBtnCustomInstall), WaitForPage(4),
        TypeFolder((dir / "install").wstring()), Command(CInstallDlg::kBtnNext),
        [&] { return site.CountRequests("/endless/node.dll.pz") > 0; },
        Command(CInstallDlg::kBtnCancel),
        // Answering Cancel in the question stops nothing.
        AnswerBox(IDCANCEL),
        [&] { return Installer() && Installer()->m_DLMgr.GetThreadId() != 0; },
        Command(CInstallDlg::kBtnCancel),
        [&] {
            CInstallDlg* dialog = Installer();
            if (!dialog)
                return false;
            // Read in the question's own message loop, before it is answered: the download thread
            // is still there while the question waits.
            queueThread = dialog->m_DLMgr.GetThreadId();
            return true;
        },
        AnswerBox(IDOK),
    });
    EXPECT_FALSE(ok);
    EXPECT_NE(queueThread, 0u);
    // Two identical questions, one for each press of Cancel.
    EXPECT_EQ(boxTexts, (std::vector<std::wstring>{L"您确定退出《微端》吗？", L"您确定退出《微端》吗？"}));
    // The endless transfer was ended, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    // The part received before the cancel is not left behind under the package's name.
    EXPECT_FALSE(fs::exists(dir / "install" / "DownloadTemp" / "node.dll.pz"));
}

} // namespace
