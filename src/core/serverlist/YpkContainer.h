#pragma once
// The enciphered text container: the form in which the settings document attached to the program and the texts
// the operator publishes (server lists, area lists, launcher update data) may travel.
//
// A container is the tag "YPK1" (the marked cipher's marker and mode digit) and the enciphered text behind it,
// standing either at the very beginning of the text or directly behind a 10-byte length header: 'Y', 8 hex
// digits, 'Y' or '[', 8 hex digits, ']'. Markup ('<' to the matching '>') anywhere in the payload is ignored, so
// a container can be wrapped in XML or HTML; with a header, only the first N bytes of the payload without its
// markup count.
#include <cstdint>
#include <string>

// Unwraps and deciphers a container into `out`; white space at the end of the cipher text is ignored. With
// containerOnly false a text that is not a container (no tag, or a tag neither at offset 0 nor at offset 10) passes
// through unchanged. False, with `out` untouched, when no usable container is found, the cipher text is cut short, or
// the deciphered bytes are not text (a text enciphered with another build's key).
bool DecodeYpkText(const std::string& text, std::string& out, bool containerOnly);

// Reads a whole file (a regular file within the bound of lists, see ReadFileWithin), drops a leading CR LF and
// applies DecodeYpkText. False for a missing or refused file or one of 4 bytes or less.
bool LoadYpkFile(const std::wstring& path, std::string& out, bool containerOnly);

// Offset of the first container tag; a tag right behind a '"' (one that opens a quoted attribute value) is skipped
// once in favour of the next. -1 when there is none.
int64_t FindCipherMarker(const std::string& text);

// The text without markup: every stretch from '<' to its matching '>' (nesting counted) is dropped.
std::string StripXmlTags(const std::string& text);

// Deciphers one marked cipher text taken out of a container or document; the result must be text. False, with
// `out` untouched, otherwise.
bool DecipherYpkPayload(const std::string& payload, std::string& out);
