#pragma once
// Small text helpers on narrow (GB18030 or ASCII bytes) and wide strings.
#include <string>
#include <vector>

// Replace until no occurrence is left, rescanning from the start each time.
std::string& StrReplaceAllRepeat(std::string& text, const std::string& search, const std::string& replacement);
std::wstring& WStrReplaceAllRepeat(std::wstring& text, const std::wstring& search, const std::wstring& replacement);
// Replace every occurrence in one forward pass; inserted text is never searched again.
std::string& StrReplaceAll(std::string& text, const std::string& search, const std::string& replacement);
std::wstring& WStrReplaceAll(std::wstring& text, const std::wstring& search, const std::wstring& replacement);

std::string& StrTrimLeft(std::string& text, const std::string& set);
std::string& StrTrimRight(std::string& text, const std::string& set);
std::string& StrTrim(std::string& text, const std::string& set);
std::wstring& WStrTrimLeft(std::wstring& text, const std::wstring& set);
std::wstring& WStrTrimRight(std::wstring& text, const std::wstring& set);
std::wstring& WStrTrim(std::wstring& text, const std::wstring& set);

// Split at one separator: before gets the text up to it, after the rest behind it. Without the separator,
// before is the whole text and after is empty. Either output may be null.
void SplitAtLastAmpersand(const std::string& text, std::string* before, std::string* after);
void WStrSplitAtLast(const std::wstring& text, wchar_t separator, std::wstring* before, std::wstring* after);
void SplitAtColon(const std::string& text, std::string* before, std::string* after);
void WStrSplitAtSpace(const std::wstring& text, std::wstring* before, std::wstring* after);

// Split into pieces at a delimiter; empty pieces in the middle are kept, a final delimiter adds none.
// With removeBlanks every ' ' is removed from the text first. Returns the number of pieces.
int StrSplit(std::vector<std::string>& out, char delimiter, bool removeBlanks, std::string text);
int WStrSplit(std::vector<std::wstring>& out, wchar_t delimiter, bool removeBlanks, std::wstring text);

// ASCII upper case; GB18030 lead and trail bytes are left alone.
std::string& StrToUpper(std::string& text);
// Decimal, or hexadecimal when the text holds an 'x' or 'X' anywhere; 0 when no number starts the text.
int StrToInt(const std::string& text);
// ASCII lower case in place, byte by byte: only 'A' to 'Z' change, so GB18030 and UTF-8 bytes stay as they are.
std::string& StrToLowerAscii(std::string& text);

// The decimal integer at the start of the text: leading white space, an optional sign, digits (C's atoi rules);
// 0 when no digit follows. Values past the 32-bit range stop at its ends.
int StrLeadingInt(const std::string& text);
