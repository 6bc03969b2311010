// The difference workers of the content phases (worker thread): compare a published list with the installed
// one, keep what must be brought in and start the per-file loop, or run the finishing step when nothing is to do.
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"
#include "update/formats/PatchLastError.h"

namespace {

bool UsableResourceId(const std::string& id) {
    return !id.empty() && id != "0" && id != "-1";
}

} // namespace

bool CUpdateMgr::RunComparison(UpdateKind kind) {
    m_FilePhase.ResetSkipped();
    switch (kind) {
    case UpdateKind::Client:
        return DiffClientVersion(m_DownloadTempDir + L"full.txt");
    case UpdateKind::AgentResources:
        return DiffAgentResources();
    case UpdateKind::Extra:
        return DiffExtraVersion();
    case UpdateKind::None:
        break;
    }
    return false;
}

std::string CUpdateMgr::AgentResourceId() const {
    if (m_pSelectedServer != nullptr && UsableResourceId(m_pSelectedServer->userresourceid))
        return m_pSelectedServer->userresourceid;
    return m_Config.userresourceid;
}

std::wstring CUpdateMgr::AgentResourceDir() const {
    const std::string id = AgentResourceId();
    if (!IsSafePathSegment(id)) {
        LogLine(L"代理资源目录名无效: " + Gb18030ToWide(id));
        return {};
    }
    std::wstring folder = GetProgramFolder() + L"/Resource3D/UserResource/" + Gb18030ToWide(id) + L"/";
    GetFullPath(folder, L"");
    return folder;
}

bool CUpdateMgr::PrepareDiffMap() {
    m_FilePhase.KeepChangedEntries();
    return true;
}

void CUpdateMgr::PostEmptyFileBar() {
    PostTo(m_pProgressDlg, kMsgBarRange, kBarFile, 0);
    PostTo(m_pProgressDlg, kMsgBarPos, kBarFile, 0);
    PostTo(m_pProgressDlg, kMsgBarPos, kBarOverall, m_FilePhase.DoneCount());
}

bool CUpdateMgr::CompareWithInstalledList(const std::wstring& publishedPath) {
    if (m_FilePhase.Compare(publishedPath))
        return true;
    // A bad published list (an error page, say) says nothing about what is installed: the installed list stays,
    // and the failed list stage takes the next mirror or tells the player that the list did not parse.
    SetStatusText(GetPatchLastError());
    m_DLMgr.m_lastResult.exchange(kDlParseFailed);
    return false;
}

bool CUpdateMgr::DiffClientVersion(const std::wstring& publishedPath) {
    ResetProgress();
    m_FilePhase.Reset(GetProgramFolder() + L"/vkr_ver.dat");
    if (!CompareWithInstalledList(publishedPath))
        return false;
    if (!m_FilePhase.HasChanges()) {
        PostEmptyFileBar();
        FinishClientUpdate(1, 0);
        return true;
    }
    return StartDiffDownloadsFrom(BuildClientFileBaseUrls(), FileStageOf(UpdateKind::Client));
}

bool CUpdateMgr::DiffAgentResources() {
    m_FilePhase.Clear();
    ResetProgress();
    const std::string id = AgentResourceId();
    const std::wstring folder = AgentResourceDir();
    if (folder.empty()) {
        SetStatusText(L"代理资源目录名无效");
        m_DLMgr.m_lastResult.exchange(kDlCannotCreate);
        return false;
    }
    m_InstallRoot = folder;
    const std::wstring installed = folder + L"agentresourcefilelist.txt";
    m_FilePhase.Reset(installed);
    const std::wstring published = m_DownloadTempDir + L"agentresourcefilelist.txt";
    if (FileExists(installed) && FileMd5Hex(installed) == FileMd5Hex(published)) {
        SetStatusText(L"新旧版本一样,无需更新!");
        PostEmptyFileBar();
        FinishAgentResourceUpdate();
        return true;
    }
    SetStatusText(L"产生版本差异列表!");
    if (!CompareWithInstalledList(published))
        return false;
    if (!m_FilePhase.HasChanges()) {
        PostEmptyFileBar();
        FinishAgentResourceUpdate();
        return true;
    }
    std::string list;
    MultiUrlCfg servers(m_Config.miniclient);
    for (std::string server = servers.Next(); !server.empty(); server = servers.Next()) {
        while (!server.empty() && server.back() == '/')
            server.pop_back();
        std::string url = server + "/UserResource/" + id + "/";
        NormalizeUrl(url, "");
        list += url + ";";
    }
    return StartDiffDownloadsFrom(list, FileStageOf(UpdateKind::AgentResources));
}

bool CUpdateMgr::DiffExtraVersion() {
    ResetProgress();
    const std::wstring installed = m_ExtraResDir + L"filelist.txt";
    m_FilePhase.Reset(installed);
    const std::wstring published = m_DownloadTempDir + L"filelist.txt";
    if (m_ExtraResDir.empty()) {
        SetStatusText(L"附加资料目录名无效");
        m_DLMgr.m_lastResult.exchange(kDlCannotCreate);
        return false;
    }
    if (FileExists(installed) && FileMd5Hex(installed) == FileMd5Hex(published)) {
        SetStatusText(L"新旧版本一样,无需更新!");
        PostEmptyFileBar();
        FinishOemUpdate(0);
        return true;
    }
    SetStatusText(L"产生版本差异列表!");
    if (!CompareWithInstalledList(published))
        return false;
    if (!m_FilePhase.HasChanges()) {
        PostEmptyFileBar();
        FinishOemUpdate(0);
        return true;
    }
    while (!m_DiffBaseUrl.empty() && (m_DiffBaseUrl.back() == '/' || m_DiffBaseUrl.back() == '\\'))
        m_DiffBaseUrl.pop_back();
    return StartDiffDownloads();
}

bool CUpdateMgr::StartDiffDownloadsFrom(const std::string& bases, UpdateStage stage) {
    m_DiffBaseUrls = MultiUrlCfg(bases);
    m_DiffBaseUrl = m_DiffBaseUrls.Next();
    if (m_DiffBaseUrl.empty()) {
        // The stage failure now reports the phase; the list stage must not fail as well.
        PostStageResult(0, stage);
        return true;
    }
    return StartDiffDownloads();
}

bool CUpdateMgr::StartDiffDownloads() {
    m_FilePhase.ResetCounts();
    SetStatusText(L"版本差异产生完成,准备下载!");
    PostTo(m_pProgressDlg, kMsgSizeDisplay, 0, 1);
    if (m_StopRequested.load() != 0)
        return false;
    m_Phase = UpdatePhase::Files;
    // The list on disk may still name the old forms of the files about to change: from now on it names only
    // the unchanged entries and the files handled so far.
    m_FilePhase.Begin();
    PostTo(m_pProgressDlg, kMsgBarRange, kBarFile, 0);
    PostTo(m_pProgressDlg, kMsgBarPos, kBarFile, 0);
    PostTo(m_pProgressDlg, kMsgBarRange, kBarOverall, m_FilePhase.TotalCount());
    PostTo(m_pProgressDlg, kMsgBarPos, kBarFile, 0);
    PostTo(m_pProgressDlg, kMsgBarPos, kBarOverall, m_FilePhase.DoneCount());
    DownloadNextDiffFile(L"");
    return true;
}
