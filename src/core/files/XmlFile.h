#pragma once
// Whole XML documents to and from files, as every settings file, enum file and list is read and written.
#include <cstddef>
#include <string>
#include <string_view>

class TiXmlDocument;

// Reads the whole file (a regular file of at most `limit` bytes, see ReadFileWithin) and parses it the way
// TinyXML parses a file: CR LF and lone CR become LF, the encoding is left to TinyXML's detection. False for an
// empty path, a missing, empty or refused file, or a parse error.
bool LoadXmlFile(TiXmlDocument& document, const std::wstring& path, size_t limit);

// Prints the document (four blanks per level, LF line ends, no byte-order mark) and writes the text byte for byte
// over the file. False for an empty path or a failed write.
bool SaveXmlFile(const TiXmlDocument& document, const std::wstring& path);

// Parses XML text held in memory into the document, replacing what it held (no line-end translation; encoding
// left to TinyXML's detection). TinyXML may
// step up to three bytes past the end of a text that stops inside a UTF-8 sequence, so the text is parsed from a
// copy followed by NUL bytes. TinyXML recurses once per level of nesting, so a document nested deeper than 256
// levels is refused (and logged) rather than allowed to exhaust the stack; an element with more than 1024
// attributes is refused (and logged) too, since TinyXML's time grows with their square. Both are checked by one
// pass over the text before parsing. False on a parse error or a refusal; the text ends at its first NUL byte,
// as for TinyXML.
bool ParseXmlText(TiXmlDocument& document, std::string_view text);

class TiXmlElement;

// The attribute's text, or an empty text when the element has no such attribute.
std::string AttributeText(const TiXmlElement& element, const char* name);
