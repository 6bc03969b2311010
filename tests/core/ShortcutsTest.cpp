/*
 * Checks how desktop and menu shortcuts and the uninstall entry are made, kept, moved and deleted.
 * CreateShortcutsAndUninstallEntry runs inside a temporary home; the tests then read the entries
 * back from disk and the uninstall values from the registry store. What the call does to the
 * desktop depends on the files already there, so several tests plant entries with WriteLink first.
 * An existing shortcut to the target is left alone under the right name and moved under a wrong
 * one.
 */
#include "core/system/Shortcuts.h"
#include "core/files/ModulePath.h"
#include "core/files/ResourceBytes.h"
#include "core/system/RegistryCache.h"
#include "core/files/ShellUtil.h"
#include "platform/os/DesktopEntry.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A temporary home with its own XDG folders and machine-wide store.
class ShortcutsTest : public ::testing::Test {
protected:
    // At the start this folder is all the temporary home contains, which
    // EmptyOrUnsafeNameWritesNothing relies on when it counts entries.
    void SetUp() override { fs::create_directories(desktop); }

    std::wstring Link(const fs::path& file) const { return file.wstring(); }
    static platform::DesktopEntry Read(const fs::path& file) {
        platform::DesktopEntry entry;
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile
        // here. After a failed read the caller goes on with the entry as it was left.
        EXPECT_TRUE(platform::ReadDesktopEntry(file.string(), entry)) << file;
        return entry;
    }
    static std::wstring Uninstall(const std::wstring& group, const std::wstring& name) {
        std::wstring value;
        return ReadRegistryString(HKEY_LOCAL_MACHINE, UninstallKeyPath(group), name, value) ? value : L"<none>";
    }
    void WriteLink(const fs::path& file, const std::string& target, const std::string& comment = "") const {
        platform::DesktopEntry entry;
        // The name comes from the file's stem, so "old name.desktop" starts out named "old name".
        entry.name = file.stem().string();
        entry.target = target;
        entry.comment = comment;
        ASSERT_TRUE(platform::WriteDesktopEntry(file.string(), entry));
    }

    // Everything below is built from dir in declaration order, so it has to stay first.
    testsupport::TempDir dir;
    testsupport::ScopedEnv home{"HOME", dir.path().string()};
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    // The uninstall values are stored beneath this folder, so a plain file at the same path is
    // enough to make the store fail.
    testsupport::ScopedEnv machine{"LAUNCHER_MACHINE_ROOT", (dir / "machine").string()};
    const fs::path desktop = dir / "Desktop";
    const fs::path menu = dir / "data" / "applications" / "程序";
    // The fixture does not create this program: shortcuts can be made to a path where nothing
    // exists.
    const std::wstring target = (dir / "game" / "Vudazezore.exe").wstring();
    // The display name, then the group that picks the uninstall key. The remaining fields keep
    // their defaults.
    const ShortcutSettings settings{L"梦幻登录器", L"abc"};
};

TEST_F(ShortcutsTest, CreatesDesktopAndMenuLinksAndTheUninstallEntry) {
    CreateShortcutsAndUninstallEntry(target, settings);

    const platform::DesktopEntry link = Read(desktop / "梦幻登录器.desktop");
    EXPECT_EQ(link.target, fs::path(target).string());
    // The working directory is the target's parent folder, worked out from the path alone, since
    // the folder is not there.
    EXPECT_EQ(link.workingDirectory, (dir / "game").string());
    EXPECT_EQ(link.arguments, "");
    EXPECT_EQ(Read(menu / "梦幻登录器.desktop").target, fs::path(target).string());
    const platform::DesktopEntry uninstall = Read(menu / "卸载梦幻登录器.desktop");
    EXPECT_EQ(uninstall.target, fs::path(target).string());
    // The uninstall entry starts the same program with DEL as its argument; UninstallString below
    // joins the same two with a space.
    EXPECT_EQ(uninstall.arguments, "DEL");

    const struct {
        const wchar_t* name;
        std::wstring data;
    } values[] = {{L"DisplayIcon", target},
                  {L"DisplayName", L"梦幻登录器"},
                  {L"DisplayVersion", L"3,0,0,45"},
                  {L"Publisher", settings.publisher},
                  {L"UninstallString", target + L" DEL"},
                  {L"URLInfoAbout", settings.publisherUrl}};
    for (const auto& v : values)
        EXPECT_EQ(Uninstall(L"abc", v.name), v.data) << v.name;

    std::wstring upper = target;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    // The recorded path matches whatever its case, but it must match whole: one extra x fails, and
    // so does a group that was never written.
    EXPECT_TRUE(GetInstallDirFromUninstallKey(upper, L"abc"));
    EXPECT_FALSE(GetInstallDirFromUninstallKey(target + L"x", L"abc"));
    EXPECT_FALSE(GetInstallDirFromUninstallKey(target, L"other"));
}

// Without arguments the running program is the target and its own attached settings name everything (the
// test program carries the demo settings document).
TEST_F(ShortcutsTest, RunningLauncherNamesItsOwnShortcuts) {
    CreateShortcutsAndUninstallEntry(L"");
    const platform::DesktopEntry link = Read(desktop / "演示登录器.desktop");
    EXPECT_EQ(link.target, fs::path(GetModulePath()).string());
    EXPECT_EQ(Uninstall(L"demo", L"DisplayName"), L"演示登录器");
    // The group is left out as well, so the lookup takes it from the same attached settings that
    // wrote the "demo" key.
    EXPECT_TRUE(GetInstallDirFromUninstallKey(GetModulePath()));
}

TEST_F(ShortcutsTest, ShortcutsNameTheProgramIconPlacedBesideTheLauncher) {
    const fs::path game = dir / "game";
    const fs::path icon = game / kLauncherIconFile;
    const std::string picture = LoadResourceBytes(L"launcher-256.png", L"ICON");
    // A missing resource would leave nothing meaningful to compare the written icon with, so the
    // test stops here.
    ASSERT_FALSE(picture.empty());
    // Without the launcher's folder there is nowhere to put the icon: the shortcuts are made without one.
    CreateShortcutsAndUninstallEntry(target, settings);
    EXPECT_EQ(Read(menu / "梦幻登录器.desktop").icon, "");

    // An old icon file is replaced; the new desktop shortcut and both menu entries name it.
    fs::remove(desktop / "梦幻登录器.desktop");
    // The shortcut removed above was made without an icon and would have been left alone as an
    // existing one. With the launcher's folder in place, the next call can write the icon.
    fs::create_directories(game);
    testsupport::WriteFile(icon, "an older picture");
    CreateShortcutsAndUninstallEntry(target, settings);
    EXPECT_EQ(testsupport::ReadFile(icon), picture);
    for (const fs::path& entry : {desktop / "梦幻登录器.desktop", menu / "梦幻登录器.desktop", menu / "卸载梦幻登录器.desktop"})
        EXPECT_EQ(Read(entry).icon, icon.string()) << entry;

    // The player's own shortcut to the launcher stays as it is; the menu entries still show the icon.
    WriteLink(desktop / "梦幻登录器.desktop", fs::path(target).string(), "mine");
    CreateShortcutsAndUninstallEntry(target, settings);
    // WriteLink sets no icon, so an empty one shows that the file was not rewritten.
    EXPECT_EQ(Read(desktop / "梦幻登录器.desktop").icon, "");
    EXPECT_EQ(Read(menu / "梦幻登录器.desktop").icon, icon.string());
}

TEST_F(ShortcutsTest, EmptyOrUnsafeNameWritesNothing) {
    // Used as a file name, "../../x" would climb from the desktop folder to a place beside the
    // temporary home, and "a/b" would reach into a subfolder.
    for (const wchar_t* name : {L"", L"../../x", L"a/b", L"..", L"."}) {
        CreateShortcutsAndUninstallEntry(target, ShortcutSettings{name, L"abc"});
        EXPECT_TRUE(fs::is_empty(dir / "Desktop")) << name;
        // The one entry is the desktop folder from SetUp. No data folder for the menu and no
        // machine folder for the store has appeared, so a refused name stops all the work, not
        // just the desktop shortcut.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << name;
    }
}

TEST_F(ShortcutsTest, EmptyGroupWritesTheVkrKeyItself) {
    CreateShortcutsAndUninstallEntry(target, ShortcutSettings{L"登录器", L""});
    std::wstring value;
    // The key is spelled out here and not built with UninstallKeyPath, so a mistake in that helper
    // cannot hide itself.
    EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VKR",
                                   L"DisplayName", value));
    EXPECT_EQ(value, L"登录器");
}

TEST_F(ShortcutsTest, ExistingShortcutToTheTargetIsLeftAlone) {
    std::string upperTarget = fs::path(target).string();
    // toupper takes values in the range of unsigned char; without the cast, a non-ASCII byte could
    // be passed as a negative number.
    for (char& c : upperTarget)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The planted target differs from the real one in case alone, so it counts as the same program
    // only if case is ignored.
    WriteLink(desktop / "梦幻登录器.desktop", upperTarget, "player's own comment");
    const std::string before = testsupport::ReadFile(desktop / "梦幻登录器.desktop");
    CreateShortcutsAndUninstallEntry(target, settings);
    // Comparing the whole file catches a rewrite that keeps the target but loses the player's
    // comment.
    EXPECT_EQ(testsupport::ReadFile(desktop / "梦幻登录器.desktop"), before);
    EXPECT_TRUE(fs::exists(menu / "卸载梦幻登录器.desktop"));
    EXPECT_EQ(Uninstall(L"abc", L"DisplayIcon"), target);
}

TEST_F(ShortcutsTest, ShortcutUnderAnOldNameIsMovedAndRewritten) {
    WriteLink(desktop / "old name.desktop", fs::path(target).string(), "kept");
    WriteLink(desktop / "other.desktop", "/elsewhere/app");
    CreateShortcutsAndUninstallEntry(target, settings);
    EXPECT_FALSE(fs::exists(desktop / "old name.desktop"));
    const platform::DesktopEntry link = Read(desktop / "梦幻登录器.desktop");
    // The name was "old name" when planted, so the entry's content was rewritten and the file not
    // merely renamed.
    EXPECT_EQ(link.name, "梦幻登录器");
    EXPECT_EQ(link.target, fs::path(target).string());
    // A shortcut to another program is not touched by the move.
    EXPECT_TRUE(fs::exists(desktop / "other.desktop"));
}

TEST_F(ShortcutsTest, DeleteRemovesOnlyShortcutsToTheTarget) {
    WriteLink(desktop / "a.desktop", fs::path(target).string());
    WriteLink(desktop / "b.desktop", fs::path(target).string());
    WriteLink(desktop / "c.desktop", "/elsewhere/app");
    testsupport::WriteFile(desktop / "notes.txt", "x");
    // An empty target matches nothing; it must not be taken to mean every shortcut.
    DeleteDesktopShortcutsTo(L"");
    EXPECT_TRUE(fs::exists(desktop / "a.desktop"));
    DeleteDesktopShortcutsTo(target);
    EXPECT_FALSE(fs::exists(desktop / "a.desktop"));
    EXPECT_FALSE(fs::exists(desktop / "b.desktop"));
    EXPECT_TRUE(fs::exists(desktop / "c.desktop"));
    EXPECT_TRUE(fs::exists(desktop / "notes.txt"));
    // With a.desktop and b.desktop gone, no shortcut to the target is left to move, so the result
    // is false. An empty target is refused in the same way.
    EXPECT_FALSE(MoveDesktopShortcutTo(target, Link(desktop / "x.lnk")));
    EXPECT_FALSE(MoveDesktopShortcutTo(L"", Link(desktop / "x.lnk")));
}

TEST_F(ShortcutsTest, WithoutTheMachineStoreTheDesktopShortcutIsStillMade) {
    // No folder can be made where a plain file already stands, so writing the uninstall values
    // fails.
    testsupport::WriteFile(dir / "machine", "a file where the machine-wide folder should be");
    CreateShortcutsAndUninstallEntry(target, settings);
    EXPECT_TRUE(fs::exists(desktop / "梦幻登录器.desktop"));
    // Confirms that the store really failed; otherwise the test could pass without trying the case
    // it is about.
    EXPECT_EQ(Uninstall(L"abc", L"DisplayIcon"), L"<none>");
}

} // namespace
