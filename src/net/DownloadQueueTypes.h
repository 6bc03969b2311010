#pragma once
// The records of an owner's download queue: one task with the owner's callbacks, and one notification.
#include "core/web/UrlResolve.h"
#include "net/DownloadCodes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <string>

class DownloadAgent;
struct TaskInfoD;

// One notification of the running transfer: kind 1 size known (value the size), 5 progress (value the bytes
// received so far), 3 finished (value the result code).
struct NotifyD {
    int kind = 0;      // a NotifyKind
    int64_t value = 0; // 64-bit: sizes and counts of files over 2 GiB
    DownloadAgent* agent = nullptr;
    int reserved1 = 0;
    int reserved2 = 0;
    std::wstring wideText;
    std::string narrowText;
};

using TaskNotifyFn = std::function<void(NotifyD&, TaskInfoD&)>;

// One task. The queue reads only url, fileName, folder and the callbacks; the other fields travel with the
// task for the owner's callbacks (the queue never moves on in the mirror list: the owner does that).
struct TaskInfoD {
    std::wstring label;
    int tag = 0;
    std::string url; // replaced when a redirect page is followed
    std::wstring fileName;
    std::wstring folder; // with its trailing separator: the target is folder + fileName
    std::string extraText;
    std::array<TaskNotifyFn, 6> onNotify;                    // indexed by NotifyD::kind
    std::function<void(DownloadAgent&, TaskInfoD&)> onTimer; // every 100 ms while the transfer runs
    std::wstring ownerText;
    std::list<std::string> urlList;
    std::function<int(NotifyD&, TaskInfoD&)> onOwnerNotify;
    std::function<int(TaskInfoD&)> onOwnerCheck;
    MultiUrlCfg mirrors;
    // Redirect pages followed for this task so far.
    int redirectsFollowed = 0;
    // Where the queue lands this task's pages and file before the file replaces the target; set by the queue.
    std::wstring stepFile;
};
