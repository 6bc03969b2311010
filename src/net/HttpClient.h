#pragma once
// One download: one libcurl transfer of one URL into one file, reported as events. Response header blocks are
// kept out of the file, the size is taken from the final response's headers, and only a success status
// (200 or 206) writes a body: a 404 ends with 261 and any other final status with 264.
#include "net/DownloadTask.h"
#include "net/HttpClientOptions.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    using EventHandler = std::function<void(DownloadEventData&)>;

    HttpClient();
    virtual ~HttpClient() = default;

    // Runs the transfer on the calling thread; returns once the final event has gone to the handler.
    void Download(const std::string& url, const std::wstring& targetPath);
    // Stores URL and path (canonical, with its folders created) and emits the start event; always true.
    bool Start(const std::string& url, const std::wstring& targetPath);
    // Passes one event to the handler; a final event (type 0 or 1) also becomes the final status.
    void Notify(int type, int code, const std::string& text, int64_t value);
    // Parses one response header block (status line and header lines, the last one ending in CR LF).
    void ParseHeader(const std::string& block);

    EventHandler eventHandler;
    // When set, the transfer runs on this libcurl handle (owned by the caller, used by one thread at a time) and
    // reuses its open connections; null makes a new handle for this transfer.
    void* reusedHandle = nullptr;
    DownloadTaskRecord task;
    HttpClientOptions options;
    std::wstring targetPath;
    std::string url;
    bool chunked = false;
    bool closeFlag = false;
    int httpStatus = 0;
    int64_t size = 0;
    int64_t bytesWritten = 0;
    std::map<std::string, std::string> headers;
    int finalStatus = kDlPending;
    // Set from another thread to end the running transfer; it then ends with 269 (download interrupted).
    std::atomic<bool> cancelRequested{false};

private:
    struct WriteContext;
    // The byte count of the last progress event; libcurl calls back far more often than bytes arrive.
    int64_t m_reportedBytes = -1;
    static size_t OnHeader(char* data, size_t size, size_t count, void* context);
    static size_t OnWrite(char* data, size_t size, size_t count, void* context);
    static int OnProgress(void* client, int64_t totalDown, int64_t down, int64_t totalUp, int64_t up);
};

// Makes `path` absolute under `base` (the current folder when empty), with '/' separators and without "."
// and ".." segments. Returns false when the result is empty.
bool CanonicalizePath(const std::wstring& base, std::wstring& path);
