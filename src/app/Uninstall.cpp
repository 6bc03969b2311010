#include "app/Uninstall.h"

#include "app/OrvanceApp.h"
#include "core/files/FileCopy.h"
#include "core/files/FileUtil.h"
#include "core/files/ModulePath.h"
#include "core/files/ShellUtil.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/settings/TextTable.h"
#include "core/system/ProcessStart.h"
#include "core/system/Shortcuts.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "platform/msg/MessageBox.h"
#include "platform/os/Folders.h"
#include "platform/os/Registry.h"
#include "platform/os/Spawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Paths cross into std::filesystem as UTF-8 bytes: its own wide conversion depends on the C locale.
std::wstring Wide(const fs::path& path) {
    return Utf8ToWide(path.string());
}
fs::path PathOf(const std::wstring& path) {
    return fs::path(WideToUtf8(path));
}

// The folders the launcher makes in its folder and fills with its own files only, and the icon file its
// shortcuts show. Besides these the remover deletes the launcher file, its ".TMP" leftover and the
// "VudazezoreLog_*" files of "Log"; "Log", "data" and the folder itself go only when empty afterwards.
constexpr const char* kLauncherMadeEntries[] = {"DownloadTemp", "data/SvrListBak", "data/recent", kLauncherIconFile,
                                                nullptr};

std::wstring TableText(size_t index) {
    const LangTextTable& table = GetTextTable();
    return index < table.size() ? table[index] : std::wstring();
}

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

std::string SystemErrorText(const std::error_code& error) {
    return error.message();
}

void LogFailure(const std::wstring& what, const std::string& path, const std::string& reason) {
    LogLine(L"卸载: " + what + L"失败: " + Utf8ToWide(path) + L" (" + Utf8ToWide(reason) + L")");
}

// Waits until the process has ended, at most `limitMs`; true when it has (or never existed).
bool WaitForProcessEnd(pid_t pid, int limitMs) {
    if (pid <= 0)
        return true;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd waiting = {fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&waiting, 1, limitMs);
    } while (ready < 0 && errno == EINTR);
    close(fd);
    return ready > 0;
}

// Removes an entry below the launcher folder without following links: a linked folder on the way (a "data" or
// "Log" that points elsewhere) stops it, and a link at the end goes as a link.
void RemoveInLauncherFolder(const fs::path& folder, const std::string& relative) {
    if (!RemoveBelowFolder(Wide(folder), Utf8ToWide(relative)))
        LogFailure(L"删除", (folder / relative).string(), "a linked folder on the way, or the removal failed");
}

// Removes an empty folder; a folder with content stays (and that is logged).
void RemoveIfEmpty(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)))
        return;
    if (!fs::is_empty(folder, error)) {
        LogLine(L"卸载: 目录中还有其他文件, 保留: " + Wide(folder));
        return;
    }
    if (!fs::remove(folder, error))
        LogFailure(L"删除目录", folder.string(), SystemErrorText(error));
}

} // namespace

bool IsRemovableFolder(const std::wstring& folder) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(PathOf(folder), error);
    if (error || !path.is_absolute() || path == path.root_path())
        return false;
    const fs::path home = fs::weakly_canonical(fs::path(platform::HomeDir()), error);
    if (!error && !home.empty()) {
        // The home folder and every folder above it stay.
        auto mismatch = std::mismatch(path.begin(), path.end(), home.begin(), home.end());
        if (mismatch.first == path.end())
            return false;
    }
    return true;
}

int RunUninstaller(COrvanceApp& app) {
    const std::wstring shortcutName = Gb18030ToWide(GetShortcutNameOf(app.m_strLauncherPath));
    // The second button (No) is the default, so a question nobody answers uninstalls nothing.
    const int answer = MessageBox(nullptr, TableText(1) + shortcutName, TableText(2), MB_YESNO | MB_DEFBUTTON2);
    if (answer != IDYES) {
        LogLine(L"卸载: 玩家选择不卸载");
        return 0;
    }
    const std::wstring listGroup = Gb18030ToWide(GetListGroupFromUrl(GetOemSvrlstUrlOf(app.m_strLauncherPath)));
    DeleteDesktopShortcutsTo(app.m_strLauncherPath);

    const std::wstring menu = GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"/程序";
    if (!shortcutName.empty()) {
        CFilePathMgr::RemoveDirOrFile(ShortcutFilePath(menu + L"/" + shortcutName + L".lnk"), true, {});
        CFilePathMgr::RemoveDirOrFile(ShortcutFilePath(menu + L"/卸载" + shortcutName + L".lnk"), true, {});
    }
    RemoveIfEmpty(PathOf(menu));
    const LSTATUS deleted = RegDeleteKeyW(HKEY_LOCAL_MACHINE, UninstallKeyPath(listGroup).c_str());
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
        LogLine(L"卸载: 删除卸载项失败: " + std::to_wstring(deleted));

    // The copy lives in a folder of its own, so nobody else's file in the temporary folder is overwritten.
    std::string folderTemplate = TempFolder() + "/vudazezore-remover-XXXXXX";
    if (mkdtemp(folderTemplate.data()) == nullptr) {
        LogFailure(L"创建临时目录", folderTemplate, std::strerror(errno));
        return 0;
    }
    const fs::path copy = fs::path(folderTemplate) / WideToUtf8(app.m_strLauncherName);
    std::error_code error;
    if (!CopyFileContents(WideToUtf8(app.m_strLauncherPath), copy, error)) {
        LogFailure(L"复制登录器", copy.string(), SystemErrorText(error));
        return 0;
    }
    // The remover runs in a session of its own: the uninstaller's terminal may close when the uninstaller ends.
    platform::SpawnRequest remover;
    remover.program = copy.string();
    remover.arguments = {"TMP", std::to_string(getpid()), WideToUtf8(app.m_strLauncherPath)};
    remover.workingDirectory = copy.parent_path().string();
    remover.newSession = true;
    int spawnError = 0;
    if (!platform::SpawnProcess(remover, &spawnError))
        LogFailure(L"启动删除程序", copy.string(), std::strerror(spawnError));
    return 0;
}

int RunTempRemover(const std::wstring& argumentText) {
    if (argumentText.size() <= 4)
        return 0;
    const std::vector<std::wstring> args = SplitCommandLine(argumentText);
    const pid_t uninstaller = args.size() > 1 ? static_cast<pid_t>(std::wcstol(args[1].c_str(), nullptr, 10)) : 0;
    if (!WaitForProcessEnd(uninstaller, kRemoverWaitMs))
        LogLine(L"卸载: 等待卸载程序结束超时, 继续");

    // The copy this remover runs from, and its private folder, go first: the running image stays valid.
    const fs::path self(WideToUtf8(GetModuleFileNameStr()));
    std::error_code error;
    if (self.parent_path().filename().string().rfind("vudazezore-remover-", 0) == 0) {
        fs::remove(self, error);
        fs::remove(self.parent_path(), error);
    }
    if (args.size() < 3) {
        LogLine(L"卸载: 没有登录器路径");
        return 1;
    }
    const fs::path launcher(WideToUtf8(args[2]));
    // Only a launcher file of the same name as this copy is deleted; anything else named here stays.
    if (launcher.filename() != self.filename() || !launcher.is_absolute()) {
        LogLine(L"卸载: 不是登录器文件, 不删除: " + args[2]);
        return 1;
    }
    if (fs::is_regular_file(fs::symlink_status(launcher, error)) && !fs::remove(launcher, error))
        LogFailure(L"删除登录器", launcher.string(), SystemErrorText(error));
    fs::remove(fs::path(launcher.string() + ".TMP"), error);

    const fs::path folder = launcher.parent_path();
    if (!IsRemovableFolder(Wide(folder))) {
        LogLine(L"卸载: 目录不能删除: " + Wide(folder));
        return 1;
    }
    for (const char* const* entry = kLauncherMadeEntries; *entry != nullptr; ++entry)
        RemoveInLauncherFolder(folder, *entry);
    // The log folder keeps whatever is not a launcher log; a linked log folder is not looked into.
    for (const std::wstring& name : ListBelowFolder(Wide(folder), L"Log")) {
        if (name.rfind(L"VudazezoreLog_", 0) == 0)
            RemoveInLauncherFolder(folder, "Log/" + WideToUtf8(name));
    }
    RemoveIfEmpty(folder / "Log");
    RemoveIfEmpty(folder / "data");
    RemoveIfEmpty(folder);
    return 1;
}
