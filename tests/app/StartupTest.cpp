// The application object's start-up pieces in this process: the command line and environment, the client
// folder rule, masking of login commands, dump names, the remover's folder guard and the settings failure.
#include "app/AppSeams.h"
#include "app/CrashHandler.h"
#include "app/OrvanceApp.h"
#include "app/Uninstall.h"
#include "core/system/ProcessStart.h"
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/MaskedTexts.h"
#include "core/text/TextConv.h"
#include "core/text/Logger.h"
#include "platform/msg/MessageBox.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/Folders.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// The variable names are kept masked in the program, so the tests unmask the same constants
// instead of spelling the names out.
std::string EnvName(const MaskedText& masked) {
    return WideToUtf8(UnmaskWide(masked));
}

// The text of a saved settings file, as the attached document carries it.
std::string SettingsText() {
    TempDir dir;
    CUpdateSetting settings;
    // This name differs from the program name in the tests, so finding it in a hand-over call
    // shows that it was taken from the settings.
    settings.m_strUpdateExe = "Renamed.exe";
    EXPECT_TRUE(settings.m_ClassInfo.SaveFile((dir / "s.xml").wstring()));
    return testsupport::ReadFile(dir / "s.xml");
}

// Records what the start-up hands over to the self-update seams.
struct HandOverRecorder {
    // The two seams are replaced by functions that only note their arguments, joined with '|', so
    // that no launcher file is replaced or deleted. They hold a pointer to this object, which is
    // why the destructor resets the seams before it goes away.
    HandOverRecorder() {
        AppSeams& seams = GetAppSeams();
        seams.replaceOldLauncher = [this](const std::wstring& name, const std::wstring& resume,
                                          const std::wstring& rest) { calls.push_back(L"replace|" + name + L"|" + resume + L"|" + rest); };
        seams.deleteTempLauncher = [this](const std::wstring& name, const std::wstring& rest) {
            calls.push_back(L"cleanup|" + name + L"|" + rest);
        };
    }
    ~HandOverRecorder() { ResetAppSeams(); }
    std::vector<std::wstring> calls;
};

// One command line and the state expected after it. goesOn is the result of ParseCommandLine:
// false means that the launcher ends instead of starting up. The four numbers are compared with
// the flags of the application object.
struct ParseCase {
    const char* name;
    std::vector<const char*> argv; // after the program
    bool goesOn;
    int keepWorkFiles;
    int skipLauncherCheck;
    int registerWindow;
    int uninstall;
    std::wstring loginCommand;
    std::wstring handOver; // the seam call, when one is expected
};

// The table covers the edges of switch matching: case is ignored, quotes are dropped, a longer
// word such as "DELETE" or "sl3x" matches by its first three letters, and "KP" is too short to
// match. Unknown text changes nothing and the start-up goes on.
TEST(CommandLine, SwitchesSetTheirFlagsOrEndTheStartUp) {
    const std::string loginVariable = EnvName(kMaskedLoginCommandSwitch);
    // Cleared first, so that the value found after the loop can only come from the login case in
    // the table. The two cases behind that one run with the variable set and still expect no login
    // command: an ordinary start does not pick it up.
    unsetenv(loginVariable.c_str());
    const ParseCase cases[] = {
        {"no arguments", {}, true, 0, 0, 0, 0, L"", L""},
        {"blanks only", {"  "}, true, 0, 0, 0, 0, L"", L""},
        {"two characters", {"KP"}, true, 0, 0, 0, 0, L"", L""},
        {"keep files", {"kpf"}, true, 1, 0, 0, 0, L"", L""},
        {"second launch mode", {"SL2"}, true, 1, 1, 0, 0, L"", L""},
        {"third launch mode, more text", {"sl3x", "y"}, true, 1, 1, 0, 0, L"", L""},
        {"registration window", {"REG"}, true, 0, 0, 1, 0, L"", L""},
        {"uninstall, any case, quoted", {"\"dEl\""}, true, 0, 0, 0, 1, L"", L""},
        {"uninstall by prefix", {"DELETE"}, true, 0, 0, 0, 1, L"", L""},
        {"replace without text", {"RPL"}, false, 0, 0, 0, 0, L"", L""},
        {"replace", {"rpl", "/old/Vudazezore.exe"}, false, 0, 0, 0, 0, L"",
         L"replace|Renamed.exe|RSM|/old/Vudazezore.exe"},
        {"clean-up without text", {"CLN "}, false, 0, 0, 0, 0, L"", L""},
        {"clean-up", {"CLN", "/tmp/copy"}, true, 0, 0, 0, 0, L"", L"cleanup|Renamed.exe|/tmp/copy"},
        {"login command keeps the switch", {"login_cmd", "-u", "player"}, true, 0, 0, 0, 0,
         L"login_cmd -u player", L""},
        {"MD5 stamp without a file", {"SETMD5"}, true, 0, 0, 0, 0, L"", L""},
        {"unknown", {"XYZ"}, true, 0, 0, 0, 0, L"", L""},
    };
    const std::string settings = SettingsText();
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder and a new application object for each case keep flags and calls from
        // leaking into the next one.
        HandOverRecorder recorder;
        COrvanceApp app;
        app.m_strSettingXml = settings;
        std::vector<const char*> argv{"Vudazezore.exe"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        app.SetArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(app.ParseCommandLine(), c.goesOn ? TRUE : FALSE);
        EXPECT_EQ(app.m_bKeepWorkFiles, c.keepWorkFiles);
        // Both flags for kept files must move together, so one expected value serves for the two.
        EXPECT_EQ(app.m_KeepDownloadTemp, c.keepWorkFiles);
        EXPECT_EQ(app.m_bSkipLauncherCheck, c.skipLauncherCheck);
        EXPECT_EQ(app.m_bRegisterWndMode, c.registerWindow);
        EXPECT_EQ(app.m_bUninstallMode, c.uninstall);
        EXPECT_EQ(app.m_strLoginCmd, c.loginCommand);
        // The whole list is compared, so a second or unexpected hand-over fails as well.
        EXPECT_EQ(recorder.calls, c.handOver.empty() ? std::vector<std::wstring>{}
                                                     : std::vector<std::wstring>{c.handOver});
    }
    // The login command travels to later launchers of the chain, and the resume switch takes it back.
    const char* set = std::getenv(loginVariable.c_str());
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set, "login_cmd -u player");
    COrvanceApp resumed;
    const char* argv[] = {"Vudazezore.exe", "RSM"};
    resumed.SetArguments(2, argv);
    EXPECT_EQ(resumed.ParseCommandLine(), TRUE);
    EXPECT_EQ(resumed.m_bSkipLauncherCheck, 1);
    EXPECT_EQ(resumed.m_strLoginCmd, L"login_cmd -u player");
    // The variable belongs to the whole process and would otherwise reach later tests.
    unsetenv(loginVariable.c_str());
}

TEST(CommandLine, EnvironmentValuesAreTakenOnlyWhenSetAndShorterThan260) {
    // 260 is the first length that is refused; a value may have at most 259 characters.
    const std::string longValue(260, 'x');
    ScopedEnv refresh(EnvName(kMaskedEnvSvrListRefreshDir), "/lists/");
    ScopedEnv fileA(EnvName(kMaskedEnvConvertFileA), "");
    ScopedEnv fileB(EnvName(kMaskedEnvConvertFileB), longValue);
    ScopedEnv timeout(EnvName(kMaskedEnvDownloadTimeout), "45");
    COrvanceApp app;
    // The fields start with values of their own, which shows that an empty or too long variable
    // leaves the old value in place instead of clearing it.
    app.m_strConvertFileA = L"kept";
    app.m_strConvertFileB = L"kept too";
    EXPECT_EQ(app.ReadEnvironment(), TRUE);
    EXPECT_EQ(app.m_strSvrListRefreshDir, L"/lists/");
    EXPECT_EQ(app.m_strConvertFileA, L"kept");
    EXPECT_EQ(app.m_strConvertFileB, L"kept too");
    EXPECT_EQ(app.m_nDownloadTimeout, 45);
}

// A program folder normally is the client folder itself. When it is named DownloadTemp, in either
// spelling, the parent is taken, but only if it holds Resource3D/Setting; "plain" lacks that, so
// the answer there is empty. "other" shows that a folder with another name is accepted without
// this check.
TEST(StartupPaths, ClientFolderRule) {
    TempDir dir;
    fs::create_directories(dir / "client" / "Resource3D" / "Setting");
    fs::create_directories(dir / "client" / "DownloadTemp");
    // On a file system that tells upper and lower case apart this is a second folder, so both
    // spellings can be tried.
    fs::create_directories(dir / "client" / "downloadtemp");
    fs::create_directories(dir / "plain" / "DownloadTemp");
    fs::create_directories(dir / "other");
    const std::wstring root = dir.wide();
    struct Case {
        std::wstring programFolder;
        std::wstring clientFolder;
    };
    const Case cases[] = {
        {root + L"/client", root + L"/client"},
        {root + L"/client/DownloadTemp", root + L"/client"},
        {root + L"/client/downloadtemp", root + L"/client"},
        {root + L"/plain/DownloadTemp", L""},
        {root + L"/other", root + L"/other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientFolderOf(c.programFolder), c.clientFolder) << WideToUtf8(c.programFolder);
}

// All that follows the switch is hidden, and the number counts the hidden characters with the
// leading blank: " token" gives 6 and " -p secret" gives 10. The switch keeps the case it was
// typed in, and text without the full switch is logged unchanged.
TEST(StartupLog, LoginCommandsAreMaskedFromTheSwitchOn) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"\"/games/Vudazezore.exe\" LOGIN_CMD token", L"\"/games/Vudazezore.exe\" LOGIN_CMD<已隐藏 6 字符>"},
        {L"login_cmd -p secret", L"login_cmd<已隐藏 10 字符>"},
        {L"\"/games/Vudazezore.exe\" KPF", L"\"/games/Vudazezore.exe\" KPF"},
        {L"LOGIN", L"LOGIN"},
    };
    for (const auto& [text, logged] : cases)
        EXPECT_EQ(MaskLoginCommand(text), logged) << WideToUtf8(text);
}

// Only the last extension is removed, so "a.b.exe" keeps "a.b", and both kinds of slash end the
// folder part. Month, day and time are padded to two digits.
TEST(CrashDump, NameFromTheProgramFileAndTheLocalTime) {
    const std::pair<std::string, std::string> cases[] = {
        {"/games/Vudazezore.exe", "Vudazezore_2024_03_05_14_07_09.dmp"},
        {"/games/a.b.exe", "a.b_2024_03_05_14_07_09.dmp"},
        {"C:\\games\\Vudazezore.exe", "Vudazezore_2024_03_05_14_07_09.dmp"},
        {"/games/launcher", "launcher_2024_03_05_14_07_09.dmp"},
    };
    for (const auto& [program, name] : cases)
        EXPECT_EQ(CrashDumpName(program, 2024, 3, 5, 14, 7, 9), name);
    // A program name of 400 characters has to be shortened so that the result stays within 259,
    // one below the Windows path limit of 260.
    EXPECT_LE(CrashDumpName("/" + std::string(400, 'n') + ".exe", 2024, 3, 5, 14, 7, 9).size(), 259u);
}

TEST(Remover, NeverRemovesTheRootTheHomeFolderOrAFolderAboveIt) {
    TempDir dir;
    // HOME points into the temporary folder, so the rule is tested against a made-up home and not
    // the real one.
    ScopedEnv home("HOME", (dir / "home" / "player").string());
    fs::create_directories(dir / "home" / "player" / "games");
    // A trailing slash and ".." must not hide the home folder: "games/.." is the home folder
    // again. A relative path is refused, and a folder below home is the one case that may be
    // removed.
    const std::pair<std::wstring, bool> cases[] = {
        {L"/", false},
        {dir.wide() + L"/home/player", false},
        {dir.wide() + L"/home/player/", false},
        {dir.wide() + L"/home", false},
        {dir.wide() + L"/home/player/games/..", false},
        {L"relative/folder", false},
        {dir.wide() + L"/home/player/games", true},
    };
    for (const auto& [folder, removable] : cases)
        EXPECT_EQ(IsRemovableFolder(folder), removable) << WideToUtf8(folder);
}

TEST(StartupSettings, MissingAttachedSettingsShowTheMessageAndEndWithMinusOne) {
    // The failure ends the process, so it has to happen in a child; the test itself would end with
    // it otherwise.
    testsupport::ChildProcess child([](testsupport::ChildProcess& self) {
        // Takes the place of the message window: it passes the text to the parent process and
        // answers OK at once, so nobody has to press a button.
        class Reporter : public platform::MessageBoxPresenter {
        public:
            explicit Reporter(testsupport::ChildProcess& child) : child_(child) {}
            int Show(const platform::MessageBoxRequest& request) override {
                child_.Tell(WideToUtf8(request.text));
                return IDOK;
            }

        private:
            testsupport::ChildProcess& child_;
        };
        platform::SetMessageBoxPresenter(std::make_shared<Reporter>(self));
        // The texts are loaded first because the message is looked up in this table.
        LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
        COrvanceApp app;
        app.OpenLogAndLoadSettings(false);
        // Reached only if the call above comes back, and the exit code would then be 0 and fail
        // the check below.
        return 0;
    });
    EXPECT_EQ(child.Listen(), "读取附加数据失败!");
    // An exit code keeps only its low 8 bits, so -1 arrives as 255.
    EXPECT_EQ(child.Wait(), 255);
}

} // namespace

namespace {

TEST(StartupLog, LayoutFailuresReachTheDebuggerOnlyUntilTheLogFileIsOpen) {
    TempDir dir;
    std::vector<std::wstring> debugLines;
    // The sink refers to a local list, so the previous one has to be put back before this test
    // returns.
    const platform::DebugSink previous =
        platform::SetDebugSink([&](const std::wstring& line) { debugLines.push_back(line); });
    InstallLayoutLogSink();
    const std::wstring logPath = dir.wide() + L"/launcher.log";
    // An empty path means that no log file is open, so the line goes to the debugger and no file
    // appears.
    SetLogFilePath(L"");
    g_LogSink(L"BtnStart: 加载失败！");
    EXPECT_FALSE(fs::exists(dir / "launcher.log"));
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_NE(debugLines[0].find(L"BtnStart: 加载失败！"), std::wstring::npos);

    SetLogFilePath(logPath);
    g_LogSink(L"BtnClose: 加载失败！");
    // The path is cleared and the log flushed before the file is read, so the check sees the
    // finished content. The file is in GB18030 and is converted for the comparison.
    SetLogFilePath(L"");
    FlushLog();
    EXPECT_NE(Gb18030ToUtf8(testsupport::ReadFile(dir / "launcher.log")).find("BtnClose: 加载失败！"),
              std::string::npos);
    platform::SetDebugSink(previous);
    g_LogSink = nullptr;
}

} // namespace
