// Every way an update step can fail reaches the player's box with its own reason: a failure that carried no
// result code of its own used to show the text of success ("访问成功!").
#include "EngineTestFixture.h"

#include "support/HttpTestServer.h"

namespace updatetest {
namespace {

// Reaches the engine's steps that the tests start by hand.
class StepEngine : public RecordingEngine {
public:
    using CUpdateMgr::FailStageWithoutTransfer;
    using CUpdateMgr::StartDiffDownloadsFrom;
};

struct FailureCase {
    const char* name;
    const wchar_t* box;    // the start of the box's text
    const wchar_t* reason; // what follows "ERROR:"
    std::function<void(StepEngine&, LoginSvrInfo&, testsupport::HttpTestServer&)> fail;
};

TEST(FailureReason, EachFailureReachesItsBoxWithItsOwnReason) {
    const FailureCase cases[] = {
        {"the server list names no Extra mirror", L"本区附加资料更新遇到错误,是否继续游戏?\r\nERROR:", L"下载地址为空",
         [](StepEngine& engine, LoginSvrInfo& server, testsupport::HttpTestServer&) {
             engine.Config().updateserver = "";
             engine.StartOemUpdate(server);
         }},
        {"the area's Extra folder cannot be made", L"本区附加资料更新遇到错误,是否继续游戏?\r\nERROR:",
         L"不能打开/创建文件",
         [](StepEngine& engine, LoginSvrInfo& server, testsupport::HttpTestServer& site) {
             engine.Config().updateserver = site.Url("/extra");
             server.id = "..";
             engine.StartOemUpdate(server);
         }},
        {"changed files without a file mirror", L"本区附加资料更新遇到错误,是否继续游戏?\r\nFILE:", L"下载地址为空",
         [](StepEngine& engine, LoginSvrInfo&, testsupport::HttpTestServer&) {
             engine.SetKind(UpdateKind::Extra);
             engine.StartDiffDownloadsFrom(" ; ", UpdateStage::ExtraFile);
         }},
        {"a list whose mirrors are blank", L"官方资料更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:",
         L"下载地址为空",
         [](StepEngine& engine, LoginSvrInfo&, testsupport::HttpTestServer&) {
             engine.SetUpdateInfoUrls(MultiUrlCfg(" ;\t; "));
             engine.DownloadUpdateInfo();
         }},
        {"a version list the update information gave no digest for",
         L"官方资料更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:", L"文件解析失败",
         [](StepEngine& engine, LoginSvrInfo&, testsupport::HttpTestServer&) {
             engine.SetExpectedVerFileMd5("");
             engine.OnStageSucceeded(UpdateStage::VersionList);
         }},
        {"a mirror that answers 404", L"官方资料更新信息文件下载遇到错误!点[确定]继续游戏!\r\nERROR:",
         L"404 文件找不到",
         [](StepEngine& engine, LoginSvrInfo&, testsupport::HttpTestServer& site) {
             site.AddStatus("/UpdateInfo.XML", 404, "missing");
             engine.SetUpdateInfoUrls(MultiUrlCfg(site.Url("/UpdateInfo.XML")));
             engine.SetKind(UpdateKind::Client);
             engine.SetPhase(UpdatePhase::ListsAndLauncher);
             engine.Downloads().Start();
             engine.DownloadUpdateInfo();
         }},
        // A file that fails its MD5 cancels the fetches behind it; they end, each with 269, before the failure is
        // handled: the box still names the file's own reason.
        {"a file that failed its MD5 while the cancelled fetches ended", L"本区附加资料更新遇到错误,是否继续游戏?\r\nFILE:",
         L"下载的文件不是最新的",
         [](StepEngine& engine, LoginSvrInfo&, testsupport::HttpTestServer&) {
             engine.SetKind(UpdateKind::Extra);
             engine.FailStageWithoutTransfer(UpdateStage::ExtraFile, kDlNotLatest);
             engine.Downloads().m_lastResult.exchange(kDlInterrupted);
         }},
        // A failure posted without any reason at all still never reads as a success.
        {"a failure that lost its reason", L"本区附加资料更新遇到错误,是否继续游戏?\r\nERROR:", L"未知错误",
         [](StepEngine& engine, LoginSvrInfo&, testsupport::HttpTestServer&) {
             engine.PostStageResult(0, UpdateStage::ExtraList);
         }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineEnvironment env;
        StepEngine engine;
        HeadlessHost host(engine);
        testsupport::HttpTestServer site;
        engine.PrepareDownloadTemp();
        LoginSvrInfo server;
        server.id = "101";
        engine.SelectServer(&server);
        c.fail(engine, server, site);
        ASSERT_TRUE(PumpMessagesUntil([&] { return !env.boxes.Shown().empty(); }, std::chrono::seconds(60)));

        const std::wstring text = env.boxes.Shown()[0].text;
        EXPECT_EQ(text.rfind(c.box, 0), 0u) << WideToUtf8(text);
        EXPECT_NE(text.find(std::wstring(L"ERROR:") + c.reason), std::wstring::npos) << WideToUtf8(text);
        EXPECT_EQ(text.find(L"访问成功"), std::wstring::npos) << WideToUtf8(text);
        engine.Shutdown();
    }
}

} // namespace
} // namespace updatetest
