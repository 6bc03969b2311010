/*
 * Checks the shell helpers against a throwaway home: folder lookup, shortcuts kept as desktop
 * entries, listing the desktop, opening a folder, counting processes and wording system errors.
 * The fixture points HOME and two XDG variables into a temporary directory before a test body
 * runs, so expected paths are built from that directory. A ShortcutInfo travels both ways:
 * CreateShortCut takes a filled one, while ReadShortCut needs its linkPath and fills in the rest.
 * Tests that need no home are plain TESTs.
 */
#include "core/files/ShellUtil.h"
#include "core/files/ModulePath.h"
#include "platform/os/OwnedFd.h"
#include "support/ScopedEnv.h"
#include "support/StandInGame.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <cwctype>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so dir must stay first: the three variables take their
// values from it.
class ShellUtilTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv home{"HOME", dir.path().string()};
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
};

TEST_F(ShellUtilTest, SpecialFolders) {
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY), (dir / "Desktop").wstring());
    // The common desktop has no folder of its own: both ids give the one under HOME.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY), (dir / "Desktop").wstring());
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS), (dir / "data" / "applications").wstring());
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), (dir / "config").wstring());
    // An id without a mapping gives an empty string, not a fallback folder.
    EXPECT_EQ(GetSpecialFolderPath(0x7777), L"");
    // The user's configured desktop wins.
    testsupport::WriteFile(dir / "config" / "user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    // $HOME inside the quotes is replaced by the temporary home and the comment line is skipped,
    // which gives 桌面 instead of the default Desktop.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), dir.wide() + L"/桌面");
}

TEST_F(ShellUtilTest, ShortcutRoundTripAsDesktopEntry) {
    ShortcutInfo link;
    link.linkPath = dir.wide() + L"/Desktop/登录器.lnk";
    // Spaces, quotes and the dollar sign need quoting or escaping in an Exec line, so the target
    // survives only if reading exactly undoes writing.
    link.target = L"/opt/my games/\"VKR\"/$Vudazezore.exe";
    link.workingDirectory = L"/opt/my games";
    link.hotkey = 0x0641;
    // A raw line break would end the key's line in the file, so it has to be escaped on writing
    // and restored on reading.
    link.description = L"line one\nline two";
    link.arguments = L"DEL";
    link.iconPath = L"/opt/icon.png";
    link.iconIndex = 2;
    std::filesystem::create_directories(dir / "Desktop");
    ASSERT_TRUE(CreateShortCut(link));
    // Non-ASCII names through char8_t: the tests run in the C locale.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / std::filesystem::path(u8"Desktop/登录器.desktop")));
    // The .lnk ending is swapped for .desktop on disk, yet callers keep the .lnk path: the read
    // below passes it unchanged and must find the same file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / std::filesystem::path(u8"Desktop/登录器.lnk")));

    ShortcutInfo read;
    // Nothing else is set, so the values compared below can only have come from the file.
    read.linkPath = link.linkPath;
    ASSERT_TRUE(ReadShortCut(read));
    EXPECT_EQ(read.target, link.target);
    EXPECT_EQ(read.workingDirectory, link.workingDirectory);
    EXPECT_EQ(read.hotkey, link.hotkey);
    EXPECT_EQ(read.description, link.description);
    EXPECT_EQ(read.arguments, link.arguments);
    EXPECT_EQ(read.iconPath, link.iconPath);
    EXPECT_EQ(read.iconIndex, link.iconIndex);
}

TEST_F(ShellUtilTest, ShortcutFailures) {
    ShortcutInfo missing;
    missing.linkPath = (dir / "none.lnk").wstring();
    missing.target = L"untouched";
    EXPECT_FALSE(ReadShortCut(missing));
    // A failed read leaves the caller's field as it was.
    EXPECT_EQ(missing.target, L"untouched");

    ShortcutInfo noTarget;
    noTarget.linkPath = (dir / "x.lnk").wstring();
    EXPECT_FALSE(CreateShortCut(noTarget));
    // The refusal comes without leaving a partial entry behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.desktop"));

    // The quote in Exec is never closed, so no target can be split off and the whole read fails.
    testsupport::WriteFile(dir / "broken.desktop", "[Desktop Entry]\nExec=\"/unterminated\n");
    ShortcutInfo broken;
    broken.linkPath = (dir / "broken.desktop").wstring();
    EXPECT_FALSE(ReadShortCut(broken));
}

TEST_F(ShellUtilTest, ForeignDesktopEntriesRead) {
    // Exec=other sits in an action group ahead of the main one; taking the first Exec would give
    // "other". The right line is split at the space: firefox is the target and %u comes back
    // unexpanded as the arguments.
    testsupport::WriteFile(dir / "fx.desktop", "[Desktop Action new]\nExec=other\n[Desktop Entry]\nName=Fx\n"
                                               "Exec=firefox %u\nIcon=firefox\n");
    ShortcutInfo info;
    info.linkPath = (dir / "fx.desktop").wstring();
    ASSERT_TRUE(ReadShortCut(info));
    EXPECT_EQ(info.target, L"firefox");
    EXPECT_EQ(info.arguments, L"%u");
    EXPECT_EQ(info.iconPath, L"firefox");
}

TEST_F(ShellUtilTest, EnumeratesShortcutsOfTheDesktop) {
    // The ending matches in upper or lower case but must come last, so c.desktop.txt is left out.
    // The content is just "x", which shows that files are picked by name without being parsed.
    for (const char* name : {"App.DESKTOP", "b.desktop", "c.desktop.txt", "plain"})
        testsupport::WriteFile(dir / "Desktop" / name, "x");
    // A folder with the right ending must not be listed.
    std::filesystem::create_directories(dir / "Desktop" / "folder.desktop");
    // The element already present shows that results are appended. Sorting starts after it,
    // because directory order is unspecified.
    std::vector<std::wstring> links{L"already there"};
    EnumDeskTopLnkPath(links, CSIDL_DESKTOPDIRECTORY);
    std::sort(links.begin() + 1, links.end());
    EXPECT_EQ(links, (std::vector<std::wstring>{L"already there", (dir / "Desktop" / "App.DESKTOP").wstring(),
                                                (dir / "Desktop" / "b.desktop").wstring()}));
}

// The file manager receives the folder and nothing the launcher holds open, not even a file some library inside it
// left without close-on-exec.
TEST_F(ShellUtilTest, FileManagerGetsTheFolderAndNoDescriptor) {
    ASSERT_TRUE(testsupport::InstallStandInGame(dir / "bin" / "xdg-open"));
    testsupport::ScopedEnv path("PATH", (dir / "bin").string());
    std::filesystem::create_directories(dir / "shown");
    // Opened without O_CLOEXEC, so a child would inherit it unless the launching code holds it
    // back. It has to stay open until the call below returns.
    platform::OwnedFd stray(open((dir / "stray").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_GE(stray.get(), 0);
    ASSERT_TRUE(OpenFolderInExplorer((dir / "shown").wstring(), false));
    stray.Close();

    std::vector<testsupport::StandInRecord> records;
    // The program runs on its own and its record may come later, hence the polling. Each try reads
    // the records afresh into the outer variable used below.
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return !(records = testsupport::ReadStandInRecords(dir / "bin")).empty(); }));
    // The folder was passed without a trailing slash and arrives with one.
    EXPECT_EQ(records[0].args, std::vector<std::string>{(dir / "shown").string() + "/"});
    EXPECT_EQ(records[0].descriptors, std::vector<std::string>());
    EXPECT_TRUE(testsupport::EndStandIn(records[0].pid));
}

TEST(ShellUtil, FormatSystemError) {
    // An empty tag drops the first part altogether. The separator follows each part, the last one
    // included.
    EXPECT_EQ(FormatSystemError(2, L"", L"\r\n"), L"错误ID: 2\r\n错误信息: No such file or directory\r\n");
    EXPECT_EQ(FormatSystemError(2, L"打开", L"|"), L"错误标记: 打开|错误ID: 2|错误信息: No such file or directory|");
    EXPECT_EQ(FormatSystemError(99999, L"", L" "), L"错误ID: 99999 错误信息: <未知错误> ");
}

TEST(ShellUtil, ProcessCountsAndFolderOpening) {
    const std::wstring self = GetModulePath();
    // With no slash in the path, npos + 1 wraps to 0 and the whole string is kept.
    const std::wstring name = self.substr(self.rfind(L'/') + 1);
    std::wstring upper = name;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    // The upper-case name still finds this very process, so names are compared without regard to
    // case.
    EXPECT_GE(IsProcessRunning(upper, self), 1);
    // An empty path gives 0 even for a running name, whereas the empty name below still gives a
    // count.
    EXPECT_EQ(IsProcessRunning(name, L""), 0);
    EXPECT_EQ(IsProcessRunning(L"no-such-program.exe", self), 0);
    EXPECT_GT(IsProcessRunning(L"", self), 1);
    EXPECT_FALSE(OpenFolderInExplorer(L"/nonexistent/folder", false));
}

} // namespace
