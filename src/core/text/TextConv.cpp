#include "core/text/TextConv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <vector>

namespace {

const char* IconvName(unsigned codePage) {
    switch (codePage) {
    case CP_GB18030:
        return "GB18030";
    case CP_UTF8:
        return "UTF-8";
    case CP_OEM437:
        return "CP437";
    default:
        return nullptr;
    }
}

// wchar_t is UTF-32 in the machine's byte order on Linux.
constexpr const char* kWideName = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? "UTF-32LE" : "UTF-32BE";

// The converter between two encodings, in its initial state. Opening one loads its tables, which costs more
// than converting a log line, so each thread keeps the few it uses open until it ends. Null when iconv has no
// such converter.
iconv_t ThreadConverter(const char* from, const char* to) {
    struct Entry {
        const char* from;
        const char* to;
        iconv_t cd;
    };
    struct Cache {
        std::vector<Entry> entries;
        ~Cache() {
            for (const Entry& entry : entries)
                iconv_close(entry.cd);
        }
    };
    thread_local Cache cache;
    for (const Entry& entry : cache.entries) {
        if (std::strcmp(entry.from, from) == 0 && std::strcmp(entry.to, to) == 0) {
            iconv(entry.cd, nullptr, nullptr, nullptr, nullptr);
            return entry.cd;
        }
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    cache.entries.push_back({from, to, cd});
    return cd;
}

// One conversion through iconv. A sequence iconv cannot read is skipped one input unit at a time and
// `replacement` (already in the target encoding) is written in its place, as the Windows converters do.
bool Convert(const char* from, const char* to, const char* in, size_t inBytes, size_t unit,
             const std::string& replacement, std::string& out) {
    iconv_t cd = ThreadConverter(from, to);
    if (cd == nullptr)
        return false;
    out.clear();
    // A bounded window: iconv reports E2BIG when it fills and the loop goes on, so large texts need no
    // buffer several times their size.
    std::vector<char> buffer(std::min<size_t>(inBytes * 4 + 16, 64 * 1024));
    char* src = const_cast<char*>(in);
    size_t srcLeft = inBytes;
    while (true) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        size_t rc = iconv(cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
        out.append(buffer.data(), buffer.size() - dstLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (srcLeft == 0)
                break;
            continue;
        }
        if (errno == E2BIG)
            continue;
        if (errno == EILSEQ || errno == EINVAL) {
            // Malformed or cut-short input: replace one unit and go on.
            out += replacement;
            size_t skip = std::min(unit, srcLeft);
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (srcLeft == 0)
                break;
            continue;
        }
        return false;
    }
    // Flush any shift state.
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer.data(), buffer.size() - dstLeft);
    return true;
}

bool IsAscii(const char* bytes, size_t count) {
    return std::all_of(bytes, bytes + count, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::wstring ToWide(unsigned codePage, const char* bytes, size_t count) {
    const char* name = IconvName(codePage);
    if (count == 0 || bytes == nullptr || name == nullptr)
        return {};
    // Plain ASCII reads the same in every code page here; it needs no converter (lists of many short paths).
    if (IsAscii(bytes, count))
        return std::wstring(bytes, bytes + count);
    static const std::string kReplacement = [] {
        wchar_t r = 0xFFFD;
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    }();
    std::string raw;
    if (!Convert(name, kWideName, bytes, count, 1, kReplacement, raw))
        return {};
    std::wstring out(raw.size() / sizeof(wchar_t), L'\0');
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(wchar_t));
    return out;
}

std::string ToNarrow(unsigned codePage, const wchar_t* chars, size_t count) {
    const char* name = IconvName(codePage);
    if (count == 0 || chars == nullptr || name == nullptr)
        return {};
    // Plain ASCII is written the same in every code page here (log lines, list paths): no converter needed.
    if (std::all_of(chars, chars + count, [](wchar_t c) { return c >= 0 && c < 0x80; }))
        return std::string(chars, chars + count);
    // A character the code page cannot hold becomes '?', the default character of the Windows converter.
    std::string out;
    if (!Convert(kWideName, name, reinterpret_cast<const char*>(chars), count * sizeof(wchar_t), sizeof(wchar_t), "?",
                 out))
        return {};
    return out;
}

std::wstring Utf8ToWide(const char* bytes, size_t count) {
    return ToWide(CP_UTF8, bytes, count);
}
void Utf8ToWideInto(std::string_view bytes, std::wstring& out) {
    if (IsAscii(bytes.data(), bytes.size())) {
        // Widened in place: assign() from narrow iterators would build a temporary string first.
        out.resize(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            out[i] = static_cast<wchar_t>(bytes[i]);
    } else
        out = Utf8ToWide(bytes);
}

std::string WideToUtf8(std::wstring_view text) {
    return ToNarrow(CP_UTF8, text);
}
std::wstring Gb18030ToWideStr(const char* bytes, size_t count) {
    return ToWide(CP_GB18030, bytes, count);
}
std::wstring Gb18030ToWide(std::string_view bytes) {
    return ToWide(CP_GB18030, bytes);
}
std::string WideToGb18030(std::wstring_view text) {
    return ToNarrow(CP_GB18030, text);
}

std::string Utf8ToGb18030(const char* bytes, size_t count) {
    return WideToGb18030(Utf8ToWide(bytes, count));
}

std::string Gb18030ToUtf8(const char* bytes, size_t count) {
    return WideToUtf8(Gb18030ToWideStr(bytes, count));
}
