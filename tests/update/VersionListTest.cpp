/*
 * Checks how two version lists are compared into a map of per-file actions, how a single list line
 * is parsed, and that a list made by the writer reads back. Most tests pass list texts to Diff,
 * which writes them to a temporary folder and fills m_Map; At then looks up results by lower-case
 * path. Each test gets its own folder and map, but the last patch error lives outside the fixture,
 * so a test that depends on its earlier value sets it first.
 */
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "patch/VersionListWriter.h"
#include "update/formats/PatchLastError.h"
#include "update/formats/VersionList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// The digests are compared as text and belong to no real content. The upper-case letters matter:
// one case below repeats this digest in lower case and expects a difference.
constexpr const char* kMd5A = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kMd5B = "FEDCBA9876543210FEDCBA9876543210";

class VersionListTest : public ::testing::Test {
protected:
    // Compares the two list texts; an empty `installed` compares against no installed list.
    bool Diff(const std::string& installed, const std::string& fresh) {
        // This helper cannot express an installed list that exists but has no lines, because an
        // empty text writes no file and passes an empty path.
        WriteFile(m_Temp / "new.txt", fresh);
        std::wstring installedPath;
        if (!installed.empty()) {
            WriteFile(m_Temp / "old.txt", installed);
            installedPath = (m_Temp / "old.txt").wstring();
        }
        return DiffVersionFiles(m_Map, installedPath, (m_Temp / "new.txt").wstring());
    }

    // A missing key records a failure and yields a default entry, so the test runs on without
    // dereferencing end(). The fallback is static because a reference to it is returned.
    const VerFileEntry& At(const std::wstring& key) {
        auto found = m_Map.find(key);
        EXPECT_NE(found, m_Map.end()) << key;
        static const VerFileEntry none;
        return found == m_Map.end() ? none : found->second;
    }

    TempDir m_Temp;
    VerFileMap m_Map;
};

TEST_F(VersionListTest, OnlyTheNewListsFirstLineIsCheckedForForm) {
    struct Case {
        std::string list;
        const wchar_t* error; // nullptr: accepted
    };
    // "/a," has a single comma, yet it is reported by its length and not by its form.
    const Case cases[] = {
        {"/a,1,0,1\r\n", nullptr},
        {"/a,1,0,1\r\nno form at all\r\n", nullptr},
        {"a,1,0,1\r\n", L"新版本文件检测错误!"},   // no leading '/'
        {"/a,1,0\r\n", L"新版本文件检测错误!"},    // two commas
        {"/a,1,0,1,x\r\n", L"新版本文件检测错误!"}, // four commas
        {"/a,\r\n", L"新版本文件第一行长度错误!"},
        {"", L"新版本文件第一行读取错误!"},
    };
    for (const Case& c : cases) {
        // The marker shows that an accepted list leaves the last error untouched; without it, an
        // error from the previous case could pass for a new one.
        SetPatchLastError(L"before");
        m_Map.clear();
        EXPECT_EQ(Diff("", c.list), c.error == nullptr) << c.list;
        EXPECT_EQ(GetPatchLastError(), c.error ? c.error : L"before") << c.list;
    }
}

TEST_F(VersionListTest, ListsThatCannotBeReadFail) {
    EXPECT_FALSE(DiffVersionFiles(m_Map, L"", (m_Temp / "missing.txt").wstring()));
    EXPECT_EQ(GetPatchLastError(), L"新版本文件打开错误!");
    // With a readable new list in place, the failure can only come from the installed one. A path
    // that cannot be opened is an error, whereas an empty path means there is no installed list.
    WriteFile(m_Temp / "new.txt", "/a,1,0,1\r\n");
    EXPECT_FALSE(DiffVersionFiles(m_Map, (m_Temp / "missing.txt").wstring(), (m_Temp / "new.txt").wstring()));
    EXPECT_EQ(GetPatchLastError(), L"老版本文件打开错误!");
}

TEST_F(VersionListTest, ComparesByCaseFoldedPathAndExactMd5Text) {
    const std::string installed = std::string("/Data/X.TXT,10,") + kMd5A + ",0\r\n" +
                                  "/keep.bin,5," + kMd5A + ",0\r\n" +
                                  "/gone/Old.dat,7," + kMd5B + ",0\r\n" +
                                  "/case.bin,3," + kMd5A + ",0\r\n";
    const std::string fresh = std::string("/data/x.txt,11,") + kMd5A + ",9\r\n" + // flag column is not used
                              "/keep.bin,5," + kMd5A + ",1\r\n" +
                              "/case.bin,3,0123456789abcdef0123456789abcdef,1\r\n" + // only letter case differs
                              "/added/,0,0,1\n" +                                     // a folder, lone LF
                              "/added/new.fz,9," + kMd5B + ",1\r";                     // lone CR
    ASSERT_TRUE(Diff(installed, fresh));
    // Five lines of the new list plus "/gone/Old.dat", which only the installed list has, make
    // six.
    ASSERT_EQ(m_Map.size(), 6u);

    // The size went from 10 to 11 with the same digest and the entry still counts as unchanged, so
    // size does not decide.
    const VerFileEntry& renamed = At(L"/data/x.txt");
    EXPECT_EQ(renamed.flag, kVerFlagUnchanged);
    EXPECT_EQ(renamed.path, L"/data/x.txt"); // the new line's spelling wins
    EXPECT_EQ(renamed.size, 11);
    EXPECT_EQ(At(L"/keep.bin").flag, kVerFlagUnchanged);
    EXPECT_EQ(At(L"/case.bin").flag, kVerFlagAddOrReplace);
    EXPECT_EQ(At(L"/added/").flag, kVerFlagAddOrReplace);
    EXPECT_EQ(At(L"/added/new.fz").kind, kVerKindZlib);

    // The key is folded, but path, size and digest come from the installed line as written.
    const VerFileEntry& gone = At(L"/gone/old.dat");
    EXPECT_EQ(gone.flag, kVerFlagDelete);
    EXPECT_EQ(gone.path, L"/gone/Old.dat");
    EXPECT_EQ(gone.size, 7);
    EXPECT_EQ(gone.md5, kMd5B);
}

TEST_F(VersionListTest, WithoutInstalledListEverythingIsNewAndAnEmptyLineEndsTheList) {
    // Both kept lines carry 0 in the flag column and still come out as add-or-replace, so the
    // comparison sets the action. "/after" stands behind the empty line and is not reached, which
    // leaves 2 entries.
    ASSERT_TRUE(Diff("", std::string("/a,1,") + kMd5A + ",0\r\n/dir/,0,0,0\r\n\r\n/after,1," + kMd5A + ",1\r\n"));
    ASSERT_EQ(m_Map.size(), 2u);
    for (const auto& [key, entry] : m_Map)
        EXPECT_EQ(entry.flag, kVerFlagAddOrReplace) << key;
}

TEST_F(VersionListTest, FieldsKeepTheirWrittenFormAndChooseTheKind) {
    struct Case {
        std::string line;
        int64_t size;
        std::string sizeText;
        int kind;
    };
    // The number is limited to 2147483647 or cut at the first non-digit ("12abc" gives 12), while
    // sizeText keeps what was written. The digest "X" is taken unchecked, and fields after the
    // fourth are ignored.
    const Case cases[] = {
        {"/big,3000000000,X,1", 2147483647, "3000000000", kVerKindPlain}, // the stored size stays 32-bit
        {"/neg,-5,X,1", -5, "-5", kVerKindPlain},
        {"/a.dz/b.fz,1,X,1", 1, "1", kVerKindZip}, // ".dz" is tested first
        {"/pack.fz,1,X,1", 1, "1", kVerKindZlib},
        {"/x,12abc,X,1,extra,fields", 12, "12abc", kVerKindPlain},
    };
    for (const Case& c : cases) {
        VerFileEntry entry;
        ParseVerFileLine(entry, c.line, 1);
        EXPECT_EQ(entry.size, c.size) << c.line;
        EXPECT_EQ(entry.sizeText, c.sizeText) << c.line;
        EXPECT_EQ(entry.kind, c.kind) << c.line;
        EXPECT_EQ(entry.md5, "X") << c.line;
        EXPECT_EQ(entry.flag, 1) << c.line;
    }
    // Missing fields are no error: the digest stays empty and the flag 0.
    VerFileEntry shortLine;
    ParseVerFileLine(shortLine, "/only,4", 1);
    EXPECT_EQ(shortLine.size, 4);
    EXPECT_EQ(shortLine.md5, "");
    EXPECT_EQ(shortLine.flag, 0);

    VerFileEntry indexLine; // package indexes separate fields with ", "
    // The last argument is 2 for the two-character separator ", " and 1 for a plain comma; here no
    // field keeps a leading space.
    ParseVerFileLine(indexLine, "/中文.txt, 12, ABC, 2", 2);
    EXPECT_EQ(indexLine.path, L"/中文.txt");
    EXPECT_EQ(indexLine.sizeText, "12");
    EXPECT_EQ(indexLine.md5, "ABC");
    EXPECT_EQ(indexLine.flag, 2);
}

TEST_F(VersionListTest, EntriesThatWouldLeaveTheClientFolderAreLeftOut) {
    const std::string installed = std::string("/../../victim,1,") + kMd5A + ",0\r\n/ok-old,1," + kMd5A + ",0\r\n";
    // A good line must come first, since a malformed first line would reject the whole list.
    std::string fresh = std::string("/first,1,") + kMd5A + ",1\r\n";
    // "/a/../../x" goes down one folder and up two, so it ends above the root. The others use a
    // direct "..", backslashes or a drive letter.
    for (const char* path : {"/../x", "/a/../../x", "\\..\\x", "C:/x", "/C:\\x"})
        fresh += std::string(path) + ",1," + kMd5A + ",1\r\n";
    fresh += std::string("/last,1,") + kMd5A + ",1\r\n";
    ASSERT_TRUE(Diff(installed, fresh));
    // "/first", "/last" and "/ok-old" remain. "/last" shows that a bad line is skipped without
    // ending the list, and the installed "/../../victim" does not even become a delete.
    ASSERT_EQ(m_Map.size(), 3u);
    EXPECT_EQ(At(L"/first").flag, kVerFlagAddOrReplace);
    EXPECT_EQ(At(L"/last").flag, kVerFlagAddOrReplace);
    EXPECT_EQ(At(L"/ok-old").flag, kVerFlagDelete);
}

TEST_F(VersionListTest, ListsMadeByTheListMakerReadBackWhole) {
    const auto folder = m_Temp / "client";
    WriteFile(folder / "数据" / "地图.bin", "map");
    WriteFile(folder / "empty.txt", "");
    WriteFile(folder / "Pack.fz", "z");
    // A folder without files needs a line of its own, as no file path implies it.
    std::filesystem::create_directories(folder / "空目录");
    std::string error;
    ASSERT_TRUE(WriteVersionList(folder, folder / "full.txt", error)) << error; // the list leaves itself out
    ASSERT_TRUE(DiffVersionFiles(m_Map, L"", (folder / "full.txt").wstring())) << GetPatchLastError();

    // Three files and two folders; a sixth entry would mean that full.txt, written into the folder
    // it describes, had listed itself.
    ASSERT_EQ(m_Map.size(), 5u);
    // Folders carry the digest "0", not an MD5 value.
    EXPECT_EQ(At(L"/数据/").md5, "0");
    EXPECT_EQ(At(L"/空目录/").md5, "0");
    EXPECT_EQ(At(L"/数据/地图.bin").md5, GetFileMd5Hex(Utf8ToWide((folder / "数据" / "地图.bin").string())));
    EXPECT_EQ(At(L"/数据/地图.bin").size, 3);
    EXPECT_EQ(At(L"/empty.txt").sizeText, "0");
    EXPECT_EQ(At(L"/pack.fz").path, L"/Pack.fz");
    EXPECT_EQ(At(L"/pack.fz").kind, kVerKindZlib);
}

} // namespace
