// The launcher program. For now it runs what the launcher's core can do without windows: it opens the
// log beside the program, writes the start banner and reports the MD5 of its own file.
#include "core/Logger.h"
#include "core/Md5.h"
#include "core/TextConv.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int, char**) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path folder = self.parent_path();
    std::filesystem::create_directories(folder / "Log", ec);
    g_LogFilePath = Utf8ToWide((folder / "Log" / "VudazezoreLog_demo.txt").string());
    LogLine(L"");
    LogLine(L"========登录器启动=========");
    LogLine(L"当前时间: " + FormatDateTime());
    const std::string md5 = GetFileMd5Hex(Utf8ToWide(self.string()));
    LogLine(L"MD5: " + Utf8ToWide(md5));
    std::printf("launcher: %s\nMD5 of the launcher file: %s\nlog: %s\n", self.c_str(), md5.c_str(),
                WideToUtf8(g_LogFilePath).c_str());
    return 0;
}
