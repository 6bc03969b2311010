/*
 * Sends debug text to one place: the installed sink if there is one, else stderr when enabled,
 * else nowhere. Narrow text is widened and then takes the same path. One mutex guards both
 * replacing the sink and calling it, so a sink must neither write debug text nor replace the sink,
 * or it would wait on its own lock.
 */
#include "platform/os/DebugOutput.h"
#include "platform/os/SystemText.h"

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
        // Read once per process, so changing the variable later has no effect.
        const char* v = std::getenv("LAUNCHER_DEBUG");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

} // namespace

void OutputDebugStringW(const std::wstring& text) {
    std::lock_guard lock(g_sinkLock);
    if (g_sink) {
        g_sink(text);
        return;
    }
    if (DebugToStderr()) {
        std::string bytes = platform::WideToSystem(text);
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
