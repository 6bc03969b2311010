#pragma once
// One download: one URL into one file, reported as events. The body is written to a new file beside the target
// and hashed as it arrives; only a complete, successful body replaces the target, in one rename. A body that is
// a redirect page is not the file: its address is fetched instead (at most kMaxRedirectPages times), unless it
// leads from https to another scheme, which fails with 1 (unsupported protocol) as libcurl's own redirects do.
// Only a success status (200 or 206) writes a body: a 404 ends with 261 and any other final status with 264; a
// body larger than the task's size bound (or the options' ceiling) ends with 290, with a log line.
#include "net/DownloadTask.h"
#include "net/HttpClientOptions.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    using EventHandler = std::function<void(DownloadEventData&)>;

    // Redirect pages followed for one download before it fails with 263.
    static constexpr int kMaxRedirectPages = 5;

    HttpClient();
    virtual ~HttpClient() = default;

    // Runs the transfer on the calling thread; returns once the final event has gone to the handler.
    void Download(const std::string& url, const std::wstring& targetPath);
    // Stores URL and path (canonical, with its folders created) and emits the start event; always true.
    bool Start(const std::string& url, const std::wstring& targetPath);
    // Passes one event to the handler; a final event (type 0 or 1) also becomes the final status.
    void Notify(int type, int code, const std::string& text, int64_t value);

    EventHandler eventHandler;
    // When set, the transfer runs on this libcurl handle (owned by the caller, used by one thread at a time) and
    // reuses its open connections; null makes a new handle for this transfer.
    void* reusedHandle = nullptr;
    DownloadTaskRecord task;
    HttpClientOptions options;
    std::wstring targetPath;
    std::string url; // the address of the last page fetched
    int httpStatus = 0;
    int64_t size = 0;
    int64_t bytesWritten = 0;
    int finalStatus = kDlPending;
    // Set from another thread to end the running transfer; it then ends with 269 (download interrupted).
    std::atomic<bool> cancelRequested{false};

private:
    struct WriteContext;
    struct Outcome {
        int type = kEventFailure;
        int code = 0;
        std::string text;
        std::string nextPage; // set when the body was a redirect page
    };
    // One request of the download: its body goes to `file` (may be null when no file is wanted).
    Outcome Fetch(const std::string& address, FILE* file);
    // The most bytes a body may have: the task's bound, else the options' ceiling; 0 for none.
    int64_t BodyLimit() const;

    void ReportProgress(int64_t down, std::chrono::steady_clock::time_point now);
    // The byte count and time of the last progress event; libcurl calls back far more often than bytes arrive.
    int64_t m_reportedBytes = -1;
    std::chrono::steady_clock::time_point m_reportedAt;
    static size_t OnHeader(char* data, size_t size, size_t count, void* context);
    static size_t OnWrite(char* data, size_t size, size_t count, void* context);
    static int OnProgress(void* client, int64_t totalDown, int64_t down, int64_t totalUp, int64_t up);
};

// Makes `path` absolute under `base` (the current folder when empty), with '/' separators and without "."
// and ".." segments. Returns false when the result is empty.
bool CanonicalizePath(const std::wstring& base, std::wstring& path);
