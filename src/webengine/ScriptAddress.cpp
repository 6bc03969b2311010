/*
 * Compares the address with the scheme one character at a time, skipping what the URL parser would
 * drop, and decides at the first mismatch or at the colon.
 */
#include "webengine/ScriptAddress.h"

namespace webengine {

bool IsScriptAddress(const std::string& url) {
    static constexpr char kScheme[] = "javascript:";
    size_t matched = 0;
    bool started = false;
    for (char c : url) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\t' || byte == '\n' || byte == '\r')
            continue; // left out anywhere
        // Only before the first kept character: " Java\nscript:x" matches, while "java script:x"
        // fails at its inner blank.
        if (!started && byte <= 0x20)
            continue; // leading blanks and control characters
        started = true;
        const char lower = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
        if (lower != kScheme[matched])
            return false;
        if (++matched == sizeof(kScheme) - 1)
            return true;
    }
    // The address ended before the colon, as an empty one or "java" does.
    return false;
}

} // namespace webengine
