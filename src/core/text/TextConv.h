#pragma once
// Conversion between wide text (UTF-32 wchar_t) and the narrow encodings the launcher meets outside:
// GB18030 (code page 54936), UTF-8 (65001) and, for zip entry names, code page 437.
// Malformed input is never an error: bad sequences become replacement characters.
#include <cstddef>
#include <string>
#include <string_view>

constexpr unsigned CP_GB18030 = 54936;
constexpr unsigned CP_UTF8 = 65001;
constexpr unsigned CP_OEM437 = 437;

std::wstring ToWide(unsigned codePage, const char* bytes, size_t count);
std::string ToNarrow(unsigned codePage, const wchar_t* chars, size_t count);

inline std::wstring ToWide(unsigned codePage, std::string_view bytes) {
    return ToWide(codePage, bytes.data(), bytes.size());
}
inline std::string ToNarrow(unsigned codePage, std::wstring_view text) {
    return ToNarrow(codePage, text.data(), text.size());
}

std::wstring Utf8ToWide(const char* bytes, size_t count);
inline std::wstring Utf8ToWide(std::string_view bytes) {
    return Utf8ToWide(bytes.data(), bytes.size());
}
// The same conversion into `out`, whose storage is reused when it is large enough (many short texts in a row).
void Utf8ToWideInto(std::string_view bytes, std::wstring& out);
std::string WideToUtf8(std::wstring_view text);
std::wstring Gb18030ToWideStr(const char* bytes, size_t count);
std::wstring Gb18030ToWide(std::string_view bytes);
std::string WideToGb18030(std::wstring_view text);
std::string Utf8ToGb18030(const char* bytes, size_t count);
inline std::string Utf8ToGb18030(std::string_view bytes) {
    return Utf8ToGb18030(bytes.data(), bytes.size());
}
std::string Gb18030ToUtf8(const char* bytes, size_t count);
inline std::string Gb18030ToUtf8(std::string_view bytes) {
    return Gb18030ToUtf8(bytes.data(), bytes.size());
}

// The wide-to-wide member of the family: window code calls it where a text is already wide.
inline const std::wstring& ToWideText(const std::wstring& text) {
    return text;
}
