#pragma once
// Whole files read through a descriptor that is close-on-exec, so a program started meanwhile by any thread
// (the game, a browser, a web process) never inherits it. The C++ file streams cannot open that way.
#include <string>

namespace platform {

// The whole file at the UTF-8 path, read to its end (so also files whose size the system does not know in
// advance, as under /proc); empty when it is empty, missing, a folder or cannot be read completely.
std::string ReadFileBytes(const std::string& path);

} // namespace platform
