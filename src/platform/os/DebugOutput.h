#pragma once
// Stand-in for the debugger output channel. Off by default; LAUNCHER_DEBUG=1 sends every line to stderr.
// Tests install a capture sink to see what was written.
#include <functional>
#include <string>

void OutputDebugStringW(const std::wstring& text);
void OutputDebugStringA(const std::string& text);

namespace platform {

using DebugSink = std::function<void(const std::wstring&)>;

// Replaces the sink that receives every debug line; an empty sink restores the default (stderr when enabled).
// Returns the sink that was installed before.
DebugSink SetDebugSink(DebugSink sink);

} // namespace platform
