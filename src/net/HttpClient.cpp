#include "net/HttpClient.h"

#include "core/text/TextConv.h"
#include "core/web/CurlEasy.h"
#include "net/CurlGlobal.h"
#include "net/DownloadFiles.h"
#include "core/files/PathUtil.h"
#include "core/text/Md5.h"
#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/web/LauncherUtil.h"
#include "core/web/UrlResolve.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>

#include <filesystem>
#include <memory>

namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr long kMaxRedirects = 2;
// Large receive pieces go to the file in one write each (the stream's own buffer only gathers small ones).
constexpr long kReceiveBufferBytes = 512 * 1024;
// The least time between two progress events of one transfer.
constexpr auto kProgressGap = std::chrono::milliseconds(50);

bool IsSuccessStatus(int status) {
    return status == 200 || status == 206;
}

int StatusResult(int status) {
    return status == 404 ? kDlNotFound : kDlUnknownStatus;
}

struct FileCloser {
    void operator()(FILE* file) const {
        if (file)
            std::fclose(file);
    }
};

} // namespace

struct HttpClient::WriteContext {
    HttpClient* client = nullptr;
    CURL* handle = nullptr;
    FILE* file = nullptr;
    int64_t limit = 0;          // 0: no bound
    bool hash = true;           // the owner wants the digest of the bytes written
    CMd5Stream digest;          // of the bytes written (when hashed), so the file needs no second read
    std::string head;           // the first bytes of the body, enough to tell a redirect page
    bool writeFailed = false;   // the disk refused bytes (full, I/O error)
    bool statusRefused = false; // the final response is an error page, kept out of the file
    bool tooLarge = false;      // the body passed its size bound
};

HttpClient::HttpClient() {
    options.transferTimeoutSec = 20;
}

void HttpClient::Notify(int type, int code, const std::string& text, int64_t value) {
    if (type == kEventSuccess || type == kEventFailure)
        finalStatus = code;
    if (!eventHandler)
        return;
    DownloadEventData event;
    event.client = shared_from_this();
    event.typeCode = (type << 16) | (code & 0xFFFF);
    event.text = text;
    event.value = value;
    eventHandler(event);
}

bool HttpClient::Start(const std::string& newUrl, const std::wstring& newPath) {
    url = newUrl;
    targetPath = newPath;
    if (!targetPath.empty()) {
        CanonicalizePath(L"", targetPath);
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(WideToUtf8(targetPath)).parent_path(), error);
    }
    Notify(kEventInfo, kDlStarted, "HttpClient Start.", 0);
    return true;
}

int64_t HttpClient::BodyLimit() const {
    return task.maxBytes > 0 ? task.maxBytes : options.maxBodyBytes;
}

void HttpClient::Download(const std::string& newUrl, const std::wstring& newPath) {
    if (newUrl.empty()) {
        Notify(kEventFailure, kDlBadUrl, "URL Is Error.", 0);
        return;
    }
    if (newPath.empty() && !options.allowNoTargetFile) {
        Notify(kEventFailure, kDlNoTargetName, "Save File Name: " + WideToGb18030(targetPath) + " Is Invalid", 0);
        return;
    }
    Start(newUrl, newPath);

    // The body goes to a new file beside the target and replaces it only on success. A target that exists and
    // is not a regular file (a device) is written as it stands: renaming over it would replace the device.
    bool inPlace = false;
    if (!targetPath.empty()) {
        struct stat info {};
        inPlace = stat(WideToUtf8(targetPath).c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    }
    std::string address = newUrl;
    for (int page = 0;; ++page) {
        std::unique_ptr<FILE, FileCloser> file;
        std::wstring writePath;
        if (inPlace) {
            file.reset(std::fopen(WideToUtf8(targetPath).c_str(), "wbe"));
        } else if (!targetPath.empty()) {
            writePath = TempNameBeside(targetPath);
            file.reset(std::fopen(WideToUtf8(writePath).c_str(), "wbxe"));
        }
        if (!file && !options.allowNoTargetFile) {
            Notify(kEventFailure, kDlCannotCreate, "OpenFile " + WideToGb18030(targetPath) + " failed", 0);
            return;
        }
        // Held until the file is closed: tells the start-up clean-up of another run that this one is alive.
        if (file && !writePath.empty())
            LockWhileWriting(file.get());
        Outcome outcome = Fetch(address, file.get());
        // Buffered bytes reach the disk on close; a failure there is a failed write as well.
        if (file && std::fclose(file.release()) != 0 && outcome.type == kEventSuccess)
            outcome = {kEventFailure, CURLE_WRITE_ERROR, curl_easy_strerror(CURLE_WRITE_ERROR), {}};
        // The file is in its place (or gone) before whoever handles the final event looks at it.
        if (!writePath.empty() && (outcome.type != kEventSuccess || !outcome.nextPage.empty())) {
            RemoveLeftover(writePath);
        } else if (!writePath.empty() && !ReplaceTargetWith(writePath, targetPath)) {
            outcome = {kEventFailure, kDlCannotCreate, "OpenFile " + WideToGb18030(targetPath) + " failed", {}};
        }
        if (outcome.type == kEventSuccess && !outcome.nextPage.empty()) {
            if (page == kMaxRedirectPages) {
                // A page that names itself, or a cycle of pages, ends here instead of running forever.
                task.bodyMd5.clear();
                Notify(kEventFailure, kDlTooManyRedirects, "Too many redirect pages.", 0);
                return;
            }
            std::string next = ResolveUrlReference(address, outcome.nextPage);
            StrTrim(next, " \r\n\t");
            NormalizeUrl(next, std::string());
            if (!web::RedirectKeepsRule(address, next)) {
                LogLine(L"下载地址 https 跳转到非 https 地址, 不跟随: " + targetPath);
                task.bodyMd5.clear();
                Notify(kEventFailure, CURLE_UNSUPPORTED_PROTOCOL, "Redirect page leaves https.", 0);
                return;
            }
            address = std::move(next);
            continue;
        }
        if (outcome.type != kEventSuccess)
            task.bodyMd5.clear();
        Notify(outcome.type, outcome.code, outcome.text, 0);
        return;
    }
}

HttpClient::Outcome HttpClient::Fetch(const std::string& address, FILE* file) {
    url = address;
    httpStatus = 0;
    size = 0;
    bytesWritten = 0;
    m_reportedBytes = -1;
    const auto parsed = net::UrlParse(url);
    const std::string transferUrl = parsed && !parsed->url.empty() ? parsed->url : url;
    web::CurlEasyRules rules;
    rules.connectTimeoutMs = kConnectTimeoutMs;
    rules.maxRedirects = kMaxRedirects;
    rules.lowSpeedLimit = options.lowSpeedLimit;
    rules.lowSpeedTimeSec = options.lowSpeedTimeSec;
    rules.caFile = options.caFile;
    web::CurlEasy easy(static_cast<CURL*>(reusedHandle), transferUrl, parsed ? parsed->host : std::string(), rules);
    if (!easy.get())
        return {kEventFailure, CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT), {}};
    CURL* h = easy.get();
    WriteContext context;
    context.client = this;
    context.handle = h;
    context.file = file;
    context.limit = BodyLimit();
    context.hash = task.hashBody;

    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &HttpClient::OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // Called for every header line of every response of a redirect chain; the blank line ends a response's
    // headers, which libcurl has parsed by then.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpClient::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

    const CURLcode result = easy.Perform();
    const long lastStatus = easy.ResponseCode();

    if (cancelRequested && result == CURLE_ABORTED_BY_CALLBACK)
        return {kEventFailure, kDlInterrupted, "Cancelled.", {}};
    if (context.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        LogLine(fmt::format(L"下载的文件 {} 超过 {} 字节, 已中止", targetPath, context.limit));
        return {kEventFailure, kDlTooLarge, fmt::format("Body larger than {} bytes.", context.limit), {}};
    }
    if (context.writeFailed)
        return {kEventFailure, CURLE_WRITE_ERROR, curl_easy_strerror(CURLE_WRITE_ERROR), {}};
    if (context.statusRefused || (result == CURLE_OK && !IsSuccessStatus(static_cast<int>(lastStatus)))) {
        // An error page is not the file: the caller moves on to the next mirror.
        return {kEventFailure, StatusResult(static_cast<int>(lastStatus)), fmt::format("HTTP Status: {}", lastStatus),
                {}};
    }
    if (result != CURLE_OK)
        return {kEventFailure, result, curl_easy_strerror(result), {}};
    if (m_reportedBytes != bytesWritten)
        ReportProgress(bytesWritten, std::chrono::steady_clock::now());
    Outcome outcome{kEventSuccess, 0, {}, {}};
    if (bytesWritten <= kMaxRedirectPageBytes)
        outcome.nextPage = ExtractMarkedUrl(context.head);
    unsigned char digest[kMd5DigestSize];
    task.bodyMd5 = file != nullptr && context.hash && context.digest.Final(digest) ? Md5ToHex(digest) : std::string();
    return outcome;
}

size_t HttpClient::OnHeader(char* data, size_t size, size_t count, void* userData) {
    auto* context = static_cast<WriteContext*>(userData);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line != "\r\n" && line != "\n")
        return bytes;
    // The headers of one response are complete. Names are matched by libcurl without regard to letter case.
    HttpClient* client = context->client;
    CURL* h = context->handle;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    client->httpStatus = static_cast<int>(status);
    if (!IsSuccessStatus(client->httpStatus)) {
        client->Notify(kEventInfo, kDlBadStatus, "", 0);
        return bytes;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (context->limit > 0 && length > context->limit) {
        context->tooLarge = true;
        return 0;
    }
    // A partial answer names the whole file's size after the '/' of its range.
    int64_t total = length;
    curl_header* range = nullptr;
    if (curl_easy_header(h, "Content-Range", 0, CURLH_HEADER, -1, &range) == CURLHE_OK && range->value) {
        const char* slash = std::strchr(range->value, '/');
        if (slash && std::isdigit(static_cast<unsigned char>(slash[1])))
            total = std::strtoll(slash + 1, nullptr, 10);
    }
    if (total >= 0) {
        client->size = total;
        client->Notify(kEventInfo, kDlFileSize, fmt::format("FileSize: {}", total), total);
    }
    return bytes;
}

size_t HttpClient::OnWrite(char* data, size_t size, size_t count, void* userData) {
    auto* context = static_cast<WriteContext*>(userData);
    HttpClient* client = context->client;
    const size_t bytes = size * count;
    // libcurl skips the bodies of redirects it follows, so any body here belongs to the final response.
    if (!IsSuccessStatus(client->httpStatus)) {
        context->statusRefused = true;
        return 0;
    }
    // A server that sends more than the file can be (an endless body) is cut off before the disk fills.
    if (context->limit > 0 && client->bytesWritten + static_cast<int64_t>(bytes) > context->limit) {
        context->tooLarge = true;
        return 0;
    }
    if (context->file) {
        if (std::fwrite(data, 1, bytes, context->file) != bytes) {
            context->writeFailed = true;
            return 0;
        }
        if (context->hash)
            context->digest.Update(data, bytes);
    }
    if (client->bytesWritten <= kMaxRedirectPageBytes)
        context->head.append(data, std::min<size_t>(bytes, kMaxRedirectPageBytes + 1 - context->head.size()));
    client->bytesWritten += static_cast<int64_t>(bytes);
    return bytes;
}

int HttpClient::OnProgress(void* userData, int64_t, int64_t down, int64_t, int64_t) {
    auto* client = static_cast<HttpClient*>(userData);
    if (client->cancelRequested)
        return 1;
    // Each event crosses to the engine's thread and on to the task's owner: only a new, non-zero byte count is
    // news, and no more often than a progress bar can show it (the last count follows at the end).
    const auto now = std::chrono::steady_clock::now();
    if (down <= 0 || down == client->m_reportedBytes ||
        (client->m_reportedBytes >= 0 && now - client->m_reportedAt < kProgressGap))
        return 0;
    client->ReportProgress(down, now);
    return 0;
}

void HttpClient::ReportProgress(int64_t down, std::chrono::steady_clock::time_point now) {
    m_reportedBytes = down;
    m_reportedAt = now;
    Notify(kEventInfo, kDlProgress, fmt::format("Recv Bytes: {:f}", static_cast<double>(down)), down);
}

bool CanonicalizePath(const std::wstring& base, std::wstring& path) {
    std::wstring text = path;
    for (auto& c : text)
        if (c == L'\\')
            c = L'/';
    if (text.empty() || text[0] != L'/') {
        std::wstring folder = base;
        if (folder.empty()) {
            std::error_code error;
            folder = Utf8ToWide(std::filesystem::current_path(error).string());
        }
        text = folder + L"/" + text;
    }
    // Through UTF-8: the wide forms of std::filesystem depend on the process locale and throw for names
    // outside it (Chinese file names under the "C" locale).
    const std::wstring normal = Utf8ToWide(std::filesystem::path(WideToUtf8(text)).lexically_normal().string());
    if (normal.empty())
        return false;
    path = normal;
    return true;
}
