/*
 * Fetches a server list over HTTP, trying one mirror after another and accepting a file only once
 * it parses. Init prepares the folders, the queue and the default mirrors. The two download
 * methods use no member state: they work on the mirror list passed in. DownloadAreaList may refill
 * that list, so it has to run before DownloadServerList for its choice to count.
 */
#include "update/DLSvrList.h"

#include "core/files/FileUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/serverlist/ServerList.h"
#include "core/serverlist/YpkContainer.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "net/HttpClientOptions.h"
#include "update/AreaList.h"
#include "update/DownloadBounds.h"

#include <filesystem>

namespace {

bool Exists(const std::wstring& path) {
    // With the error_code overload a failed query does not throw; it reads as "not there".
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(WideToUtf8(path)), error);
}

void DeleteFileIfThere(const std::wstring& path) {
    if (!Exists(path))
        return;
    // Attributes go first because Windows refuses to delete a read-only file. A failed removal is
    // ignored.
    ClearFileAttributes(path);
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(WideToUtf8(path)), error);
}

} // namespace

CDLSvrList::CDLSvrList() = default;

CDLSvrList::~CDLSvrList() = default;

void CDLSvrList::Init(const std::wstring& target) {
    targetPath = target;
    tempFolder = GetProgramFolder() + L"/DownloadTemp/";
    if (Exists(tempFolder)) {
        // Only an empty folder goes; a full one is left as it is.
        ClearFileAttributes(tempFolder);
        std::error_code error;
        std::filesystem::remove(std::filesystem::path(WideToUtf8(tempFolder)), error);
    }
    CreateDirectories(tempFolder, false);
    CreateDirectories(targetPath, true);
    SetupHttpDownloadOptions(0);
    queue.Start();
    // Without settings, `mirrors` stays as it was.
    if (const CUpdateSetting* settings = GetUpdateSetting())
        mirrors.SetList(settings->m_strOemSvrlstUrl);
}

bool CDLSvrList::DownloadServerList(const std::wstring& target, MultiUrlCfg& mirrorList) {
    bool loaded = false;
    for (;;) {
        // Clearing the target before each try keeps one mirror's rejected file from being taken
        // for the next one's.
        DeleteFileIfThere(target);
        std::string url = mirrorList.Next();
        if (!url.empty()) {
            AppendTickParam(url);
            // These three only receive the parse and are dropped; the caller gets the verdict and
            // the file.
            OrvanceInfo info;
            LauncherConfig config;
            ServerIpTable ips;
            if (DownloadUrlToFile(url, target, nullptr, DownloadBound(DownloadKind::ServerList)) == 0 &&
                LoadServerListFile(info, config, ips, target)) {
                loaded = true;
                break;
            }
        }
        // An empty URL ends the loop too, so a list that yields nothing stops on the first pass
        // with `loaded` still false.
        if (url.empty() || mirrorList.IsExhausted())
            break;
    }
    if (!loaded)
        DeleteFileIfThere(target);
    return loaded;
}

void CDLSvrList::DownloadAreaList(const std::wstring& folder, MultiUrlCfg& mirrorList) {
    const std::wstring path = folder + L"BakServerList.dat";
    const CUpdateSetting* settings = GetUpdateSetting();
    if (!settings)
        return;
    std::string bakList = settings->m_BakList;
    // Trimming makes a setting of only blanks or line breaks count as empty.
    StrTrim(bakList, " \r\n\t");
    if (bakList.empty())
        return;
    std::string urls;
    if (!DecodeYpkText(bakList, urls, false))
        return;
    MultiUrlCfg areaMirrors(urls);
    for (;;) {
        DeleteFileIfThere(path);
        std::string url = areaMirrors.Next();
        if (!url.empty()) {
            AppendTickParam(url);
            std::string scratch;
            // Unpacking into `scratch` just tests the mirror; LoadAreaList then reads the file
            // again from `path`.
            if (DownloadUrlToFile(url, path, nullptr, DownloadBound(DownloadKind::AreaList)) == 0 &&
                LoadYpkFile(path, scratch, true)) {
                AreaMap map;
                if (LoadAreaList(map, path, nullptr))
                    SelectAreaServerList(map, mirrorList);
                // Once a file unpacks, no further mirror is tried, whether or not an area was
                // selected, and the file stays in `folder`.
                return;
            }
        }
        if (url.empty() || areaMirrors.IsExhausted()) {
            DeleteFileIfThere(path); // the last mirror's file did not load either
            return;
        }
    }
}
