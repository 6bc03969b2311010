/*
 * Replaces, trims, splits, changes case and reads integers in strings. Templates in the unnamed
 * namespace hold the shared logic, and the exported narrow and wide functions only pick the
 * character type, the separator or the search direction. Replacing, trimming and case changes edit
 * the caller's string and return a reference to it, so calls can be nested. No state is kept
 * between calls.
 */
#include "core/text/StringUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Searching from the start again lets a replacement form a new match with its neighbours: with two
// blanks replaced by one, a run of four shrinks to three, two and then one. The replacement must
// not contain the search text, or there would be a match to find every time.
template <class S>
S& ReplaceRepeat(S& text, const S& search, const S& replacement) {
    if (search.empty())
        return text;
    while (text.size() >= search.size()) {
        auto pos = text.find(search);
        if (pos == S::npos)
            break;
        text.replace(pos, search.size(), replacement);
    }
    return text;
}

// With two blanks replaced by one, a run of four becomes two, because the search goes on behind
// each inserted text. That position is never past the end of the text, so the unsigned subtraction
// in the loop condition cannot wrap.
template <class S>
S& ReplaceOnePass(S& text, const S& search, const S& replacement) {
    if (search.empty())
        return text;
    typename S::size_type pos = 0;
    while (text.size() - pos >= search.size()) {
        pos = text.find(search, pos);
        if (pos == S::npos)
            break;
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
    return text;
}

// The set is a list of single characters in any order, not a prefix. A text made up of nothing
// else becomes empty, and an empty set changes nothing.
template <class S>
S& TrimLeft(S& text, const S& set) {
    if (set.empty() || text.empty())
        return text;
    auto pos = text.find_first_not_of(set);
    if (pos == S::npos)
        text.clear();
    else
        text.erase(0, pos);
    return text;
}

template <class S>
S& TrimRight(S& text, const S& set) {
    if (set.empty() || text.empty())
        return text;
    auto pos = text.find_last_not_of(set);
    if (pos == S::npos)
        text.clear();
    else
        text.erase(pos + 1);
    return text;
}

// The separator at pos goes to neither side. The first output is written before the rest is cut
// from text, so it must not be the same string as text.
template <class S>
void SplitAt(const S& text, typename S::size_type pos, S* before, S* after) {
    if (pos == S::npos) {
        if (before)
            *before = text;
        if (after)
            after->clear();
        return;
    }
    if (before)
        *before = text.substr(0, pos);
    if (after)
        *after = text.substr(pos + 1);
}

template <class S, class C>
int Split(std::vector<S>& out, C delimiter, bool removeBlanks, S text) {
    out.clear();
    // Blanks go before the empty test, so a text of blanks alone gives no pieces. It also means
    // that a blank used as delimiter would no longer be found.
    if (removeBlanks)
        std::erase(text, static_cast<C>(' '));
    if (text.empty())
        return 0;
    // Closing the text with a delimiter lets the loop treat the last piece like the others. "a,,b"
    // and "a,,b," both give "a", "" and "b", while "," alone gives one empty piece.
    if (text.back() != delimiter)
        text += delimiter;
    typename S::size_type start = 0;
    while (true) {
        auto pos = text.find(delimiter, start);
        if (pos == S::npos)
            break;
        out.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    return static_cast<int>(out.size());
}

} // namespace

std::string& StrReplaceAllRepeat(std::string& t, const std::string& s, const std::string& r) {
    return ReplaceRepeat(t, s, r);
}
std::wstring& WStrReplaceAllRepeat(std::wstring& t, const std::wstring& s, const std::wstring& r) {
    return ReplaceRepeat(t, s, r);
}
std::string& StrReplaceAll(std::string& t, const std::string& s, const std::string& r) {
    return ReplaceOnePass(t, s, r);
}
std::wstring& WStrReplaceAll(std::wstring& t, const std::wstring& s, const std::wstring& r) {
    return ReplaceOnePass(t, s, r);
}

std::string& StrTrimLeft(std::string& t, const std::string& set) {
    return TrimLeft(t, set);
}
std::string& StrTrimRight(std::string& t, const std::string& set) {
    return TrimRight(t, set);
}
std::string& StrTrim(std::string& t, const std::string& set) {
    // TrimLeft hands back the same string, so both ends are trimmed in place.
    return TrimRight(TrimLeft(t, set), set);
}
std::wstring& WStrTrimLeft(std::wstring& t, const std::wstring& set) {
    return TrimLeft(t, set);
}
std::wstring& WStrTrimRight(std::wstring& t, const std::wstring& set) {
    return TrimRight(t, set);
}
std::wstring& WStrTrim(std::wstring& t, const std::wstring& set) {
    return TrimRight(TrimLeft(t, set), set);
}

void SplitAtLastAmpersand(const std::string& text, std::string* before, std::string* after) {
    // The last '&' counts: "a&b&c" gives "a&b" and "c".
    SplitAt(text, text.rfind('&'), before, after);
}
void WStrSplitAtLast(const std::wstring& text, wchar_t separator, std::wstring* before, std::wstring* after) {
    SplitAt(text, text.rfind(separator), before, after);
}
void SplitAtColon(const std::string& text, std::string* before, std::string* after) {
    // The first ':' counts, so later ones stay in the second part: "a:b:c" gives "a" and "b:c".
    SplitAt(text, text.find(':'), before, after);
}
void WStrSplitAtSpace(const std::wstring& text, std::wstring* before, std::wstring* after) {
    SplitAt(text, text.find(L' '), before, after);
}

int StrSplit(std::vector<std::string>& out, char delimiter, bool removeBlanks, std::string text) {
    return Split(out, delimiter, removeBlanks, std::move(text));
}
int WStrSplit(std::vector<std::wstring>& out, wchar_t delimiter, bool removeBlanks, std::wstring text) {
    return Split(out, delimiter, removeBlanks, std::move(text));
}

std::string& StrToUpper(std::string& text) {
    // A fixed range test rather than toupper keeps the result independent of the locale, and bytes
    // of 128 or more never match.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string& StrToLowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

int StrToInt(const std::string& text) {
    // The 'x' need not be part of a prefix: "0x1F" gives 31, but "12x" is read in base 16 too and
    // gives 18.
    const bool hex = text.find_first_of("xX") != std::string::npos;
    // strtol accepts the optional 0x prefix in base 16 and stops at the first character outside the number.
    long value = std::strtol(text.c_str(), nullptr, hex ? 16 : 10);
    // The cast does not clamp as StrLeadingInt does: where long has 64 bits, "0xFFFFFFFF" becomes
    // -1.
    return static_cast<int>(value);
}

int StrLeadingInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above the largest int, so that a negative number can still reach
        // -2147483648. Holding the value there keeps any number of further digits from overflowing
        // the long long.
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    // Only a positive value at the cap is changed here, from 2147483648 to 2147483647.
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}
