/*
 * Splits and encodes query text byte by byte. GetParamValue runs SplitString at three levels, ';',
 * then '?', then '&', each feeding the next, while the encoder and the plain-value test stand
 * alone. Nothing is kept between calls, and values are returned with any percent escapes still in
 * them.
 */
#include "register/RegisterText.h"

#include "core/text/TextConv.h"

#include <algorithm>

int SplitString(std::vector<std::string>& out, const std::string& text, const std::string& delimiter) {
    out.clear();
    // An empty delimiter would match at `start` without moving it, and the loop would not end.
    if (delimiter.empty()) {
        out.push_back(text);
        return 1;
    }
    size_t start = 0;
    for (size_t found = text.find(delimiter); found != std::string::npos; found = text.find(delimiter, start)) {
        if (found > start) {
            out.push_back(text.substr(start, found - start));
        }
        // Matches do not overlap: "aaa" split at "aa" leaves "a".
        start = found + delimiter.size();
    }
    out.push_back(text.substr(start));
    return static_cast<int>(out.size());
}

std::string GetParamValue(const std::string& text, const std::string& key) {
    std::vector<std::string> addresses;
    SplitString(addresses, text, ";");
    for (const auto& address : addresses) {
        std::vector<std::string> parts;
        if (SplitString(parts, address, "?") < 2) {
            continue;
        }
        std::vector<std::string> pairs;
        SplitString(pairs, parts[1], "&");
        std::string value;
        for (const auto& pair : pairs) {
            // The strict size test passes over a bare "gid=", so a later "gid=7" in the same
            // address still counts.
            if (pair.size() > key.size() && pair.starts_with(key)) {
                value = pair.substr(key.size());
                break;
            }
        }
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

std::string UrlEncodeGb18030(const std::wstring& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : WideToGb18030(text)) {
        // Unsigned, because a negative char would index outside kHex; 0xB0 gives "%B0".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

bool IsPlainParamValue(const std::string& value) {
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}
