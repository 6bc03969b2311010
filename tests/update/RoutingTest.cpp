#include "EngineTestFixture.h"

#include "net/DownloadAgent.h"
#include "update/StageRouting.h"

namespace updatetest {
namespace {

TEST(StageRouting, FinishedDownloadsMapToTheirStages) {
    struct Case {
        int kind, phase;
        const wchar_t* name;
        int stage;
    } cases[] = {
        {1, 2, L"Launcher.exe", 1},
        {1, 2, L"LoginServerList.xml", 2},
        {1, 2, L"UpdateInfo.XML", 3},
        {1, 2, L"updateinfo.xml", 0},
        {1, 2, L"ClientVersion.xml", 12},
        {2, 2, L"UpdateInfo.XML", 0},
        {1, 3, L"anything.bin", 6},
        {1, 4, L"data/a.dz", 4},
        {1, 4, L"DATA/A.DZ", 0},
        {2, 3, L"agentresourcefilelist.txt", 7},
        {2, 3, L"filelist.txt", 0},
        {2, 4, L"data/a.dz", 5},
        {3, 3, L"filelist.txt", 8},
        {3, 4, L"data/a.dz", 9},
        {1, 0, L"LoginServerList.xml", 0},
        {1, 1, L"data/a.dz", 0},
        {3, 5, L"data/a.dz", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name) + " kind " + std::to_string(c.kind) + " phase " + std::to_string(c.phase));
        EXPECT_EQ(RouteFinishedDownload(c.kind, c.phase, c.name, L"Launcher.exe", L"data/a.dz"), c.stage);
    }
}

TaskInfoD Finished(const std::wstring& name) {
    TaskInfoD task;
    task.fileName = name;
    return task;
}

TEST_F(EngineTest, FinishedDownloadsPostTheirStageAndStrayOnesFailTheAwaitedStage) {
    engine.m_UpdateKind = 1;
    engine.m_Phase = 2;
    TaskInfoD info = Finished(L"UpdateInfo.XML");
    engine.OnDownloadComplete(info);
    ASSERT_TRUE(Pump([&] { return host.CountStage(3, true) == 1; }));

    // A list the agent phase does not wait for: logged, and the agent list stage fails instead of stalling.
    engine.m_UpdateKind = 2;
    engine.m_Phase = 3;
    TaskInfoD stray = Finished(L"stray.txt");
    engine.OnDownloadComplete(stray);
    ASSERT_TRUE(Pump([&] { return host.CountStage(7, false) == 1; }));
    EXPECT_EQ(env.LogCount(L"文件: stray.txt 不属于当前更新阶段"), 1u);
    EXPECT_EQ(engine.m_DLMgr.m_lastResult.load(), 256);
}

TEST_F(EngineTest, FailedTransferTellsWhetherTheServerKnewTheFile) {
    engine.m_UpdateKind = 2;
    engine.m_Phase = 3;
    DownloadAgent agent;
    for (bool sized : {false, true}) {
        agent.sizeKnown = sized;
        NotifyD finished;
        finished.kind = 3;
        finished.value = 261;
        finished.agent = &agent;
        engine.m_DLMgr.m_lastResult = 261;
        TaskInfoD task = Finished(L"agentresourcefilelist.txt");
        engine.OnDownloadNotify(finished, task);
        ASSERT_TRUE(Pump([&] { return host.CountStage(7, false) == (sized ? 2u : 1u); }));
        EXPECT_EQ(host.LineText(kLineStatus), std::wstring(L"文件: agentresourcefilelist.txt ") +
                                                  (sized ? L"存在" : L"不存在") + L",下载失败！ 错误：" +
                                                  DownloadResultText(261));
    }
}

TEST_F(EngineTest, SizeNotificationSetsTheFileBarRange) {
    DownloadAgent agent;
    NotifyD size;
    size.kind = 1;
    size.agent = &agent;
    TaskInfoD task = Finished(L"full.txt");
    for (int announced : {1234, -1}) {
        agent.fileSize = announced;
        engine.OnDownloadNotify(size, task);
        ASSERT_TRUE(Pump([&] { return host.BarRange(kBarFile) == (announced < 0 ? 0 : announced); }));
    }
}

} // namespace
} // namespace updatetest
