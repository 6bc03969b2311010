/*
 * Runs the launcher's two file tools on temporary files. StampLauncherUpdateMd5 rewrites the md5
 * in the orvance section of a server list, and CipherFilesNamedByEnvironment joins two files into
 * an enciphered ypk.txt in the current folder. The results are read back from disk, the second
 * through DecodeYpkText.
 */
#include "core/system/LauncherToolModes.h"
#include "core/serverlist/YpkContainer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kMd5 = "0123456789ABCDEF0123456789ABCDEF";

TEST(LauncherToolModes, StampsTheMd5IntoTheLauncherSection) {
    TempDir dir;
    const auto path = dir / "LoginServerList.xml";
    // The old md5 holds text, a child element and more text, so the checks show that its whole
    // content is replaced.
    WriteFile(path, "<?xml version=\"1.0\" ?>\r\n<root><orvance><ver>3</ver><md5>OLD<x/>more</md5>"
                    "<url>http://h/Vudazezore.exe</url></orvance><config/></root>");
    StampLauncherUpdateMd5(path.wstring(), kMd5);
    const std::string stamped = ReadFile(path);
    EXPECT_NE(stamped.find("<md5>" + kMd5 + "</md5>"), std::string::npos) << stamped;
    EXPECT_EQ(stamped.find("OLD"), std::string::npos);
    EXPECT_NE(stamped.find("<ver>3</ver>"), std::string::npos);
    EXPECT_NE(stamped.find("<url>http://h/Vudazezore.exe</url>"), std::string::npos);
    // The input had "<config/>"; the added blank shows that the document is parsed and written out
    // again, not patched in place.
    EXPECT_NE(stamped.find("<config />"), std::string::npos);

    // A section without "md5" gets none; the file is written all the same.
    WriteFile(path, "<root><orvance><ver>3</ver></orvance></root>");
    StampLauncherUpdateMd5(path.wstring(), kMd5);
    EXPECT_EQ(ReadFile(path).find("md5"), std::string::npos);
    // The line break was not in the input, which proves the file was rewritten although no md5 was
    // stamped.
    EXPECT_NE(ReadFile(path).find("<orvance>\n"), std::string::npos);
}

TEST(LauncherToolModes, LeavesFilesWithoutALauncherSectionAlone) {
    TempDir dir;
    const auto path = dir / "list.xml";
    // In turn: no orvance section, one that is not directly below the root, one that is never
    // closed, and no XML. The file must keep its exact bytes, so even a reformatting would fail.
    for (const std::string& bytes : {std::string("<root><config><md5>x</md5></config></root>"),
                                     std::string("<root><a><orvance><md5>x</md5></orvance></a></root>"),
                                     std::string("<root><orvance><md5>x</md5>"), std::string("not xml")}) {
        WriteFile(path, bytes);
        StampLauncherUpdateMd5(path.wstring(), kMd5);
        EXPECT_EQ(ReadFile(path), bytes);
    }
    StampLauncherUpdateMd5((dir / "missing.xml").wstring(), kMd5);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.xml"));
}

// Runs the test in a folder of its own, since the cipher mode writes into the current folder.
class InFolder {
public:
    // m_old is initialised before the constructor body runs, so it still gets the folder that was
    // current before the change.
    InFolder() : m_old(std::filesystem::current_path()) { std::filesystem::current_path(m_dir.path()); }
    // Runs before m_dir is destroyed, so the process has left the temporary folder by then.
    ~InFolder() { std::filesystem::current_path(m_old); }
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::filesystem::path m_old;
};

TEST(LauncherToolModes, EnciphersTheNamedFilesIntoOne) {
    InFolder folder;
    const auto a = folder.dir() / "settings.xml";
    const auto b = folder.dir() / "config.xml";
    const auto output = folder.dir() / "ypk.txt";
    WriteFile(a, "<root><global/></root>");
    WriteFile(b, "<root><config/></root>");
    struct Case {
        const char* name;
        std::wstring a;
        std::wstring b;
        std::string joined;
    };
    // A missing file or an empty path is skipped and the other file is enciphered alone; the call
    // still returns true.
    const std::vector<Case> cases{
        {"both", a.wstring(), b.wstring(), "<root><global/></root><root><config/></root>"},
        {"first missing", (folder.dir() / "none").wstring(), b.wstring(), "<root><config/></root>"},
        {"second unset", a.wstring(), L"", "<root><global/></root>"},
    };
    for (const Case& testCase : cases) {
        // Otherwise the output of the case before could be decoded in place of a new one.
        std::filesystem::remove(output);
        EXPECT_TRUE(CipherFilesNamedByEnvironment(testCase.a, testCase.b)) << testCase.name;
        std::string plain;
        EXPECT_TRUE(DecodeYpkText(ReadFile(output), plain, true)) << testCase.name;
        EXPECT_EQ(plain, testCase.joined) << testCase.name;
    }

    // With one file missing and the other empty there is nothing to encipher: the call returns
    // true, but an existing output must stay as it is.
    WriteFile(output, "kept");
    WriteFile(folder.dir() / "empty", "");
    EXPECT_TRUE(CipherFilesNamedByEnvironment((folder.dir() / "none").wstring(), (folder.dir() / "empty").wstring()));
    EXPECT_EQ(ReadFile(output), "kept");
}

} // namespace
