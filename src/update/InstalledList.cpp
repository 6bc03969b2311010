// Installed version lists, replaced whole through a temporary file.
#include "update/InstalledList.h"

#include "core/files/FileUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "update/UpdateFiles.h"
#include "update/formats/PatchLastError.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Files handled between two list writes: at least 32, and more for big lists so that a list of N entries is
// written about N / 256 times fewer than once per file.
size_t BatchSizeFor(size_t entries) {
    return std::max<size_t>(32, entries / 256);
}

constexpr auto kMaxWriteInterval = std::chrono::seconds(1);
// Between two writes at least this many times the last write's duration passes, so writing the list takes at
// most about a fiftieth of the update between the first and the last write, however big the list is.
constexpr int kWriteCostFactor = 50;

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Appends the path as UTF-8; plain ASCII paths (most of a big list) are copied without a conversion.
void AppendUtf8(std::string& text, const std::wstring& path) {
    for (wchar_t c : path) {
        if (static_cast<unsigned>(c) >= 0x80) {
            text += WideToUtf8(path);
            return;
        }
    }
    for (wchar_t c : path)
        text += static_cast<char>(c);
}

} // namespace

std::string FormatVersionList(const VerFileMap& map) {
    std::string text;
    text.reserve(map.size() * 64);
    for (const auto& [key, entry] : map) {
        AppendUtf8(text, entry.path);
        text += ',';
        text += entry.sizeText;
        text += ',';
        text += entry.md5;
        text += ',';
        if (entry.flag >= 0 && entry.flag <= 9)
            text += static_cast<char>('0' + entry.flag);
        else
            text += std::to_string(entry.flag);
        text += "\r\n";
    }
    return text;
}

bool WriteDiffFile(const VerFileMap& map, const std::wstring& path) {
    return WriteDiffFile(map, path, true);
}

bool WriteDiffFile(const VerFileMap& map, const std::wstring& path, bool durable) {
    CreateDirectories(path, true);
    if (map.empty()) {
        DeleteFileIfExists(path);
        return false;
    }
    const std::string text = FormatVersionList(map);
    const std::string target = WideToUtf8(path);
    const std::string temp = target + ".new";
    bool ok = false;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ok = WriteAll(fd, text) && (!durable || ::fsync(fd) == 0);
        ok = (::close(fd) == 0) && ok;
        ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
        if (!ok)
            ::unlink(temp.c_str());
    }
    if (!ok) {
        SetPatchLastError(L"差异文件创建错误!");
        LogLine(L"差异文件创建错误! " + path);
    }
    return ok;
}

void InstalledListWriter::Begin(const std::wstring& path) {
    m_path = path;
    m_pending = 0;
    m_writes = 0;
    m_writeSeconds = 0;
    m_lastDuration = {};
    m_lastWrite = std::chrono::steady_clock::now();
}

void InstalledListWriter::FileHandled(const VerFileMap& map) {
    ++m_pending;
    const auto elapsed = std::chrono::steady_clock::now() - m_lastWrite;
    const auto costGap = m_lastDuration * kWriteCostFactor;
    if ((m_pending >= BatchSizeFor(map.size()) && elapsed >= costGap) ||
        elapsed >= std::max<std::chrono::steady_clock::duration>(kMaxWriteInterval, costGap))
        WriteNow(map, false);
}

bool InstalledListWriter::Flush(const VerFileMap& map, bool durable) {
    return WriteNow(map, durable);
}

bool InstalledListWriter::WriteNow(const VerFileMap& map, bool durable) {
    if (m_path.empty())
        return false;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = WriteDiffFile(map, m_path, durable);
    m_lastWrite = std::chrono::steady_clock::now();
    m_lastDuration = m_lastWrite - start;
    m_writeSeconds += std::chrono::duration<double>(m_lastDuration).count();
    ++m_writes;
    m_pending = 0;
    return ok;
}
