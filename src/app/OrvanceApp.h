#pragma once
// The application object: one per process (`theApp`). Its InitInstance is the whole start-up of the launcher:
// crash handler, text table, the temporary remover, paths and machine identity, the single-instance lock,
// environment and command line (some modes end the process there), libcurl, and then one of three branches:
// uninstall, the registration window or the normal run. It also holds the program-wide state other parts read.
#include "core/system/SingleInstance.h"
#include "ui/LayoutFile.h"
#include "update/LauncherAppState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CUpdateSetting;

using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

class COrvanceApp {
public:
    COrvanceApp();
    ~COrvanceApp();
    COrvanceApp(const COrvanceApp&) = delete;
    COrvanceApp& operator=(const COrvanceApp&) = delete;

    // The process's arguments (argv[1] on), as main() received them. They are joined into the argument text the
    // command line is read from: blanks between them, an empty argument or one holding a blank put in quotes.
    void SetArguments(int argc, const char* const* argv);
    // The argument text (everything after the program path) and the whole command line (the program path in
    // quotes, a blank, the argument text).
    const std::wstring& ArgumentText() const { return m_argumentText; }
    std::wstring CommandLine() const;

    // The whole start-up. FALSE after every branch that has finished its work; TRUE only after the temporary
    // remover. Does not return when the settings cannot be loaded (exit code -1, see OpenLogAndLoadSettings).
    BOOL InitInstance();
    // Gives up the single-instance lock, deletes the settings; returns the process's exit code (0).
    int ExitInstance();

    // Paths, client folder and the attached settings document. No result.
    void SetupPaths();
    // Loads the attached settings into m_pUpdateSetting; unless settingsOnly, also opens the log file in
    // "<program folder>/Log" (emptied first when larger than 307,200 bytes) and writes the run header.
    // TRUE when loaded. A missing or broken settings document shows a message and ends the process with
    // exit code -1, so it never returns FALSE.
    BOOL OpenLogAndLoadSettings(bool settingsOnly);
    // Runs the first-run installer; true when it ended with OK (see AppSeams::runInstallDialog).
    bool RunInstallDialog();
    // Reads the environment values of the refresh folder, conversion files and download time-out. Always TRUE.
    BOOL ReadEnvironment();
    // TRUE: go on with the start-up; FALSE: a mode of the command line has done its work, the process ends.
    BOOL ParseCommandLine();
    // The skin start-up: the skin source and the 14 window layouts (from the skin folder, else the resources),
    // installed for the windows. TRUE when every layout loaded; the start-up does not look at the result.
    BOOL InitSkin();
    // Closes the single-instance lock when one is held and forgets it (before another launcher copy starts).
    void CloseInstanceMutex();

    // Members, in the order of the application object. Wide texts are std::wstring, narrow texts GB18030.
    std::wstring m_strSvrListRefreshDir; // target of the server-list refresh mode (environment)
    std::wstring m_strConvertFileA;      // the two files of the file-conversion mode (environment)
    std::wstring m_strConvertFileB;
    std::wstring m_strLauncherPath; // full path of the running program file
    std::wstring m_strLauncherName; // its file name with extension
    std::wstring m_strClientDir;    // the game client folder; may be empty
    std::wstring m_strAppDir;       // the folder of the program file, without a trailing '/'
    InstanceMutexHandle m_hInstanceMutex; // the single-instance lock; null when none is held
    uintptr_t m_gdiplusToken = 0;         // drawing library token; 0 until the windows start it
    std::array<WindowLayout, 14> m_WindowLayouts;
    int m_bSkipLauncherCheck = 0; // non-zero: the update engine does not look for a newer launcher
    int m_bKeepWorkFiles = 0;     // non-zero: the update engine keeps the work files it downloaded
    // The update engine's name for the same flag: keep DownloadTemp and every downloaded file.
    int& m_KeepDownloadTemp = m_bKeepWorkFiles;
    int m_bRegisterWndMode = 0;               // run the stand-alone registration window
    int m_bUninstallMode = 0;                 // run the uninstaller
    CUpdateSetting* m_pUpdateSetting = nullptr; // owned; created by the first settings load
    std::string m_strSettingXml;              // the settings text of the attached document
    int m_bSvrListMarked = 0;                 // the loaded server list carried its marker
    // The address typed into the server-address dialog; the game start reads it on another thread.
    LockedValue<std::string>& m_strNewServerAddr = GetLauncherAppState().serverAddress;
    std::string m_strGlobalConfig;            // the attached document's second text (built-in server list)
    std::string m_strSvrListVer;              // "ver" of the last parsed server list
    std::wstring m_strLoginCmd;               // the login command the game is started with; never logged
    int m_nDownloadTimeout = 0;               // when not 0, replaces the configured download time-outs
    std::string m_strErrCheckArg;             // handed from the main dialog to the game check
    int m_nExitCode = 0;                      // the process exit status: not 0 when the run could not do its job
    int m_nAutoRepairCount = 0;               // automatic repairs the game start made in this process

private:
    bool RunServerListRefresh();
    void MaybeUnpackMiniClient(bool& installed);
    BOOL RunRegisterWindowBranch();
    BOOL RunNormal();

    std::wstring m_argumentText;
};

// The one application object.
extern COrvanceApp theApp;

// Points the layout loader's failure lines (g_LogSink) at the log: the log file once it is open, until then the
// debugger output only.
void InstallLayoutLogSink();
// The program file's name without folder and without its last extension ("a.b.exe" gives "a.b").
std::wstring ProgramBaseName(const std::wstring& programPath);
// The client folder of a program folder: the folder itself when it holds "Resource3D/Setting" or is not named
// "DownloadTemp" (letter case ignored); otherwise its parent when that holds "Resource3D/Setting", else empty.
std::wstring ClientFolderOf(const std::wstring& programFolder);
