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

// TinyXML checks every new attribute against all earlier ones of its element, so the parse time of one element
// grows with the square of its attributes (100,000 take about a minute). Real elements carry a few dozen.
constexpr size_t kMaxAttributes = 1024;

// How TinyXML reads characters: byte by byte until a declaration names UTF-8 or a byte-order mark starts the text.
enum class Encoding { Unknown, Utf8, Legacy };

// The number of bytes TinyXML takes as one character in UTF-8: lead bytes of two, three and four byte sequences
// by their value alone, every other byte on its own.
size_t Utf8SequenceLength(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 1;
}

// One pass over the bytes, without building anything, that finds where TinyXML would open and close elements and
// how many attributes each start tag carries. It takes every step of TinyXML's reader in the same order (names,
// attributes with quoted or bare values, text with its entities and UTF-8 sequences, comments, CDATA,
// declarations and unknown tags), so a '<' counts only where the parser itself would open an element, and an end
// tag hidden in a value, an entity or a multi-byte character closes nothing. Where TinyXML stops with an error the
// scan stops too. The only rule it skips, repeated attribute names, makes TinyXML stop earlier, so the scan never
// sees less nesting than the parser. The XmlFile tests compare both on documents built to tell them apart.
class MarkupScan {
public:
    enum class Verdict { Fits, TooDeep, TooManyAttributes };

    explicit MarkupScan(const char* text) : m_text(text) {}

    Verdict Check() {
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_text);
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
            m_encoding = Encoding::Utf8;
        m_open.reserve(kMaxNesting + 1);
        const char* p = SkipBlanks(m_text);
        while (p != nullptr && *p != '\0' && m_verdict == Verdict::Fits) {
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
                if (m_open.size() + 1 > kMaxNesting)
                    m_verdict = Verdict::TooDeep;
                else
                    p = ReadStartTag(p);
            } else {
                p = PastMark(p + 1, ">"); // a document type, a processing instruction or a stray '<'
            }
            if (p != nullptr)
                p = SkipBlanks(p);
        }
        return m_verdict;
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
    static bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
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
            if (m_encoding == Encoding::Utf8 && u[0] == 0xEF &&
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

    // An entity at the '&' as TinyXML reads it. A numeric one runs to the first ';' and must hold only digits
    // back to its '#' or 'x' (which need not be the first one); a named one is one of the five XML names; any
    // other '&' stands for itself. Past it, or null where TinyXML fails. The character goes to `value` if given;
    // it is wanted only before the encoding is known, where a numeric entity gives one byte.
    static const char* ReadEntity(const char* p, std::string* value) {
        if (p[1] == '#' && p[2] != '\0') {
            const bool hex = p[2] == 'x';
            if (hex && p[3] == '\0')
                return nullptr;
            const char* end = std::strchr(p + (hex ? 3 : 2), ';');
            if (end == nullptr)
                return nullptr;
            unsigned long code = 0;
            unsigned long scale = 1;
            for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
                if (hex ? !IsHexDigit(*q) : !(*q >= '0' && *q <= '9'))
                    return nullptr;
                const unsigned long digit = *q <= '9' ? static_cast<unsigned long>(*q - '0')
                                                      : static_cast<unsigned long>((*q | 0x20) - 'a' + 10);
                code += scale * digit;
                scale *= hex ? 16 : 10;
            }
            if (value != nullptr)
                *value += static_cast<char>(code);
            return end + 1;
        }
        static constexpr struct {
            const char* text;
            char character;
        } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& named : kNamed) {
            const size_t length = std::strlen(named.text);
            if (std::strncmp(p, named.text, length) == 0) {
                if (value != nullptr)
                    *value += named.character;
                return p + length;
            }
        }
        if (value != nullptr)
            *value += '&';
        return p + 1;
    }

    // Characters up to `end` as TinyXML reads text and quoted values: one character, entity or UTF-8 sequence at
    // a time (a sequence is taken whole even where it hides a '<' or a quote), blanks skipped one by one when white
    // space is condensed. Just past `end`, or null where TinyXML fails (a broken entity, the text ending first,
    // nothing after `end`). The characters go to `value` if given.
    const char* ReadChars(const char* p, char end, bool condensed, std::string* value) const {
        if (condensed)
            p = SkipBlanks(p);
        while (*p != '\0' && *p != end) {
            const auto byte = static_cast<unsigned char>(*p);
            const size_t length = m_encoding == Encoding::Utf8 ? Utf8SequenceLength(byte) : 1;
            if (condensed && IsBlank(*p)) {
                ++p;
            } else if (length > 1) {
                if (value != nullptr)
                    for (size_t i = 0; i < length && p[i] != '\0'; ++i)
                        *value += p[i];
                p += length; // the text is padded with NUL bytes, so this stays inside it
            } else if (*p == '&') {
                p = ReadEntity(p, value);
                if (p == nullptr)
                    return nullptr;
            } else {
                if (value != nullptr)
                    *value += *p;
                ++p;
            }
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

    // A start tag; an element with content stays open. Past the tag, or null where TinyXML fails or the tag
    // carries too many attributes (the verdict says which).
    const char* ReadStartTag(const char* p) {
        const char* name = SkipBlanks(p + 1);
        p = SkipName(name);
        if (p == nullptr || *p == '\0')
            return nullptr;
        const OpenElement element{name, static_cast<size_t>(p - name)};
        for (size_t attributes = 0;; ++attributes) {
            p = SkipBlanks(p);
            if (*p == '\0')
                return nullptr;
            if (*p == '/')
                return p[1] == '>' ? p + 2 : nullptr;
            if (*p == '>') {
                m_open.push_back(element);
                return p + 1;
            }
            if (attributes == kMaxAttributes) {
                m_verdict = Verdict::TooManyAttributes;
                return nullptr;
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
        const bool setsEncoding = m_open.empty() && m_encoding == Encoding::Unknown;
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
    static Encoding EncodingNamed(const char* name) {
        return (*name == '\0' || StartsWithNoCase(name, "utf-8") || StartsWithNoCase(name, "utf8")) ? Encoding::Utf8
                                                                                                    : Encoding::Legacy;
    }

    const char* m_text;
    Encoding m_encoding = Encoding::Unknown;
    Verdict m_verdict = Verdict::Fits;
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
    switch (MarkupScan(padded.c_str()).Check()) {
    case MarkupScan::Verdict::TooDeep:
        LogLine(fmt::format(L"XML 文档嵌套超过 {} 层, 不予解析", kMaxNesting));
        return false;
    case MarkupScan::Verdict::TooManyAttributes:
        LogLine(fmt::format(L"XML 元素的属性超过 {} 个, 不予解析", kMaxAttributes));
        return false;
    case MarkupScan::Verdict::Fits:
        break;
    }
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}

bool LoadXmlFile(TiXmlDocument& document, const std::wstring& path, size_t limit) {
    if (path.empty())
        return false;
    const std::string bytes = ReadFileToString(path, limit);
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
