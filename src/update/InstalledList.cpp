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

bool WriteAllAndSync(int fd, const std::string& text) {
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
    return ::fsync(fd) == 0;
}

} // namespace

std::string FormatVersionList(const VerFileMap& map) {
    std::string text;
    text.reserve(map.size() * 64);
    for (const auto& [key, entry] : map) {
        text += WideToUtf8(entry.path);
        text += ',';
        text += entry.sizeText;
        text += ',';
        text += entry.md5;
        text += ',';
        text += std::to_string(entry.flag);
        text += "\r\n";
    }
    return text;
}

bool WriteDiffFile(const VerFileMap& map, const std::wstring& path) {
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
        ok = WriteAllAndSync(fd, text);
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
    m_lastWrite = std::chrono::steady_clock::now();
}

void InstalledListWriter::FileHandled(const VerFileMap& map) {
    ++m_pending;
    if (m_pending >= BatchSizeFor(map.size()) || std::chrono::steady_clock::now() - m_lastWrite >= kMaxWriteInterval)
        Flush(map);
}

bool InstalledListWriter::Flush(const VerFileMap& map) {
    if (m_path.empty())
        return false;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = WriteDiffFile(map, m_path);
    m_lastWrite = std::chrono::steady_clock::now();
    m_writeSeconds += std::chrono::duration<double>(m_lastWrite - start).count();
    ++m_writes;
    m_pending = 0;
    return ok;
}
