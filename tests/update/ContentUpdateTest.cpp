// The content phases end to end on a small demo client: version 1 updated to version 2 through the client, agent
// and Extra phases, and what happens when mirrors, files or lists are bad.
#include "update/ContentTestFixture.h"

#include "core/text/TextConv.h"
#include "core/web/LauncherUtil.h"
#include "net/HttpClientOptions.h"
#include "net/HttpDownloadMgr.h"
#include "support/RawHttpServer.h"
#include "update/DownloadBounds.h"

#include "patch/DiffFileWriters.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <cctype>
#include <sys/stat.h>

namespace updatetest {
namespace {

using testsupport::DemoClientShape;
using testsupport::MirrorFault;
using testsupport::ReadFile;
using testsupport::WriteFile;

// What the log says of a version-list entry whose digest can never match.
constexpr const wchar_t* kNotUpperHexDigest = L"不是32位大写十六进制数字";

DemoClientShape SmallClient() {
    DemoClientShape shape;
    shape.files = 60;
    shape.maxSize = 600;
    return shape;
}

TEST_F(ContentTest, UpdatesVersionOneToTwoThroughAllPhasesPastARefusingFirstMirror) {
    Publish(SmallClient()).InstallVersion1(env.dir / "client");
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(engine.gamesStarted.load(), 1);
    EXPECT_TRUE(env.boxes.Shown().empty());
    EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
    EXPECT_EQ(ReadFile(env.Client("vkr_ver.dat")), demo->fullList);
    EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp")));

    // A second start finds everything current: no file is fetched again.
    const int fullRequests = site.RequestsFor("/client/full.txt");
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(engine.gamesStarted.load(), 2);
    EXPECT_EQ(site.RequestsFor("/client/full.txt"), fullRequests);
    EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
}

// A first mirror that never stops sending: each download stops at its file's listed size (the version-list
// entries) or at the download ceiling (lists without a size), leaves nothing behind, and the next mirror serves.
TEST_F(ContentTest, MirrorSendingWithoutEndIsCutOffAndTheNextOneServes) {
    HttpDownloadMgr& downloads = GetHttpDownloadMgr();
    const HttpClientOptions before = downloads.GetOptions();
    HttpClientOptions ceiling = before;
    ceiling.maxBodyBytes = 4 << 20;
    downloads.SetOptions(ceiling);
    DemoClientShape shape = SmallClient();
    shape.mirrors = {testsupport::MirrorFault::Endless, testsupport::MirrorFault::None};
    Publish(shape).InstallVersion1(env.dir / "client");
    const bool finished = RunUpdate();
    downloads.SetOptions(before);
    ASSERT_TRUE(finished);

    EXPECT_EQ(engine.gamesStarted.load(), 1);
    EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp")));
    EXPECT_GT(env.LogCount(DownloadResultText(kDlTooLarge)), 0u);
}

// The first mirror of everything never stops sending, in each way it can: the lists stop at their bounds, every
// listed file at its listed size, nothing is left behind, and the second mirror serves the update.
TEST_F(ContentTest, ListedFilesFromAMirrorWithoutEndStopAtTheirListedSizes) {
    for (DownloadKind kind : {DownloadKind::UpdateInfo, DownloadKind::VersionList})
        SetDownloadBound(kind, 64 * 1024);
    Publish(SmallClient()); // the first mirror of every file refuses; it becomes the hostile one below
    const std::string refused = "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort());
    const auto hostileFirst = [&refused](std::string urls, const std::string& hostile) {
        for (size_t at = urls.find(refused); at != std::string::npos; at = urls.find(refused, at + hostile.size()))
            urls.replace(at, refused.size(), hostile);
        return urls;
    };
    for (const testsupport::HostileMirror& mirror : testsupport::MakeHostileMirrors()) {
        SCOPED_TRACE(mirror.name);
        std::filesystem::remove_all(env.dir / "client");
        demo->InstallVersion1(env.dir / "client");
        const std::string hostile = mirror.server->Url("");
        engine.updateInfoUrls = hostileFirst(demo->updateInfoUrls, hostile);
        engine.Config().miniclient = hostileFirst(demo->miniclient, hostile);
        engine.Config().updateserver = hostileFirst(demo->updateserver, hostile);
        const size_t cuts = env.LogCount(L"字节, 已中止");
        const int games = engine.gamesStarted.load();
        ASSERT_TRUE(RunUpdate());

        EXPECT_EQ(engine.gamesStarted.load(), games + 1);
        EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
        EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp")));
        // The four lists and the first file of each phase were tried on the hostile mirror first.
        EXPECT_GE(env.LogCount(L"字节, 已中止") - cuts, 7u);
    }
    for (DownloadKind kind : {DownloadKind::UpdateInfo, DownloadKind::VersionList})
        SetDownloadBound(kind, 0);
}

TEST_F(ContentTest, VersionCheckFetchesTheListOnlyWhenTheInstalledListDiffers) {
    Publish(SmallClient()).InstallVersion1(env.dir / "client");
    // An installed list equal to the published one, announced with a lower-case MD5: the client phase ends at
    // once, whatever else the phases then do.
    WriteFile(env.Client("vkr_ver.dat"), demo->fullList);
    std::string md5 = testsupport::Md5Text(demo->fullList);
    for (char& c : md5)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    engine.updateInfoUrls = site.PublishUpdateInfo(testsupport::OperatorSite::UpdateInfoText("2", md5), "/lower");
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(site.RequestsFor("/lower/full.txt"), 0);
    EXPECT_EQ(site.RequestsFor("/client/" + testsupport::DemoClient::FilePath(5)), 0);

    // Without an installed list every published file is new, unchanged ones included.
    std::filesystem::remove(env.Client("vkr_ver.dat"));
    engine.updateInfoUrls = demo->updateInfoUrls;
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(site.RequestsFor("/client/full.txt"), 1);
    EXPECT_EQ(site.RequestsFor("/client/" + testsupport::DemoClient::FilePath(1)), 1);
    EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
}

// A client whose file 10 never matches its listed digest on any mirror: the update stops with one box, starts no
// game and leaves the installed file as it was.
class NeverMatchingFileTest : public ContentTest {
protected:
    // Publishes `shape` over an installed version 1, runs the update and checks the stop; the file's path.
    std::string UpdateStopsAtFile10(const DemoClientShape& shape) {
        Publish(shape).InstallVersion1(env.dir / "client");
        const std::string path = testsupport::DemoClient::FilePath(10);
        before = ReadFile(env.Client(path));
        EXPECT_TRUE(RunUpdate());
        EXPECT_EQ(engine.gamesStarted.load(), 0);
        EXPECT_EQ(env.boxes.Shown().size(), 1u);
        EXPECT_EQ(ReadFile(env.Client(path)), before);
        return path;
    }
    std::string before; // the installed file's bytes
};

TEST_F(NeverMatchingFileTest, FileWhoseBytesMismatchOnEveryMirrorStopsWithoutReplacingTheInstalledFile) {
    DemoClientShape shape = SmallClient();
    shape.staleFile = 10;
    ASSERT_NO_FATAL_FAILURE(UpdateStopsAtFile10(shape));

    ASSERT_EQ(env.boxes.Shown().size(), 1u);
    EXPECT_EQ(env.boxes.Shown()[0].text, L"检测到有资源更新正在同步中，期间将不能进入游戏，请等待10分钟左右后重试。");
    EXPECT_EQ(env.LogCount(kNotUpperHexDigest), 0u) << "the listed digest is a good one";
    // The installed list names the installed bytes of every file it lists.
    const std::string list = ReadFile(env.Client("vkr_ver.dat"));
    EXPECT_EQ(list.find(testsupport::Md5Text(before)), std::string::npos)
        << "a file about to change is still listed with its old bytes";
}

// A list entry whose digest is in lower case never matches the computed one: the update stops as for a stale file,
// and the log names the entry and its digest, so the operator can mend the list.
TEST_F(NeverMatchingFileTest, ListedDigestThatIsNotUpperCaseHexStopsTheUpdateAndTheLogNamesTheEntry) {
    DemoClientShape shape = SmallClient();
    shape.lowerCaseDigestFile = 10;
    const std::string path = UpdateStopsAtFile10(shape);

    std::string digest = testsupport::Md5Text(ReadFile(demo->Expected() / path));
    for (char& c : digest)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(env.LogCount(kNotUpperHexDigest), 1u);
    EXPECT_EQ(env.LogCount(Utf8ToWide(path) + L" 的MD5 [" + Utf8ToWide(digest) + L"]"), 1u) << WideToUtf8(env.Log());
}

TEST_F(ContentTest, FileThatFailsToUnpackTwiceIsSkippedAndNotListedAsInstalled) {
    DemoClientShape shape = SmallClient();
    shape.brokenFz = true;
    Publish(shape).InstallVersion1(env.dir / "client");
    ASSERT_TRUE(RunUpdate());

    EXPECT_EQ(engine.gamesStarted.load(), 1);
    EXPECT_EQ(site.RequestsFor("/client/bin/核心.pak.fz"), 2);
    // The old file stays as it was; the installed list is the one written file by file.
    EXPECT_THAT(DifferencesFromVersion2(), testing::ElementsAre("~vkr_ver.dat"));
    const std::string list = ReadFile(env.Client("vkr_ver.dat"));
    EXPECT_EQ(list.find("核心.pak.fz"), std::string::npos);
    EXPECT_NE(list.find(WideToUtf8(L"文件1.dat")), std::string::npos);

    // The next start fetches it again.
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(site.RequestsFor("/client/bin/核心.pak.fz"), 4);
}

// A client list of its own under `folder` of the site, with the files it names, on `mirrors` good mirrors; a file
// named in `faults` is served with that fault by the first mirror.
std::string PublishClientList(testsupport::OperatorSite& site, const std::string& folder, const std::string& list,
                              const std::map<std::string, std::string>& files, size_t mirrors = 1,
                              const std::map<std::string, MirrorFault>& faults = {}) {
    const std::vector<MirrorFault> good(mirrors, MirrorFault::None);
    for (const auto& [path, bytes] : files) {
        std::vector<MirrorFault> served = good;
        if (const auto fault = faults.find(path); fault != faults.end())
            served.front() = fault->second;
        site.Publish(folder + path, bytes, served);
    }
    site.Publish(folder + "/full.txt", list, good);
    return site.PublishUpdateInfo(testsupport::OperatorSite::UpdateInfoText("2", testsupport::Md5Text(list)), folder,
                                  good);
}

// The next files are fetched while one is put in place. Files of one name in different folders are on the way at
// once, and a file whose first mirror fails mid-way is fetched again from the next one, with the files fetched
// ahead of it dropped and fetched again after it: every file ends with its own bytes and the list is whole.
TEST_F(ContentTest, FilesFetchedAheadKeepTheirOwnBytesPastAMirrorFailingMidWay) {
    // In the list's order, which the walk keeps.
    const char* const paths[] = {"/a1/f.dat", "/a2/f.dat", "/a3/f.dat", "/a4/f.dat",
                                 "/b1/g.dat", "/b2/g.dat", "/b3/g.dat", "/b4/g.dat"};
    std::map<std::string, std::string> files;
    std::string list;
    for (const char* path : paths) {
        std::string bytes;
        while (bytes.size() < 20000)
            bytes += std::string("bytes of ") + path + " ";
        list += fmt::format("{},{},{},1\r\n", path, bytes.size(), testsupport::Md5Text(bytes));
        files[path] = bytes;
    }
    const struct {
        const char* name;
        MirrorFault fault;
    } cases[] = {{"404 on the first mirror", MirrorFault::NotFound},
                 {"stale copy on the first mirror", MirrorFault::WrongBytes}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(env.dir / "client");
        std::filesystem::create_directories(env.dir / "client");
        const std::string folder = "/ahead" + std::to_string(round++);
        engine.updateInfoUrls = PublishClientList(site, folder, list, files, 2, {{"/b2/g.dat", c.fault}});
        engine.ServerCopy().id = "1001";
        const int games = engine.gamesStarted.load();
        ASSERT_TRUE(RunUpdate());

        EXPECT_EQ(engine.gamesStarted.load(), games + 1);
        // (This site has no Extra resources: only their box may come.)
        for (const auto& box : env.boxes.Shown())
            EXPECT_EQ(box.text.find(L"根据差异列表"), std::wstring::npos) << WideToUtf8(box.text);
        for (const auto& [path, bytes] : files)
            EXPECT_EQ(ReadFile(env.Client(path.substr(1))), bytes) << path;
        EXPECT_EQ(ReadFile(env.Client("vkr_ver.dat")), list);
        EXPECT_GE(site.RequestsFor(folder + "/b2/g.dat"), 2);
    }
}

TEST_F(ContentTest, ArchivesNamingTheRootOrAFolderAboveItAreRefused) {
    WriteFile(env.Client("keep.txt"), "keep");
    WriteFile(env.Client("sub/keep.txt"), "keep too");
    std::string zip;
    {
        testsupport::TempDir work;
        std::filesystem::create_directories(work.path() / "z");
        WriteFile(work.path() / "z" / "evil.txt", "evil");
        std::string error;
        ASSERT_TRUE(WriteDzFile(work.path() / "z", work.path() / "a.zip", error)) << error;
        zip = ReadFile(work.path() / "a.zip");
    }
    const std::string md5 = testsupport::Md5Text(zip);
    const std::string list =
        fmt::format("/.dz,{0},{1},1\r\n/sub/...dz,{0},{1},1\r\n/ok.txt,2,{2},1\r\n", zip.size(), md5,
                    testsupport::Md5Text("ok"));
    engine.updateInfoUrls =
        PublishClientList(site, "/evil", list, {{"/.dz", zip}, {"/sub/...dz", zip}, {"/ok.txt", "ok"}});
    engine.ServerCopy().id = "1001";
    ASSERT_TRUE(RunUpdate());

    EXPECT_EQ(ReadFile(env.Client("keep.txt")), "keep");
    EXPECT_EQ(ReadFile(env.Client("sub/keep.txt")), "keep too");
    EXPECT_EQ(ReadFile(env.Client("ok.txt")), "ok");
    EXPECT_FALSE(std::filesystem::exists(env.Client("evil.txt")));
    EXPECT_FALSE(std::filesystem::exists(env.dir / "evil.txt"));
    EXPECT_EQ(env.LogCount(L"解压目录不在客户端目录内"), 2u);
}

TEST_F(ContentTest, ListOfFoldersOnlyDownloadsNothingAndInstallsTheList) {
    const std::string list = "/a/,0,0,1\r\n/a/b/,0,0,1\r\n";
    engine.updateInfoUrls = PublishClientList(site, "/folders", list, {});
    engine.ServerCopy().id = "1001";
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(ReadFile(env.Client("vkr_ver.dat")), list);
}

// Whatever way a file is installed (a plain file, a ".fz" stream, a ".dz" entry), a program (ELF or "#!") may be
// run afterwards, as far as the umask allows, and any other file may not, even where the file it replaced could.
TEST_F(ContentTest, InstalledProgramsMayRunAndOtherFilesMayNot) {
    const mode_t savedUmask = umask(027);
    const std::string elf = std::string("\177ELF\2\1\1", 7) + std::string(64, '\0');
    const std::string script = "#!/bin/sh\nexit 0\n";
    testsupport::TempDir work;
    WriteFile(work.path() / "script", script);
    std::string error;
    ASSERT_TRUE(WriteFzFile(work.path() / "script", work.path() / "script.fz", 9, error)) << error;
    std::filesystem::create_directories(work.path() / "tools");
    WriteFile(work.path() / "tools" / "helper", elf);
    WriteFile(work.path() / "tools" / "notes.txt", "#not a script");
    ASSERT_TRUE(WriteDzFile(work.path() / "tools", work.path() / "tools.dz", error)) << error;
    const std::map<std::string, std::string> files{{"/game", elf},
                                                   {"/run.sh.fz", ReadFile(work.path() / "script.fz")},
                                                   {"/tools.dz", ReadFile(work.path() / "tools.dz")},
                                                   {"/data.dat", "MZ data"}};
    std::string list;
    for (const auto& [path, bytes] : files)
        list += fmt::format("{},{},{},1\r\n", path, bytes.size(), testsupport::Md5Text(bytes));
    engine.updateInfoUrls = PublishClientList(site, "/modes", list, files);
    engine.ServerCopy().id = "1001";
    // The file the update replaces could be run; its replacement is no program.
    WriteFile(env.Client("data.dat"), "#!/bin/sh\n");
    std::filesystem::permissions(env.Client("data.dat"), std::filesystem::perms::owner_all);
    ASSERT_TRUE(RunUpdate());
    umask(savedUmask);

    const auto mode = [&](const char* path) {
        struct stat info {};
        EXPECT_EQ(stat(env.Client(path).c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    EXPECT_EQ(ReadFile(env.Client("run.sh")), script);
    EXPECT_EQ(ReadFile(env.Client("data.dat")), "MZ data");
    EXPECT_EQ(mode("game"), 0750u);
    EXPECT_EQ(mode("run.sh"), 0750u);
    EXPECT_EQ(mode("tools/helper"), 0750u);
    EXPECT_EQ(mode("tools/notes.txt"), 0640u);
    EXPECT_EQ(mode("data.dat"), 0640u);
}

TEST_F(ContentTest, ExtraListThatFailsOnEveryMirrorKeepsTheInstalledListAndSaysWhy) {
    Publish(SmallClient()).InstallVersion1(env.dir / "client");
    const std::string extraList = "Resource3D/Extra/1001/filelist.txt";
    const std::string installed = ReadFile(env.Client(extraList));
    const std::string errorPage = "<html><body>error</body></html>";
    struct Case {
        const char* name;
        std::string body;
        std::vector<MirrorFault> mirrors;
        int reason; // the result code the box must name
    } cases[] = {
        {"404 page", errorPage, {MirrorFault::NotFound}, kDlNotFound},
        {"error page with status 200", errorPage, {MirrorFault::None}, kDlParseFailed},
        {"list that does not parse", "1001\r\nnot,a,list\r\n", {MirrorFault::None}, kDlParseFailed},
        {"404 then an error page", errorPage, {MirrorFault::NotFound, MirrorFault::None}, kDlParseFailed},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = "/bad" + std::to_string(folder++);
        engine.Config().updateserver = testsupport::MirrorRoots(
            site.Publish(root + "/1001/filelist.txt", c.body, c.mirrors), "/1001/filelist.txt");
        const size_t boxes = env.boxes.Shown().size();
        const int games = engine.gamesStarted.load();
        env.boxes.Answer({IDOK});
        ASSERT_TRUE(Pump([&] { return RunUpdate() && engine.gamesStarted.load() == games + 1; }));

        ASSERT_EQ(env.boxes.Shown().size(), boxes + 1);
        const std::wstring text = env.boxes.Shown().back().text;
        EXPECT_NE(text.find(L"本区附加资料更新遇到错误"), std::wstring::npos) << WideToUtf8(text);
        EXPECT_NE(text.find(L"ERROR:" + DownloadResultText(c.reason)), std::wstring::npos) << WideToUtf8(text);
        EXPECT_EQ(text.find(DownloadResultText(kDlSuccess)), std::wstring::npos) << WideToUtf8(text);
        EXPECT_EQ(engine.choices.back(), (std::pair<int, int>{4, IDOK}));
        EXPECT_EQ(ReadFile(env.Client(extraList)), installed);
    }
}

TEST_F(ContentTest, RepairRestoresADamagedClientAndRefusesASecondRepairWhileRunning) {
    Publish(SmallClient()).InstallVersion1(env.dir / "client");
    ASSERT_TRUE(RunUpdate());
    WriteFile(env.Client(testsupport::DemoClient::FilePath(3)), "changed");
    const std::string truncated = testsupport::DemoClient::FilePath(4);
    WriteFile(env.Client(truncated), ReadFile(env.Client(truncated)).substr(0, 10));
    std::filesystem::remove(env.Client(testsupport::DemoClient::FilePath(6)));
    std::filesystem::remove(env.Client("Resource3D/Extra/1001/地图/附加3.dat"));

    engine.SetPassMode(UpdatePass::Ordinary);
    EXPECT_TRUE(engine.RepairSelectedServer(&engine.ServerCopy(), 1));
    EXPECT_FALSE(engine.RepairSelectedServer(&engine.ServerCopy(), 1));
    ASSERT_TRUE(Pump([&] { return engine.gamesStarted.load() == 2; }));
    EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
    EXPECT_TRUE(env.boxes.Shown().empty());
}

TEST_F(ContentTest, RepairWithoutContinuationEndsAfterTheClient) {
    Publish(SmallClient()).InstallVersion1(env.dir / "client");
    engine.SetPassMode(UpdatePass::Ordinary);
    ASSERT_TRUE(engine.RepairSelectedServer(&engine.ServerCopy(), 0));
    ASSERT_TRUE(Pump([&] { return !host.ProgressShown() && engine.SelectedServer() == nullptr; }));
    EXPECT_EQ(engine.gamesStarted.load(), 0);
    EXPECT_EQ(ReadFile(env.Client("vkr_ver.dat")), demo->fullList);
    EXPECT_EQ(env.LogCount(L"开始更新OEM资料"), 0u);
}

TEST_F(ContentTest, ClientFinishOpensTheAgentPhaseOnlyForAUsableResourceId) {
    struct Case {
        const char* config;
        const char* server;
        bool agent;
    };
    // The configuration's "-1" counts (only its "0" is excluded); the server's "0" and "-1" do not.
    const Case cases[] = {{"-1", "0", true}, {"0", "-1", false}, {"", "7", true}, {"0", "0", false}, {"", "", false}};
    engine.ServerCopy().id = "1001";
    engine.Config().updateserver = "";
    for (const Case& c : cases) {
        engine.Config().userresourceid = c.config;
        engine.ServerCopy().userresourceid = c.server;
        engine.SelectServer(&engine.ServerCopy());
        engine.SetPassMode(UpdatePass::Ordinary);
        const size_t agentBefore = env.LogCount(L"开始更新AgentResource资料");
        const size_t extraBefore = env.LogCount(L"开始更新OEM资料");
        engine.FinishClientUpdate(1, 0);
        EXPECT_EQ(env.LogCount(L"开始更新AgentResource资料") - agentBefore, c.agent ? 1u : 0u)
            << c.config << "/" << c.server;
        EXPECT_EQ(env.LogCount(L"开始更新OEM资料") - extraBefore, c.agent ? 0u : 1u) << c.config << "/" << c.server;
        engine.Downloads().StopThread();
        engine.Downloads().Start();
    }
}

TEST(InstalledList, WritesWholeListsAndDeletesForAnEmptyMap) {
    testsupport::TempDir dir;
    const std::wstring path = dir.wide() + L"/sub/vkr_ver.dat";
    VerFileMap map;
    VerFileEntry entry;
    entry.path = L"/B/文件.dat";
    entry.sizeText = "3";
    entry.md5 = "ABC";
    entry.flag = 1;
    map[MakeVerFileKey(entry.path)] = entry;
    entry.path = L"/a/";
    entry.sizeText = "0";
    entry.md5 = "0";
    entry.flag = 0;
    map[MakeVerFileKey(entry.path)] = entry;
    ASSERT_TRUE(WriteDiffFile(map, path));
    EXPECT_EQ(ReadFile(dir.path() / "sub" / "vkr_ver.dat"), "/a/,0,0,0\r\n/B/文件.dat,3,ABC,1\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub" / "vkr_ver.dat.new"));
    EXPECT_FALSE(WriteDiffFile({}, path));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub" / "vkr_ver.dat"));
}

TEST(InstalledList, WriterWritesBigListsInBatchesAndAlwaysOnFlush) {
    testsupport::TempDir dir;
    const std::wstring path = dir.wide() + L"/list.txt";
    VerFileMap map;
    for (int i = 0; i < 100000; ++i) {
        VerFileEntry entry;
        entry.path = L"/f" + std::to_wstring(i);
        entry.sizeText = "1";
        entry.md5 = "0";
        map[MakeVerFileKey(entry.path)] = entry;
    }
    InstalledListWriter writer;
    writer.Begin(path);
    for (int i = 0; i < 1000; ++i)
        writer.FileHandled(map);
    // A list of 100,000 entries is not rewritten for each of 1,000 files.
    EXPECT_LT(writer.Writes(), 100u);
    map.erase(map.begin());
    ASSERT_TRUE(writer.Flush(map));
    EXPECT_EQ(ReadFile(dir.path() / "list.txt"), FormatVersionList(map));
}

} // namespace
} // namespace updatetest
