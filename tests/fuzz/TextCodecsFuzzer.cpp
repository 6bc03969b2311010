// Feeds arbitrary text to every decoder of the text codecs and the marked text cipher. Beyond not crashing or
// reading outside the input, encoding what was decoded must decode to the same bytes again.
#include "core/text/TextCipher.h"
#include "core/text/TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Decode straight from the fuzzer's buffer, which has no closing NUL, so any overread is caught.
    const auto* text = reinterpret_cast<const char*>(data);
    const std::string bytes = Decode64(text, size);
    if (Decode64(Encode64(bytes.data(), bytes.size())) != bytes) {
        std::abort();
    }

    const std::string input(text, size);
    CBase64Ex codec;
    codec.Decode(input);
    codec.DecodeMarked(input);
    if (codec.DecodeMarked(codec.EncodeMarked(input)) != input) {
        std::abort();
    }

    std::string plain = "untouched";
    if (!DecryptMarkedText(input, plain) && plain != "untouched") {
        std::abort();
    }
    // A text the cipher did encipher must come back whole.
    std::string enciphered;
    std::string back;
    if (EncryptMarkedText(input, enciphered) && enciphered != input &&
        (!DecryptMarkedText(enciphered, back) || back != input)) {
        std::abort();
    }
    return 0;
}
