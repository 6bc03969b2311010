#include "net/DownloadFiles.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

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
