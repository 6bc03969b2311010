// Uninstalling through the launcher's "DEL" start, answered on a terminal, and the temporary remover it starts.
#include "LauncherProcess.h"
#include "LauncherSandbox.h"
#include "core/files/ShellUtil.h"
#include "core/system/Shortcuts.h"
#include "core/text/TextConv.h"
#include "platform/os/Registry.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace fs = std::filesystem;
using e2e::ChildProgram;
using e2e::LauncherSandbox;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The sandbox's folders for this test process too, so that shortcuts and the uninstall entry are made and
// looked for where the launcher processes see them.
class UninstallTest : public ::testing::Test {
protected:
    // Entries that start with '-' or hold no '=' are skipped, since they set no variable. The
    // split is at the first '=', so "A=b=c" sets A to "b=c".
    UninstallTest() {
        for (const std::string& entry : sandbox.Env()) {
            const size_t equals = entry.find('=');
            if (entry[0] != '-' && equals != std::string::npos)
                env.push_back(std::make_unique<testsupport::ScopedEnv>(entry.substr(0, equals),
                                                                      entry.substr(equals + 1)));
        }
    }

    // A launcher with the shortcuts and the uninstall entry the installer makes for it.
    fs::path InstalledLauncher(const fs::path& folder) {
        // The launcher file has to exist before its shortcuts point to it. The "e2e" given here is
        // the same text UninstallEntryExists passes to UninstallKeyPath, and the Chinese name is
        // the one the uninstall question must show.
        const fs::path launcher = sandbox.MakeLauncher(folder);
        CreateShortcutsAndUninstallEntry(launcher.wstring(), ShortcutSettings{L"测试登录器", L"e2e"});
        return launcher;
    }

    std::vector<std::wstring> DesktopShortcuts() {
        std::vector<std::wstring> links;
        EnumDeskTopLnkPath(links, CSIDL_DESKTOPDIRECTORY);
        return links;
    }
    // The start menu folder is looked up through the same special folder call a program would use,
    // so it depends on the variables set in the constructor.
    fs::path MenuFolder() { return fs::path(WideToUtf8(GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS))) / "程序"; }
    bool UninstallEntryExists() {
        HKEY key = nullptr;
        const bool found = RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath(L"e2e").c_str(), 0, KEY_READ,
                                         &key) == ERROR_SUCCESS;
        // The key is closed only after a successful open, because a failed one leaves no handle to
        // close.
        if (found)
            RegCloseKey(key);
        return found;
    }

    // Starts "DEL" on a terminal, answers the question and waits until the uninstaller and its remover ended.
    std::string RunUninstall(const fs::path& launcher, const std::string& answer) {
        // Waiting for the "> " prompt before typing makes sure the question was really asked. The
        // checks are EXPECT and not ASSERT because ASSERT needs a function returning void. A
        // missing prompt is therefore reported and the run still goes on to its end.
        ChildProgram run(launcher, {"DEL"}, sandbox.Env(), launcher.parent_path(), true);
        EXPECT_TRUE(run.WaitForOutput("> ")) << run.Output();
        run.Type(answer + "\n");
        const e2e::ProcessEnd end = run.Wait();
        EXPECT_EQ(end.exitCode, 0) << "signal " << end.signal << "\n" << run.Output();
        return run.Output();
    }

    // Must stay declared before env: the constructor reads the sandbox to fill env, and members
    // are destroyed in reverse order, so the variables are given up before the sandbox they point
    // into.
    LauncherSandbox sandbox;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
};

// The snapshots are taken after InstalledLauncher, so the shortcuts and the launcher belong to the
// state that must be found again. A "n" still counts as a normal end, since RunUninstall expects
// exit code 0.
TEST_F(UninstallTest, AnsweringNoChangesNothing) {
    const fs::path game = sandbox.MakeClientFolder("game");
    const fs::path launcher = InstalledLauncher(game);
    const auto files = e2e::Snapshot(game);
    const auto menu = e2e::Snapshot(MenuFolder());
    const std::string output = RunUninstall(launcher, "n");
    EXPECT_NE(output.find("是否卸载测试登录器"), std::string::npos) << output;
    EXPECT_EQ(e2e::Snapshot(game), files);
    EXPECT_EQ(e2e::Snapshot(MenuFolder()), menu);
    EXPECT_EQ(DesktopShortcuts().size(), 1u);
    EXPECT_TRUE(UninstallEntryExists());
}

// Mixes files a launcher makes with files of the player, some of them in the same "data" folder,
// so removal has to work by subfolder and not by whole tree.
TEST_F(UninstallTest, AnsweringYesRemovesTheLauncherAndKeepsThePlayersFiles) {
    const fs::path game = sandbox.MakeClientFolder("game");
    const fs::path launcher = InstalledLauncher(game);
    for (const char* made : {"Log/VudazezoreLog_e2e.txt", "DownloadTemp/LoginServerList.xml", "data/recent/r.xml",
                             "data/SvrListBak/b.xml"}) {
        fs::create_directories((game / made).parent_path());
        WriteFile(game / made, "launcher made");
    }
    // Lies next to "recent" and "SvrListBak", which must go. The file therefore also forces "data"
    // itself to stay.
    WriteFile(game / "data" / "player.sav", "player's own");
    WriteFile(game / "notes.txt", "player's own");
    // Without these two preconditions the later checks for absence would also pass when the
    // installer step had made nothing.
    ASSERT_EQ(DesktopShortcuts().size(), 1u);
    ASSERT_TRUE(UninstallEntryExists());

    const std::string output = RunUninstall(launcher, "y");
    // The remover goes on after the uninstaller has ended; the launcher's log folder is the last thing it removes.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(game / "Log"); })) << output;
    EXPECT_TRUE(DesktopShortcuts().empty()) << output;
    EXPECT_FALSE(fs::exists(MenuFolder()));
    EXPECT_FALSE(UninstallEntryExists());
    EXPECT_FALSE(fs::exists(launcher)) << output;
    for (const char* gone : {"Log", "DownloadTemp", "data/recent", "data/SvrListBak"})
        EXPECT_FALSE(fs::exists(game / gone)) << gone;
    EXPECT_EQ(ReadFile(game / "notes.txt"), "player's own");
    EXPECT_EQ(ReadFile(game / "data" / "player.sav"), "player's own");
    // The client's own folders must survive too. This one comes from the sandbox helpers, not from
    // the test body.
    EXPECT_TRUE(fs::is_directory(game / "Resource3D" / "Setting"));
    // The remover's own copy and its folder are gone too.
    for (const fs::directory_entry& entry : fs::directory_iterator(sandbox.root() / "tmp"))
        EXPECT_NE(entry.path().filename().string().rfind("vudazezore-remover-", 0), 0u) << entry.path();
}

// Covers links in place of real folders. A remover that followed them while deleting would destroy
// files outside the game folder.
TEST_F(UninstallTest, LinkedLauncherFoldersLoseTheLinkAtMostNeverWhatTheyPointTo) {
    const fs::path game = sandbox.MakeClientFolder("game");
    const fs::path launcher = InstalledLauncher(game);
    // Each of the launcher's folders is a link to a folder elsewhere that looks like one of its own.
    const fs::path elsewhere = sandbox.root() / "elsewhere";
    // The names match what the launcher writes itself, so a remover judging by name alone would
    // take them for its own. "temp" is reached through the link DownloadTemp, hence the different
    // folder name.
    const char* theirs[] = {"data/SvrListBak/b.xml", "data/recent/r.xml", "Log/VudazezoreLog_keep.txt",
                            "temp/LoginServerList.xml"};
    for (const char* file : theirs)
        WriteFile(elsewhere / file, "someone else's");
    // create_symlink throws when the name is taken, so these three names must not exist in the
    // client folder yet.
    fs::create_symlink(elsewhere / "data", game / "data");
    fs::create_symlink(elsewhere / "Log", game / "Log");
    fs::create_symlink(elsewhere / "temp", game / "DownloadTemp");

    // The remover as the uninstaller starts it, run to its end.
    const fs::path removerFolder = sandbox.root() / "tmp" / "vudazezore-remover-links";
    fs::create_directories(removerFolder);
    fs::copy_file(launcher, removerFolder / "Vudazezore.exe");
    // RunToEnd returns once the remover has ended, so the checks below need no WaitUntil, unlike
    // the tests that go through "DEL".
    const auto run = e2e::RunToEnd(removerFolder / "Vudazezore.exe", {"TMP", "0", launcher.string()},
                                   sandbox.Env(), removerFolder);
    EXPECT_EQ(run.end.exitCode, 0) << run.output;
    EXPECT_FALSE(fs::exists(launcher));
    // symlink_status looks at the link itself. Plain exists would follow it and could report a
    // dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "DownloadTemp")));
    for (const char* file : theirs)
        EXPECT_EQ(ReadFile(elsewhere / file), "someone else's") << file;
    // These two links stay while the DownloadTemp link goes, which is the "at most" in the test's
    // name.
    EXPECT_TRUE(fs::is_symlink(game / "data"));
    EXPECT_TRUE(fs::is_symlink(game / "Log"));
}

// Here the folder is not a client folder. Once the launcher and its log are gone nothing is left
// in it, so the folder itself must go, but not its parent.
TEST_F(UninstallTest, AFolderHoldingOnlyLauncherFilesIsRemoved) {
    const fs::path folder = sandbox.root() / "only-launcher";
    const fs::path launcher = InstalledLauncher(folder);
    fs::create_directories(folder / "Log");
    WriteFile(folder / "Log" / "VudazezoreLog_e2e.txt", "log");
    RunUninstall(launcher, "y");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !fs::exists(folder); }));
    EXPECT_TRUE(fs::exists(sandbox.root()));
}

TEST_F(UninstallTest, TheRemoverDeletesNothingButALauncherAndNeverTheHomeFolder) {
    // A launcher that lies directly in the home folder: the launcher goes, the home folder stays.
    const fs::path launcher = sandbox.MakeLauncher(sandbox.home());
    fs::create_directories(sandbox.home() / "Log");
    // Both cases use the same folder, so the second run starts from whatever the first one left
    // there.
    const fs::path removerFolder = sandbox.root() / "tmp" / "vudazezore-remover-test";
    struct Case {
        const char* name;
        fs::path target;
        bool deleted;
    };
    WriteFile(sandbox.home() / "letter.txt", "player's own");
    // The launcher case must come last: every pass copies the remover from that launcher, and
    // copy_file would throw once it had been deleted.
    const Case cases[] = {
        {"a file that is not the launcher", sandbox.home() / "letter.txt", false},
        {"the launcher in the home folder", launcher, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made again in each pass because the remover deletes its own copy and may take the folder
        // along. The call does nothing when the folder is still there.
        fs::create_directories(removerFolder);
        fs::copy_file(launcher, removerFolder / "Vudazezore.exe", fs::copy_options::overwrite_existing);
        const auto run = e2e::RunToEnd(removerFolder / "Vudazezore.exe", {"TMP", "0", c.target.string()},
                                       sandbox.Env(), removerFolder);
        // A refused target is no error for the remover: it ends with 0 in both cases, so only the
        // state of the files tells them apart.
        EXPECT_EQ(run.end.exitCode, 0) << run.output;
        EXPECT_EQ(fs::exists(c.target), !c.deleted);
        EXPECT_FALSE(fs::exists(removerFolder / "Vudazezore.exe"));
    }
    EXPECT_TRUE(fs::is_directory(sandbox.home()));
    EXPECT_EQ(ReadFile(sandbox.home() / "letter.txt"), "player's own");
}

} // namespace
