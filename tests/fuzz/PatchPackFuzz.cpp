// Feeds arbitrary bytes as a ".pz" package, applied to a folder and installed as a single file. The package
// digest is set to match first, so inputs reach the chunk and index readers. Nothing may crash and nothing may
// be written outside the destination folder.
#include "core/text/Md5.h"
#include "update/formats/PatchPackFile.h"
#include "update/formats/PatchPackFormat.h"
#include "PatchFuzzScratch.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PatchFuzzScratch scratch;
    std::string package(reinterpret_cast<const char*>(data), size);
    if (package.size() >= kPackHeaderSize) {
        unsigned char digest[kMd5DigestSize];
        Md5Buffer(package.data() + kPackHeaderSize, package.size() - kPackHeaderSize, digest);
        package.replace(kPackDigestOffset, kMd5DigestSize, reinterpret_cast<const char*>(digest), kMd5DigestSize);
    }
    scratch.WriteInput(package);
    {
        CPatchPackFile reader;
        reader.ApplyToDir(scratch.Input().wstring(), scratch.Dest().wstring());
    }
    scratch.CheckNothingEscapedAndReset();
    {
        CPatchPackFile reader;
        reader.Unpack(scratch.Input().wstring(), (scratch.Dest() / "single").wstring());
    }
    scratch.CheckNothingEscapedAndReset();
    return 0;
}
