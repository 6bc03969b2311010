#include "net/HttpClient.h"

#include "core/text/TextConv.h"
#include "core/web/CurlEasy.h"
#include "net/CurlGlobal.h"
#include "net/DownloadFiles.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr long kMaxRedirects = 2;
// Large receive pieces go to the file in one write each (the stream's own buffer only gathers small ones).
constexpr long kReceiveBufferBytes = 512 * 1024;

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
    std::string headerBuffer;
    bool headerDone = false;
    FILE* file = nullptr;
    bool writeFailed = false;   // the disk refused bytes (full, I/O error)
    bool statusRefused = false; // the final response is an error page, kept out of the file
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
    std::unique_ptr<FILE, FileCloser> file;
    std::wstring writePath;
    if (!targetPath.empty()) {
        const std::string target = WideToUtf8(targetPath);
        struct stat info {};
        if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            file.reset(std::fopen(target.c_str(), "wb"));
        } else {
            writePath = TempNameBeside(targetPath);
            file.reset(std::fopen(WideToUtf8(writePath).c_str(), "wbx"));
        }
    }
    if (!file && !options.allowNoTargetFile) {
        Notify(kEventFailure, kDlCannotCreate, "OpenFile " + WideToGb18030(targetPath) + " failed", 0);
        return;
    }

    const auto parsed = net::UrlParse(url);
    const std::string transferUrl = parsed && !parsed->url.empty() ? parsed->url : url;
    web::CurlEasyRules rules;
    rules.connectTimeoutMs = kConnectTimeoutMs;
    rules.maxRedirects = kMaxRedirects;
    rules.lowSpeedLimit = options.lowSpeedLimit;
    rules.lowSpeedTimeSec = options.lowSpeedTimeSec;
    rules.caFile = options.caFile;
    web::CurlEasy easy(static_cast<CURL*>(reusedHandle), transferUrl, parsed ? parsed->host : std::string(), rules);
    if (!easy.get()) {
        file.reset();
        if (!writePath.empty())
            RemoveLeftover(writePath);
        Notify(kEventFailure, CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT), 0);
        return;
    }
    CURL* h = easy.get();
    WriteContext context;
    context.client = this;
    context.file = file.get();

    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &HttpClient::OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // Header blocks of every response of a redirect chain arrive here, apart from the body.
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpClient::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

    CURLcode result = easy.Perform();
    const long lastStatus = easy.ResponseCode();
    // Buffered bytes reach the disk on close; a failure there is a failed write as well.
    const bool fileOpened = file != nullptr;
    if (file && std::fclose(file.release()) != 0)
        context.writeFailed = true;

    int type = kEventFailure;
    int code = 0;
    std::string text;
    if (cancelRequested && result == CURLE_ABORTED_BY_CALLBACK) {
        code = kDlInterrupted;
        text = "Cancelled.";
    } else if (context.writeFailed) {
        code = CURLE_WRITE_ERROR;
        text = curl_easy_strerror(CURLE_WRITE_ERROR);
    } else if (context.statusRefused || (result == CURLE_OK && !IsSuccessStatus(static_cast<int>(lastStatus)))) {
        // An error page is not the file: the caller moves on to the next mirror.
        code = StatusResult(static_cast<int>(lastStatus));
        text = fmt::format("HTTP Status: {}", lastStatus);
    } else if (result != CURLE_OK) {
        code = result;
        text = curl_easy_strerror(result);
    } else {
        type = kEventSuccess;
    }
    // The file is in its place (or gone) before whoever handles the final event looks at it.
    if (!writePath.empty() && fileOpened) {
        if (type != kEventSuccess) {
            RemoveLeftover(writePath);
        } else if (!ReplaceTargetWith(writePath, targetPath)) {
            type = kEventFailure;
            code = kDlCannotCreate;
            text = "OpenFile " + WideToGb18030(targetPath) + " failed";
        }
    }
    Notify(type, code, text, 0);
}

size_t HttpClient::OnHeader(char* data, size_t size, size_t count, void* userData) {
    auto* context = static_cast<WriteContext*>(userData);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line == "\r\n" || line == "\n") {
        context->client->ParseHeader(context->headerBuffer);
        context->headerBuffer.clear();
        context->headerDone = true;
    } else {
        if (context->headerDone) // a new response of a redirect chain begins
            context->headerDone = false;
        context->headerBuffer.append(line);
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
    if (context->file) {
        if (std::fwrite(data, 1, bytes, context->file) != bytes) {
            context->writeFailed = true;
            return 0;
        }
        client->bytesWritten += static_cast<int64_t>(bytes);
    }
    return bytes;
}

int HttpClient::OnProgress(void* userData, int64_t, int64_t down, int64_t, int64_t) {
    auto* client = static_cast<HttpClient*>(userData);
    if (client->cancelRequested)
        return 1;
    // Each event crosses to the engine's thread and on to the task's owner: only a new byte count is news.
    if (down == client->m_reportedBytes)
        return 0;
    client->m_reportedBytes = down;
    client->Notify(kEventInfo, kDlProgress, fmt::format("Recv Bytes: {:f}", static_cast<double>(down)), down);
    return 0;
}

void HttpClient::ParseHeader(const std::string& block) {
    std::istringstream stream(block);
    stream >> std::noskipws;
    std::string version, statusWord;
    stream >> version;
    stream.ignore(1);
    stream >> statusWord;
    stream.ignore(1);
    stream.ignore(1024, '\n');

    headers.clear();
    while (stream) {
        std::string name, value;
        if (!(stream >> name))
            break;
        stream.ignore(1);
        std::getline(stream, value);
        if (!name.empty() && !value.empty()) {
            name.pop_back();
            value.pop_back();
            headers[name] = value;
        }
    }
    auto header = [&](const char* key) {
        auto found = headers.find(key);
        return found == headers.end() ? std::string() : found->second;
    };
    const std::string contentLength = header("Content-Length");
    closeFlag = false;
    if (version == "HTTP/1.0")
        closeFlag = header("Connection") == "close" || contentLength.empty();
    else if (version == "HTTP/1.1")
        closeFlag =
            header("Transfer-Encoding") != "chunked" && header("Connection") == "close" && contentLength.empty();

    httpStatus = static_cast<int>(std::strtol(statusWord.c_str(), nullptr, 10));
    if (!IsSuccessStatus(httpStatus)) {
        Notify(kEventInfo, kDlBadStatus, "", 0);
        return;
    }
    if (closeFlag) {
        size = 0;
        return;
    }
    if (header("Transfer-Encoding") == "chunked") {
        chunked = true;
        size = 0;
        return;
    }
    std::string sizeText;
    const std::string range = header("Content-Range");
    const auto slash = range.find('/');
    sizeText = slash != std::string::npos ? range.substr(slash + 1) : contentLength;
    if (sizeText.empty() && header("Connection") == "close") {
        size = 0;
        return;
    }
    if (!sizeText.empty()) {
        size = std::strtoll(sizeText.c_str(), nullptr, 10);
        Notify(kEventInfo, kDlFileSize, "FileSize: " + sizeText, size);
    }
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
