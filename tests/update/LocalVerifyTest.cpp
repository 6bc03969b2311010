// The Extra start's local verification: what the scan lists, how many hashing workers it uses, and a stop.
#include "update/LocalVerify.h"
#include "update/ContentTestFixture.h"

#include "core/text/Md5.h"

#include <gmock/gmock.h>

namespace updatetest {
namespace {

using testsupport::WriteFile;

// A folder is listed ahead of what lies in it, with a trailing slash and "0" in place of a digest.
// Folders count towards the worker choice just as files do.
TEST(LocalVerifyScan, ListsFoldersAndFilesButNoListFileAndPicksTheWorkerCount) {
    struct Case {
        int files;
        // The two cases sit on both sides of the threshold: 17 + 2 = 19 entries still get one
        // worker, 18 + 2 = 20 get four.
        int workers;
    };
    // Two folders plus the files: 19 and 20 entries.
    for (const Case& c : {Case{17, 1}, Case{18, 4}}) {
        testsupport::TempDir dir;
        for (int i = 0; i < c.files; ++i)
            WriteFile(dir.path() / "区" / "深" / ("f" + std::to_string(i) + ".dat"), std::to_string(i));
        // The two list files differ in letter case and in depth, so the scan must skip them by a
        // caseless name and in subfolders too; otherwise the size below would be off.
        WriteFile(dir.path() / "区" / "FileList.TXT", "not listed");
        WriteFile(dir.path() / "filelist.txt", "not listed");
        std::vector<VerFileEntry> list;
        ScanFilesRecursive(dir.wide(), L"", L"*.*", list);
        ASSERT_EQ(list.size(), static_cast<size_t>(c.files + 2));
        EXPECT_EQ(VerifyWorkerCountFor(list.size()), c.workers);
        EXPECT_EQ(list[0].path, L"/区/");
        EXPECT_EQ(list[0].md5, "0");
        for (const VerFileEntry& entry : list) {
            EXPECT_EQ(entry.flag, 2);
            // "ile" is common to both spellings of the list file, and no generated name contains
            // it.
            EXPECT_EQ(entry.path.find(L"ile"), std::wstring::npos) << WideToUtf8(entry.path);
        }
    }
}

class LocalVerifyTest : public ContentTest {
protected:
    void StartExtra(int files, size_t size) {
        engine.Config().updateserver = "http://127.0.0.1:1/extra";
        engine.ServerCopy().id = "1001";
        engine.SelectServer(&engine.ServerCopy());
        // File i lands in folder d(i % 4) and is filled with one letter, 'a' + i % 26, so a test
        // can work out any file's path and digest from its number.
        for (int i = 0; i < files; ++i)
            WriteFile(env.Client("Resource3D/Extra/1001/d" + std::to_string(i % 4) + "/f" + std::to_string(i)),
                      std::string(size, static_cast<char>('a' + i % 26)));
        ASSERT_TRUE(engine.StartOemUpdate(engine.ServerCopy()));
    }
};

TEST_F(LocalVerifyTest, HashesEveryFileOfAnAreaWithoutListAndContinuesWithTheExtraList) {
    StartExtra(30, 100);
    ASSERT_TRUE(Pump([&] { return host.Count(kMsgExtraUpdate) == 1; }));
    EXPECT_FALSE(engine.VerificationRunning()); // joined by the continuation
    EXPECT_EQ(env.LogCount(L"校验本地文件结束"), 1u);
    // 30 files plus the four folders d0 to d3.
    ASSERT_EQ(engine.Files().Changes().size(), 34u);
    // File 5 lies in d1, since 5 % 4 = 1, and holds the letter 'a' + 5 = 'f'. The keys are
    // relative to the area folder.
    const VerFileEntry& entry = engine.Files().Changes().at(L"/d1/f5");
    EXPECT_EQ(entry.md5, testsupport::Md5Text(std::string(100, 'f')));
    EXPECT_EQ(engine.Files().Changes().at(L"/d1/").md5, "0");
}

TEST_F(LocalVerifyTest, StopDuringHashingEndsTheWorkersAndPostsNothing) {
    // 200 files of 1 MiB each give the workers enough to do that the stop arrives while they are
    // still hashing.
    StartExtra(200, 1 << 20);
    engine.StopLocalVerification();
    EXPECT_FALSE(engine.VerificationRunning());
    // Delivers whatever was posted before the stop, so that the zero count below means something.
    Drain();
    EXPECT_EQ(host.Count(kMsgExtraUpdate), 0u);
    EXPECT_EQ(env.LogCount(L"校验本地文件中断"), 1u);
    EXPECT_EQ(env.LogCount(L"校验本地文件结束"), 0u);
    EXPECT_TRUE(engine.Files().Changes().empty());
    EXPECT_TRUE(engine.Files().Installed().empty());
}

} // namespace
} // namespace updatetest
