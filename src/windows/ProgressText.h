#pragma once
// The texts of the progress dialog: byte sizes, the percentage lines of the two bars, web addresses cut to
// their path, and file paths shortened in the middle to fit a width.
#include <cstdint>
#include <functional>
#include <string>

// "0B"; above 1 GiB "%.2fG", above 1 MiB "%.2fM", above 1 KiB "%.2fK" (strictly above: 1024 bytes stay "1024B",
// 1 MiB is "1024.00K"); else "%dB".
std::wstring FormatByteSize(int64_t bytes);

// The percentage static's text for a bar at `pos` of `range` bytes or files.
// Current file: "<pos> / <range>  <pct>%" with sizes, "<pct>%" without; an unknown range shows the received
// size alone (sizes on and pos > 0) or "0%". All files: "<pct>%", or "0%" for an empty range.
std::wstring FilePercentText(int64_t pos, int64_t range, bool showSizes);
std::wstring AllFilesPercentText(int64_t pos, int64_t range);

// A status text that holds a web address keeps only the part from the first '/' after the scheme and host
// on; texts of 8 characters or less and texts without such a '/' stay as they are.
std::wstring StripUrlHost(const std::wstring& text);

// Shortens a path to `width` pixels as measured by `measure`: the file name stays whole when it can and
// folders are cut from the middle ("C:\Games\...\data\file.pak"); a name that alone is too wide ends in "...".
// A text that fits is returned unchanged.
std::wstring CompactPathMiddle(const std::wstring& path, int width,
                               const std::function<int(const std::wstring&)>& measure);
