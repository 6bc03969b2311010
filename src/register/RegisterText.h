#pragma once
// Small text functions of the registration requests: parameters of the register page address, splitting at a
// delimiter text, and the form-style URL encoding of the registration query's values.
#include <string>
#include <vector>

// Splits `text` at each occurrence of `delimiter` (not empty) into `out` (cleared first). Pieces before an
// occurrence are kept only when not empty; the piece after the last one (the whole text when there is none) is
// always kept, even when empty. Returns the number of pieces: "a&&b&" gives a, b and "" (3); "" gives one "".
int SplitString(std::vector<std::string>& out, const std::string& text, const std::string& delimiter);

// The value of a parameter in a ';'-separated list of addresses with queries. `key` includes its '=' ("gid=").
// Each address's text between its first and next '?' is split at '&'; the first pair longer than the key that
// begins with it gives the value. The first address giving a non-empty value wins; empty when none does.
std::string GetParamValue(const std::string& text, const std::string& key);

// The text as GB18030 bytes, URL-encoded: ASCII letters and digits stay, a space becomes '+', every other byte
// (0x80 and above included) becomes "%XX" with upper-case hex digits. "a b-1" gives "a+b%2D1".
std::string UrlEncodeGb18030(const std::wstring& text);

// True for a value that may go into a query as it is: not empty, only ASCII letters, digits, '_' and '-'. The
// group and sub-package ids come from a settings address and are checked with it before they are sent.
bool IsPlainParamValue(const std::string& value);
