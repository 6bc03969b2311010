// The walk over the changed files of a content update (started in ContentUpdate.cpp): the listed files are fetched
// into DownloadTemp a step ahead of the walk (the next one is on the wire while the current one is put in place)
// and hashed once written; the walk checks each file's MD5, puts it in place (plain files replaced in one step,
// ".dz" archives extracted into their folder, ".fz" streams expanded into their file), records it in the installed
// list, and goes on with the next one; after the last, the phase's finishing step (PhaseFinish.cpp).
#include "update/UpdateMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/files/RunnableFile.h"
#include "core/files/SafeTargetPath.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "net/DownloadFiles.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/MessageQueue.h"
#include "update/LauncherAppState.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"
#include "update/formats/DzFile.h"
#include "update/formats/FzFile.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <optional>
#include <set>
#include <vector>

namespace {

constexpr UINT kMsgQueueTimer = 0x113; // WM_TIMER: the queue thread refreshes the progress at once

std::wstring RemoveAll(std::wstring text, const std::wstring& part) {
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Names inside a folder about to be cleared for a ".dz" that must survive it (settings the player changed and
// the hand-written layout scripts).
std::set<std::wstring> KeptNamesFor(const std::wstring& folder) {
    std::set<std::wstring> kept;
    if (folder.find(L"Setting") != std::wstring::npos)
        kept.insert(L"LocalBundleInfo.xml");
    if (folder.find(L"Resource3D/Lua/GUILayout") != std::wstring::npos) {
        for (const wchar_t* name : {L"ResView.lua", L"ResMain.lua", L"ResAvatarWnd.lua", L"ResImageWnd.lua",
                                    L"ResMagicWnd.lua", L"ResSoundWnd.lua", L"ResAvatarListWnd.lua",
                                    L"ResImageListWnd.lua", L"ResMagicListWnd.lua", L"ResInputBox.lua", L"ResMenu.lua"})
            kept.insert(name);
    }
    if (folder.find(L"Resource3D/Lua/GUIScript") != std::wstring::npos)
        kept.insert(L"ResDefine.lua");
    return kept;
}

// Puts the checked download in place of `target` in one step: renamed when it is not kept, else copied under a
// new name beside the target and renamed, so the target is never left half written. The folders are made only
// when the target's folder is missing. The placed file may be run when it is a program.
bool PlaceFile(const std::wstring& downloaded, const std::wstring& target, bool keepDownload) {
    std::error_code error;
    bool placed = false;
    if (!keepDownload) {
        placed = RenameFile(downloaded, target, error) ||
                 (error == std::errc::no_such_file_or_directory && CreateDirectories(target, true) &&
                  RenameFile(downloaded, target, error));
    } else {
        CreateDirectories(target, true);
        const std::wstring temp = TempNameBeside(target);
        if (!CopyFileOver(downloaded, temp, error)) {
            RemoveLeftover(temp);
            return false;
        }
        placed = ReplaceTargetWith(temp, target);
    }
    if (placed)
        SetRunnableByContent(target);
    return placed;
}

// How an entry is placed: a name holding "Map" or "Task" is always copied as it is, whatever its kind.
int PlacementKind(const VerFileEntry& entry) {
    const std::wstring name = FileNameOf(entry.path);
    const bool copyOnly = (name.size() >= 3 && name.find(L"Map") != std::wstring::npos) ||
                          (name.size() >= 4 && name.find(L"Task") != std::wstring::npos);
    return copyOnly ? kVerKindPlain : entry.kind;
}

// The path inside the install root that the entry writes: the folder of a ".dz" archive, the file of a ".fz"
// stream, else the entry's own path.
std::wstring PlacedPath(const VerFileEntry& entry, int kind) {
    if (kind == kVerKindZip)
        return RemoveAll(entry.path, L".dz");
    if (kind == kVerKindZlib)
        return RemoveAll(entry.path, L".fz");
    return entry.path;
}

} // namespace

bool CUpdateMgr::DownloadNextDiffFile(const std::wstring& url) {
    if (m_StopRequested.load() != 0)
        return false;
    bool movedOn = false;
    const VerFileEntry* next = m_FilePhase.NextFile(movedOn);
    // A new entry starts again at the first mirror.
    if (movedOn)
        m_DiffBaseUrls.Reset();
    if (next == nullptr) {
        CancelFetches();
        PostEmptyFileBar();
        m_FilePhase.WriteInstalledList();
        switch (m_UpdateKind.load()) {
        case UpdateKind::Client:
            FinishClientUpdate(1, 0);
            break;
        case UpdateKind::AgentResources:
            FinishAgentResourceUpdate();
            break;
        case UpdateKind::Extra:
            FinishOemUpdate(0);
            break;
        case UpdateKind::None:
            break;
        }
        return true;
    }
    const VerFileEntry& entry = *next;
    m_CurrentFileName = FileNameOf(entry.path);
    m_DiffCurrentPath = WideToGb18030(entry.path);
    SetStatusText(L"");
    SetStatusText(L"正在根据差异列表下载文件");
    SetFileText(entry.path);
    PostBar(kMsgBarRange, kBarFile, 0);
    PostBar(kMsgBarPos, kBarFile, 0);
    if (!url.empty())
        CancelFetches();
    FetchAhead(WideToUtf8(url));
    // This entry's file may have come while the one before was handled: its end is reported again.
    if (const auto deferred = m_FileFetches.TakeDeferredCurrent())
        PostStageResult(deferred->second ? 1 : 0, deferred->first, static_cast<LPARAM>(m_FileFetches.Current()));
    // The queue's thread refreshes the progress at once. Posted right behind the tasks, so one wake-up of that
    // thread serves both.
    if (m_DLMgr.GetThreadId() != 0)
        PostThreadMessageW(m_DLMgr.GetThreadId(), kMsgQueueTimer, 0, 0);
    return true;
}

void CUpdateMgr::FetchAhead(const std::string& firstUrl) {
    if (m_FileFetches.Count() == 0)
        m_FilePhase.RewindFetches();
    const UpdateStage stage = FileStageOf(m_UpdateKind.load());
    std::vector<TaskInfoD> tasks;
    while (m_FileFetches.Count() < FileFetches::kAhead) {
        const VerFileEntry* entry = m_FilePhase.NextToFetch();
        if (entry == nullptr)
            break;
        std::string address = tasks.empty() ? firstUrl : std::string();
        if (address.empty()) {
            address = m_DiffBaseUrl + WideToUtf8(entry->path);
            NormalizeUrl(address, "");
        }
        const uint64_t sequence = m_FileFetches.Add(stage);
        // Each fetch has a name of its own in DownloadTemp: entries of one name in different folders can be
        // on the way at once, and a dropped fetch's file must not be taken for a later one's.
        TaskInfoD task = NewDownloadTask(std::move(address), fmt::format(L"{}-{}", sequence, FileNameOf(entry->path)),
                                         L"", entry->md5, entry->size);
        task.sequence = sequence;
        task.hashBody = false; // the fetch's end is hashed on the checking thread of m_FileFetches
        tasks.push_back(std::move(task));
    }
    if (!tasks.empty())
        m_DLMgr.QueueTasks(std::move(tasks));
}

void CUpdateMgr::CancelFetches() {
    if (m_FileFetches.Count() == 0)
        return;
    for (const std::wstring& file : m_FileFetches.Clear())
        DeleteFileIfExists(file);
    // The queued tasks are dropped; the running transfer, if any, ends as cancelled and reports nothing.
    m_DLMgr.DeleteAttachedObjects();
}

CUpdateMgr::InstallResult CUpdateMgr::InstallDownloadedFile(const std::wstring& downloaded, const std::wstring& target,
                                                             int kind) {
    const bool keep = GetLauncherAppState().keepDownloadTemp.load() != 0;
    bool ok = false;
    if (kind == kVerKindZip) {
        // The folder is cleared before the extraction, apart from the names that must survive it.
        const std::set<std::wstring> kept = KeptNamesFor(target);
        if (target.find(L"Config") == std::wstring::npos)
            CFilePathMgr::RemoveDirOrFile(target, false, kept);
        CreateDirectories(target, false);
        ok = ExtractZipToDir(downloaded, target);
        if (!ok)
            CFilePathMgr::RemoveDirOrFile(target, false, kept);
        if (!keep)
            DeleteFileIfExists(downloaded);
    } else if (kind == kVerKindZlib) {
        CreateDirectories(target, true);
        ok = ExpandFzFile(downloaded, target);
        if (!keep)
            DeleteFileIfExists(downloaded);
    } else {
        ok = PlaceFile(downloaded, target, keep);
    }
    return ok ? InstallResult::Installed : InstallResult::Failed;
}

void CUpdateMgr::ApplyDownloadedFile() {
    const VerFileEntry* current = m_FilePhase.Current();
    if (current == nullptr)
        return;
    const VerFileEntry& entry = *current;
    const std::optional<FileFetches::End> fetched = m_FileFetches.TakeEnd(m_FileFetches.Current());
    if (!fetched || !fetched->ok)
        return; // taken already: a second report of the same end
    const std::wstring& downloaded = fetched->file;
    if (m_pBusyFlag != nullptr)
        m_pBusyFlag->store(1);

    // A mismatching copy never replaces a good file.
    if (fetched->md5 != entry.md5) {
        DeleteFileIfExists(downloaded);
        if (m_pBusyFlag != nullptr)
            m_pBusyFlag->store(0);
        // The entry is fetched again from the next mirror, or the update stops here.
        CancelFetches();
        if (m_DiffBaseUrls.IsExhausted()) {
            LogLine(fmt::format(L"文件 {} 资源未同步，暂停更新！", entry.path));
            // The operator's list is wrong, not the mirrors: the log says which entry and why.
            if (!IsUpperMd5Text(entry.md5))
                LogLine(fmt::format(L"版本列表中文件 {} 的MD5 [{}] 不是32位大写十六进制数字，该文件永远不能通过校验",
                                    entry.path, Utf8ToWide(entry.md5.substr(0, 64))));
            ShowMessage(0, L"检测到有资源更新正在同步中，期间将不能进入游戏，请等待10分钟左右后重试。", L"提示", MB_OK,
                        1);
            return;
        }
        LogLine(fmt::format(L"文件 {} 资源未同步，尝试切换下载地址", entry.path));
        const UpdateStage stage = FileStageOf(m_UpdateKind.load());
        if (stage != UpdateStage::None)
            FailStageWithoutTransfer(stage, kDlNotLatest);
        return;
    }

    // Where the entry goes, checked once: a path outside the install root is skipped at once, since another
    // download cannot change where it points.
    const int kind = PlacementKind(entry);
    std::wstring target;
    if (!ResolvePathUnderRoot(m_InstallRoot, PlacedPath(entry, kind), target)) {
        LogLine((kind == kVerKindZip ? L"解压目录不在客户端目录内,跳过: " : L"文件路径不在客户端目录内,跳过: ") +
                entry.path);
        DeleteFileIfExists(downloaded);
        if (m_pBusyFlag != nullptr)
            m_pBusyFlag->store(0);
        m_FilePhase.CountSkipped();
        if (m_UpdateKind.load() != UpdateKind::Extra)
            DeleteFileIfExists(m_DownloadTempDir + L"full.txt");
        FinishDiffEntry(false);
        return;
    }

    // A file named like the game executable cannot be replaced while the game runs: the player is asked to end
    // it until the old file is gone. An empty executable name matches no file; an archive's folder is no file.
    const CUpdateSetting* settings = GetUpdateSetting();
    const std::wstring exe = settings != nullptr ? Gb18030ToWide(settings->m_strGameExe) : std::wstring();
    if (!exe.empty() && kind != kVerKindZip && target.find(exe) != std::wstring::npos) {
        for (;;) {
            if (PathExists(target)) {
                ClearFileAttributes(target);
                DeleteFileIfExists(target);
            }
            if (!PathExists(target) || m_StopRequested.load() != 0)
                break;
            MessageBox(nullptr, GetLangText(66), L"提示", MB_OK | MB_ICONWARNING);
        }
    }

    const bool installed = InstallDownloadedFile(downloaded, target, kind) == InstallResult::Installed;
    if (installed)
        LogLine(fmt::format(L"文件 {} 更新成功!", entry.path));
    else
        SetStatusText(fmt::format(L"文件 {} 更新失败!", entry.path));
    if (m_pBusyFlag != nullptr)
        m_pBusyFlag->store(0);
    if (installed) {
        m_FilePhase.ResetTries();
        FinishDiffEntry(true);
        return;
    }
    if (m_FilePhase.RetryCurrent()) {
        SetStatusText(fmt::format(L"文件 {} 更新失败!尝试重新下载", entry.path));
        CancelFetches();
        DownloadNextDiffFile(L"");
        return;
    }
    m_FilePhase.CountSkipped();
    SetStatusText(
        fmt::format(L"文件 {} 尝试下载 {} 次都解包失败!可能遇到自定义404页面,跳过此文件继续更新!", entry.path, 2));
    if (m_UpdateKind.load() != UpdateKind::Extra) {
        // The published list is not installed as a whole at the end: the skipped file must come again.
        DeleteFileIfExists(m_DownloadTempDir + L"full.txt");
        DeleteFileIfExists(GetProgramFolder() + L"/vkr_ver.dat");
    }
    FinishDiffEntry(false);
}

bool CUpdateMgr::FinishDiffEntry(bool installed) {
    // A skipped file is left out of the list, which is written at once where it was deleted above.
    m_FileFetches.PopCurrent();
    m_FilePhase.EntryHandled(installed, m_UpdateKind.load() != UpdateKind::Extra);
    PostEmptyFileBar();
    m_DiffBaseUrls.Reset();
    return DownloadNextDiffFile(L"");
}
