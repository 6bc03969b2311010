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
// received so far), 3 finished (value the result code; narrowText the MD5 text of the file on success).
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

// One task. The queue reads only url, fileName, folder, maxBytes and the callbacks, and fills in targetPath and
// bodyMd5; the other fields travel with the task for the owner's callbacks (the queue never moves on in the
// mirror list: the owner does that).
struct TaskInfoD {
    std::wstring label;
    int tag = 0;
    std::string url;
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
    // The most bytes the file may have (its listed size); 0: the download ceiling applies.
    int64_t maxBytes = 0;
    // The owner's number for the task (0: none), handed back with its notifications.
    uint64_t sequence = 0;
    // false: the bytes are not hashed as they are written (bodyMd5 stays empty); the owner checks the file.
    bool hashBody = true;
    // Set by the queue: the file's full path (folder + fileName, made absolute), and once the task has finished
    // well, the MD5 text of the bytes written there (when hashed).
    std::wstring targetPath;
    std::string bodyMd5;
};
