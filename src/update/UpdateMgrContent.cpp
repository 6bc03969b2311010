// Steps of the content update (client, agent and Extra phases, repair). Their full forms come with
// those phases; until then each says in the log that it is missing, and the list downloads take the next mirror
// like every list of the engine, so a stage never waits for ever.
#include "update/UpdateMgr.h"

#include "core/text/Logger.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

void LogMissingStep(const wchar_t* step) {
    LogLine(fmt::format(L"{}: 本版本不含此更新步骤", step));
}

} // namespace

void CUpdateMgr::OnUpdateInfoLoaded() {
    LogMissingStep(L"OnUpdateInfoLoaded");
}

void CUpdateMgr::ApplyDownloadedFile() {
    LogMissingStep(L"ApplyDownloadedFile");
}

bool CUpdateMgr::DownloadNextDiffFile(const std::wstring&) {
    LogMissingStep(L"DownloadNextDiffFile");
    return false;
}

bool CUpdateMgr::DownloadUpdateInfo() {
    return DownloadListFile(m_UpdateInfoUrls, L"UpdateInfo.XML", 3, L"");
}

bool CUpdateMgr::DownloadVersionList() {
    return DownloadListFile(m_VersionListUrls, L"full.txt", 6, L"");
}

bool CUpdateMgr::DownloadAgentList() {
    return DownloadListFile(m_AgentListUrls, L"agentresourcefilelist.txt", 7, L"");
}

bool CUpdateMgr::DownloadExtraList() {
    return DownloadListFile(m_ExtraListUrls, L"filelist.txt", 8, L"");
}

void CUpdateMgr::ContinueExtraUpdate(bool) {
    LogMissingStep(L"ContinueExtraUpdate");
}

bool CUpdateMgr::RunComparison(int mode) {
    LogLine(fmt::format(L"RunComparison: mode {}", mode));
    LogMissingStep(L"RunComparison");
    return false;
}
