#include "net/DownloadFiles.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <optional>

std::wstring TempNameBeside(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    return target + L".dl" + std::to_wstring(getpid()) + L"-" + std::to_wstring(++counter);
}

bool ReplaceTargetWith(const std::wstring& written, const std::wstring& target) {
    if (std::rename(WideToUtf8(written).c_str(), WideToUtf8(target).c_str()) == 0)
        return true;
    LogLine(L"下载的文件不能替换目标文件: " + target);
    RemoveLeftover(written);
    return false;
}

void RemoveLeftover(const std::wstring& path) {
    std::error_code error;
    std::filesystem::remove(WideToUtf8(path), error);
}

void LockWhileWriting(FILE* file) {
    if (file != nullptr)
        flock(fileno(file), LOCK_EX | LOCK_NB);
}

namespace {

// A file younger than this may belong to a download that has created it and not yet taken its lock.
constexpr time_t kFreshPartialSeconds = 60;

// The process id in a name made by TempNameBeside ("<target>.dl<pid>-<counter>"); nothing for any other name.
std::optional<pid_t> PartialWriterOf(const std::wstring& name) {
    const size_t dash = name.rfind(L'-');
    const size_t mark = name.rfind(L".dl", dash);
    if (dash == std::wstring::npos || mark == std::wstring::npos || mark == 0 || dash == mark + 3 ||
        dash + 1 == name.size())
        return std::nullopt;
    auto digits = [&name](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (!std::iswdigit(name[i]))
                return false;
        }
        return to - from <= 9;
    };
    if (!digits(mark + 3, dash) || !digits(dash + 1, name.size()))
        return std::nullopt;
    return static_cast<pid_t>(std::stol(name.substr(mark + 3, dash - mark - 3)));
}

bool ProcessIsAlive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Removes `path` when its lock is free and its writer cannot be about to take it: the writer has ended, or the
// file has not changed for a while.
bool RemoveIfAbandoned(const std::string& path, pid_t writer) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const bool fresh = std::time(nullptr) - info.st_mtime < kFreshPartialSeconds;
        if (!(fresh && ProcessIsAlive(writer)))
            removed = unlink(path.c_str()) == 0;
    }
    close(fd);
    return removed;
}

} // namespace

size_t RemoveAbandonedDownloads(const std::wstring& folder) {
    size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(WideToUtf8(folder), error), end; !error && it != end;
         it.increment(error)) {
        const std::wstring name = Utf8ToWide(it->path().filename().string());
        const std::optional<pid_t> writer = PartialWriterOf(name);
        std::error_code ignored;
        if (!writer || *writer == getpid() || it->is_symlink(ignored) || !it->is_regular_file(ignored))
            continue;
        if (RemoveIfAbandoned(it->path().string(), *writer)) {
            LogLine(L"删除上次未完成的下载文件: " + name);
            ++removed;
        }
    }
    return removed;
}
