#include "core/files/SafeTargetPath.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(SafeTargetPath, JoinsOrRefusesByTheTextAlone) {
    struct Case {
        std::wstring relative;
        const wchar_t* expected; // nullptr: refused
    };
    const Case cases[] = {
        {L"/a/b.txt", L"/root/a/b.txt"},        // a leading '/' is the folder's root
        {L"\\a\\b.txt", L"/root/a/b.txt"},      // '\' from data is a separator
        {L"a//./b/", L"/root/a/b"},             // "." and doubled separators drop out
        {L"/中文/名字.txt", L"/root/中文/名字.txt"},
        {L"/a..b/c", L"/root/a..b/c"},          // dots inside a name are a name
        {L"../x", nullptr},
        {L"/a/../../x", nullptr},
        {L"/a/..", nullptr},                    // even ".." that would stay inside is refused
        {L"\\..\\x", nullptr},
        {L"C:/x", nullptr},
        {L"/c:x", nullptr},
        {std::wstring(L"/a\0b", 4), nullptr},
        {L"", nullptr},                         // names the folder itself, not something in it
        {L"/", nullptr},
        {L"./", nullptr},
    };
    for (const Case& c : cases) {
        std::wstring out = L"unchanged";
        const bool ok = ResolvePathUnderRoot(L"/root/", c.relative, out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.relative;
        EXPECT_EQ(out, c.expected ? c.expected : L"unchanged") << c.relative;
        EXPECT_EQ(IsSafeRelativePath(c.relative), c.expected != nullptr) << c.relative;
    }
}

TEST(SafeTargetPath, RefusesLinksThatLeadOutside) {
    TempDir temp;
    const fs::path root = temp / "root";
    fs::create_directories(root / "inner");
    fs::create_directories(temp / "outside");
    fs::create_directory_symlink(temp / "outside", root / "out");
    fs::create_directory_symlink(root / "inner", root / "in");
    fs::create_symlink(temp / "missing", root / "dangling");
    fs::create_symlink(temp / "outside" / "file", root / "file-link");

    struct Case {
        std::wstring relative;
        bool ok;
    };
    const Case cases[] = {
        {L"/out/x.txt", false},
        {L"/out", false},
        {L"/dangling", false},
        {L"/file-link", false},
        {L"/in/x.txt", true}, // a link that stays inside is fine
        {L"/new/deeper/x.txt", true},
    };
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_EQ(ResolvePathUnderRoot(root.wstring(), c.relative, out), c.ok) << c.relative;
    }
    std::wstring out;
    ASSERT_TRUE(ResolvePathUnderRoot(root.wstring(), L"/in/x.txt", out));
    EXPECT_EQ(out, (root / "in" / "x.txt").wstring());
}

} // namespace
