/*
 * Turns a relative path from outside data into an absolute one under a root, in two stages: the
 * text is checked first, then the links that already exist on disk. IsSafeRelativePath is the
 * first stage and can be used alone, without touching the disk. The checks and the final join all
 * split the path through ForEachSegment, so the segments joined are the ones that were checked.
 */
#include "core/files/SafeTargetPath.h"

#include "core/files/PathUtil.h"
#include "core/text/TextConv.h"

#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Calls `visit` with each segment of a relative path, '\\' read as '/', empty and "." segments skipped.
template <typename Visit>
void ForEachSegment(std::wstring_view path, Visit visit) {
    // "\a//./b" visits a and b. The position may reach path.size(), which yields one last empty
    // segment that is skipped.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && path[end] != L'/' && path[end] != L'\\')
            ++end;
        const std::wstring_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != L".")
            visit(segment);
        start = end + 1;
    }
}

// The views point into the text behind `path`, which must outlive the result.
std::vector<std::wstring_view> SplitSegments(std::wstring_view path) {
    std::vector<std::wstring_view> segments;
    ForEachSegment(path, [&segments](std::wstring_view segment) { segments.push_back(segment); });
    return segments;
}

bool StartsWithDriveLetter(std::wstring_view segment) {
    return segment.size() >= 2 && segment[1] == L':' &&
           ((segment[0] >= L'A' && segment[0] <= L'Z') || (segment[0] >= L'a' && segment[0] <= L'z'));
}

bool IsInside(const fs::path& path, const fs::path& root) {
    const std::string& text = path.native();
    const std::string& base = root.native();
    if (text.compare(0, base.size(), base) != 0)
        return false;
    // The prefix must end at a separator, or "/data/ab" would count as inside "/data/a". The root
    // "/" already ends in one.
    return text.size() == base.size() || base.back() == '/' || text[base.size()] == '/';
}

// True when no existing part of `segments` under `root` is a link that dangles or leaves `canonicalRoot`.
bool LinksStayInside(const std::string& root, const std::vector<std::wstring_view>& segments,
                     const fs::path& canonicalRoot) {
    std::string current = root;
    for (const std::wstring_view segment : segments) {
        current += '/';
        current += WideToUtf8(segment);
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0)
            return true; // nothing further exists, so no further link can exist
        if (!S_ISLNK(info.st_mode))
            continue;
        std::error_code error;
        // canonical() follows a chain of links to its final target and fails when that does not
        // exist. A link whose target stays inside the root is accepted, and the walk goes on
        // through it.
        const fs::path target = fs::canonical(fs::path(current), error);
        if (error || !IsInside(target, canonicalRoot))
            return false;
    }
    return true;
}

} // namespace

bool IsSafeRelativePath(std::wstring_view relative) {
    if (relative.find(L'\0') != std::wstring_view::npos)
        return false;
    bool any = false;
    bool safe = true;
    ForEachSegment(relative, [&](std::wstring_view segment) {
        any = true;
        safe = safe && segment != L".." && !StartsWithDriveLetter(segment);
    });
    return any && safe;
}

bool ResolvePathUnderRoot(const std::wstring& root, std::wstring_view relative, std::wstring& out) {
    if (!IsSafeRelativePath(relative) || root.find(L'\0') != std::wstring::npos)
        return false;
    std::wstring base = root;
    if (!GetFullPath(base, L""))
        return false;
    while (base.size() > 1 && base.back() == L'/')
        base.pop_back();
    const std::vector<std::wstring_view> segments = SplitSegments(relative);
    const std::string nativeBase = WideToUtf8(base);
    std::error_code error;
    // weakly_canonical accepts a root that does not exist yet. It also resolves links within the
    // root's own path, so link targets are compared with the root's real location.
    const fs::path canonicalRoot = fs::weakly_canonical(fs::path(nativeBase), error);
    if (error || !LinksStayInside(base == L"/" ? std::string() : nativeBase, segments, canonicalRoot))
        return false;
    // Each segment brings its own '/', so the root "/" starts as an empty string; otherwise the
    // result would begin with "//".
    std::wstring joined = base == L"/" ? std::wstring() : base;
    for (const std::wstring_view segment : segments) {
        joined += L'/';
        joined += segment;
    }
    out = std::move(joined);
    return true;
}
