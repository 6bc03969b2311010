#pragma once
// The launcher's hand-over to a newer copy of itself, as three start-up modes chosen by a switch on the command
// line (the switch texts are stored masked and compared ignoring case on their three characters):
//
//   replace <pid> <old launcher path>   run by the downloaded copy in DownloadTemp: waits for the old launcher
//                                       to end, puts itself in its place and starts it there with the resume
//                                       switch; the copy then ends
//   cleanup <pid> <file path>           waits for that process to end and deletes the file; the run goes on
//   resume                              the run goes on without looking for a newer launcher
//
// The process id and the path travel as separate arguments of a process started without a shell, so a path
// with blanks stays one argument.
//
// Start-up order: parse the command line (ParseHandOverCommand); for replace and cleanup load the settings and
// open the log first; then RunHandOverCommand. Exit: end the program with exitCode. Continue: go on with the
// normal run (after resume: launch mode 1 and the returned login command).
#include <string>
#include <vector>

enum class HandOverMode { None, Replace, Cleanup, Resume };

struct HandOverCommand {
    HandOverMode mode = HandOverMode::None;
    unsigned processId = 0; // 0 when the argument holds no digits
    std::wstring path;
};

// Reads the arguments after the program name. A replace or cleanup switch without both a process id and a
// path is no hand-over command (logged).
HandOverCommand ParseHandOverCommand(const std::vector<std::wstring>& args);

struct HandOverOutcome {
    bool exitProgram = false; // replace: the program ends here
    int exitCode = 0;
    bool resumed = false;      // resume: launch mode 1, the self-update check is skipped
    std::wstring loginCommand; // resume: the login command the previous run left in the environment
};

// Runs the mode. launcherFileName is the launcher file name of the loaded settings (empty when none loaded).
HandOverOutcome RunHandOverCommand(const HandOverCommand& command, const std::wstring& launcherFileName);

// The switches as text (for the hand-over's own start and for tests).
std::wstring ReplaceSwitchText();
std::wstring CleanupSwitchText();
std::wstring ResumeSwitchText();

// Starts `executable` with the switch, this process's id and launcherPath as three arguments, trying again for a
// short while when the file is still open for writing somewhere; 1 when it started, 0 (logged) when not.
int RunNewLauncherFromTemp(const std::wstring& launcherPath, const std::wstring& switchText,
                           const std::wstring& executable, const std::wstring& launcherFileName);
int StartNewLauncherReplace(const std::wstring& launcherPath, const std::wstring& newExecutable,
                            const std::wstring& launcherFileName);
int StartNewLauncherCleanup(const std::wstring& launcherPath, const std::wstring& executable,
                            const std::wstring& launcherFileName);

// Waits for the process to end (500 ms when the id is 0 or cannot be watched; no wait when it has ended).
void WaitForProcessEnd(unsigned processId);

// The replace mode: waits for processId, renames oldPath to oldPath + ".TMP", copies this program over the
// target (oldPath's folder + launcherFileName, or oldPath when the name is empty), deletes the ".TMP" file and
// starts the target with startSwitch. True on success. When the copy fails the old launcher is renamed back to
// oldPath, the error is shown in a message box and the old launcher is started again with startSwitch.
bool ReplaceOldLauncher(unsigned processId, const std::wstring& oldPath, const std::wstring& launcherFileName,
                        const std::wstring& startSwitch);
// The cleanup mode: waits for processId and deletes path; a path that does not exist counts as deleted.
bool DeleteTempLauncher(unsigned processId, const std::wstring& path);
