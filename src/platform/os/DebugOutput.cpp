#include "platform/os/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

std::mutex g_sinkLock;
platform::DebugSink g_sink;

bool DebugToStderr() {
    static const bool enabled = [] {
        const char* v = std::getenv("LAUNCHER_DEBUG");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

// UTF-32 to UTF-8 without touching the C locale, so the sink works before anything is set up.
std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

void OutputDebugStringW(const std::wstring& text) {
    std::lock_guard lock(g_sinkLock);
    if (g_sink) {
        g_sink(text);
        return;
    }
    if (DebugToStderr()) {
        std::string bytes = ToUtf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    }
}

void OutputDebugStringA(const std::string& text) {
    // Narrow debug text is plain ASCII or UTF-8 in this program; widen it byte for byte where it is ASCII.
    std::wstring wide;
    wide.reserve(text.size());
    for (unsigned char c : text)
        wide += static_cast<wchar_t>(c < 0x80 ? c : L'?');
    OutputDebugStringW(wide);
}

namespace platform {

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard lock(g_sinkLock);
    DebugSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

} // namespace platform
