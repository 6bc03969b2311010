#include "update/TerminalProgress.h"

#include "core/text/TextConv.h"

#include <cstdio>

void PrintTerminalProgressLine(const std::wstring& line, const char* indent) {
    std::printf("%s%s\n", indent, WideToUtf8(line).c_str());
    // The engine cannot say here whether the list holds another mirror, so the note says "when there is one".
    if (line.find(L"下载失败") != std::wstring::npos)
        std::printf("%s(this mirror failed; the next mirror of the list is tried, when there is one)\n", indent);
    std::fflush(stdout);
}
