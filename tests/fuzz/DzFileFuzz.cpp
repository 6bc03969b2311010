// Feeds arbitrary bytes as a ".dz" archive to the zip extraction into a scratch folder. Nothing may crash and
// nothing may be written outside the destination folder.
#include "update/formats/DzFile.h"
#include "PatchFuzzScratch.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PatchFuzzScratch scratch;
    scratch.WriteInput(std::string(reinterpret_cast<const char*>(data), size));
    ExtractZipToDir(scratch.Input().wstring(), scratch.Dest().wstring());
    scratch.CheckNothingEscapedAndReset();
    return 0;
}
