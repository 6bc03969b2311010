// The work behind the installer's page 3: the install and download folders, the web engine package through its
// mirrors, its checks and unpacking, the shortcuts and uninstall entry, and the launcher's move into the install
// folder with the start of the copy there.
#include "core/files/FileUtil.h"
#include "core/files/ShellUtil.h"
#include "core/serverlist/AttachedSettings.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/RunStageRec.h"
#include "core/system/Shortcuts.h"
#include "core/system/SystemUtil.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "net/DownloadFiles.h"
#include "net/HttpClientOptions.h"
#include "platform/msg/Payload.h"
#include "platform/os/FoldCase.h"
#include "ui/MsgBox.h"
#include "update/DownloadBounds.h"
#include "update/UpdateFiles.h"
#include "update/formats/PatchLastError.h"
#include "update/formats/PatchPackFile.h"
#include "windows/InstallChecks.h"
#include "windows/InstallDlg.h"
#include "windows/WindowSeams.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <filesystem>

using namespace install;

namespace {

bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && platform::FoldCase(a) == platform::FoldCase(b);
}

// The folder without trailing separators; the root folder stays "/".
std::wstring TrimFolder(std::wstring folder) {
    while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\'))
        folder.pop_back();
    return folder;
}

std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name) {
    return folder == L"/" ? L"/" + name : folder + L"/" + name;
}

// Puts a copy of `from` at `to` so that `to` never holds a half-written file: the bytes go to a temporary name
// beside it, which is made executable when asked and then renamed into place. False with the error on failure
// (the temporary file is removed then).
bool CopyIntoPlace(const std::wstring& from, const std::wstring& to, bool executable, std::error_code& error) {
    const std::wstring temporary = to + L".part";
    DeleteFileIfExists(temporary);
    const bool done = CopyFileOver(from, temporary, error) && (!executable || MakeExecutable(temporary)) &&
                      RenameFile(temporary, to, error);
    if (!done) {
        if (!error)
            error = std::make_error_code(std::errc::permission_denied);
        DeleteFileIfExists(temporary);
    }
    return done;
}

// The status line from the queue's thread: logged there and posted to the dialog window (a window that is gone
// frees the text).
void PostStatus(HWND dialog, const std::wstring& text) {
    LogLine(text);
    platform::PostWithPayload(dialog, kMsgProgress, kStatusText, std::make_unique<std::wstring>(text));
}

int64_t KnownSize(const DownloadAgent* agent) {
    const int64_t size = agent ? agent->fileSize.load() : -1;
    return size < 0 ? 0 : size;
}

LPARAM BarValue(int64_t value) {
    return static_cast<LPARAM>(std::min<int64_t>(value, INT32_MAX));
}

} // namespace

void CInstallDlg::OnWebEngineNotify(HWND dialog, NotifyD& notification, TaskInfoD& task) {
    const int64_t size = KnownSize(notification.agent);
    if (notification.kind == kNotifySize) {
        LogLine(fmt::format(L"File: {}, FileSize:{}", task.fileName, size));
        ::PostMessage(dialog, kMsgProgress, kBarBounds, BarValue(size));
        ::PostMessage(dialog, kMsgProgress, kBarPosition, 0);
        return;
    }
    if (notification.kind != kNotifyFinished)
        return;
    const int code = static_cast<int>(notification.value);
    if (code != 0) {
        const bool sizeKnown = notification.agent && notification.agent->sizeKnown.load();
        PostStatus(dialog, fmt::format(L"文件: {} {},下载失败! 错误：{}", task.fileName, sizeKnown ? L"存在" : L"不存在",
                                       DownloadResultText(code)));
    }
    if ((task.tag >> 16) == (kRequiredFileTag >> 16)) {
        ::PostMessage(dialog, kMsgProgress, kBarPosition, BarValue(size));
        platform::PostWithPayload(dialog, kMsgJobResult, MAKEWPARAM(code == 0 ? 1 : 0, 0),
                                  std::make_unique<TaskInfoD>(task));
    }
}

void CInstallDlg::OnWebEngineProgress(HWND dialog, DownloadAgent& agent) {
    const int64_t total = KnownSize(&agent);
    ::PostMessage(dialog, kMsgProgress, kBarPosition, BarValue(std::min(total, agent.GetReceivedBytes())));
}

LRESULT CInstallDlg::OnPrepareInstall() {
    CreateDirectories(m_strInstallDir, false);
    // Joined as text: an install folder typed with a trailing separator gives a doubled one, which paths accept.
    m_strTempDir = m_strInstallDir + L"/DownloadTemp/";
    if (PathExists(m_strTempDir)) {
        // Only an empty folder left from before goes; one with files stays and is reused.
        ClearFileAttributes(m_strTempDir);
        std::error_code error;
        std::filesystem::remove(std::filesystem::path(WideToUtf8(m_strTempDir)).parent_path(), error);
    }
    CreateDirectories(m_strTempDir, false);
    RemoveAbandonedDownloads(m_strTempDir);
    SetupHttpDownloadOptions(0);
    m_DLMgr.Start();
    CQzRunStageRec& stages = CQzRunStageRec::GetInstance();
    if (stages.recording()) {
        stages.BeginStage(1);
        stages.EndStage(1, 2);
    }
    DownloadWebEngine();
    DownloadRequiredFiles(false);
    return 0;
}

TaskInfoD CInstallDlg::MakeWebEngineTask(HWND dialog) {
    TaskInfoD task;
    task.label = L"node.dll";
    task.tag = kRequiredFileTag;
    task.fileName = L"node.dll.pz";
    task.folder = m_strTempDir;
    task.mirrors.SetList(AllowedEnginePackMirrors(InstallSettings().m_WebEnginePackUrls));
    task.mirrors.Reset();
    task.url = task.mirrors.Next();
    task.maxBytes = DownloadBound(DownloadKind::EnginePackage);
    // The callbacks run on the queue's thread: they reach the dialog by its handle only.
    const auto notify = [dialog](NotifyD& notification, TaskInfoD& current) {
        OnWebEngineNotify(dialog, notification, current);
    };
    task.onNotify[kNotifySize] = notify;
    task.onNotify[kNotifyFinished] = notify;
    task.onTimer = [dialog](DownloadAgent& agent, TaskInfoD&) { OnWebEngineProgress(dialog, agent); };
    return task;
}

void CInstallDlg::DownloadWebEngine() {
    const std::wstring beside = m_Context.appDir + L"/node.dll";
    if (PathExists(beside)) {
        // The engine beside this launcher goes with it into the install folder, so the installed launcher finds
        // its client complete and does not install again. It is checked like a downloaded one first.
        std::wstring why;
        if (IsLoadableWebEngine(beside, why)) {
            const std::wstring target = JoinFolder(TrimFolder(m_strInstallDir), L"node.dll");
            std::error_code error;
            if (!SamePathIgnoringCase(target, beside) && !CopyIntoPlace(beside, target, false, error))
                LogLine(L"复制 node.dll 到安装目录失败: " + Utf8ToWide(error.message()));
            return;
        }
        LogLine(L"程序目录下的 node.dll 不可用(" + why + L"), 重新下载");
    }
    m_RequiredFiles.push_back(MakeWebEngineTask(m_hWnd));
}

void CInstallDlg::DownloadRequiredFiles(bool retry) {
    if (!retry) {
        if (m_RequiredFiles.empty()) {
            LogLine(L"游戏必要文件下载完毕");
            FinishInstall();
            return;
        }
        m_CurTask = m_RequiredFiles.front();
        PostMessage(kMsgProgress, kBarBounds, 0);
        PostMessage(kMsgProgress, kBarPosition, 0);
        SetStatus(L"正在下载游戏必要文件");
        m_DLMgr.QueueTask(m_CurTask);
        m_RequiredFiles.pop_front();
        return;
    }
    m_CurTask.url = m_CurTask.mirrors.Next();
    if (m_CurTask.url.empty()) {
        // Every mirror failed: the page keeps this text until the player cancels or closes.
        SetStatus(fmt::format(L"游戏必要文件下载失败: {}, ERROR: {}", m_CurTask.label, m_strLastError));
        return;
    }
    PostMessage(kMsgProgress, kBarBounds, 0);
    PostMessage(kMsgProgress, kBarPosition, 0);
    SetStatus(fmt::format(L"正在下载游戏必要文件(第{}次重试)", m_CurTask.mirrors.cursor));
    m_DLMgr.QueueTask(m_CurTask);
}

LRESULT CInstallDlg::OnJobResult(WPARAM wParam, LPARAM lParam) {
    const std::unique_ptr<TaskInfoD> task = platform::TakePayload<TaskInfoD>(static_cast<uintptr_t>(lParam));
    if (!task || HIWORD(wParam) != 0)
        return 0;
    if (LOWORD(wParam) != 0) {
        const bool unpacked = UnpackWebEngine(*task);
        // A package that failed its checks is not kept; the next mirror downloads it again.
        if (!unpacked)
            DeleteFileIfExists(task->folder + task->fileName);
        if (unpacked)
            SetStatus(fmt::format(L"游戏必要文件下载成功：{}", task->label));
        else
            SetStatus(fmt::format(L"游戏必要文件安装失败：{}, 下载错误信息：{}", task->label, m_strLastError));
        // The next file after a success, the next mirror after a failed check or unpack.
        DownloadRequiredFiles(!unpacked);
        return 0;
    }
    m_strLastError = DownloadResultText(m_DLMgr.m_lastResult.load());
    SetStatus(fmt::format(L"游戏必要文件下载失败: {}, ERROR: {}", task->label, m_strLastError));
    DownloadRequiredFiles(true);
    return 0;
}

bool CInstallDlg::UnpackWebEngine(const TaskInfoD& task) {
    SetStatus(L"正在解压安装： " + task.label);
    const std::wstring package = task.folder + task.fileName;
    if (!PathExists(package)) {
        m_strLastError = L"安装包不存在: " + package;
        return false;
    }
    if (task.label != L"node.dll") {
        m_strLastError = L"未知的必要文件: " + task.label;
        return false;
    }
    // Downloaded code runs only when the package is the one the operator published.
    std::string expected = InstallSettings().m_WebEnginePackMd5;
    StrTrim(expected, " \t");
    StrToUpper(expected);
    const std::string actual = task.bodyMd5.empty() ? GetFileMd5Hex(package) : task.bodyMd5;
    if (expected.empty() || actual != expected) {
        m_strLastError = expected.empty() ? L"配置中没有安装包的MD5校验值, 不安装" : L"安装包MD5校验失败, 与配置的不符";
        LogLine(fmt::format(L"网页引擎安装包校验失败: {} (下载的是{}, 应为{})", m_strLastError, Utf8ToWide(actual),
                            Utf8ToWide(expected)));
        return false;
    }
    const std::wstring staging = m_strTempDir + L"node.dll";
    CPatchPackFile reader;
    if (!reader.Unpack(package, staging)) {
        LogLine(L"解包失败: " + task.fileName);
        LogLine(L"错误:" + GetPatchLastError());
        m_strLastError = L"解包失败: " + GetPatchLastError();
        reader.Close(true);
        return false;
    }
    reader.Close(true);
    std::wstring why;
    if (!IsLoadableWebEngine(staging, why)) {
        m_strLastError = L"node.dll 不能在本机使用: " + why;
        LogLine(m_strLastError);
        DeleteFileIfExists(staging);
        return false;
    }
    std::error_code error;
    if (!CopyIntoPlace(staging, JoinFolder(TrimFolder(m_strInstallDir), L"node.dll"), false, error)) {
        m_strLastError = L"复制 node.dll 到安装目录失败: " + Utf8ToWide(error.message());
        LogLine(m_strLastError);
        return false;
    }
    return true;
}

void CInstallDlg::CreateShortcuts() {
    m_strInstallDir = TrimFolder(m_strInstallDir);
    const CUpdateSetting& settings = InstallSettings();
    ShortcutSettings names;
    names.shortcutName = Gb18030ToWide(settings.m_strShortCutName);
    names.listGroup = Gb18030ToWide(GetListGroupFromUrl(settings.m_strOemSvrlstUrl));
    CreateShortcutsAndUninstallEntry(JoinFolder(m_strInstallDir, settings.GetUpdateExeW()), names);
}

int CInstallDlg::RelaunchFromGameDir() {
    LogLine(L"移动登录器,执行新版本");
    const std::wstring folder = TrimFolder(m_strInstallDir);
    const std::wstring target = JoinFolder(folder, InstallSettings().GetUpdateExeW());
    if (SamePathIgnoringCase(target, m_Context.launcherPath))
        return 1;
    CreateDirectories(folder, false);
    CreateDirectories(JoinFolder(folder, L"Resource3D"), false);
    // The player's game settings of an earlier installation stay; the installed-client test needs the file.
    const std::wstring gameSettings = JoinFolder(folder, L"GameStartSetting.xml");
    if (!PathExists(gameSettings))
        WriteStringToFile(gameSettings, "");
    CQzRunStageRec& stages = CQzRunStageRec::GetInstance();
    std::error_code error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!CopyIntoPlace(m_Context.launcherPath, target, true, error))
            continue;
        if (stages.recording())
            stages.EndStage(2, 1);
        if (m_Context.startInstalledLauncher)
            m_Context.startInstalledLauncher(m_Context.launcherPath, target, InstallSettings().GetUpdateExeW());
        if (m_Context.closeInstanceMutex)
            m_Context.closeInstanceMutex();
        GetWindowSeams().endProcess(-1);
        return 1;
    }
    if (stages.recording())
        stages.EndStage(2, 2);
    const std::wstring message = L"复制登录器到游戏目录失败!请自行复制!\r\n" +
                                 FormatSystemError(static_cast<uint32_t>(error.value()), L"", L"\r\n");
    LogLine(message);
    ShowMsgBox(this, message, true);
    OpenFolderInExplorer(folder, false);
    return 0;
}

void CInstallDlg::FinishInstall() {
    const std::wstring target =
        JoinFolder(TrimFolder(m_strInstallDir), InstallSettings().GetUpdateExeW());
    // Desktop shortcuts of an older launcher of another name at the target go before the new ones are made.
    if (!SamePathIgnoringCase(target, m_Context.launcherPath) && !IsSameShortcutName(target, m_Context.launcherPath))
        DeleteDesktopShortcutsTo(target);
    CreateShortcuts();
    const int result = RelaunchFromGameDir();
    if (m_pParentWnd)
        m_pParentWnd->PostMessage(kMsgStopInstall, 1, result);
}
