// Any bytes as a program file: the PE and ELF readers must stay inside the file and never crash.
#include "core/files/ImageOverlay.h"
#include "core/text/TextConv.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("program", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::wstring path = Utf8ToWide("/proc/self/fd/" + std::to_string(fd));
        const int64_t offset = GetImageOverlayOffset(path);
        std::string appended;
        if (ReadPeOverlay(path, appended) && (offset <= 0 || static_cast<uint64_t>(offset) + appended.size() != size))
            __builtin_trap(); // appended data must be exactly the bytes behind the image
    }
    close(fd);
    return 0;
}
