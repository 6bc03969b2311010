#include "core/serverlist/YpkContainer.h"

#include "core/files/FileUtil.h"
#include "core/text/MaskedTexts.h"
#include "core/text/StringUtil.h"
#include "core/text/TextCipher.h"

#include <algorithm>
#include <utility>

namespace {

// 'Y' or '[', 8 hex digits, 'Y' or ']'.
constexpr size_t kHeaderLength = 10;

bool IsHeaderPair(char open, char close) {
    return (open == 'Y' && close == 'Y') || (open == '[' && close == ']');
}

// The texts that travel in containers are XML and line lists: control bytes other than tab and line ends never
// occur in them, while RC4 with a wrong key leaves them in almost any text of some length.
bool LooksLikeText(const std::string& bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    });
}

// Line ends and blanks that editors and wrappers leave at the end of a cipher text.
std::string WithoutTrailingSpace(std::string text) {
    StrTrimRight(text, " \t\r\n\v\f");
    return text;
}

// The text from `from` on without markup, stopping once `limit` bytes are collected.
std::string StripTagsFrom(const std::string& text, size_t from, size_t limit) {
    std::string out;
    size_t depth = 0;
    for (size_t i = from; i < text.size() && out.size() < limit; ++i) {
        const char c = text[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            if (depth > 0) {
                --depth;
            }
        } else if (depth == 0) {
            out.push_back(c);
        }
    }
    return out;
}

// The payload behind a length header at `tag`, or empty when the header does not fit the text.
std::string PayloadBehindHeader(const std::string& text, size_t tag) {
    const int length = StrToInt("0x" + text.substr(tag - kHeaderLength + 1, 8));
    if (length < 1) {
        return {};
    }
    std::string stripped = StripTagsFrom(text, tag, static_cast<size_t>(length));
    return stripped.size() == static_cast<size_t>(length) ? stripped : std::string();
}

} // namespace

std::string StripXmlTags(const std::string& text) {
    return StripTagsFrom(text, 0, std::string::npos);
}

int64_t FindCipherMarker(const std::string& text) {
    const std::string tag = Unmask(kMaskedContainerMarker);
    size_t at = text.find(tag);
    if (at != std::string::npos && at > 0 && text[at - 1] == '"') {
        at = text.find(tag, at + 1);
    }
    return at == std::string::npos ? -1 : static_cast<int64_t>(at);
}

bool DecipherYpkPayload(const std::string& payload, std::string& out) {
    // The marker and mode digit alone carry no text: an empty cipher text is a broken container.
    std::string plain;
    if (payload.size() <= Unmask(kMaskedContainerMarker).size() || !DecryptMarkedText(payload, plain) ||
        !LooksLikeText(plain)) {
        return false;
    }
    out = std::move(plain);
    return true;
}

bool DecodeYpkText(const std::string& text, std::string& out, bool containerOnly) {
    const std::string tag = Unmask(kMaskedContainerMarker);
    if (!containerOnly) {
        const size_t first = text.find(tag);
        if (first == std::string::npos || (first != 0 && first != kHeaderLength)) {
            out = text;
            return true;
        }
    }
    if (text.size() <= tag.size()) {
        return false;
    }
    std::string payload;
    for (size_t i = 0; i + tag.size() <= text.size(); ++i) {
        if (text.compare(i, tag.size(), tag) != 0) {
            continue;
        }
        if (i == 0) {
            // Only white space at the very end is dropped, not white space between markup: a document that
            // merely starts with an enciphered part must not read as a container wrapped in markup.
            payload = StripXmlTags(WithoutTrailingSpace(text));
            break;
        }
        if (i >= kHeaderLength && IsHeaderPair(text[i - kHeaderLength], text[i - 1])) {
            payload = WithoutTrailingSpace(PayloadBehindHeader(text, i));
            if (!payload.empty()) {
                break;
            }
        }
    }
    return DecipherYpkPayload(payload, out);
}

bool LoadYpkFile(const std::wstring& path, std::string& out, bool containerOnly) {
    std::string text;
    if (!ReadWholeFile(path, text, kListFileLimit) || text.size() <= 4) {
        return false;
    }
    if (text.compare(0, 2, "\r\n") == 0) {
        text.erase(0, 2);
    }
    return DecodeYpkText(text, out, containerOnly);
}
