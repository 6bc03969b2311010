/*
 * Runs the connection and download check against loopback servers and compares the report it
 * posts, line by line. CheckSite publishes what the check downloads, ErrCheckMgrTest supplies a
 * private folder and an offline context, and ReportWindow receives the posted lines. Whole runs go
 * through StartCheck on a worker, so the test must pump messages until a verdict comes; single
 * stages are called directly on the test's thread and need one pump afterwards. Texts that change
 * from run to run are masked before whole reports are compared.
 */
#include "diagnostics/ErrCheckMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>

#include "../platform/RecordingWindow.h"
#include "core/files/FileUtil.h"
#include "core/settings/UpdateInfo.h"
#include "core/text/Md5.h"
#include "core/text/TextConv.h"
#include "net/DynUserInfoMgr.h"
#include "platform/msg/MessageQueue.h"
#include "platform/msg/Payload.h"
#include "support/HttpTestServer.h"
#include "support/OfflineCheck.h"
#include "support/OperatorSite.h"
#include "support/RawHttpServer.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace {

using testsupport::HttpTestServer;

// The report window: collects the lines the check posts, on the test's thread.
class ReportWindow {
public:
    // The hook is set before the window exists, so no message can arrive without it. It captures
    // this, so a ReportWindow must stay where it was built.
    ReportWindow() {
        window.hook = [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_DIAGNOSTICS_LINE) {
                // The line travels as a payload behind wParam and is taken out here. If there is
                // none to take, the message adds nothing to the report.
                if (const auto line = platform::TakePayload<DiagnosticsLine>(wParam))
                    lines.push_back(*line);
            }
            return 0;
        };
        handle = window.CreateHandle();
    }
    // Posted messages wait in the thread's queue, which outlives the window. Draining it after the
    // window is gone keeps one test's leftovers out of the next.
    ~ReportWindow() {
        DestroyWindow(handle);
        DrainQueue();
    }

    // Posted lines reach the hook only through this loop, so lines stays as it was until a test
    // pumps. It returns as soon as the queue is empty and never waits for more.
    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // Pumps until a line with a code other than Progress arrived; false when none came within the limit.
    bool PumpUntilVerdict() {
        // Looks at the last line only, which works because a verdict ends the report; a Progress
        // line behind it would hide it and the wait would run out.
        return testsupport::WaitUntil([this] {
            Pump();
            return !lines.empty() && lines.back().code != Progress;
        });
    }
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> texts;
        for (const auto& line : lines)
            texts.push_back(line.text);
        return texts;
    }

    RecordingWindow window;
    HWND handle = nullptr;
    std::vector<DiagnosticsLine> lines;
};

// What an operator publishes, on one loopback server: a server list naming the launcher, the OEM resource point
// of server 7 and the update information with its version list and game files.
struct CheckSite {
    // Mirrors are listed with the bad ones first: the launcher has a refused port, then a file
    // with the wrong digest, then the right one, and the server list and the update information
    // each start with an address that fails. A check that stopped at the first mirror could not
    // pass.
    explicit CheckSite(HttpTestServer& server) {
        const std::string launcher = "launcher build 2";
        server.AddFile("/launcher/wrong.exe", "not the launcher");
        server.AddFile("/launcher/right.exe", launcher);
        const std::string launcherUrls = "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) +
                                         "/launcher/a.exe;" + server.Url("/launcher/wrong.exe") + ";" +
                                         server.Url("/launcher/right.exe");

        const std::string oemFile = "oem data";
        server.AddFile("/oem/7/filelist.txt", "/ui/logo.png," + std::to_string(oemFile.size()) + "," +
                                                  testsupport::Md5Text(oemFile) + ",1\r\n");
        server.AddFile("/oem/7/ui/logo.png", oemFile);

        const std::string gameFile = "game data";
        // Each line gives path, size and digest. big.mpk is listed but never put on the server, so
        // the resource stage can succeed only by leaving it out.
        server.AddFile("/client/full.txt", "/data/a.txt," + std::to_string(gameFile.size()) + "," +
                                               testsupport::Md5Text(gameFile) + ",1\r\n/data/big.mpk,5," +
                                               testsupport::Md5Text("mpk..") + ",1\r\n");
        server.AddFile("/client/data/a.txt", gameFile);
        CUpdateInfo info;
        info.m_strClientVer = "2";
        info.m_strFullResDir = "fullres";
        info.m_strMainMD5Dir = "md5";
        // The update information goes through a scratch file so that the server publishes exactly
        // what CUpdateInfo writes. It is read back at once because the folder lasts only as long
        // as this constructor.
        testsupport::TempDir scratch;
        const std::wstring infoPath = Utf8ToWide((scratch.path() / "UpdateInfo.XML").string());
        info.SaveFile(infoPath);
        server.AddFile("/client/UpdateInfo.XML", ReadFileToString(infoPath, kSmallFileLimit));

        list = testsupport::ServerListBuilder()
                   .Launcher("2", testsupport::Md5Text(launcher), launcherUrls, "")
                   .Option("updateserver", server.Url("/oem"))
                   .Option("officialupinfo",
                           server.Url("/missing/UpdateInfo.XML") + ";" + server.Url("/client/UpdateInfo.XML"))
                   .Address("7", "10.1.2.3:7000;0")
                   .Server("七区", {{"id", "7"}, {"ip", "7"}})
                   .Text();
        server.AddFile("/demo/oemserverlist.xml", list);
        listMirrors = "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/demo/oemserverlist.xml;" +
                      server.Url("/demo/oemserverlist.xml");
    }
    std::string list;
    std::string listMirrors;
};

class ErrCheckMgrTest : public ::testing::Test {
protected:
    // Returned by value, so a test can change the context before building a check from it, as the
    // speed test does with echo.
    ErrCheckContext Context(const std::string& listMirrors) {
        return offline.Context(Utf8ToWide(folder.path().string()), listMirrors);
    }

    testsupport::TempDir folder;
    testsupport::OfflineCheck offline;
};

// Times, build stamps and the URLs (which carry a tick and a machine token) differ from run to run, and libcurl
// words its own error texts; everything else of a report line is fixed.
std::vector<std::wstring> WithoutVaryingParts(std::vector<std::wstring> texts) {
    const std::wregex number(L"[0-9]+ms");
    // Relies on the masked address holding no '#' between its two markers; otherwise the match
    // would fail and the raw text would stay in the comparison.
    const std::wregex url(L"#CS#[^#]*#CE#");
    // The error text is taken to run up to the first comma, so "code=7 desc=some text, <url>"
    // becomes "code=7, <url>". The code itself stays, because it tells a refused connection from
    // other failures.
    const std::wregex curlText(L"code=([0-9]+) desc=[^,]*");
    for (auto& text : texts) {
        // The whole line is replaced here, not just a part of it, as everything behind the label
        // depends on the build.
        if (text.rfind(L"编译时间: ", 0) == 0)
            text = L"编译时间: <stamp>";
        text = std::regex_replace(text, number, L"<n>ms");
        text = std::regex_replace(text, url, L"<url>");
        text = std::regex_replace(text, curlText, L"code=$1");
    }
    return texts;
}

// A whole report without its varying parts and its first line, the date and time.
std::vector<std::wstring> Masked(std::vector<std::wstring> texts) {
    texts = WithoutVaryingParts(std::move(texts));
    // Needs at least one line, since erasing from an empty vector is undefined. The caller comes
    // here only after a verdict has arrived.
    texts.erase(texts.begin());
    return texts;
}

TEST_F(ErrCheckMgrTest, WholeCheckReportsEveryStageInOrderAndPasses) {
    HttpTestServer server;
    CheckSite site(server);
    ReportWindow report;
    // Declared after the server and the window, so it is destroyed before both, and the handle it
    // posts to is still valid until then.
    CErrCheckMgr check(Context(site.listMirrors));
    // Set before StartCheck: the worker posts its first lines right away and they are all part of
    // the expected report.
    check.m_hNotifyWnd = report.handle;
    ASSERT_TRUE(check.StartCheck());
    ASSERT_TRUE(report.PumpUntilVerdict());
    EXPECT_EQ(report.lines.back().code, Passed);

    const std::wstring dash = L"---------------------------------";
    // The failures in this list are intended: the external IP lookup fails, and the first mirrors
    // fail with code 7 (connection refused), a wrong digest or a 404. None of them spoils the
    // verdict as long as a later mirror works. The empty text at the end is the line that carries
    // Passed.
    const std::vector<std::wstring> expected = {
        L"编译时间: <stamp>",
        L"文件版本: 3,0,0,45",
        L"文件名: Vudazezore.exe",
        L"快捷方式: Launcher",
        L"列表分组: demo",
        L"上次选择的服: [7]",
        L"游戏检测中...",
        dash,
        L"正在获取外网IP...",
        L"获取外网IP失败。",
        L"获取外网IP结束",
        dash,
        L"正在检测列表是否能正常工作...",
        L"下载失败: code=7, <url>",
        L"列表检测正常: <url>",
        L"检测列表文件结束",
        dash,
        L"正在检测登录器更新是否正常...",
        L"下载失败: code=7, <url>",
        L"下载的登录器MD5不匹配: " + Utf8ToWide(testsupport::Md5Text("not the launcher")),
        L"尝试检测备用网址的登录器...",
        L"登录器可以下载并MD5匹配: <url>",
        L"检测登录器更新结束",
        dash,
        L"正在检测OEMRES信息...",
        L"加载Setting下的ServerList.xml成功,区ID: [7]",
        L"filelist.txt下载OK: <url>",
        L"检测OEMRES下载点: <url>",
        L"散文件下载OK: /ui/logo.png",
        L"检测OEMRES下载点OK: <url>",
        L"检测OEMRES信息结束",
        dash,
        L"正在检测更新信息...",
        L"下载失败: 404 文件找不到, <url>",
        L"更新信息文件下载OK: <url>",
        L"检测更新信息结束",
        dash,
        L"正在检测游戏资源...",
        L"full.txt下载OK: <url>",
        L"检测游戏资源下载点: <url>",
        L"将跳过Mpk的下载！",
        L"散文件下载OK: /data/a.txt",
        L"检测游戏资源下载点OK: <url>",
        L"检测游戏资源结束",
        dash,
        L"正在检测游戏服务器速度...",
        L"*.*.2.3     (1/3)测试: <n>ms",
        L"*.*.2.3     (2/3)测试: <n>ms",
        L"*.*.2.3     (3/3)测试: <n>ms",
        L"检测游戏服务器速度结束",
        L"游戏服务器最快速度: <n>ms",
        L"游戏服务器IP: <url>",
        dash,
        L"正在检测访问淘宝百度速度...",
        L"127.0.0.1[127.0.0.1] (1/3)测试: <n>ms",
        L"127.0.0.1[127.0.0.1] (2/3)测试: <n>ms",
        L"127.0.0.1[127.0.0.1] (3/3)测试: <n>ms",
        L"检测检测访问淘宝百度速度结束",
        L"淘宝百度最慢速度: <n>ms",
        dash,
        L"",
    };
    EXPECT_EQ(Masked(report.Texts()), expected);
    // Every probe wrote inside the check's own folder; the game probe left the packed resource out.
    const std::filesystem::path temp = folder.path() / "DownloadTemp";
    EXPECT_TRUE(std::filesystem::exists(temp / "Oem/ui/logo.png"));
    EXPECT_TRUE(std::filesystem::exists(temp / "Ofc/data/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp / "Ofc/data/big.mpk"));
}

TEST_F(ErrCheckMgrTest, NoServerListEndsTheCheckAsNetworkUnstable) {
    ReportWindow report;
    const std::string refused = "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort());
    // Both mirrors point at a port that refuses connections, so the list stage runs out of
    // addresses quickly and without waiting for a timeout.
    CErrCheckMgr check(Context(refused + "/a.xml;" + refused + "/b.xml"));
    check.m_hNotifyWnd = report.handle;
    ASSERT_TRUE(check.StartCheck());
    ASSERT_TRUE(report.PumpUntilVerdict());
    const auto texts = report.Texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(report.lines.back().code, NetworkUnstable);
    // Counted from the end, because the last line is the verdict itself and the number of lines
    // before these two does not matter here.
    EXPECT_EQ(texts[texts.size() - 3], L"服务器列表都下载失败");
    EXPECT_EQ(texts[texts.size() - 2], L"检测到列表无法正常工作");
    // Nothing after the verdict: the worker has ended.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !check.IsRunning(); }));
    report.Pump();
    EXPECT_EQ(report.lines.back().code, NetworkUnstable);
}

TEST_F(ErrCheckMgrTest, StopDuringAStalledDownloadEndsPromptlyAndPostsNothingAfterStopped) {
    testsupport::RawHttpServer server(testsupport::RawHttpServer::Fault::Stall, std::string(4096, 'x'));
    ReportWindow report;
    CErrCheckMgr check(Context(server.Url("/list/LoginServerList.xml")));
    check.m_hNotifyWnd = report.handle;
    ASSERT_TRUE(check.StartCheck());
    // Waits until the request has reached the server, so that the stop meets a transfer in
    // progress and not a worker that is still starting.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        report.Pump();
        return server.requestCount() > 0;
    }));
    const auto started = std::chrono::steady_clock::now();
    check.RequestStop();
    // The stalled transfer is cancelled, not waited for: it would stall until the server goes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Asked without waiting, unlike in the test above: RequestStop returns only once the worker
    // has ended.
    EXPECT_FALSE(check.IsRunning());
    report.Pump();
    // The notice that the check is stopping comes first and Stopped closes the report, so no line
    // of the interrupted download may slip in between or behind.
    ASSERT_GE(report.lines.size(), 2u);
    EXPECT_EQ(report.lines.back().code, Stopped);
    EXPECT_EQ(report.lines[report.lines.size() - 2].text, L"正在停止检测...");
}

TEST_F(ErrCheckMgrTest, VerdictFollowsTheRoundTripThresholdsAndRequiredStages) {
    // One round trip of at most 100 is enough, whichever of the two it is: 150/100 and 100/150
    // pass, 101/101 does not. The network is judged before the stages, so 1000/1000 with both
    // stages failed is still NetworkUnstable, and CompletedWithProblems needs a good round trip.
    struct Case {
        int fastest, slowest;
        bool info, resources;
        DiagnosticsCode verdict;
    } cases[] = {
        {150, 100, true, true, Passed},
        {100, 150, true, true, Passed},
        {101, 101, true, true, NetworkUnstable},
        {1000, 1000, false, false, NetworkUnstable},
        {5, 5, true, false, CompletedWithProblems},
        {5, 5, false, false, CompletedWithProblems},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CErrCheckMgr::Verdict(c.fastest, c.slowest, c.info, c.resources), c.verdict)
            << c.fastest << "/" << c.slowest;
    // The steps lie between 5 and 6 and between 14 and 15 addresses: one thread, then three, then
    // five, and 100 addresses still get five.
    const std::pair<size_t, int> threads[] = {{1, 1}, {5, 1}, {6, 3}, {14, 3}, {15, 5}, {100, 5}};
    for (auto [addresses, count] : threads)
        EXPECT_EQ(CErrCheckMgr::PingThreadCount(addresses), count) << addresses;
}

TEST_F(ErrCheckMgrTest, ServerSpeedProbesEachAddressOnceARoundAndNeverCountsAnUnprobedOneAsFast) {
    ReportWindow report;
    ErrCheckContext context = Context("");
    // Atomic because the echo function may be called from several ping threads. It is declared
    // before the check, which keeps a function that refers to it.
    std::atomic<int> echoes{0};
    // Replaced before the check is built from the context. Any address other than the expected one
    // answers 1000, so a wrongly cut address would show up in the result.
    context.echo = [&](const std::string& address) {
        ++echoes;
        return address == "1.2.3.4" ? 40 : 1000;
    };
    CErrCheckMgr check(context);
    check.m_hNotifyWnd = report.handle;

    // Two servers on one address with different ports. Only the address is echoed, so three rounds
    // make 3 echoes and not 6.
    ServerIpTable shared;
    shared.emplace("1", "1.2.3.4:7000;0");
    shared.emplace("2", "1.2.3.4:7001");
    int fastest = 0;
    check.CheckServerSpeed(shared, fastest);
    EXPECT_EQ(fastest, 40);
    EXPECT_EQ(echoes.load(), 3);
    report.Pump();
    EXPECT_EQ(report.Texts(), (std::vector<std::wstring>{L"*.*.3.4     (1/3)测试: 40ms", L"*.*.3.4     (2/3)测试: 40ms",
                                                         L"*.*.3.4     (3/3)测试: 40ms"}));

    // A host name is not echoed; it stands as no answer rather than as a 0 ms server.
    ServerIpTable named;
    named.emplace("1", "game.example.test:7000");
    fastest = 0;
    check.CheckServerSpeed(named, fastest);
    EXPECT_EQ(fastest, 1000);

    ServerIpTable empty;
    fastest = 0;
    // This clears only lines already pumped. Anything posted by the host-name run would still be
    // queued and appear below, so the single line expected there also shows that this run reported
    // nothing.
    report.lines.clear();
    check.CheckServerSpeed(empty, fastest);
    // An empty table leaves 0, not the 1000 of a server without an answer, so the two outcomes can
    // be told apart.
    EXPECT_EQ(fastest, 0);
    report.Pump();
    EXPECT_EQ(report.Texts(), std::vector<std::wstring>{L"服务器列表为空,没有可检测的IP"});
}

TEST_F(ErrCheckMgrTest, LooseFilesReportMissingAndMatchingFilesAndNeverWriteOutsideTheFolder) {
    HttpTestServer server;
    server.AddFile("/p/ok.txt", "fine");
    // Really served, so a missing file cannot explain why it is never fetched: /p/ followed by
    // /../escape.txt leads exactly here.
    server.AddFile("/escape.txt", "outside");
    ReportWindow report;
    CErrCheckMgr check(Context(""));
    check.m_hNotifyWnd = report.handle;

    VerFileMap files;
    files[L"/missing.txt"] = {L"/missing.txt", 4, "4", testsupport::Md5Text("gone"), 1, 3};
    files[L"/ok.txt"] = {L"/ok.txt", 4, "4", testsupport::Md5Text("fine"), 1, 3};
    files[L"/../escape.txt"] = {L"/../escape.txt", 7, "7", testsupport::Md5Text("outside"), 1, 3};
    std::map<std::wstring, int> folders;
    // Returns false because of the failed entries, yet ok.txt is still fetched after the missing
    // file: one failure does not end the loop. The entry that climbs out of the folder gets no
    // line of its own.
    EXPECT_FALSE(check.CheckLooseFiles(files, folders, server.Url("/p/"), check.m_strOemDir, true));
    report.Pump();
    EXPECT_EQ(report.Texts(), (std::vector<std::wstring>{L"散文件下载404: /missing.txt", L"散文件下载OK: /ok.txt",
                                                         L"部分文件下载遇到错误"}));
    // Where the file would land if the ".." were followed from the Oem folder. The count below
    // adds that it was not even requested.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "DownloadTemp/escape.txt"));
    EXPECT_EQ(server.CountRequests("/escape.txt"), 0);
}

TEST_F(ErrCheckMgrTest, GameResourcesInFoldersPassWhateverTheServerAnswersForAFoldersAddress) {
    // Files two folders deep on an ordinary web server. The check also asks for each folder's own address: a
    // server that lists folders redirects it to "folder/" and sends the listing, one that refuses listings
    // redirects and answers 403, others answer 404. None of that is a file, and the files below still arrive.
    using Answer = HttpTestServer::FolderAnswer;
    struct Case {
        const char* name;
        std::optional<Answer> folders; // none: the folders' addresses are not found
        bool damaged;                  // the site serves the first file with other bytes and lacks the second
    };
    const Case cases[] = {
        {"a listing", Answer::Listing, false}, {"a refusal", Answer::Refused, false}, {"not found", {}, false},
        {"a listing, a file damaged and one missing", Answer::Listing, true},
        {"a refusal, a file damaged and one missing", Answer::Refused, true},
    };
    const std::map<std::string, std::string> files = {{"/Resource3D/Setting/a.txt", "setting a"},
                                                      {"/Resource3D/Setting/b.txt", "setting b"},
                                                      {"/VKR_Data/Map/c.txt", "map c"}};
    // One server; each case publishes its client in a folder of its own.
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array gives the index, so the first case uses
        // /client0. This works only because c is a reference into cases and not a copy.
        const std::string client = "/client" + std::to_string(&c - cases);
        std::string list;
        for (const auto& [path, bytes] : files) {
            // The list always describes the undamaged files, including the one a damaged site
            // lacks, so that the difference shows up only when the files are fetched.
            list += path + "," + std::to_string(bytes.size()) + "," + testsupport::Md5Text(bytes) + ",1\r\n";
            if (!c.damaged || path == "/VKR_Data/Map/c.txt")
                server.AddFile(client + path, bytes);
        }
        // The changed text has the same nine bytes in length as the original, so the size agrees
        // and only the digest can give the damage away.
        if (c.damaged)
            server.AddFile(client + "/Resource3D/Setting/a.txt", "setting A");
        server.AddFile(client + "/full.txt", list);
        if (c.folders)
            for (const char* name : {"/Resource3D", "/Resource3D/Setting", "/VKR_Data", "/VKR_Data/Map"})
                server.AddFolder(client + name, *c.folders);

        ReportWindow report;
        // Building a new check for each case also empties DownloadTemp, so files fetched in an
        // earlier case cannot satisfy the checks at the end of this one.
        CErrCheckMgr check(Context(""));
        check.m_hNotifyWnd = report.handle;
        // The resource list is looked for beside the update information, so the mirror's position
        // decides that this case's own full.txt is read.
        MultiUrlCfg mirrors(server.Url(client + "/UpdateInfo.XML"));
        mirrors.Next(); // the update information loaded from there
        CUpdateInfo info;
        const bool passed = check.CheckGameResources(mirrors, info);
        report.Pump();

        std::vector<std::wstring> expected = {L"full.txt下载OK: <url>", L"检测游戏资源下载点: <url>",
                                              L"将跳过Mpk的下载！"};
        if (c.damaged) {
            // The third file is still fetched after two failures, so the report covers the whole
            // list. The last line says that no mirror is left, which makes the stage fail.
            expected.insert(expected.end(), {L"散文件下载MD5不匹配: /Resource3D/Setting/a.txt",
                                             L"散文件下载404: /Resource3D/Setting/b.txt",
                                             L"散文件下载OK: /VKR_Data/Map/c.txt", L"部分文件下载遇到错误",
                                             L"游戏资源下载点检测都失败"});
        } else {
            // The map iterates in path order, which is also the order in which the check reports
            // the files.
            for (const auto& [path, bytes] : files)
                expected.push_back(L"散文件下载OK: " + Utf8ToWide(path));
            expected.push_back(L"检测游戏资源下载点OK: <url>");
        }
        EXPECT_EQ(WithoutVaryingParts(report.Texts()), expected);
        EXPECT_EQ(passed, !c.damaged);
        // The folders' addresses were asked, and what came back for them left the folders in their places.
        EXPECT_EQ(server.CountRequests(client + "/Resource3D/Setting"), 1);
        const std::filesystem::path fetched = folder.path() / "DownloadTemp/Ofc";
        EXPECT_TRUE(std::filesystem::is_directory(fetched / "Resource3D/Setting"));
        // c.txt is intact in every case, so it has to arrive even when the other folder's files
        // are damaged or missing.
        EXPECT_EQ(testsupport::ReadFile(fetched / "VKR_Data/Map/c.txt"), "map c");
    }
}

TEST_F(ErrCheckMgrTest, ConstructionEmptiesDownloadTempAndMaskingRoundTrips) {
    std::filesystem::create_directories(folder.path() / "DownloadTemp/old");
    testsupport::WriteFile(folder.path() / "DownloadTemp/old/file.bin", "left over");
    // Construction alone does the clean-up and creates the three folders; StartCheck is not
    // needed. Anything kept in DownloadTemp is lost as soon as a second check is built on the same
    // folder.
    CErrCheckMgr check(Context(""));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "DownloadTemp/old"));
    for (const char* sub : {"Upk", "Oem", "Ofc"})
        EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "DownloadTemp" / sub)) << sub;

    // The two markers enclose the whole masked text, which WithoutVaryingParts depends on, and the
    // host must not be readable between them.
    const std::wstring masked = check.MaskForReport("http://10.0.0.1/list.xml");
    ASSERT_EQ(masked.rfind(L"#CS#", 0), 0u);
    ASSERT_EQ(masked.substr(masked.size() - 4), L"#CE#");
    EXPECT_EQ(masked.find(L"10.0.0.1"), std::wstring::npos);
}

TEST_F(ErrCheckMgrTest, ADigestPublishedInLowerCaseStillMatches) {
    HttpTestServer server;
    server.AddFile("/launcher.exe", "launcher build");
    ReportWindow report;
    CErrCheckMgr check(Context(""));
    check.m_hNotifyWnd = report.handle;
    OrvanceInfo launcher;
    launcher.md5 = testsupport::Md5Text("launcher build");
    // Forces lower case whatever Md5Text returns. The cast to unsigned char is needed because
    // tolower is undefined for negative values.
    for (char& c : launcher.md5)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    launcher.urls.SetList(server.Url("/launcher.exe"));
    check.CheckLauncherUpdate(launcher);
    report.Pump();
    ASSERT_FALSE(report.lines.empty());
    // Only the start of the line is compared, since the masked address behind it changes from run
    // to run. A mismatch would have ended the report with another text.
    EXPECT_EQ(report.lines.back().text.rfind(L"登录器可以下载并MD5匹配: ", 0), 0u)
        << WideToUtf8(report.lines.back().text);
}

} // namespace
