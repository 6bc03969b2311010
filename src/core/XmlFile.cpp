#include "core/XmlFile.h"

#include "core/TextConv.h"

#include <tinyxml.h>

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

} // namespace

bool ParseXmlText(TiXmlDocument& document, std::string_view text) {
    std::string padded;
    padded.reserve(text.size() + kParserPadding);
    padded.append(text);
    padded.append(kParserPadding, '\0');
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
