// A small program that installs the launcher's crash handler and then faults for real: it writes to the
// address 0x10. Used by the crash handler's end-to-end test.
//   crash_program <dump folder>
#include "app/CrashHandler.h"
#include "core/text/TextConv.h"

#include <cstdint>
#include <cstdio>

namespace {

// Kept out of line so the fault has a frame of its own in the backtrace.
[[gnu::noinline]] void WriteToLowAddress() {
    volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: crash_program <dump folder>\n", stderr);
        return 2;
    }
    const auto handler = InstallCrashHandler(Utf8ToWide(argv[1]));
    if (!handler)
        return 3;
    WriteToLowAddress();
    return 0;
}
