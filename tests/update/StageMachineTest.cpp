#include "EngineTestFixture.h"

#include "core/web/LauncherUtil.h"
#include "platform/msg/MessageBox.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"

namespace updatetest {
namespace {

using testsupport::WriteFile;

// What one 0x4FE message leads to in an engine that has no mirrors left and no downloaded files.
struct StageCase {
    WPARAM wParam;
    bool testClient;
    const wchar_t* boxPrefix; // empty: no box
    int kind;                 // the error-choice kind handed on (-1: none)
    const char* call;         // content step run (empty: none)
};

TEST(StageMachine, EachStageMessageTakesItsPath) {
    const StageCase cases[] = {
        {0x00001, false, L"", -1, ""},
        {0x00000, false, L"", -1, ""},
        {0xD0001, false, L"", -1, ""},
        {0xA0000, false, L"", -1, ""},
        // "full.txt" arrived without a published MD5: the update information failed.
        {0x60001, false, L"官方资料更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 1, ""},
        {0x30000, false, L"官方资料更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 1, ""},
        {0x30000, true, L"测试客户端更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 1, ""},
        {0x40000, false, L"根据差异列表更新官方资料遇到错误!点[确定]继续游戏!\r\nFILE:", 2, ""},
        {0x40000, true, L"根据差异列表更新测试客户端遇到错误!点[确定]继续游戏!\r\nFILE:", 5, ""},
        {0x50000, false, L"根据差异列表更新代理资源遇到错误!点[确定]继续游戏!\r\nFILE:", 5, ""},
        {0x60000, false, L"版本文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 3, ""},
        {0x60000, true, L"测试客户端版本文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 3, ""},
        {0x70000, false, L"代理资源文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 3, ""},
        {0x80000, false, L"本区附加资料更新遇到错误,是否继续游戏?\r\nERROR:", 4, ""},
        {0x90000, false, L"本区附加资料更新遇到错误,是否继续游戏?\r\nFILE:", 5, ""},
        {0xC0000, false, L"客户端子包版本信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 1, ""},
        // An unreadable "ClientVersion.xml" fails stage 12.
        {0xC0001, false, L"客户端子包版本信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 1, ""},
        {0x20000, false, L"服务器列表下载遇到错误! 请稍后再试或者反馈客服!\r\n错误信息: ", -1, ""},
        // The last launcher mirror failed: the list loads without a launcher check; here it is missing too.
        {0x10000, false, L"服务器列表下载遇到错误! 请稍后再试或者反馈客服!\r\n错误信息: ", -1, ""},
        {0x30001, false, L"", -1, "OnUpdateInfoLoaded"},
        // A changed file's end that names no fetch of a walk (lParam 0) is not the current file's: nothing runs.
        {0x40001, false, L"", -1, ""},
        {0x50001, false, L"", -1, ""},
        {0x90001, false, L"", -1, ""},
        {0x70001, false, L"", -1, "RunComparison 2"},
        {0x80001, false, L"", -1, "RunComparison 3"},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "wParam 0x" << c.wParam << (c.testClient ? " test client" : ""));
        EngineEnvironment env;
        RecordingEngine engine;
        HeadlessHost host(engine);
        engine.PrepareDownloadTemp();
        LoginSvrInfo server;
        server.clientverno = "7";
        if (c.testClient)
            engine.SelectServer(&server);
        PostMessageW(host.GetHandle(), kMsgStageResult, c.wParam, 0);
        // Every path ends within the handling of the messages it causes: handle all of them.
        PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(0));

        const auto boxes = env.boxes.Shown();
        if (c.boxPrefix[0] == 0) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text.rfind(c.boxPrefix, 0), 0u) << WideToUtf8(boxes[0].text);
        }
        const auto choices = engine.Choices();
        if (c.kind < 0) {
            EXPECT_TRUE(choices.empty());
        } else {
            ASSERT_EQ(choices.size(), 1u);
            EXPECT_EQ(choices[0].first, c.kind);
            EXPECT_EQ(choices[0].second, IDOK);
        }
        const auto calls = engine.Calls();
        if (c.call[0] == 0) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.call);
        }
    }
}

TEST_F(EngineTest, StageResultCarriesTheStageInTheHighWordAndSuccessInTheLowWord) {
    engine.PostStageResult(1, UpdateStage::VersionList);
    engine.PostStageResult(0x10000, UpdateStage::ClientVersion); // only the low 16 bits of the flag count: a failure
    Drain();
    const auto events = host.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].message, kMsgStageResult);
    EXPECT_EQ(events[0].wParam, 0x60001u);
    EXPECT_EQ(events[0].lParam, 0);
    const auto second = std::find_if(events.begin() + 1, events.end(), [](const HostEvent& e) {
        return e.message == kMsgStageResult && (e.wParam >> 16) == 12;
    });
    ASSERT_NE(second, events.end());
    EXPECT_EQ(second->wParam, 0xC0000u);
}

TEST_F(EngineTest, LauncherMirrorsExhaustedSetTheSkipFlagForTheRestOfTheRun) {
    PostStage(PackStageResult(UpdateStage::Launcher, 0));
    ASSERT_TRUE(Pump([&] { return !Boxes().empty(); }));
    EXPECT_EQ(GetLauncherAppState().skipSelfUpdate.load(), 1);
    EXPECT_EQ(env.LogCount(L"下载新版登录器失败,尝试继续更新流程"), 1u);
    // A later server list of the same run is loaded without a launcher check.
    WriteFile(env.Client("DownloadTemp/LoginServerList.xml"), "<root/>");
    PostStage(PackStageResult(UpdateStage::ServerList, 1));
    ASSERT_TRUE(Pump([&] { return env.LogCount(L"跳过更新自己,继续更新!") == 1; }));
    EXPECT_EQ(env.LogCount(L"登录器更新数据加载"), 0u);
}

TEST_F(EngineTest, VersionListIsCheckedAgainstItsPublishedMd5BeforeTheWorkerRuns) {
    WriteFile(env.Client("DownloadTemp/full.txt"), "version list");
    std::string md5 = FileMd5Hex(env.Client("DownloadTemp/full.txt").wstring());
    for (char& c : md5)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    engine.SetExpectedVerFileMd5(md5); // a digest published in lower case still names the same file
    engine.OnStageSucceeded(UpdateStage::VersionList);
    EXPECT_EQ(engine.Calls(), std::vector<std::string>{"RunComparison 1"});
    EXPECT_EQ(host.CountStage(UpdateStage::VersionList, false), 0u);

    engine.SetExpectedVerFileMd5("0123456789ABCDEF0123456789ABCDEF");
    engine.OnStageSucceeded(UpdateStage::VersionList);
    EXPECT_EQ(engine.Downloads().m_lastResult.load(), 289);
    EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp/full.txt"))) << "a list that failed its check";
    ASSERT_TRUE(Pump([&] { return host.CountStage(UpdateStage::VersionList, false) == 1; }));
    EXPECT_EQ(engine.Calls().size(), 1u);
}

TEST_F(EngineTest, ClientVersionThatDoesNotReadIsNotKept) {
    WriteFile(env.Client("DownloadTemp/ClientVersion.xml"), "<ClientVersion");
    engine.OnStageSucceeded(UpdateStage::ClientVersion);
    Drain();
    EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp/ClientVersion.xml")));
}

// Three mirrors of "UpdateInfo.XML" that all fail: the player sees one message, after the third failure.
TEST_F(EngineTest, OneMessageAfterTheLastOfThreeFailingMirrors) {
    testsupport::HttpTestServer server;
    server.AddStatus("/a/UpdateInfo.XML", 404, "missing");
    server.AddStatus("/c/UpdateInfo.XML", 500, "broken");
    engine.SetUpdateInfoUrls(MultiUrlCfg(server.Url("/a/UpdateInfo.XML") +
                                         ";http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) +
                                         "/b/UpdateInfo.XML;" + server.Url("/c/UpdateInfo.XML")));
    engine.SetKind(UpdateKind::Client);
    engine.SetPhase(UpdatePhase::ListsAndLauncher);
    engine.Downloads().Start();
    ASSERT_TRUE(engine.DownloadUpdateInfo());
    ASSERT_TRUE(Pump([&] { return !Boxes().empty(); }));

    EXPECT_EQ(host.CountStage(UpdateStage::UpdateInfo, false), 3u);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind(L"官方资料更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", 0), 0u);
    EXPECT_EQ(boxes[0].style & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(server.CountRequests("/a/UpdateInfo.XML"), 1);
    EXPECT_EQ(server.CountRequests("/c/UpdateInfo.XML"), 1);
    // The first two failures only changed the status line (each after the failure's own text).
    EXPECT_EQ(env.LogCount(L"使用备用地址下载官方资料更新信息文件,继续更新!"), 2u);
    EXPECT_EQ(env.LogCount(L"文件: UpdateInfo.XML 不存在,下载失败！ 错误："), 3u);
    EXPECT_EQ(engine.Choices(), (std::vector<std::pair<int, int>>{{1, IDOK}}));
    EXPECT_FALSE(host.ProgressShown());
}

} // namespace
} // namespace updatetest

namespace updatetest {
namespace {

// Folder names from the server list stay one folder level inside the client folder.
TEST_F(EngineTest, ExtraFoldersAreMadeOnlyFromPlainFolderNames) {
    struct Case {
        const char* name;
        bool made;
    } cases[] = {{"res01", true}, {"..", false}, {"a/b", false}, {"a\\b", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine.PrepareAreaExtraFolder(c.name), c.made);
        EXPECT_EQ(engine.ExtraResDir().empty(), !c.made);
        engine.SetAreaResId(c.name);
        EXPECT_EQ(engine.EnsureExtraGroupFolder(), c.made);
    }
    EXPECT_EQ(engine.ExtraResDir(), L"");
    EXPECT_TRUE(std::filesystem::is_directory(env.Client("Resource3D/Extra/res01")));
    EXPECT_TRUE(std::filesystem::is_directory(env.Client("Extra/00001/res01")));
    EXPECT_FALSE(std::filesystem::exists(env.dir / "b"));
}

} // namespace
} // namespace updatetest
