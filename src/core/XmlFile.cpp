#include "core/XmlFile.h"

#include "core/Logger.h"
#include "core/TextConv.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <tinyxml.h>

#include <algorithm>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Whole-file reading and writing in one place, so the file helpers of the core can take over here later.
std::string ReadFileBytes(const std::wstring& path) {
    std::error_code ec;
    const std::filesystem::path native(WideToUtf8(path));
    if (!std::filesystem::is_regular_file(native, ec))
        return {};
    std::ifstream in(native, std::ios::binary);
    if (!in)
        return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return {};
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(WideToUtf8(path)), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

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

// TinyXML's own reading steps, so the nesting is measured exactly as the parser will meet it.
struct TinyXmlSteps : TiXmlBase {
    using TiXmlBase::IsAlpha;
    using TiXmlBase::ReadName;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

// The deepest element nesting that TinyXML reaches on the text (stopping once it passes `limit`). The walk follows
// TinyXML's parser step by step without recursion. Where TinyXML would stop with an error the walk goes on
// counting every '<' as one more level, so the result never falls below the parser's depth.
size_t ElementNesting(const char* text, size_t limit) {
    TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        encoding = TIXML_ENCODING_UTF8;

    std::vector<std::string> endTags; // of the elements whose content is being read
    size_t deepest = 0;
    auto countRest = [&](const char* from) {
        size_t depth = endTags.size();
        for (; *from != '\0' && deepest <= limit; ++from) {
            if (*from == '<')
                deepest = std::max(deepest, ++depth);
        }
        return deepest;
    };

    const char* p = TinyXmlSteps::SkipWhiteSpace(text, encoding);
    while (p != nullptr && *p != '\0') {
        if (*p != '<') {
            if (endTags.empty())
                break; // the document level holds tags only: TinyXML stops here
            TiXmlText textNode("");
            p = textNode.Parse(p, nullptr, encoding);
        } else if (!endTags.empty() && TinyXmlSteps::StringEqual(p, "</", false, encoding)) {
            if (!TinyXmlSteps::StringEqual(p, endTags.back().c_str(), false, encoding))
                return countRest(p);
            p = TinyXmlSteps::SkipWhiteSpace(p + endTags.back().size(), encoding);
            if (p == nullptr || *p != '>')
                return countRest(p != nullptr ? p : "");
            ++p;
            endTags.pop_back();
        } else if (TinyXmlSteps::StringEqual(p, "<?xml", true, encoding)) {
            TiXmlDeclaration declaration;
            p = declaration.Parse(p, nullptr, encoding);
            if (endTags.empty() && encoding == TIXML_ENCODING_UNKNOWN) {
                const char* name = declaration.Encoding();
                encoding = (*name == '\0' || TinyXmlSteps::StringEqual(name, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
                            TinyXmlSteps::StringEqual(name, "UTF8", true, TIXML_ENCODING_UNKNOWN))
                               ? TIXML_ENCODING_UTF8
                               : TIXML_ENCODING_LEGACY;
            }
        } else if (TinyXmlSteps::StringEqual(p, "<!--", false, encoding)) {
            TiXmlComment comment;
            p = comment.Parse(p, nullptr, encoding);
        } else if (TinyXmlSteps::StringEqual(p, "<![CDATA[", false, encoding)) {
            TiXmlText cdata("");
            cdata.SetCDATA(true);
            p = cdata.Parse(p, nullptr, encoding);
        } else if (TinyXmlSteps::IsAlpha(static_cast<unsigned char>(p[1]), encoding) || p[1] == '_') {
            // An element: its start tag, then either an empty tag or its content up to the end tag.
            const char* start = p;
            deepest = std::max(deepest, endTags.size() + 1);
            if (deepest > limit)
                return deepest;
            std::string name;
            p = TinyXmlSteps::ReadName(TinyXmlSteps::SkipWhiteSpace(p + 1, encoding), &name, encoding);
            bool open = false;
            while (p != nullptr && *p != '\0') {
                p = TinyXmlSteps::SkipWhiteSpace(p, encoding);
                if (p == nullptr || *p == '\0') {
                    p = nullptr;
                } else if (*p == '/') {
                    p = p[1] == '>' ? p + 2 : nullptr;
                    break;
                } else if (*p == '>') {
                    ++p;
                    open = true;
                    break;
                } else {
                    TiXmlAttribute attribute;
                    p = attribute.Parse(p, nullptr, encoding);
                }
            }
            if (p == nullptr || (open && *p == '\0'))
                return countRest(start + 1);
            if (open)
                endTags.push_back("</" + name);
        } else {
            TiXmlUnknown unknown;
            p = unknown.Parse(p, nullptr, encoding);
        }
        if (p != nullptr)
            p = TinyXmlSteps::SkipWhiteSpace(p, encoding);
    }
    return deepest;
}

} // namespace

bool ParseXmlText(TiXmlDocument& document, std::string_view text) {
    std::string padded;
    padded.reserve(text.size() + kParserPadding);
    padded.append(text);
    padded.append(kParserPadding, '\0');
    if (ElementNesting(padded.c_str(), kMaxNesting) > kMaxNesting) {
        LogLine(fmt::format(L"XML 文档嵌套超过 {} 层, 不予解析", kMaxNesting));
        return false;
    }
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}

bool LoadXmlFile(TiXmlDocument& document, const std::wstring& path) {
    if (path.empty())
        return false;
    const std::string bytes = ReadFileBytes(path);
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
    return WriteFileBytes(path, printer.Str());
}

std::string AttributeText(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value != nullptr ? value : std::string();
}
