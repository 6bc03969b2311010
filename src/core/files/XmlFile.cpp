#include "core/files/XmlFile.h"

#include "core/files/FileUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// TinyXML's own file loading turns CR LF and lone CR into LF before parsing; text from disk gets the same.
std::string NormalizeLineEnds(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// More NUL bytes after the text than TinyXML can step over at once (a UTF-8 lead byte counts up to four).
constexpr size_t kParserPadding = 8;

// TinyXML parses, copies and deletes nested elements recursively, and its parse time grows with the square of the
// nesting. Documents nested deeper than this are refused before parsing; every document of the launcher stays far
// below it.
constexpr size_t kMaxNesting = 256;

// TinyXML's own character step (entities, UTF-8 sequences), so values and text are read exactly as the parser
// reads them.
struct TinyXmlSteps : TiXmlBase {
    using TiXmlBase::GetChar;
};

// The deepest element nesting that TinyXML reaches on the text, found in one pass over the bytes without building
// anything. The scan takes every step of TinyXML's reader in the same order (names, attributes with quoted or bare
// values, text with its entities and UTF-8 sequences, comments, CDATA, declarations and unknown tags), so a '<'
// counts only where the parser itself would open an element. Where TinyXML stops with an error the scan stops
// too, and it stops once the nesting passes `limit`. The only rule it skips, repeated attribute names, makes
// TinyXML stop earlier, so the result never falls below the parser's depth.
class NestingScan {
public:
    explicit NestingScan(const char* text) : m_text(text) {}

    size_t Deepest(size_t limit) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_text);
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
            m_encoding = TIXML_ENCODING_UTF8;
        m_open.reserve(limit + 1);
        size_t deepest = 0;
        const char* p = SkipBlanks(m_text);
        while (p != nullptr && *p != '\0') {
            if (*p != '<') {
                if (m_open.empty())
                    break; // the document level holds markup only: TinyXML stops here
                p = ReadChars(p, '<', TiXmlBase::IsWhiteSpaceCondensed(), nullptr);
                if (p != nullptr)
                    --p; // back onto the '<'
            } else if (!m_open.empty() && p[1] == '/') {
                p = ReadEndTag(p);
            } else if (StartsWithNoCase(p, "<?xml")) {
                p = ReadDeclaration(p);
            } else if (std::strncmp(p, "<!--", 4) == 0) {
                p = PastMark(p + 4, "-->");
            } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
                p = PastMark(p + 9, "]]>");
            } else if (p[1] != '!' && (IsNameStart(p[1]) || p[1] == '_')) {
                deepest = std::max(deepest, m_open.size() + 1);
                if (deepest > limit)
                    return deepest;
                p = ReadStartTag(p);
            } else {
                p = PastMark(p + 1, ">"); // a document type, a processing instruction or a stray '<'
            }
            if (p != nullptr)
                p = SkipBlanks(p);
        }
        return deepest;
    }

private:
    struct OpenElement {
        const char* name;
        size_t length;
    };

    // The C library's character classes: ASCII bytes (classed alike in every locale) without a call.
    static bool IsBlank(char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return std::isspace(byte) != 0;
        return byte == ' ' || (byte >= '\t' && byte <= '\r');
    }
    // TinyXML takes every byte from 127 up as a letter, whatever the encoding.
    static bool IsNameStart(char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 127 || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
    }
    static bool IsNameChar(char c) {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
    }
    static bool StartsWithNoCase(const char* p, const char* tag) {
        for (; *tag != '\0'; ++p, ++tag)
            if (*p == '\0' || std::tolower(static_cast<unsigned char>(*p)) != *tag)
                return false;
        return true;
    }
    // Just past the first `mark` from p, or null when the text ends first.
    static const char* PastMark(const char* p, const char* mark) {
        const char* found = std::strstr(p, mark);
        return found != nullptr ? found + std::strlen(mark) : nullptr;
    }

    // TinyXML's white-space skip; in UTF-8 it also steps over byte-order marks. Never null.
    const char* SkipBlanks(const char* p) const {
        for (;;) {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            if (m_encoding == TIXML_ENCODING_UTF8 && u[0] == 0xEF &&
                ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF))))
                p += 3;
            else if (*p != '\0' && IsBlank(*p))
                ++p;
            else
                return p;
        }
    }

    // Past the name at p, or null when no name starts there.
    static const char* SkipName(const char* p) {
        if (!IsNameStart(*p) && *p != '_')
            return nullptr;
        while (IsNameChar(*p))
            ++p;
        return p;
    }

    // Characters up to `end` as TinyXML reads text and quoted values: one character, entity or UTF-8 sequence at
    // a time, blanks skipped one by one when white space is condensed. Just past `end`, or null where TinyXML
    // fails (a broken entity, the text ending first, nothing after `end`). The characters go to `value` if given.
    const char* ReadChars(const char* p, char end, bool condensed, std::string* value) const {
        if (condensed)
            p = SkipBlanks(p);
        while (*p != '\0' && *p != end) {
            const auto byte = static_cast<unsigned char>(*p);
            if (value == nullptr && byte != '&' &&
                (byte < 0x80 || m_encoding != TIXML_ENCODING_UTF8 || TiXmlBase::utf8ByteTable[byte] == 1)) {
                ++p; // a plain byte: the common case, read without a call
                continue;
            }
            if (condensed && IsBlank(*p)) {
                ++p;
                continue;
            }
            char character[4] = {};
            int length = 0;
            p = TinyXmlSteps::GetChar(p, character, &length, m_encoding);
            if (p == nullptr)
                return nullptr;
            if (value != nullptr)
                value->append(character, static_cast<size_t>(length));
        }
        if (*p == '\0' || p[1] == '\0')
            return nullptr;
        return p + 1;
    }

    // One attribute (name, '=', quoted or bare value); past it, or null where TinyXML fails.
    const char* ReadAttribute(const char* p, std::string* value) const {
        p = SkipName(SkipBlanks(p));
        if (p == nullptr || *p == '\0')
            return nullptr;
        p = SkipBlanks(p);
        if (*p != '=')
            return nullptr;
        p = SkipBlanks(p + 1);
        if (*p == '\'' || *p == '"')
            return ReadChars(p + 1, *p, false, value);
        if (*p == '\0')
            return nullptr;
        for (; *p != '\0' && !IsBlank(*p) && *p != '/' && *p != '>'; ++p) {
            if (*p == '\'' || *p == '"')
                return nullptr; // a quote inside a bare value
            if (value != nullptr)
                *value += *p;
        }
        return p;
    }

    // A start tag; an element with content stays open. Past the tag, or null where TinyXML fails.
    const char* ReadStartTag(const char* p) {
        const char* name = SkipBlanks(p + 1);
        p = SkipName(name);
        if (p == nullptr || *p == '\0')
            return nullptr;
        const OpenElement element{name, static_cast<size_t>(p - name)};
        for (;;) {
            p = SkipBlanks(p);
            if (*p == '\0')
                return nullptr;
            if (*p == '/')
                return p[1] == '>' ? p + 2 : nullptr;
            if (*p == '>') {
                m_open.push_back(element);
                return p + 1;
            }
            p = ReadAttribute(p, nullptr);
            if (p == nullptr || *p == '\0')
                return nullptr;
        }
    }

    // The end tag of the innermost open element: "</", its exact name, blanks, '>'. Null for any other.
    const char* ReadEndTag(const char* p) {
        const OpenElement& element = m_open.back();
        p += 2;
        if (std::strncmp(p, element.name, element.length) != 0)
            return nullptr;
        p = SkipBlanks(p + element.length);
        if (*p != '>')
            return nullptr;
        m_open.pop_back();
        return p + 1;
    }

    // "<?xml" up to its '>': the version, encoding and standalone values are read as attributes (their quotes may
    // hold '>'), anything else word by word. A declaration at the document level, before the encoding is known,
    // sets it as TinyXML does. Past the declaration, or null where TinyXML fails.
    const char* ReadDeclaration(const char* p) {
        const bool setsEncoding = m_open.empty() && m_encoding == TIXML_ENCODING_UNKNOWN;
        std::string encoding;
        p += 5;
        while (*p != '\0') {
            if (*p == '>') {
                if (setsEncoding)
                    m_encoding = EncodingNamed(encoding.c_str());
                return p + 1;
            }
            p = SkipBlanks(p);
            if (StartsWithNoCase(p, "version") || StartsWithNoCase(p, "standalone")) {
                p = ReadAttribute(p, nullptr);
            } else if (StartsWithNoCase(p, "encoding")) {
                encoding.clear();
                p = ReadAttribute(p, setsEncoding ? &encoding : nullptr);
            } else {
                while (*p != '\0' && *p != '>' && !IsBlank(*p))
                    ++p;
            }
            if (p == nullptr)
                return nullptr;
        }
        return nullptr;
    }

    // TinyXML reads UTF-8 for an empty name or one starting with "UTF-8" or "UTF8" (any case), else single bytes.
    static TiXmlEncoding EncodingNamed(const char* name) {
        return (*name == '\0' || StartsWithNoCase(name, "utf-8") || StartsWithNoCase(name, "utf8"))
                   ? TIXML_ENCODING_UTF8
                   : TIXML_ENCODING_LEGACY;
    }

    const char* m_text;
    TiXmlEncoding m_encoding = TIXML_ENCODING_UNKNOWN;
    std::vector<OpenElement> m_open; // the elements whose content is being read, innermost last
};

} // namespace

bool ParseXmlText(TiXmlDocument& document, std::string_view text) {
    // TinyXML adds a parse to what the document already holds; the new text must be its only content.
    document.Clear();
    std::string padded;
    padded.reserve(text.size() + kParserPadding);
    padded.append(text);
    padded.append(kParserPadding, '\0');
    if (NestingScan(padded.c_str()).Deepest(kMaxNesting) > kMaxNesting) {
        LogLine(fmt::format(L"XML 文档嵌套超过 {} 层, 不予解析", kMaxNesting));
        return false;
    }
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}

bool LoadXmlFile(TiXmlDocument& document, const std::wstring& path) {
    if (path.empty())
        return false;
    const std::string bytes = ReadFileToString(path);
    if (bytes.empty())
        return false;
    return ParseXmlText(document, NormalizeLineEnds(bytes));
}

bool SaveXmlFile(const TiXmlDocument& document, const std::wstring& path) {
    if (path.empty())
        return false;
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    return WriteStringToFile(path, printer.Str());
}

std::string AttributeText(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value != nullptr ? value : std::string();
}
