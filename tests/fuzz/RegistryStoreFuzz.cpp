// Any text as a registry store file: reading never crashes, and what was read writes back to the same keys.
#include "platform/os/RegistryStore.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = platform::SerializeRegistry(platform::ParseRegistry(text));
    const std::string twice = platform::SerializeRegistry(platform::ParseRegistry(once));
    if (once != twice)
        __builtin_trap();
    return 0;
}
