#include "core/web/LauncherUtil.h"

#include "core/files/FileUtil.h"
#include "core/text/MaskedTexts.h"
#include "core/text/Md5.h"
#include "core/text/StringUtil.h"
#include "platform/os/Tick.h"

std::string GetListGroupFromUrl(const std::string& url) {
    std::string lower = url;
    StrToLowerAscii(lower);
    size_t found = lower.find("/oemserverlist");
    if (found == std::string::npos) {
        found = lower.find("list_");
    }
    if (found == std::string::npos) {
        return {};
    }
    const std::string before = lower.substr(0, found);
    const size_t slash = before.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // The group names folders and registry keys, so it must be one plain path segment.
    std::string group = before.substr(slash + 1);
    if (group == "." || group == ".." || group.find('\\') != std::string::npos) {
        return {};
    }
    return group;
}

void AppendTickParam(std::string& url) {
    if (url.find("apdl_tick=") != std::string::npos) {
        return;
    }
    StrReplaceAllRepeat(url, " ", "");
    const std::string tick = std::to_string(GetTickCount());
    if (url.size() >= 2 && url.back() == '?') {
        url += "apdl_tick=" + tick;
    } else if (url.find('?') != std::string::npos) {
        url += "&apdl_tick=" + tick;
    } else {
        url += "?apdl_tick=" + tick;
    }
}

void AppendTickParamAll(std::vector<std::string>& urls) {
    for (std::string& url : urls) {
        AppendTickParam(url);
    }
}

std::string FileMd5Hex(const std::wstring& path) {
    return GetFileMd5Hex(path);
}

std::string ExtractMarkedUrlFromFile(const std::wstring& path) {
    // A larger download is no redirect page: it is passed over without a log line.
    const int64_t size = GetFileSize64(path);
    if (size < 0 || size > kMaxRedirectPageBytes) {
        return {};
    }
    return ExtractMarkedUrl(ReadFileToString(path, static_cast<size_t>(kMaxRedirectPageBytes)));
}

std::string ExtractMarkedUrl(std::string_view page) {
    if (page.size() > static_cast<size_t>(kMaxRedirectPageBytes)) {
        return {};
    }
    const std::string marker = Unmask(kMaskedRedirectMarker);
    // The marker and "url=" are found in any letter case; the address is cut from the page as written, since
    // paths on the servers are case-sensitive.
    std::string lower(page);
    StrToLowerAscii(lower);
    const size_t markerAt = lower.find(marker);
    if (markerAt == std::string::npos) {
        return {};
    }
    const size_t urlAt = lower.find("url=", markerAt + marker.size());
    if (urlAt == std::string::npos) {
        return {};
    }
    const size_t begin = urlAt + 4;
    const size_t quote = lower.find('"', begin);
    if (quote == std::string::npos) {
        return {};
    }
    return std::string(page.substr(begin, quote - begin));
}
