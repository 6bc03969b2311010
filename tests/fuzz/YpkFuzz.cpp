// Feeds arbitrary bytes to the container reader and to the attached-document split. Neither may crash; a refused
// text leaves the outputs untouched; what passes through unchanged is the input; and every text enciphered by this
// build comes back from its container.
#include "core/serverlist/AttachedSettings.h"
#include "core/text/TextCipher.h"
#include "core/serverlist/YpkContainer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::string kUntouched = "\x01untouched";

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool IsText(const std::string& bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (const bool containerOnly : {true, false}) {
        std::string out = kUntouched;
        if (DecodeYpkText(text, out, containerOnly)) {
            Check(out == text || IsText(out));
        } else {
            Check(out == kUntouched);
        }
    }

    const std::string stripped = StripXmlTags(text);
    Check(stripped.find_first_of("<>") == std::string::npos && stripped.size() <= text.size());
    const int64_t marker = FindCipherMarker(text);
    Check(marker == -1 || (marker >= 0 && marker + 4 <= static_cast<int64_t>(text.size())));

    std::string settings = kUntouched;
    std::string config = kUntouched;
    if (ExtractGlobalXml(settings, config, text)) {
        Check(!settings.empty());
    } else {
        Check(settings == kUntouched && config == kUntouched);
    }

    // A text this build enciphers comes back whole from its container.
    std::string enciphered;
    if (IsText(text) && EncryptMarkedText(text, enciphered) && enciphered != text) {
        std::string decoded;
        Check(DecodeYpkText(enciphered, decoded, true) && decoded == text);
    }
    return 0;
}
