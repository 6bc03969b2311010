#pragma once
// Base64-shaped text codecs: 3 bytes become 4 characters of a 64-character alphabet, '=' pads the last group.
// Encode64/Decode64 serve the text cipher and the machine identity; CBase64Ex adds start and end markers so that
// encoded segments can stand inside ordinary text.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Encoding with the program's masked alphabet (the RFC 4648 one, so Decode64 reads it back).
std::string Encode64(const void* bytes, size_t length);
// Decoding with the RFC 4648 table. CR and LF between groups are skipped; characters outside the alphabet count
// as 0; a short final group is read as if padded with '=' and never beyond the end of the text (`complete`, when
// given, tells whether the text ended on a whole group of four).
std::string Decode64(const char* text, size_t length, bool* complete = nullptr);
inline std::string Decode64(std::string_view text) {
    return Decode64(text.data(), text.size());
}

// The shared workers behind the codecs. A decode table maps each character 0-127 to its alphabet position
// (0 for every other character); bytes of 128 and above always count as 0.
using Base64DecodeTable = std::array<unsigned char, 128>;
std::string EncodeBase64With(std::string_view alphabet, const void* bytes, size_t length);
Base64DecodeTable MakeBase64DecodeTable(std::string_view alphabet);
// `complete`, when given, is set to false when the text ended inside a group of four.
std::string DecodeBase64With(const Base64DecodeTable& table, const char* text, size_t length, bool* complete = nullptr);
// The RFC 4648 alphabet, for formats that name standard base64 explicitly.
extern const std::string_view kStandardBase64Alphabet;

class ICryptBase {
public:
    virtual ~ICryptBase() = default;
    virtual bool SetAlphabet(const std::string& alphabet) = 0;
    virtual std::string Encode(const std::string& bytes) = 0;
    virtual std::string Decode(const std::string& text) = 0;
    // Start marker + Encode + end marker; just Encode when either marker is empty.
    virtual std::string EncodeMarked(const std::string& bytes);
    // Decodes every complete start...end segment in place and keeps the text around them unchanged.
    virtual std::string DecodeMarked(const std::string& text);
    virtual void SetStartMarker(const std::string& marker);
    virtual void SetEndMarker(const std::string& marker);

protected:
    std::string m_StartMarker;
    std::string m_EndMarker;
};

class CBase64Ex : public ICryptBase {
public:
    // Markers "#CS#" and "#CE#", the program's masked alphabet.
    CBase64Ex();
    // A new alphabet of 64 ASCII characters; anything else is refused and leaves the codec unchanged.
    bool SetAlphabet(const std::string& alphabet) override;
    std::string Encode(const std::string& bytes) override;
    std::string Decode(const std::string& text) override;

private:
    std::string m_Alphabet;
    Base64DecodeTable m_DecodeTable{};
};
