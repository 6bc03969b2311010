/*
 * Checks which update stage a download event is credited to, first through the routing function
 * alone, then through a live engine. The engine tests start no transfer: they build a task by hand
 * and call the engine's download callbacks directly. The engine answers by posting messages to the
 * host window, so a test pumps the message loop until the expected count or value appears. Where
 * routing matters, kind and phase are set before the callback, because the outcome depends on
 * both.
 */
#include "EngineTestFixture.h"

#include "net/DownloadAgent.h"
#include "update/StageRouting.h"

namespace updatetest {
namespace {

TEST(StageRouting, FinishedDownloadsMapToTheirStages) {
    // Names are compared with case: "UpdateInfo.XML" is taken in the lists phase, "updateinfo.xml"
    // is not. The kind matters as well: "filelist.txt" is the awaited list for Extra but routes
    // nowhere for AgentResources, which waits for its own list name, while Client takes even
    // "anything.bin" in that phase.
    struct Case {
        UpdateKind kind;
        UpdatePhase phase;
        const wchar_t* name;
        UpdateStage stage;
    } cases[] = {
        {UpdateKind::Client, UpdatePhase::ListsAndLauncher, L"Launcher.exe", UpdateStage::Launcher},
        {UpdateKind::Client, UpdatePhase::ListsAndLauncher, L"LoginServerList.xml", UpdateStage::ServerList},
        {UpdateKind::Client, UpdatePhase::ListsAndLauncher, L"UpdateInfo.XML", UpdateStage::UpdateInfo},
        {UpdateKind::Client, UpdatePhase::ListsAndLauncher, L"updateinfo.xml", UpdateStage::None},
        {UpdateKind::Client, UpdatePhase::ListsAndLauncher, L"ClientVersion.xml", UpdateStage::ClientVersion},
        {UpdateKind::AgentResources, UpdatePhase::ListsAndLauncher, L"UpdateInfo.XML", UpdateStage::None},
        {UpdateKind::Client, UpdatePhase::VersionList, L"anything.bin", UpdateStage::VersionList},
        {UpdateKind::Client, UpdatePhase::Files, L"data/a.dz", UpdateStage::ClientFile},
        {UpdateKind::Client, UpdatePhase::Files, L"DATA/A.DZ", UpdateStage::None},
        {UpdateKind::AgentResources, UpdatePhase::VersionList, L"agentresourcefilelist.txt", UpdateStage::AgentList},
        {UpdateKind::AgentResources, UpdatePhase::VersionList, L"filelist.txt", UpdateStage::None},
        {UpdateKind::AgentResources, UpdatePhase::Files, L"data/a.dz", UpdateStage::AgentFile},
        {UpdateKind::Extra, UpdatePhase::VersionList, L"filelist.txt", UpdateStage::ExtraList},
        {UpdateKind::Extra, UpdatePhase::Files, L"data/a.dz", UpdateStage::ExtraFile},
        {UpdateKind::Client, UpdatePhase::Repair, L"LoginServerList.xml", UpdateStage::None},
        {UpdateKind::Client, UpdatePhase::ExtraStart, L"data/a.dz", UpdateStage::None},
        {UpdateKind::Extra, UpdatePhase::Done, L"data/a.dz", UpdateStage::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name) + " kind " + std::to_string(static_cast<int>(c.kind)) + " phase " +
                     std::to_string(static_cast<int>(c.phase)));
        EXPECT_EQ(RouteFinishedDownload(c.kind, c.phase, c.name, L"Launcher.exe", L"data/a.dz"), c.stage);
    }
}

TaskInfoD Finished(const std::wstring& name) {
    TaskInfoD task;
    task.fileName = name;
    return task;
}

TEST_F(EngineTest, FinishedDownloadsPostTheirStageAndStrayOnesFailTheAwaitedStage) {
    engine.SetKind(UpdateKind::Client);
    engine.SetPhase(UpdatePhase::ListsAndLauncher);
    TaskInfoD info = Finished(L"UpdateInfo.XML");
    engine.OnDownloadComplete(info);
    ASSERT_TRUE(Pump([&] { return host.CountStage(UpdateStage::UpdateInfo, true) == 1; }));

    // A list the agent phase does not wait for: logged, and the agent list stage fails instead of stalling.
    engine.SetKind(UpdateKind::AgentResources);
    engine.SetPhase(UpdatePhase::VersionList);
    TaskInfoD stray = Finished(L"stray.txt");
    engine.OnDownloadComplete(stray);
    ASSERT_TRUE(Pump([&] { return host.CountStage(UpdateStage::AgentList, false) == 1; }));
    EXPECT_EQ(env.LogCount(L"文件: stray.txt 不属于当前更新阶段"), 1u);
    // The stray download itself finished, but its stage counts as failed and 256 is left as the
    // last result.
    EXPECT_EQ(engine.Downloads().m_lastResult.load(), 256);
}

TEST_F(EngineTest, FailedTransferTellsWhetherTheServerKnewTheFile) {
    engine.SetKind(UpdateKind::AgentResources);
    engine.SetPhase(UpdatePhase::VersionList);
    DownloadAgent agent;
    // Both passes share one engine and host, so failures add up: one after the pass with an
    // unknown size, two after the pass with a known one. A known size is taken as proof that the
    // server has the file, which puts 存在 instead of 不存在 into the status line.
    for (bool sized : {false, true}) {
        agent.sizeKnown = sized;
        NotifyD finished;
        finished.kind = 3;
        finished.value = 261;
        finished.agent = &agent;
        engine.Downloads().m_lastResult = 261;
        TaskInfoD task = Finished(L"agentresourcefilelist.txt");
        engine.OnDownloadNotify(finished, task);
        ASSERT_TRUE(Pump([&] { return host.CountStage(UpdateStage::AgentList, false) == (sized ? 2u : 1u); }));
        EXPECT_EQ(host.LineText(kLineStatus), std::wstring(L"文件: agentresourcefilelist.txt ") +
                                                  (sized ? L"存在" : L"不存在") + L",下载失败！ 错误：" +
                                                  DownloadResultText(261));
    }
}

// The file bar takes the transfer's size at the timer's tick, not before the size is known.
TEST_F(EngineTest, TimerTickSetsTheFileBarRangeOnceTheSizeIsKnown) {
    DownloadAgent agent;
    TaskInfoD task = Finished(L"full.txt");
    // The rows build on each other, so their order matters. The first sets the range to 1234; 5678
    // with an unknown size must leave it there; an announced size of -1 gives a range of 0, not a
    // negative one.
    const struct {
        bool known;
        int64_t announced;
        LPARAM range;
    } cases[] = {{true, 1234, 1234}, {false, 5678, 1234}, {true, -1, 0}};
    // Raised for each tick, so the waits end on 1001, 1002 and 1003 in turn. A repeated value
    // would already be in place and let the range check run before the tick's messages were
    // handled.
    LPARAM marker = 1000;
    for (const auto& c : cases) {
        agent.sizeKnown = c.known;
        agent.fileSize = c.announced;
        engine.OnDownloadProgress(agent, task);
        // Posted behind the tick's messages: once it is handled, so are they.
        PostMessageW(host.GetHandle(), kMsgBarPos, kBarOverall, ++marker);
        ASSERT_TRUE(Pump([&] { return host.BarPos(kBarOverall) == marker; }));
        EXPECT_EQ(host.BarRange(kBarFile), c.range) << c.announced;
    }
}

} // namespace
} // namespace updatetest
