// Download submission and the download callbacks: every transfer of the engine ends as a stage result.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "net/DownloadAgent.h"
#include "net/HttpClientOptions.h"
#include "platform/msg/MessageBox.h"
#include "update/DownloadBounds.h"
#include "update/RequestToken.h"
#include "update/StageRouting.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"

#include <filesystem>
#include <fmt/format.h>
#include <fmt/xchar.h>

bool CUpdateMgr::PrepareDownloadTemp() {
    std::wstring folder = GetProgramFolder() + L"/DownloadTemp/";
    GetFullPath(folder, L"");
    m_DownloadTempDir = folder;
    std::error_code error;
    if (!std::filesystem::is_directory(WideToUtf8(folder), error))
        CreateDirectories(folder, false);
    if (!std::filesystem::is_directory(WideToUtf8(folder), error)) {
        ShowMessage(0, L"临时目录不存在,并且创建失败!点[跳过更新]继续游戏或者下载最新登录器!", L"", MB_OK, 1);
        return false;
    }
    return true;
}

void CUpdateMgr::StartDownload(std::string url, const std::wstring& fileName, const std::wstring& label,
                               const std::string& extraText, int64_t maxBytes) {
    PostBar(kMsgBarRange, kBarFile, 0);
    PostBar(kMsgBarPos, kBarFile, 0);
    m_DLMgr.QueueTask(NewDownloadTask(std::move(url), fileName, label, extraText, maxBytes));
}

TaskInfoD CUpdateMgr::NewDownloadTask(std::string url, const std::wstring& fileName, const std::wstring& label,
                                      const std::string& extraText, int64_t maxBytes) {
    NormalizeUrl(url, "");
    // The folder is made when the phase starts; a transfer creates it again if it went missing since.
    if (m_DownloadTempDir.empty())
        PrepareDownloadTemp();
    TaskInfoD task;
    task.label = label;
    task.tag = static_cast<int>((static_cast<unsigned>(m_Phase.load()) & 0xFFFFu) << 16);
    task.url = std::move(url);
    task.fileName = fileName;
    task.folder = m_DownloadTempDir;
    task.extraText = extraText;
    task.maxBytes = maxBytes;
    // Progress needs no callback: the timer shows the bytes received.
    auto notify = [this](NotifyD& notification, TaskInfoD& finished) { OnDownloadNotify(notification, finished); };
    task.onNotify[kNotifySize] = notify;
    task.onNotify[kNotifyFinished] = notify;
    task.onTimer = [this](DownloadAgent& agent, TaskInfoD& running) { OnDownloadProgress(agent, running); };
    return task;
}

void CUpdateMgr::OnDownloadNotify(NotifyD& notification, TaskInfoD& task) {
    if (notification.agent == nullptr)
        return;
    switch (notification.kind) {
    case kNotifySize:
        // The bar shows the size at the timer's next tick: a post from here would wake the window's thread for a
        // file that is often complete before it has drawn.
        LogLine(fmt::format(L"File: {}, FileSize:{} ", task.fileName, FileBarSize(*notification.agent)));
        break;
    case kNotifyFinished:
        if (notification.value == 0)
            OnDownloadComplete(task);
        else
            OnDownloadFailed(notification, task);
        break;
    default:
        break;
    }
}

int64_t CUpdateMgr::FileBarSize(const DownloadAgent& agent) {
    const int64_t size = agent.fileSize.load();
    return size == -1 ? 0 : size;
}

void CUpdateMgr::OnDownloadProgress(DownloadAgent& agent, TaskInfoD&) {
    // A range is posted only when it changes, and a new range posts the position again.
    if (agent.sizeKnown.load())
        PostBar(kMsgBarRange, kBarFile, FileBarSize(agent));
    PostBar(kMsgBarPos, kBarFile, agent.GetReceivedBytes());
    PostBar(kMsgBarPos, kBarOverall, m_FilePhase.DoneCount());
}

UpdateStage CUpdateMgr::RouteDownload(const std::wstring& fileName) const {
    return RouteFinishedDownload(m_UpdateKind.load(), m_Phase.load(), fileName, LauncherFileName(), m_CurrentFileName);
}

void CUpdateMgr::LogStrayDownload(const std::wstring& fileName) const {
    LogLine(fmt::format(L"文件: {} 不属于当前更新阶段(类型 {}, 阶段 {})", fileName,
                        static_cast<int>(m_UpdateKind.load()), static_cast<int>(m_Phase.load())));
}

void CUpdateMgr::OnDownloadComplete(TaskInfoD& task) {
    LogLine(fmt::format(L"文件: {} 下载完成！", task.fileName));
    if (task.sequence != 0) {
        m_FileFetches.TransferEnded(task.sequence, true, kDlSuccess, task.targetPath);
        return;
    }
    const UpdateStage stage = RouteDownload(task.fileName);
    if (stage != UpdateStage::None) {
        PostStageResult(1, stage);
        return;
    }
    // A file the update does not wait for in its current state: the step that waits fails rather than stalls.
    const UpdateStage awaited = StageAwaitedBy(m_UpdateKind.load(), m_Phase.load());
    LogStrayDownload(task.fileName);
    // The file walk waits only for its own fetches, which always report their end.
    if (awaited != UpdateStage::None && m_Phase.load() != UpdatePhase::Files)
        FailStageWithoutTransfer(awaited, kDlNoResult);
}

void CUpdateMgr::OnDownloadFailed(NotifyD& notification, TaskInfoD& task) {
    const int result = static_cast<int>(notification.value);
    if (task.sequence != 0 && !m_FileFetches.IsQueued(task.sequence))
        return; // a dropped fetch, cancelled or failed after the walk let go of it
    const bool sized = notification.agent != nullptr && notification.agent->sizeKnown.load();
    SetStatusText(fmt::format(L"文件: {} {},下载失败！ 错误：{}", task.fileName, sized ? L"存在" : L"不存在",
                              DownloadResultText(result)));
    if (task.sequence != 0) {
        m_FileFetches.TransferEnded(task.sequence, false, result, task.targetPath);
        return;
    }
    UpdateStage stage = RouteDownload(task.fileName);
    if (stage == UpdateStage::None) {
        stage = StageAwaitedBy(m_UpdateKind.load(), m_Phase.load());
        LogStrayDownload(task.fileName);
    }
    if (stage != UpdateStage::None)
        PostStageResult(0, stage);
}

// The bound of a list the engine downloads, by the stage that waits for it.
static DownloadKind ListDownloadKind(UpdateStage stage) {
    switch (stage) {
    case UpdateStage::ServerList:
        return DownloadKind::ServerList;
    case UpdateStage::ClientVersion:
        return DownloadKind::ClientVersion;
    case UpdateStage::UpdateInfo:
        return DownloadKind::UpdateInfo;
    default:
        return DownloadKind::VersionList;
    }
}

bool CUpdateMgr::DownloadListFile(MultiUrlCfg& urls, const std::wstring& fileName, UpdateStage stage,
                                  const std::wstring& statusText) {
    PrepareDownloadTemp();
    DeleteFileIfExists(m_DownloadTempDir + fileName);
    std::string url = urls.Next();
    if (url.empty()) {
        FailStageOutOfAddresses(urls, stage);
        return false;
    }
    NormalizeUrl(url, "");
    // The empty text first, so a list fetched again shows its text again.
    SetStatusText(L"");
    if (!statusText.empty())
        SetStatusText(statusText);
    SetFileText(fileName);
    PostBar(kMsgBarPos, kBarFile, 1);
    PostBar(kMsgBarPos, kBarOverall, 1);
    AppendTickParam(url);
    DecorateDownloadUrl(url);
    StartDownload(url, fileName, L"", "", DownloadBound(ListDownloadKind(stage)));
    return true;
}

bool CUpdateMgr::DownloadLoginServerList() {
    return DownloadListFile(m_ServerListUrls, L"LoginServerList.xml", UpdateStage::ServerList,
                            L"正在下载登录服务器列表");
}

bool CUpdateMgr::DownloadClientVersion() {
    return DownloadListFile(m_ClientVersionUrls, L"ClientVersion.xml", UpdateStage::ClientVersion,
                            L"正在下载登录服务器列表");
}
