// The download probes of the game check: every mirror of the server list, the launcher, the OEM resources,
// the update information and the game resources is fetched as the launcher fetches it, and each finding
// becomes a report line. Downloads run one at a time on the check's worker thread.
#include "diagnostics/ErrCheckMgr.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/SafeTargetPath.h"
#include "core/settings/XmlConvBase.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "net/DownloadCodes.h"
#include "net/HttpClientOptions.h"
#include "update/RequestToken.h"
#include "update/UpdateMgr.h"

#include <filesystem>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

// Clears the attributes first because Windows refuses to delete a read-only file. The error_code
// form of remove does not throw, so a missing file or a failed removal is passed over silently.
void DeleteFileIfThere(const std::wstring& path) {
    ClearFileAttributes(path);
    std::error_code error;
    std::filesystem::remove(WideToUtf8(path), error);
}

// The extensions the game-resource probe leaves out: big packed resources and fonts.
bool IsSkippedKind(const std::wstring& key) {
    // The extension is compared in lower case, so "Data.MPK" is skipped just like "data.mpk".
    std::wstring extension = GetFileExtW(key);
    for (auto& c : extension)
        c = std::towlower(c);
    return extension == L"mpk" || extension == L"fsb" || extension == L"ttf" || extension == L"ttc";
}

bool StartsWithHttpColon(const std::string& text) {
    if (text.size() < 5)
        return false;
    std::string head = text.substr(0, 5);
    StrToLowerAscii(head);
    return head == "http:";
}

} // namespace

void CErrCheckMgr::BuildQzFlagParam(std::string& url) {
    DecorateDownloadUrl(url);
}

// Takes the mirrors in order and stops at the first one whose list both downloads and loads. The
// two flags keep the cases apart: `downloaded` means some mirror answered, `loaded` means one gave
// a usable list.
bool CErrCheckMgr::CheckServerLists(OrvanceInfo& launcher, LauncherConfig& config, ServerIpTable& addresses) {
    MultiUrlCfg mirrors(m_context.oemSvrlstUrl);
    bool downloaded = false;
    bool loaded = false;
    std::string url;
    while (!m_stopped) {
        // Each attempt starts without the file of the mirror before it, since all the list probes
        // share this one scratch file.
        DeleteFileIfThere(m_strProbeFile);
        url = mirrors.Next();
        if (!url.empty()) {
            AppendTickParam(url);
            BuildQzFlagParam(url);
            const int code = Download(url, m_strProbeFile);
            if (code != 0) {
                PostFailure(code, MaskForReport(url));
            } else {
                downloaded = true;
                if (LoadServerListFile(launcher, config, addresses, m_strProbeFile)) {
                    loaded = true;
                    break;
                }
                PostLine(L"加载失败: " + MaskForReport(url));
            }
        }
        // Tested at the end of the turn, so the loop runs once even when the list has no entries.
        // An empty entry is passed over without a report line.
        if (mirrors.IsExhausted())
            break;
    }
    if (loaded) {
        PostLine(L"列表检测正常: " + MaskForReport(url));
        return true;
    }
    // Posted only when no mirror delivered anything. When a list arrived but did not load, its own
    // line was already posted inside the loop.
    if (!downloaded)
        PostLine(L"服务器列表都下载失败");
    PostLine(L"检测到列表无法正常工作");
    // The empty text carries only the verdict code.
    PostLine(L"", NetworkUnstable);
    return false;
}

// Looks for one mirror whose launcher file has the MD5 named in `launcher`. The outcome shows only
// in the report lines; the return value is true whatever was found.
bool CErrCheckMgr::CheckLauncherUpdate(OrvanceInfo& launcher) {
    // A copy, so resetting and advancing it leaves the caller's position in launcher.urls alone.
    MultiUrlCfg mirrors = launcher.urls;
    mirrors.Reset();
    bool downloaded = false;
    bool matched = false;
    std::string url;
    while (!m_stopped && !mirrors.IsExhausted()) {
        DeleteFileIfThere(m_strProbeFile);
        url = mirrors.Next();
        if (url.empty())
            continue;
        const int code = Download(url, m_strProbeFile);
        if (code != 0) {
            PostFailure(code, MaskForReport(url));
            continue;
        }
        downloaded = true;
        const std::string md5 = GetFileMd5Hex(m_strProbeFile);
        // A file with the wrong MD5 counts as downloaded but not as a match, so the next mirror is
        // tried. With two mirrors, a bad file on the first and a good one on the second still ends
        // as a success.
        if (SameMd5Text(md5, launcher.md5)) {
            matched = true;
            break;
        }
        PostLine(L"下载的登录器MD5不匹配: " + Utf8ToWide(md5));
        // Announces another attempt only if a mirror is left to try.
        if (!mirrors.IsExhausted())
            PostLine(L"尝试检测备用网址的登录器...");
    }
    if (matched) {
        PostLine(L"登录器可以下载并MD5匹配: " + MaskForReport(url));
    } else {
        if (!downloaded)
            PostLine(L"登录器都下载失败");
        PostLine(L"登录器更新检测失败");
    }
    return true;
}

// Searches the update servers for one that offers a loadable filelist.txt and all the files it
// lists. As with the launcher probe, findings go to the report only and every path returns true.
bool CErrCheckMgr::CheckOemRes(LauncherConfig& config, const std::string& serverId) {
    if (serverId.empty()) {
        PostLine(L"没有选过区,无法加载Setting下的ServerList.xml,跳过OEMRES信息检测");
        return true;
    }
    PostLine(fmt::format(L"加载Setting下的ServerList.xml成功,区ID: [{}]", Gb18030ToWide(serverId)));
    if (!IsSafePathSegment(serverId)) {
        // The id becomes a segment of the download address; one that is not a plain name is not probed.
        WriteLog(0, L"game check: server id is not a plain name, OEM resources not probed");
        PostLine(L"filelist.txt都下载失败");
        return true;
    }
    MultiUrlCfg bases(config.updateserver);
    bool downloaded = false;
    while (!m_stopped && !bases.IsExhausted()) {
        DeleteFileIfThere(m_strProbeFile);
        const std::string base = bases.Next();
        if (base.empty())
            continue;
        // A base "B" and the id "12" give the point "B/12/", from which both "B/12/filelist.txt"
        // and the listed files are fetched. The tick parameter goes onto `url` alone, so `point`
        // stays usable as a prefix.
        const std::string point = base + "/" + serverId + "/";
        std::string url = point + "filelist.txt";
        AppendTickParam(url);
        const int code = Download(url, m_strProbeFile);
        if (code != 0) {
            PostFailure(code, MaskForReport(url));
            continue;
        }
        PostLine(L"filelist.txt下载OK: " + MaskForReport(url));
        downloaded = true;
        VerFileMap files;
        if (!DiffVersionFiles(files, std::wstring(), m_strProbeFile)) {
            PostLine(L"filelist.txt加载失败: " + MaskForReport(url));
            continue;
        }
        PostLine(L"检测OEMRES下载点: " + MaskForReport(point));
        std::map<std::wstring, int> folders;
        AddParentFolderEntries(files, folders);
        // Emptied before each point, so that files left by an earlier point cannot mix with those
        // of this one.
        CFilePathMgr::RemoveDirOrFile(m_strOemDir, false, {});
        CreateDirectories(m_strOemDir, false);
        if (CheckLooseFiles(files, folders, point, m_strOemDir, true)) {
            PostLine(L"检测OEMRES下载点OK: " + MaskForReport(point));
            return true;
        }
        if (bases.IsExhausted()) {
            PostLine(L"OEMRES下载点检测都失败");
        } else {
            PostLine(L"OEMRES下载点检测失败: " + MaskForReport(point));
            PostLine(L"尝试检测下一个备用OEMRES下载点");
        }
    }
    // Stays silent when some filelist.txt arrived, because load and file errors were reported as
    // they happened.
    if (!downloaded)
        PostLine(L"filelist.txt都下载失败");
    return true;
}

// Advances the caller's `mirrors` and, on success, leaves it on the mirror whose file was loaded.
// CheckGameResources relies on that position, so it must not be reset between the two calls.
bool CErrCheckMgr::CheckUpdateInfo(MultiUrlCfg& mirrors, CUpdateInfo& info) {
    bool downloaded = false;
    while (!m_stopped) {
        std::string url = mirrors.Next();
        if (!url.empty()) {
            AppendTickParam(url);
            const int code = Download(url, m_strProbeFile);
            if (code != 0) {
                PostFailure(code, MaskForReport(url));
            } else {
                PostLine(L"更新信息文件下载OK: " + MaskForReport(url));
                downloaded = true;
                if (info.LoadFile(m_strProbeFile))
                    return true;
                PostLine(L"更新信息文件加载失败: " + MaskForReport(url));
                if (mirrors.IsExhausted())
                    return false;
                PostLine(L"尝试检测下一个备用更新信息文件");
            }
        }
        // Reached after an empty entry or a failed download, and also after a file that did not
        // load while mirrors remain. The last mirror's load failure has already returned above.
        if (mirrors.IsExhausted()) {
            if (!downloaded)
                PostLine(L"更新信息文件都下载失败");
            return false;
        }
    }
    return false;
}

// Needs `mirrors` to stand on the entry that supplied `info`, as CheckUpdateInfo leaves it.
// Fetches full.txt once, then tries its files against each download point until one passes
// completely. A full.txt that cannot be fetched or loaded ends the probe at once, with no second
// source for it.
bool CErrCheckMgr::CheckGameResources(MultiUrlCfg& mirrors, CUpdateInfo& info) {
    std::string folder = mirrors.Current();
    NormalizeUrl(folder, std::string());
    folder = StrCutAtLast(folder, '/');
    // The MD5 folder from the update information wins if it is a full "http:" address; otherwise
    // full.txt is expected beside the update information file itself.
    std::string md5Base = StartsWithHttpColon(info.m_strMainMD5Dir) ? info.m_strMainMD5Dir + "/" : folder + "/";
    NormalizeUrl(md5Base, std::string());
    std::string url = md5Base + "full.txt";
    AppendTickParam(url);
    const int code = Download(url, m_strProbeFile);
    if (code != 0) {
        PostFailure(code, MaskForReport(url));
        return false;
    }
    PostLine(L"full.txt下载OK: " + MaskForReport(url));
    VerFileMap files;
    if (!DiffVersionFiles(files, std::wstring(), m_strProbeFile)) {
        PostLine(L"full.txt加载失败: " + MaskForReport(url));
        return false;
    }
    MultiUrlCfg points;
    BuildResourceUrlList(info, points, mirrors);
    std::map<std::wstring, int> folders;
    // Done once before the loop, because the same file table serves every point. CheckOemRes does
    // it per base, since each base has a filelist.txt of its own.
    AddParentFolderEntries(files, folders);
    while (!m_stopped && !points.IsExhausted()) {
        CFilePathMgr::RemoveDirOrFile(m_strOfcDir, false, {});
        CreateDirectories(m_strOfcDir, false);
        const std::string point = points.Next();
        if (point.empty())
            continue;
        PostLine(L"检测游戏资源下载点: " + MaskForReport(point));
        if (CheckLooseFiles(files, folders, point, m_strOfcDir, false)) {
            PostLine(L"检测游戏资源下载点OK: " + MaskForReport(point));
            return true;
        }
        if (points.IsExhausted()) {
            PostLine(L"游戏资源下载点检测都失败");
        } else {
            PostLine(L"游戏资源下载点检测失败: " + MaskForReport(point));
            PostLine(L"尝试检测下一个备用游戏资源下载点");
        }
    }
    return false;
}

// Fills `output` with the resource folders to try, from the start of the list. A full "http:"
// resource folder in `info` is used alone; otherwise the folders of the update-information mirrors
// stand in for it.
void CErrCheckMgr::BuildResourceUrlList(const CUpdateInfo& info, MultiUrlCfg& output, MultiUrlCfg& infoMirrors) {
    std::string list;
    if (StartsWithHttpColon(info.m_strFullResDir)) {
        list = info.m_strFullResDir;
        NormalizeUrl(list, std::string());
    } else {
        infoMirrors.Current(); // makes sure the entries are split
        // The cursor counts from one, with 0 for no entry taken yet. Without this step, 0 - 1
        // would turn into a huge index and the loop would add nothing.
        if (infoMirrors.cursor == 0)
            infoMirrors.cursor = 1;
        // Begins at the current mirror and leaves out those already passed over. With three
        // entries and the cursor at 2, `i` starts at 1, so the second and third are used and the
        // failed first is not.
        for (size_t i = static_cast<size_t>(infoMirrors.cursor - 1); i < infoMirrors.entries.size(); ++i) {
            std::string entry = infoMirrors.entries[i];
            NormalizeUrl(entry, std::string());
            entry = StrCutAtLast(entry, '/');
            NormalizeUrl(entry, std::string());
            list += entry + ";";
        }
    }
    output.SetList(list);
    output.Reset();
}

void CErrCheckMgr::AddParentFolderEntries(VerFileMap& files, std::map<std::wstring, int>& folders) {
    std::map<std::wstring, VerFileEntry> folderEntries;
    // Entries with the MD5 "0" are not fetched by CheckLooseFiles, so they need no parent folders.
    for (const auto& [key, entry] : files) {
        if (entry.md5 == "0" || entry.path.size() < 2)
            continue;
        // Each separator ends one parent: "a/b/c.txt" adds "a" and "a/b". Starting at 1 keeps a
        // leading separator from adding an empty name.
        for (size_t i = 1; i < entry.path.size(); ++i) {
            if (entry.path[i] != L'/' && entry.path[i] != L'\\')
                continue;
            const std::wstring part = entry.path.substr(0, i);
            // Lowered as the file table's keys are, so a folder's key is the start of the keys of the files
            // below it and comes before them in the table's order: the folder is fetched (and what came back
            // removed) before anything is written below it.
            const std::wstring lower = MakeVerFileKey(part);
            folders[lower] = 0;
            // Copied from the file so that the folder has an MD5 other than "0"; with "0",
            // CheckLooseFiles would skip it before looking it up in `folders`.
            VerFileEntry folder = entry;
            folder.path = part;
            folderEntries[lower] = folder;
        }
    }
    // Added after the walk, so the loop above never visits its own additions. emplace leaves an
    // entry the list already had under the same key unchanged.
    for (auto& [key, entry] : folderEntries)
        files.emplace(key, entry);
}

// A failed file does not end the run: `result` stays false from then on, and the remaining files
// are still fetched, so the report names each one that is wrong. An empty table counts as passed.
bool CErrCheckMgr::CheckLooseFiles(VerFileMap& files, std::map<std::wstring, int>& folders, const std::string& point,
                                   const std::wstring& targetDir, bool allKinds) {
    if (files.empty())
        return true;
    if (!allKinds)
        PostLine(L"将跳过Mpk的下载！");
    bool result = true;
    bool onePassed = false;
    for (const auto& [key, entry] : files) {
        // A stop returns false even if all files so far matched, since the rest were not checked.
        if (m_stopped)
            return false;
        if (entry.md5 == "0" || (!allKinds && IsSkippedKind(key)))
            continue;
        std::wstring target;
        // The path comes from the downloaded list and has to stay below targetDir. One that does
        // not is logged rather than reported, and makes the whole point fail.
        if (!ResolvePathUnderRoot(targetDir, entry.path, target)) {
            WriteLog(0, L"game check: listed path leaves the probe folder, skipped: %ls", entry.path.c_str());
            result = false;
            continue;
        }
        CreateDirectories(target, true);
        // The doubled '/' between point and path collapses when the download normalises the address.
        const int code = Download(point + WideToUtf8(entry.path), target);
        if (auto folder = folders.find(key); folder != folders.end()) {
            // A folder added for the files below it is never a file on the server, whatever the server answers:
            // not found, refused (403), or a redirect to "folder/" and its listing. A listing that arrived stands
            // where the folder must be made, so it goes at once.
            if (code == kDlSuccess)
                DeleteFileIfThere(target);
            folder->second = 1;
            continue;
        }
        if (code == kDlSuccess) {
            if (SameMd5Text(GetFileMd5Hex(target), entry.md5)) {
                PostLine(L"散文件下载OK: " + entry.path);
                onePassed = true;
            } else {
                PostLine(L"散文件下载MD5不匹配: " + entry.path);
                result = false;
            }
        } else if (code == kDlNotFound) {
            PostLine(L"散文件下载404: " + entry.path);
            result = false;
        } else {
            PostFailure(code, entry.path);
            result = false;
        }
    }
    // Tells a partly working point from a dead one: one match and two 404s post this line, three
    // 404s do not.
    if (!result && onePassed)
        PostLine(L"部分文件下载遇到错误");
    return result;
}
