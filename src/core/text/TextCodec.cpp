/*
 * Converts bytes to Base64 text and back with a selectable alphabet. EncodeBase64With and
 * DecodeBase64With do the work for the free functions and for CBase64Ex; decoding looks characters
 * up in a table built from the alphabet. ICryptBase adds a layer on top that encloses encoded text
 * in markers and later decodes just the enclosed parts of a longer text. CBase64Ex keeps its
 * alphabet and decode table in step, since each must match the other.
 */
#include "core/text/TextCodec.h"

#include "core/text/MaskedTexts.h"

const std::string_view kStandardBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet needs 64 characters, as every index is a six-bit value. With the standard one the
// bytes 1, 2, 3 give the indexes 0, 16, 8, 3 and so "AQID".
std::string EncodeBase64With(std::string_view alphabet, const void* bytes, size_t length) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // Rounded up to whole groups: five bytes need (5 + 2) / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        out.push_back(alphabet[b0 >> 2]);
        out.push_back(alphabet[((b0 << 4) & 0x3F) | (b1 >> 4)]);
        out.push_back(alphabet[((b1 << 2) & 0x3F) | (b2 >> 6)]);
        out.push_back(alphabet[b2 & 0x3F]);
    }
    // One byte left over fills two characters and two '=': the byte 1 gives "AQ==". Two bytes fill
    // three characters and one '='.
    if (length - i == 1) {
        const unsigned b0 = in[i];
        out.push_back(alphabet[b0 >> 2]);
        out.push_back(alphabet[(b0 & 3) << 4]);
        out.append("==");
    } else if (length - i == 2) {
        const unsigned b0 = in[i], b1 = in[i + 1];
        out.push_back(alphabet[b0 >> 2]);
        out.push_back(alphabet[((b0 << 4) & 0x3F) | (b1 >> 4)]);
        out.push_back(alphabet[(b1 & 0xF) << 2]);
        out.push_back('=');
    }
    return out;
}

Base64DecodeTable MakeBase64DecodeTable(std::string_view alphabet) {
    // Zero-filled, so a character outside the alphabet decodes like the alphabet's first one
    // instead of raising an error.
    Base64DecodeTable table{};
    for (size_t i = 0; i < alphabet.size(); ++i) {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        if (c < table.size()) {
            table[c] = static_cast<unsigned char>(i);
        }
    }
    return table;
}

std::string DecodeBase64With(const Base64DecodeTable& table, const char* text, size_t length, bool* complete) {
    // Characters are read as unsigned bytes, so one of 128 or more is 0 like any other stranger.
    const auto value = [&table](char c) -> unsigned {
        const auto u = static_cast<unsigned char>(c);
        return u < table.size() ? table[u] : 0;
    };
    std::string out;
    out.reserve(length / 4 * 3);
    bool whole = true;
    size_t pos = 0;
    while (pos < length) {
        // Line breaks are skipped only where a group would start. Inside a group they count as
        // ordinary characters with the value 0.
        if (text[pos] == '\r' || text[pos] == '\n') {
            ++pos;
            continue;
        }
        // A final group of fewer than four characters is read as if padded with '='.
        const size_t available = length - pos < 4 ? length - pos : 4;
        // Only a short last group clears the flag. "AQI" still yields the bytes 1 and 2 but is
        // reported as incomplete.
        if (available < 4) {
            whole = false;
        }
        const auto at = [&](size_t k) { return k < available ? text[pos + k] : '='; };
        // A single leftover character holds just six bits, too few for a byte, and yields nothing.
        if (available >= 2) {
            const unsigned v0 = value(at(0)), v1 = value(at(1));
            out.push_back(static_cast<char>((v0 << 2) | (v1 >> 4)));
            // '=' in third place leaves one byte in the group, in fourth place two. Decoding goes
            // on with the next group after that, so padding does not end the text.
            if (at(2) != '=') {
                const unsigned v2 = value(at(2));
                out.push_back(static_cast<char>(((v1 << 4) | (v2 >> 2)) & 0xFF));
                if (at(3) != '=') {
                    out.push_back(static_cast<char>(((v2 << 6) | value(at(3))) & 0xFF));
                }
            }
        }
        pos += available;
    }
    if (complete) {
        *complete = whole;
    }
    return out;
}

namespace {

const Base64DecodeTable& StandardDecodeTable() {
    // Built on the first call and then shared by all later ones.
    static const Base64DecodeTable table = MakeBase64DecodeTable(kStandardBase64Alphabet);
    return table;
}

} // namespace

std::string Encode64(const void* bytes, size_t length) {
    return EncodeBase64With(Unmask(kMaskedCodecAlphabet), bytes, length);
}

std::string Decode64(const char* text, size_t length, bool* complete) {
    return DecodeBase64With(StandardDecodeTable(), text, length, complete);
}

std::string ICryptBase::EncodeMarked(const std::string& bytes) {
    // Both markers are needed to find the text again, so if either is empty the plain encoding is
    // returned, and DecodeMarked applies the same test.
    if (m_StartMarker.empty() || m_EndMarker.empty()) {
        return Encode(bytes);
    }
    return m_StartMarker + Encode(bytes) + m_EndMarker;
}

std::string ICryptBase::DecodeMarked(const std::string& text) {
    if (m_StartMarker.empty() || m_EndMarker.empty()) {
        return Decode(text);
    }
    std::string out;
    size_t copyFrom = 0;
    size_t searchFrom = 0;
    // With the markers of CBase64Ex, "a#CS#AQ==#CE#b" becomes "a", the byte 1 and "b". The search
    // position stays within the text, so the subtraction cannot wrap.
    while (text.size() - searchFrom >= m_StartMarker.size()) {
        const size_t start = text.find(m_StartMarker, searchFrom);
        if (start == std::string::npos) {
            break;
        }
        const size_t contentStart = start + m_StartMarker.size();
        const size_t end = text.find(m_EndMarker, contentStart);
        // A start marker without an end marker is no enclosed part; it is copied to the output
        // with everything behind it.
        if (end == std::string::npos) {
            break;
        }
        out.append(text, copyFrom, start - copyFrom);
        out += Decode(text.substr(contentStart, end - contentStart));
        copyFrom = searchFrom = end + m_EndMarker.size();
    }
    // Adds what follows the last enclosed part, or the whole text if there was none.
    out.append(text, copyFrom, std::string::npos);
    return out;
}

void ICryptBase::SetStartMarker(const std::string& marker) {
    m_StartMarker = marker;
}

void ICryptBase::SetEndMarker(const std::string& marker) {
    m_EndMarker = marker;
}

CBase64Ex::CBase64Ex() : m_Alphabet(Unmask(kMaskedCodecAlphabet)) {
    m_StartMarker = "#CS#";
    m_EndMarker = "#CE#";
    m_DecodeTable = MakeBase64DecodeTable(m_Alphabet);
}

bool CBase64Ex::SetAlphabet(const std::string& alphabet) {
    // A refused alphabet leaves the present one and its table in force.
    if (alphabet.size() != 64) {
        return false;
    }
    if (alphabet == m_Alphabet) {
        return true;
    }
    // The decode table covers 0-127 only: a wider character could never be decoded.
    for (const char c : alphabet) {
        if (static_cast<unsigned char>(c) >= m_DecodeTable.size()) {
            return false;
        }
    }
    m_Alphabet = alphabet;
    // Must follow every change of the alphabet, or Decode would still read the old one.
    m_DecodeTable = MakeBase64DecodeTable(m_Alphabet);
    return true;
}

std::string CBase64Ex::Encode(const std::string& bytes) {
    return EncodeBase64With(m_Alphabet, bytes.data(), bytes.size());
}

std::string CBase64Ex::Decode(const std::string& text) {
    // No completeness flag is requested, so a text cut short is decoded as far as it goes without
    // notice to the caller.
    return DecodeBase64With(m_DecodeTable, text.data(), text.size());
}
