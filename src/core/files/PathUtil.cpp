/*
 * Splits, joins and cleans paths and URLs as text, without following links on disk. GetFullPath
 * and NormalizeUrl take the same route: backslashes become slashes, a base goes in front of a
 * relative input, doubled slashes collapse, then dot segments are resolved. That order matters,
 * because Canonicalize and RemoveDotSegments recognise only '/'. Both functions rewrite their
 * first argument in place.
 */
#include "core/files/PathUtil.h"

#include "core/files/ModulePath.h"
#include "core/text/StringUtil.h"

#include <climits>
#include <vector>

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

// A path without a separator is all file name and gives 0. One that ends in a separator gives its
// own length, so the name cut from there is empty.
size_t FileNameStart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// Resolves "." and ".." of an absolute '/'-path; ".." at the root stays at the root.
std::wstring Canonicalize(const std::wstring& path) {
    std::vector<std::wstring> segments;
    // Starts behind the root slash. In "/a/./b/../c/", b is pushed and popped again, which leaves
    // a and c and returns "/a/c/".
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring segment = path.substr(start, end - start);
        if (segment == L"..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != L".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::wstring out;
    for (const std::wstring& segment : segments)
        out += L"/" + segment;
    // With no segments left the result is the root itself; otherwise only a trailing slash of the
    // input is restored.
    if (out.empty() || (path.size() > 1 && path.back() == L'/'))
        out += L"/";
    return out;
}

// Dot-segment removal of a URL path (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string input) {
    // Moves the input to the output one segment at a time. For "/a/b/../c" the output grows to
    // "/a/b", "/../" cuts it back to "/a" and leaves "/c", and the result is "/a/c".
    std::string output;
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            // Length 3 is a closing "/..", which leaves "/" so that the result still ends in a
            // slash: "/a/.." becomes "/".
            input = input.size() == 3 ? "/" : input.substr(3);
            const size_t slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

std::string EscapeUnsafe(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // '%' is not in the list, so escapes already in the text are not escaped again. A blank
        // becomes "%20". The unsigned type keeps bytes past ASCII above 0x7F and their table index
        // in range.
        const bool unsafe = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '^' || c == '`' ||
                            c == '{' || c == '|' || c == '}';
        if (unsafe) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::wstring SplitPathFileName(const std::wstring& path, bool withExtension) {
    std::wstring name = path.substr(FileNameStart(path));
    if (!withExtension) {
        // A leading dot counts too, so ".profile" without its extension is empty.
        const size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos)
            name.erase(dot);
    }
    return name;
}

std::wstring GetFileNameWithExt(const std::wstring& path) {
    return SplitPathFileName(path, true);
}

std::wstring GetFileExtW(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return {};
    // A dot inside a folder name is no extension: "v1.2/readme" gives an empty result.
    for (size_t i = dot + 1; i < path.size(); ++i)
        if (IsSeparator(path[i]))
            return {};
    return path.substr(dot + 1);
}

std::string StrCutAtLast(const std::string& text, char c) {
    if (text.size() < 3)
        return text;
    const size_t found = text.rfind(c, text.size() - 2);
    return found == std::string::npos ? text : text.substr(0, found);
}

bool GetFullPath(std::wstring& path, const std::wstring& base) {
    std::wstring joined = path;
    for (wchar_t& c : joined)
        if (c == L'\\')
            c = L'/';
    if (joined.empty() || joined[0] != L'/') {
        std::wstring folder = base.empty() ? GetModuleDir() : base;
        for (wchar_t& c : folder)
            if (c == L'\\')
                c = L'/';
        joined = folder + L"/" + joined;
    }
    WStrReplaceAllRepeat(joined, L"//", L"/");
    path = joined;
    if (joined.empty() || joined[0] != L'/')
        return false; // no program folder to put a relative path under
    std::wstring canonical = Canonicalize(joined);
    if (canonical.size() >= PATH_MAX)
        return false;
    path = canonical;
    return true;
}

bool NormalizeUrl(std::string& url, const std::string& base) {
    for (char& c : url)
        if (c == '\\')
            c = '/';
    if ((url.size() < 3 || url.find("://") == std::string::npos) && !base.empty())
        url = base + "/" + url;
    StrReplaceAllRepeat(url, "//", "/");
    if (url.size() > 1 && url.find(":/") != std::string::npos)
        StrReplaceAll(url, ":/", "://");

    // Dots are resolved in the path only: from behind the host (or the start of a relative URL) to '?' or '#'.
    size_t pathStart = 0;
    if (const size_t scheme = url.find("://"); scheme != std::string::npos) {
        pathStart = url.find('/', scheme + 3);
        if (pathStart == std::string::npos)
            pathStart = url.size();
    }
    size_t pathEnd = url.find_first_of("?#", pathStart);
    if (pathEnd == std::string::npos)
        pathEnd = url.size();
    std::string canonical =
        url.substr(0, pathStart) + RemoveDotSegments(url.substr(pathStart, pathEnd - pathStart)) + url.substr(pathEnd);
    // Escaping comes last and covers the whole URL, query included, although dots were resolved in
    // the path alone.
    url = EscapeUnsafe(canonical);
    return true;
}

bool IsSafePathSegment(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length 4 brings the NUL into the set; built from the literal alone, the view
    // would stop before it.
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}
