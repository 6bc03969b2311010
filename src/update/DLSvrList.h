#pragma once
// Downloads a server list (and, when needed, the area list that picks it) into a file, on the calling thread
// and without windows: the command-line server-list refresh uses it. A download counts only when the file that
// arrived loads as a complete server list, so an error page or a cut file from one mirror moves on to the next.
#include "core/web/UrlResolve.h"
#include "net/DLMgr.h"

#include <string>

class CDLSvrList {
public:
    CDLSvrList();
    // Stops the queue's thread.
    virtual ~CDLSvrList();
    CDLSvrList(const CDLSvrList&) = delete;
    CDLSvrList& operator=(const CDLSvrList&) = delete;

    // Remembers the target, removes an empty leftover "DownloadTemp" of the program folder and creates it and
    // the folders leading to the target, refreshes the download options, starts the queue, and takes the
    // settings' server-list mirrors into `mirrors`.
    void Init(const std::wstring& target);
    // Tries the mirrors in turn until a downloaded file loads as a server list: true, the file stays at
    // `target`. False once the list is used up; no file is then left at `target`.
    bool DownloadServerList(const std::wstring& target, MultiUrlCfg& mirrorList);
    // Downloads "BakServerList.dat" into `folder` (ending in '/') from the settings' area-list mirrors until
    // one loads as an area list; when an entry matches this machine or its location, `mirrorList` takes the
    // chosen URLs. An empty area-list setting returns at once. The location lookup may block up to about 20 s.
    void DownloadAreaList(const std::wstring& folder, MultiUrlCfg& mirrorList);

    MultiUrlCfg mirrors;
    DLMgr queue{"DLSvrList"};
    std::wstring tempFolder; // program folder + "/DownloadTemp/"
    std::wstring targetPath;
};
