/*
 * Turns byte counts, bar positions, web addresses and file paths into short display texts. The
 * functions keep no state and can be called in any order. Both percentage texts share one
 * calculation and reach it only with a range of at least 1, which keeps the division away from
 * zero.
 */
#include "windows/ProgressText.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

std::wstring FormatByteSize(int64_t bytes) {
    if (bytes == 0)
        return L"0B";
    const double value = static_cast<double>(bytes);
    if (value / 1073741824.0 > 1)
        return fmt::format(L"{:.2f}G", value / 1073741824.0);
    // 1572864 bytes fail the G test, give 1.5 here and become "1.50M". A negative count passes
    // none of the tests and is printed as plain bytes.
    if (value / 1048576.0 > 1)
        return fmt::format(L"{:.2f}M", value / 1048576.0);
    if (value / 1024.0 > 1)
        return fmt::format(L"{:.2f}K", value / 1024.0);
    return fmt::format(L"{}B", bytes);
}

namespace {

// Single precision and truncation, as the bar's own percentage is computed.
int Percent(int64_t pos, int64_t range) {
    // The cast drops the fraction: 2 of 3 gives 66, not 67.
    return static_cast<int>(static_cast<float>(pos) / static_cast<float>(range) * 100.0f);
}

} // namespace

std::wstring FilePercentText(int64_t pos, int64_t range, bool showSizes) {
    if (range >= 1) {
        if (showSizes)
            return fmt::format(L"{} / {}  {}%", FormatByteSize(pos), FormatByteSize(range), Percent(pos, range));
        return fmt::format(L"{}%", Percent(pos, range));
    }
    if (showSizes && pos > 0)
        return FormatByteSize(pos);
    return L"0%";
}

std::wstring AllFilesPercentText(int64_t pos, int64_t range) {
    return range >= 1 ? fmt::format(L"{}%", Percent(pos, range)) : L"0%";
}

std::wstring StripUrlHost(const std::wstring& text) {
    if (text.size() <= 8)
        return text;
    size_t scheme = text.find(L"http://");
    size_t schemeLength = 7;
    if (scheme == std::wstring::npos) {
        scheme = text.find(L"https://");
        schemeLength = 8;
    }
    if (scheme == std::wstring::npos)
        return text;
    const size_t slash = text.find(L'/', scheme + schemeLength);
    return slash == std::wstring::npos ? text : text.substr(slash);
}

std::wstring CompactPathMiddle(const std::wstring& path, int width,
                               const std::function<int(const std::wstring&)>& measure) {
    if (measure(path) <= width)
        return path;
    const size_t cut = path.find_last_of(L"\\/");
    // The name keeps its leading separator, so a cut path reads "C:\Ga...\file.pak". Without any
    // separator the front is empty and the loop below doesn't run.
    const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut);
    const std::wstring head = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
    // As much of the front as fits before "..." and the file name; measured from the longest down, so the
    // result is the longest that fits.
    for (size_t keep = head.size(); keep-- > 0;) {
        const std::wstring candidate = head.substr(0, keep) + L"..." + name;
        if (measure(candidate) <= width)
            return candidate;
    }
    // The name alone is too wide: it ends in "..." instead.
    std::wstring shortened = name;
    while (!shortened.empty() && measure(shortened + L"...") > width)
        shortened.pop_back();
    return shortened + L"...";
}
