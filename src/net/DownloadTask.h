#pragma once
// One queued download of the download engine, its completion, and one transfer event.
#include "net/DownloadCodes.h"

#include <cstdint>
#include <memory>
#include <string>

class HttpClient;
class WaitObject;
struct DownloadTaskRecord;

// Callback of a task: (user value, kind, code, task, value, text). Kinds: 1 size known (code 281, value the
// size), 5 progress (code 282, value the bytes received), 3 finished (code the result, value 0). The text is
// always empty; the return value is ignored.
using DownloadCallback = int (*)(intptr_t userValue, int kind, int code, DownloadTaskRecord* task, int64_t value,
                                 const char* text);

// Completion of one task, shared by the caller and every copy of its record.
struct WaitObjectEx {
    WaitObjectEx(WaitObject* waitObject, bool owns) : waitObject(waitObject), owns(owns) {}
    ~WaitObjectEx();
    WaitObjectEx(const WaitObjectEx&) = delete;
    WaitObjectEx& operator=(const WaitObjectEx&) = delete;

    int completionCount = 0;
    WaitObject* waitObject = nullptr;
    bool owns = false;
};

struct DownloadTaskRecord {
    DownloadCallback callback = nullptr;
    intptr_t userValue = 0;
    int taskId = 0; // 0: not assigned yet
    std::shared_ptr<WaitObjectEx> completion;
    std::string url;
    std::wstring targetPath;
    // The most bytes the file may have (the size its list or record gives); 0: the engine's ceiling applies.
    int64_t maxBytes = 0;
    // Whether the bytes are hashed as they are written; an owner that checks the file on a thread of its own
    // spares the worker that time.
    bool hashBody = true;
    // Set by a successful transfer that hashed its bytes: the MD5 text (upper-case hex) of what it wrote.
    std::string bodyMd5;
};

// Event types, in the high 16 bits of DownloadEventData::typeCode.
enum DownloadEventType : int { kEventSuccess = 0, kEventFailure = 1, kEventInfo = 2, kEventCommand = 3 };

struct DownloadEventData {
    std::shared_ptr<HttpClient> client;
    int typeCode = 0; // type << 16 | code
    std::string text;
    int64_t value = 0;

    int Type() const { return typeCode >> 16; }
    int Code() const { return typeCode & 0xFFFF; }
};
