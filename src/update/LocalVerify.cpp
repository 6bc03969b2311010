// The Extra start and the local verification: when an area has no installed Extra list, its folder is scanned
// and every file hashed by up to four workers before the Extra list is fetched.
#include "update/LocalVerify.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "update/UpdateFiles.h"
#include "update/UpdateMessages.h"
#include "update/UpdateMgr.h"

#include <fnmatch.h>

#include <filesystem>

namespace {

// The two match-all patterns are answered first because fnmatch would demand a real dot for "*.*"
// and miss a name such as "readme". Without FNM_PERIOD a '*' also matches a leading dot.
bool NameMatches(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool IsListFileName(const std::string& name) {
    if (name.size() != 12)
        return false;
    const char* list = "filelist.txt";
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != list[i])
            return false;
    }
    return true;
}

} // namespace

int VerifyWorkerCountFor(size_t entries) {
    return entries < 20 ? 1 : 4;
}

void ScanFilesRecursive(const std::wstring& root, const std::wstring& relative, const std::wstring& pattern,
                        std::vector<VerFileEntry>& list) {
    std::wstring folder = root;
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    if (!relative.empty())
        folder += relative + L"/";
    const std::string wanted = WideToUtf8(pattern);
    std::error_code error;
    std::filesystem::directory_iterator it(WideToUtf8(folder), error);
    if (error)
        return;
    // Entry paths start with '/' and leave out `root`: relative "a/b" and name "c.dat" give
    // "/a/b/c.dat".
    const std::wstring prefix = relative.empty() ? L"/" : L"/" + relative + L"/";
    for (const auto& item : it) {
        const std::string name = item.path().filename().string();
        // The pattern applies to folders too, so one that does not match is skipped with all its
        // content. Links are dropped here because is_directory and is_regular_file below would
        // follow them.
        if (!NameMatches(name, wanted) || item.is_symlink(error))
            continue;
        const std::wstring wideName = Utf8ToWide(name);
        VerFileEntry entry;
        entry.flag = 2;
        entry.kind = 0;
        if (item.is_directory(error)) {
            entry.path = prefix + wideName + L"/";
            entry.sizeText = "0";
            entry.md5 = "0";
            list.push_back(entry);
            ScanFilesRecursive(root, relative.empty() ? wideName : relative + L"/" + wideName, pattern, list);
        } else if (item.is_regular_file(error) && !IsListFileName(name)) {
            // A file of 4294967301 bytes is listed with size 5. Its MD5 stays empty, which marks
            // the entry as still to be hashed.
            const uint32_t size = static_cast<uint32_t>(item.file_size(error));
            entry.path = prefix + wideName;
            entry.size = size;
            entry.sizeText = std::to_string(size);
            list.push_back(entry);
        }
    }
}

// Sets up the mirrors, the Extra folder and the phase fields, then leaves the checking to a thread
// running VerifyLocalFiles. True means only that this thread was started.
bool CUpdateMgr::StartOemUpdate(const LoginSvrInfo& server) {
    LogLine(L"========开始更新OEM资料(区ID:" + Gb18030ToWide(server.id) + L")=========");
    m_ResDir = server.id;
    m_AreaId = server.id;
    m_DiffBaseUrls = MultiUrlCfg(m_Config.updateserver);
    m_DiffBaseUrls.Reset();
    if (m_pSelectedServer != nullptr && m_pSelectedServer->t == "1" && m_DiffBaseUrls.entries.size() > 1) {
        // Only the first and the last mirror trade places: A, B, C, D becomes D, B, C, A, and the
        // list text is rebuilt as "D;B;C;A;" to match.
        std::swap(m_DiffBaseUrls.entries.front(), m_DiffBaseUrls.entries.back());
        std::string text;
        for (const std::string& entry : m_DiffBaseUrls.entries)
            text += entry + ";";
        m_DiffBaseUrls.listText = text;
    }
    const std::string first = m_DiffBaseUrls.Next();
    if (first.empty()) {
        FailStageWithoutTransfer(UpdateStage::ExtraList, kDlNoDownloadUrl);
        return false;
    }
    m_DiffBaseUrl = first + "/" + m_ResDir + "/";
    m_AreaResId = m_Config.localdir;
    PostTo(m_pProgressDlg, kMsgShowProgress, kSwShow, 0);
    ResetProgress();
    m_UpdateKind = UpdateKind::Extra;
    m_Phase = UpdatePhase::ExtraStart;
    m_PassMode = UpdatePass::Verification;
    SetStageText(L"更新阶段:更新OEM资料");
    SetStatusText(L"正在校验本地文件");
    SetFileText(L"");
    PrepareDownloadTemp();
    EnsureExtraGroupFolder();
    if (!PrepareAreaExtraFolder(m_ResDir)) {
        // An area id that is no plain folder name has no Extra folder: the Extra stage fails.
        FailStageWithoutTransfer(UpdateStage::ExtraList, kDlCannotCreate);
        return false;
    }
    m_FilePhase.Clear();
    m_VerifyListPath = m_ExtraResDir + L"filelist.txt";
    // VerifyLocalFiles scans only when this list is missing, so a requested repair deletes it to
    // force the hashing.
    if (m_RepairRequested != 0)
        DeleteFileIfExists(m_VerifyListPath);
    StopLocalVerification();
    // The flag is cleared only after the old thread was joined: stopping sets it to 1, and a new
    // thread that still saw 1 would give up.
    m_VerifyStop = 0;
    std::thread verification([this] { VerifyLocalFiles(); });
    std::lock_guard guard(m_VerifyThreadLock);
    // A thread object left by a start that raced this one is joined before it is replaced.
    if (m_VerifyThread.joinable())
        m_VerifyThread.join();
    m_VerifyThread = std::move(verification);
    return true;
}

// Moves the handle out under the lock, so of several callers only one receives the joinable
// thread, and the join itself runs without the lock.
std::thread CUpdateMgr::TakeVerifyThread() {
    std::lock_guard guard(m_VerifyThreadLock);
    return std::move(m_VerifyThread);
}

void CUpdateMgr::VerifyLocalFiles() {
    m_FilePhase.Clear();
    if (FileExists(m_VerifyListPath)) {
        LogLine(L"有备份, 不用校验本地文件。" + m_VerifyListPath);
    } else {
        LogLine(L"没有备份,开始校验本地文件。" + m_VerifyListPath);
        m_VerifyList.clear();
        m_VerifyNextStart = 0;
        m_VerifyWorkerCount = 4;
        m_FilePhase.Clear();
        ScanFilesRecursive(m_ExtraResDir, L"", L"*.*", m_VerifyList);
        if (!m_VerifyList.empty()) {
            m_VerifyWorkerCount = VerifyWorkerCountFor(m_VerifyList.size());
            const std::wstring root = m_ExtraResDir;
            std::vector<std::thread> workers;
            for (int i = 0; i < m_VerifyWorkerCount; ++i) {
                workers.emplace_back([this, root] {
                    const size_t step = static_cast<size_t>(m_VerifyWorkerCount);
                    // Each worker draws a start index and strides by the worker count: with four
                    // workers, start 1 handles entries 1, 5, 9 and so on. No two workers touch the
                    // same entry, so the list needs no lock as long as its size stays fixed until
                    // they are joined.
                    for (size_t at = static_cast<size_t>(m_VerifyNextStart.fetch_add(1)); at < m_VerifyList.size();
                         at += step) {
                        if (m_VerifyStop.load() != 0)
                            return;
                        VerFileEntry& entry = m_VerifyList[at];
                        // Folder entries already carry "0" and are passed over. The path's leading
                        // '/' is cut before it is joined to `root`.
                        if (entry.md5.empty())
                            entry.md5 = FileMd5Hex(root + entry.path.substr(1));
                    }
                });
            }
            for (std::thread& worker : workers)
                worker.join();
            if (m_VerifyStop.load() == 0) {
                m_FilePhase.TakeVerifiedEntries(m_VerifyList);
            }
            m_VerifyList.clear();
        }
    }
    // The update goes on only if no stop was asked for and the pass is still a verification. A
    // stopped run logs nothing here because StopLocalVerification does it.
    if (m_VerifyStop.load() == 0 && m_PassMode.load() == UpdatePass::Verification) {
        ContinueExtraUpdate(true);
        LogLine(L"校验本地文件结束");
    } else if (m_VerifyStop.load() == 0) {
        LogLine(L"校验本地文件中断");
    }
}

void CUpdateMgr::StopLocalVerification() {
    std::thread verification = TakeVerifyThread();
    if (!verification.joinable())
        return;
    m_VerifyStop = 1;
    // Workers look at the flag between files, so this waits until each has finished the file it is
    // hashing. Only then can the shared list and counters be reset.
    verification.join();
    LogLine(L"校验本地文件中断");
    m_VerifyNextStart = 0;
    m_VerifyWorkerCount = 4;
    m_VerifyList.clear();
    m_FilePhase.Clear();
}
