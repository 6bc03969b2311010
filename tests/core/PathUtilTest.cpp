/*
 * Checks the functions that canonicalise paths and URLs, take names apart and judge whether a name
 * may serve as one path segment. GetFullPath and NormalizeUrl rewrite their first argument in
 * place and join it to a base when it is relative; the others return a result. The inputs are
 * literal and no file is touched.
 */
#include "core/files/PathUtil.h"
#include "core/files/ModulePath.h"

#include <gtest/gtest.h>

namespace {

TEST(PathUtil, GetFullPathCanonicalises) {
    struct Case {
        std::wstring path;
        std::wstring base;
        std::wstring expected;
    };
    // A relative path is joined to the base before dots are resolved: "../f" on "/base/dir/"
    // becomes "/base/dir/../f" and then "/base/f". An empty path gives the base with a separator
    // at its end.
    const Case cases[] = {
        {L"/x//y/./z", L"", L"/x/y/z"},
        {L"/x\\\\y\\.\\z", L"", L"/x/y/z"}, // separators from data written with '\'
        {L"sub\\f.txt", L"/base", L"/base/sub/f.txt"},
        {L"../f", L"/base/dir/", L"/base/f"},
        {L"/a/b/../../../..", L"", L"/"}, // ".." stops at the root
        {L"/a/b/", L"", L"/a/b/"},        // a trailing separator stays
        {L"/a/./", L"", L"/a/"},
        {L"/a/b/..", L"", L"/a"},
        {L"", L"/base", L"/base/"},
    };
    for (const Case& c : cases) {
        std::wstring path = c.path;
        EXPECT_TRUE(GetFullPath(path, c.base)) << c.path;
        EXPECT_EQ(path, c.expected) << c.path;
    }
    // Without a base, a relative path is taken from the module folder; "a/.." cancels out.
    std::wstring relative = L"a/../b.txt";
    ASSERT_TRUE(GetFullPath(relative, L""));
    EXPECT_EQ(relative, GetModuleDir() + L"/b.txt");
}

TEST(PathUtil, NormalizeUrl) {
    struct Case {
        std::string url;
        std::string base;
        std::string expected;
    };
    // Repeated slashes collapse, except the two after the scheme. A final ".." leaves a slash at
    // the end, unlike in GetFullPath. Blanks and non-ASCII characters are escaped byte by byte in
    // UTF-8, three bytes for each of the Chinese characters here.
    const Case cases[] = {
        {"http://h.example//a//b.txt", "", "http://h.example/a/b.txt"},
        {"sub\\dir\\f.txt", "http://h.example/files", "http://h.example/files/sub/dir/f.txt"},
        {"sub/f.txt", "http://h.example/files/", "http://h.example/files/sub/f.txt"},
        {"a/b", "", "a/b"}, // stays relative without a base
        {"http://h.example/a/../b/./c", "", "http://h.example/b/c"},
        {"http://h.example/a/b/..", "", "http://h.example/a/"},
        {"https://h.example/my file.txt", "", "https://h.example/my%20file.txt"},
        {"http://h.example/登录.xml", "", "http://h.example/%E7%99%BB%E5%BD%95.xml"},
        {"http://h.example/p?x=../y", "", "http://h.example/p?x=../y"}, // the query is no path
    };
    for (const Case& c : cases) {
        std::string url = c.url;
        EXPECT_TRUE(NormalizeUrl(url, c.base)) << c.url;
        EXPECT_EQ(url, c.expected) << c.url;
    }
}

TEST(PathUtil, PathPieces) {
    // The flag says whether the extension stays. Without it just the last one is cut, so
    // "file.tar.gz" gives "file.tar", and a dot in a folder name does not count.
    EXPECT_EQ(SplitPathFileName(L"/a/b.dir/file.tar.gz", false), L"file.tar");
    EXPECT_EQ(GetFileNameWithExt(L"C:\\a\\file.txt"), L"file.txt");
    EXPECT_EQ(SplitPathFileName(L"/a/b", true), L"b");
    EXPECT_EQ(SplitPathFileName(L"/a/b", false), L"b");
    EXPECT_EQ(SplitPathFileName(L"/a.d/", false), L"");
    EXPECT_EQ(GetFileExtW(L"/a/file.TXT"), L"TXT");
    EXPECT_EQ(GetFileExtW(L"dir.old/file"), L"");
    EXPECT_EQ(GetFileExtW(L"dir.old\\file"), L"");
    EXPECT_EQ(GetFileExtW(L"noext"), L"");
    struct Case {
        std::string text;
        std::string expected;
    };
    // A separator at the very end is not the one cut at: "a/b/" gives "a", not "a/b". Text without
    // a separator comes back whole, and "/ab" leaves nothing.
    const Case cuts[] = {{"a/b/c", "a/b"}, {"a/b/", "a"}, {"ab", "ab"}, {"abc", "abc"}, {"/ab", ""}};
    for (const Case& c : cuts)
        EXPECT_EQ(StrCutAtLast(c.text, '/'), c.expected) << c.text;
}

TEST(PathUtil, SafePathSegment) {
    // Just the whole names "." and ".." are refused, so "..x" passes. Both kinds of separator and
    // the drive colon are refused on every platform.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"oem7", true}, {"资源 1.v2", true}, {"..x", true},   {"", false},   {".", false},   {"..", false},
        {"a/b", false}, {"a\\b", false},     {"/abs", false}, {"C:", false}, {"x\\", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafePathSegment(c.name), c.safe) << c.name;
    // Kept out of the table because its const char* names would end at the zero byte.
    EXPECT_FALSE(IsSafePathSegment(std::string("a\0b", 3)));
}

} // namespace
