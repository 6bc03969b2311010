#pragma once
// What the installer checks before it uses downloaded code: where the web engine package may come from, and
// that the unpacked engine is a shared library this machine can load.
#include <string>

// The mirror list text with every entry dropped that is neither https nor http to a loopback host (a test
// site); each dropped entry is logged. Empty entries are dropped too.
std::string AllowedEnginePackMirrors(const std::string& mirrorText);

// Whether the file is an ELF shared object (ET_DYN) of this machine's word size, byte order and architecture;
// false with the reason in `why` otherwise.
bool IsLoadableWebEngine(const std::wstring& path, std::wstring& why);
