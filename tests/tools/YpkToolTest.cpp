/*
 * Runs the built ypktool as a child process and checks what it writes by reading it back through
 * the program's own loaders. Each test works in its own temporary folder, builds its inputs there,
 * passes their paths on the command line and judges the exit code first, then the output file. The
 * attach command takes a program file, an output path, a settings file and an optional config
 * file; the container command takes options, an output path and an input file.
 */
#include "core/serverlist/AttachedSettings.h"
#include "core/settings/UpdateSetting.h"
#include "core/serverlist/YpkContainer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Runs ypktool with the arguments; its exit code, or -1 when it could not run or did not exit.
int RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> all{YPKTOOL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once the list is complete: a later insertion could move the strings
    // and leave argv dangling. For {"attach", a, b} argv ends up with five entries: the tool's
    // path, the three arguments and the closing null.
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error number directly, so anything but 0 means no child was started
    // and there is nothing to wait for.
    if (posix_spawn(&pid, YPKTOOL_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one; a child ended by a
    // signal gives -1 too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Saves a settings document that differs from the defaults only in its shortcut name, which lets a
// test tell from the name alone which document a launcher carries.
std::string WriteSettings(const TempDir& dir, const std::string& name, const std::string& shortcut) {
    CUpdateSetting settings;
    settings.m_strShortCutName = shortcut;
    const auto path = dir / name;
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile(path.wstring()));
    return path.string();
}

TEST(YpkTool, AttachesSettingsToALauncherAndReplacesThemLater) {
    TempDir dir;
    const std::string first = WriteSettings(dir, "first.xml", "first");
    const std::string second = WriteSettings(dir, "second.xml", "second");
    const std::string config = (dir / "config.xml").string();
    WriteFile(config, "<?xml version=\"1.0\" ?>\n<root><config><wndregister>http://r/</wndregister></config></root>\n");

    const std::string launcher = (dir / "Vudazezore.exe").string();
    ASSERT_EQ(RunTool({"attach", LAUNCHER_PATH, launcher, first, config}), 0);
    std::string settings;
    std::string configText;
    ASSERT_TRUE(LoadYpkResource(dir.wide() + L"/Vudazezore.exe", settings, configText));
    // Both documents must come back byte for byte as they stand in the files.
    EXPECT_EQ(settings + configText, ReadFile(first) + ReadFile(config));
    EXPECT_EQ(GetShortcutNameOf(dir.wide() + L"/Vudazezore.exe"), "first");
    EXPECT_NE(std::filesystem::status(launcher).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);

    // Attaching to a launcher that carries a document already replaces it.
    const std::string relaunched = (dir / "second.exe").string();
    // The source here is the launcher that already carries "first", and no config file is given.
    ASSERT_EQ(RunTool({"attach", launcher, relaunched, second}), 0);
    EXPECT_EQ(GetShortcutNameOf(dir.wide() + L"/second.exe"), "second");
    // The program image stays as built and exactly one document, ending in its NUL, follows it.
    const std::string base = ReadFile(LAUNCHER_PATH);
    const std::string bytes = ReadFile(relaunched);
    EXPECT_EQ(bytes.compare(0, base.size(), base), 0);
    // The first NUL after the program image must be the last byte. With a 1000-byte image and a
    // 201-byte document it sits at index 1200 of 1201 bytes; a leftover first document would put a
    // NUL earlier.
    EXPECT_EQ(bytes.find('\0', base.size()), bytes.size() - 1);
}

TEST(YpkTool, MakesContainersWithAndWithoutHeader) {
    TempDir dir;
    const std::string input = (dir / "list.txt").string();
    WriteFile(input, "key:http://a/;http://b/\r\n");
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--header=Y"},
                                                    std::vector<std::string>{"--header=[]"}}) {
        const std::string output = (dir / "list.dat").string();
        std::vector<std::string> args{"container"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {output, input});
        ASSERT_EQ(RunTool(args), 0);
        std::string text;
        // The same call reads all three variants, so the reader is not told which header was used.
        EXPECT_TRUE(LoadYpkFile(dir.wide() + L"/list.dat", text, true));
        EXPECT_EQ(text, "key:http://a/;http://b/\r\n");
    }
}

TEST(YpkTool, RefusesBadInputWithoutWritingAnything) {
    TempDir dir;
    const std::string settings = WriteSettings(dir, "s.xml", "x");
    const std::string notProgram = (dir / "plain.txt").string();
    WriteFile(notProgram, "not a program file");
    const std::string output = (dir / "out").string();
    const std::vector<std::vector<std::string>> cases{
        {"attach", notProgram, output, settings},
        {"attach", LAUNCHER_PATH, output, (dir / "missing.xml").string()},
        {"attach", LAUNCHER_PATH, output},
        {"container", "--header=X", output, settings},
        {"unknown", output, settings},
    };
    for (const auto& args : cases) {
        EXPECT_NE(RunTool(args), 0) << args[0] << " " << args[1];
        // All cases share one output path, so a file left by one case also fails those after it.
        EXPECT_FALSE(std::filesystem::exists(output)) << args[0] << " " << args[1];
    }
}

} // namespace
