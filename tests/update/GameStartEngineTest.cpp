// The engine's road from the start button to the running game: the start command with the merged-server
// lookup, the pre-launch update start, the game start handed from a worker to the UI thread, the answers to
// the engine's boxes and the stop.
#include "EngineTestFixture.h"

#include "net/CurlGlobal.h"
#include "support/HttpTestServer.h"
#include "support/StandInGame.h"
#include "support/TestCa.h"
#include "support/WaitUntil.h"
#include "update/GameStart.h"
#include "update/ServerLookup.h"

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using updatetest::EngineEnvironment;

// The engine with the update-information download recorded instead of queued, and a comparison the test gives.
class StartEngine : public CUpdateMgr {
public:
    // Keeps the address list the engine had set at the moment of the call and reports success
    // without any transfer. The tests compare these texts to see which address was chosen.
    bool DownloadUpdateInfo() override {
        std::lock_guard guard(lock);
        updateInfoLists.push_back(UpdateInfoUrls().listText);
        return true;
    }
    bool RunComparison(UpdateKind) override { return comparison ? comparison() : true; }
    std::vector<std::string> UpdateInfoLists() const {
        std::lock_guard guard(lock);
        return updateInfoLists;
    }

    // Read by the worker without the lock, so a test sets it before RunWorker. Left empty, the
    // comparison counts as successful.
    std::function<bool()> comparison;

private:
    mutable std::mutex lock;
    std::vector<std::string> updateInfoLists;
};

// Derives the other fields from the id: "6" gives the client name "S6" and the resource folder
// "res6".
LoginSvrInfo Server(const std::string& id, const std::string& realareaid, const std::string& clientverno = "") {
    LoginSvrInfo server;
    server.id = id;
    server.realareaid = realareaid;
    server.clientname = "S" + id;
    server.res = "res" + id;
    server.clientverno = clientverno;
    return server;
}

// A real engine on the headless host, with one client folder per test. The members are built in
// the order environment, engine, host and destroyed in reverse, so the settings and folders
// outlast the engine, and the engine outlasts the host that refers to it.
class GameStartEngineTest : public ::testing::Test {
protected:
    GameStartEngineTest() : host(engine) {
        // The launcher state is shared by the whole process, so the repair counter is reset here
        // and again in the destructor; otherwise one test's missing game would change how the next
        // one reacts.
        GetLauncherAppState().autoRepairCount = 0;
        env.settings.m_strGameExe = "Game.exe";
    }
    ~GameStartEngineTest() override {
        // Runs before the members are destroyed, while the client folder with the records still
        // exists, so that no started game process outlives its test.
        for (const testsupport::StandInRecord& record : testsupport::ReadStandInRecords(env.dir / "client"))
            testsupport::EndStandIn(record.pid, true);
        GetLauncherAppState().autoRepairCount = 0;
    }

    static void Drain() {
        // The condition is never met and the time limit is zero, so the call handles what is
        // queued and returns.
        PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(0));
    }
    // Compares both parameters as well as the message, where the host's Count looks at the message
    // alone.
    size_t CountEvent(UINT message, WPARAM wParam, LPARAM lParam) const {
        const auto events = host.Events();
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const HostEvent& e) {
            return e.message == message && e.wParam == wParam && e.lParam == lParam;
        }));
    }
    void SelectServer(const LoginSvrInfo& server) {
        // Copies the server into the engine first and selects that copy, because the engine keeps
        // a pointer and the argument may be a temporary that ends with the call.
        engine.ServerCopy() = server;
        engine.SelectServer(&engine.ServerCopy());
    }

    // Declared first, so the variable is set before the environment and the engine are built and
    // restored after they are gone.
    testsupport::ScopedEnv slotIndex{"InstanceIdx", ""};
    EngineEnvironment env;
    StartEngine engine;
    HeadlessHost host;
};

TEST_F(GameStartEngineTest, StartCommandFollowsTheMergedServerAnswer) {
    // The certificate file belongs to a process-wide object. The test's own authority is needed to
    // reach the HTTPS server below, and the old value is put back at the end.
    const std::string previousCa = net::CurlGlobal::Instance().CaFile();
    net::CurlGlobal::Instance().SetCaFile(testsupport::SharedTestCa().caFile().string());
    struct Case {
        const char* reply; // empty: no merge service configured
        int list;
        int index;
        const char* startedId; // empty: the missing-server box and nothing starts
    };
    // Servers 12 and 15 are in list 0, and 22 and 25 in list 1. In the first row index 0 means 12,
    // but the answer names 15 and that one starts. A state given as a number instead of text
    // leaves 12 in place, and 99 is in no list, so the box appears. Without a service, index 1 is
    // 15, index 2 is past the end and list 2 does not exist.
    const Case cases[] = {
        {R"({"state":"1","mergetoserverid":15})", 0, 0, "15"},
        {R"({"state":"1","mergetoserverid":12})", 0, 0, "12"},
        {R"({"state":1,"mergetoserverid":15})", 0, 0, "12"},
        {R"({"state":"1","mergetoserverid":99})", 0, 0, ""},
        {R"({"state":"1","mergetoserverid":25})", 1, 0, "25"},
        {"", 0, 1, "15"},
        {"", 0, 2, ""},
        {"", 2, 0, ""},
    };
    engine.Servers() = {Server("12", "12"), Server("15", "15")};
    engine.TestServers() = {Server("22", "22"), Server("25", "25")};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " list " + std::to_string(c.list) + " index " + std::to_string(c.index));
        testsupport::HttpTestServer api(&testsupport::SharedTestCa());
        api.AddFile("/gameserverapi.do", c.reply);
        env.settings.m_MergedServerApi = *c.reply ? api.Url("") : "";
        // Both values are set to the opposite of what a successful start leaves, so a value from
        // the previous case cannot pass for a result of this one.
        engine.SelectServer(nullptr);
        engine.SetExtraFailed(1);
        // Downloads and boxes add up over all cases, so each case is judged by the difference.
        const size_t downloads = engine.UpdateInfoLists().size();
        const size_t boxes = env.boxes.Shown().size();

        engine.OnStartGameCommand(c.list, c.index);

        if (*c.startedId) {
            EXPECT_EQ(engine.UpdateInfoLists().size(), downloads + 1);
            // Compares addresses: the selection must point at the engine's own copy, not at the
            // element of the server list.
            ASSERT_EQ(engine.SelectedServer(), &engine.ServerCopy());
            EXPECT_EQ(engine.ServerCopy().id, c.startedId);
            EXPECT_EQ(engine.ExtraFailed(), 0);
            EXPECT_EQ(engine.ShownList(), c.list);
        } else {
            EXPECT_EQ(engine.UpdateInfoLists().size(), downloads);
            EXPECT_EQ(engine.SelectedServer(), nullptr);
            ASSERT_EQ(env.boxes.Shown().size(), boxes + 1);
            EXPECT_EQ(env.boxes.Shown().back().text, kServerMissingText);
        }
    }
    net::CurlGlobal::Instance().SetCaFile(previousCa);
}

TEST_F(GameStartEngineTest, EachPreLaunchUpdateTakesTheAddressAndFolderOfItsServer) {
    // Each source has a host name of its own, so the recorded text tells which one was used.
    engine.Config().officialupinfo = "http://config.test/UpdateInfo.XML";
    engine.OfficialUpInfo() = "http://windows.test/windows/UpdateInfo.XML;http://m2.test/windows/UpdateInfo.XML";
    engine.TestOfficialUpInfo() = "http://test.test/windows/UpdateInfo.XML";
    // The third argument is the client number. "17" marks a test client with a folder of its own,
    // while "0" is treated as the official client.
    LoginSvrInfo testClient = Server("5", "5", "17");
    LoginSvrInfo official = Server("6", "6", "0");

    engine.StartPreLaunchUpdate(&testClient);
    engine.StartPreLaunchUpdate(&official);
    // The same official server is started again with list 1 shown, which alone switches the
    // address to the test one.
    engine.SetShownList(1);
    engine.StartPreLaunchUpdate(&official);
    engine.SetMainWindow(nullptr); // without a main dialog the configuration's address is used
    engine.StartPreLaunchUpdate(&official);
    engine.SetMainWindow(host.GetHandle());

    // The texts stand in the order of the four calls. For client 17 the folder "windows" becomes
    // "windows_beta/17" in both mirrors of the list, not just in the first.
    EXPECT_EQ(engine.UpdateInfoLists(),
              (std::vector<std::string>{
                  "http://windows.test/windows_beta/17/UpdateInfo.XML;http://m2.test/windows_beta/17/UpdateInfo.XML",
                  engine.OfficialUpInfo(), engine.TestOfficialUpInfo(), engine.Config().officialupinfo}));
    // The state belongs to the last call, so the resource folder comes from "res6".
    EXPECT_EQ(engine.SelectedServer(), &official);
    EXPECT_EQ(engine.Config().resourcedir, "\\res6\\");
    EXPECT_EQ(engine.Kind(), UpdateKind::Client);
    EXPECT_EQ(engine.Phase(), UpdatePhase::ListsAndLauncher);
    Drain();
    EXPECT_TRUE(host.ProgressShown());
}

TEST_F(GameStartEngineTest, PreLaunchUpdateWithoutUsableServerDownloadsNothing) {
    LoginSvrInfo unsafe = Server("7", "7");
    // A resource folder that leads upwards is refused although the server itself is given. The
    // folder set below must then stay as it is, which shows that the refusal comes before the
    // configuration is changed.
    unsafe.res = "../outside";
    engine.Config().resourcedir = "\\resource2\\";

    engine.StartPreLaunchUpdate(nullptr);
    engine.StartPreLaunchUpdate(&unsafe);

    EXPECT_TRUE(engine.UpdateInfoLists().empty());
    EXPECT_EQ(engine.SelectedServer(), nullptr);
    EXPECT_EQ(engine.Config().resourcedir, "\\resource2\\");
    Drain();
    EXPECT_EQ(host.LineText(kLineStatus), L"没有选择服务器,或者选的服不对！");
}

TEST_F(GameStartEngineTest, GameAskedForOnTheWorkerStartsOnTheUiThread) {
    ASSERT_TRUE(testsupport::InstallStandInGame(env.Client("Game.exe")));
    // The server list is written into this folder during the start and is looked for at the end of
    // the test.
    fs::create_directories(env.Client("Resource3D/Setting"));
    SelectServer(Server("101", "101"));
    std::atomic<bool> ranGame{false};
    // Runs on the worker. RunGame returns true there once the start is handed over; the start
    // itself happens when this thread handles kMsgRunGame, so the test has to pump messages
    // instead of just waiting.
    engine.comparison = [&] {
        ranGame = engine.RunGame();
        return true;
    };

    ASSERT_TRUE(engine.RunWorker(UpdateKind::Client));
    ASSERT_TRUE(PumpMessagesUntil([&] { return host.Count(kMsgQuit) > 0; }));

    EXPECT_TRUE(ranGame);
    EXPECT_EQ(host.Count(kMsgRunGame), 1u);
    EXPECT_EQ(CountEvent(kMsgQuit, 1, 1), 1u);
    // The game is a process of its own and may write its record after the launcher has asked to
    // quit, so the record is waited for.
    std::vector<testsupport::StandInRecord> records;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return !(records = testsupport::ReadStandInRecords(env.dir / "client")).empty(); }));
    // The server was made without a client number, which gives package 0 and no test server.
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"subpackageid=0", "testserver=false"}));
    EXPECT_EQ(records[0].env["OrvanceName"], "Vudazezore.exe");
    EXPECT_TRUE(fs::exists(env.Client("Resource3D/Setting/ServerList.xml")));
}

TEST_F(GameStartEngineTest, MissingGameRepostsTheStartOnceThenAsksAndCancelEnds) {
    SelectServer(Server("101", "101"));
    // Stands for the version list of an earlier update. The first failed start must delete it, so
    // that the repeated start cannot rely on it.
    testsupport::WriteFile(env.Client("vkr_ver.dat"), "list");
    // Scripted in advance, but used just by the second attempt; the first one shows no box.
    env.boxes.Answer({IDCANCEL});

    engine.RunGame();
    Drain();
    EXPECT_FALSE(fs::exists(env.Client("vkr_ver.dat")));
    EXPECT_EQ(CountEvent(WM_COMMAND, kCmdStartGame, 0), 1u);
    EXPECT_TRUE(env.boxes.Shown().empty());

    // The game is still missing, but the start has been reposted once already, so now the player
    // is asked. The count of start commands stays at 1, and Cancel leads to the quit message.
    engine.RunGame();
    Drain();
    ASSERT_EQ(env.boxes.Shown().size(), 1u);
    EXPECT_EQ(env.boxes.Shown()[0].text, kGameMissingText);
    EXPECT_EQ(env.boxes.Shown()[0].style, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(CountEvent(WM_COMMAND, kCmdStartGame, 0), 1u);
    EXPECT_EQ(CountEvent(kMsgQuit, 1, 1), 1u);
}

TEST_F(GameStartEngineTest, AnswersLeadToTheirSteps) {
    // One answer and its visible results. The boxes include follow-ups, so cancelling kind 4 or 5
    // gives 2.
    struct Case {
        int kind;
        int answer;
        bool serverChosen;
        int boxes;               // boxes shown, the asked one included
        bool ended;              // update kind 1, phase 5, run state 1
        bool digestCleared;
        std::pair<int, int> quit; // 0x4C8's (wParam, lParam); (-1, -1): none
    };
    const Case cases[] = {
        {1, IDOK, false, 1, true, true, {-1, -1}}, // before any server: no game start
        {1, IDCANCEL, true, 1, false, false, {-1, -1}},
        // The client update is finished; in this repair pass nothing follows it, so the pass ends.
        {2, IDOK, true, 1, true, true, {-1, -1}},
        {3, IDCANCEL, true, 1, false, false, {-1, -1}},
        {4, IDCANCEL, true, 2, true, false, {-1, -1}},
        {5, IDCANCEL, true, 2, true, false, {-1, -1}},
        {6, IDCANCEL, true, 1, false, false, {0, 0}},
        {7, IDCANCEL, true, 1, false, false, {1, 1}},
        {9, IDOK, true, 1, false, false, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " answer " + std::to_string(c.answer));
        // The starting values differ from the ended state in all three parts, and the digest is
        // not empty. An "ended" result or a cleared digest can therefore just come from the answer
        // of this round.
        engine.SetKind(UpdateKind::Extra);
        engine.SetPhase(UpdatePhase::Files);
        engine.SetPassMode(UpdatePass::Verification);
        engine.SetExpectedVerFileMd5("ABC");
        if (c.serverChosen)
            SelectServer(Server("101", "101"));
        else
            engine.SelectServer(nullptr);
        const size_t boxes = env.boxes.Shown().size();
        const size_t quits = host.Count(kMsgQuit);
        // The answer must be scripted before ShowMessage, which asks for it while it runs.
        env.boxes.Answer({c.answer});

        engine.ShowMessage(c.kind, L"box", L"提示", MB_OKCANCEL, 1);
        Drain();

        EXPECT_EQ(env.boxes.Shown().size(), boxes + static_cast<size_t>(c.boxes));
        // The three values are checked together: for the rows that do not end the update, it is
        // enough that one of them differs.
        EXPECT_EQ(engine.Phase() == UpdatePhase::Done && engine.Kind() == UpdateKind::Client &&
                      engine.PassMode() == UpdatePass::Ordinary,
                  c.ended);
        EXPECT_EQ(engine.ExpectedVerFileMd5().empty(), c.digestCleared);
        if (c.quit.first < 0) {
            EXPECT_EQ(host.Count(kMsgQuit), quits);
        } else {
            // Fatal if no quit message came, since the last event would then be some other one and
            // the checks below would compare the wrong message.
            ASSERT_EQ(host.Count(kMsgQuit), quits + 1);
            const HostEvent last = host.Events().back();
            EXPECT_EQ(last.message, kMsgQuit);
            EXPECT_EQ(last.wParam, static_cast<WPARAM>(c.quit.first));
            EXPECT_EQ(last.lParam, c.quit.second);
        }
        // No row starts the game, not even kind 2 with OK, because the repair pass ends after the
        // client update.
        EXPECT_EQ(host.Count(kMsgRunGame), 0u);
    }
    // Counted once after the loop: of all rows just kind 1 with OK writes the first text, so a
    // second entry would mean that another kind took the same path.
    EXPECT_EQ(env.LogCount(L"官方资料更新信息文件下载遇到错误，用户选择跳过并直接进入游戏"), 1u);
    EXPECT_EQ(env.LogCount(L"取消更新,退出登录器"), 1u);
}

TEST_F(GameStartEngineTest, StopEndsTheWorkerWhileMessagesKeepFlowing) {
    engine.Stop(); // nothing runs: returns at once
    EXPECT_TRUE(engine.StopRequested());

    std::atomic<bool> sawStop{false};
    // The worker stays here until it sees the stop request. Stop therefore has to set the request
    // before it waits for the worker; the other way round both would wait for each other until the
    // limit of WaitUntil.
    engine.comparison = [&] {
        sawStop = testsupport::WaitUntil([&] { return engine.StopRequested(); });
        return false;
    };
    engine.SetPassMode(UpdatePass::Verification);
    ASSERT_TRUE(engine.RunWorker(UpdateKind::Client));
    // Posted before Stop and counted after it with no Drain in between, so the count of 1 proves
    // that Stop itself handles messages while it waits.
    PostMessageW(host.GetHandle(), WM_COMMAND, kCmdStartGame, 0);

    engine.Stop();

    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(engine.IsRunning());
    // The pass was set to Verification above; a stop also puts it back to the ordinary one, so the
    // next update does not start as a repair.
    EXPECT_EQ(engine.PassMode(), UpdatePass::Ordinary);
    EXPECT_EQ(engine.Downloads().GetThreadId(), 0u);
    EXPECT_EQ(host.Count(WM_COMMAND), 1u);
    // A stopped worker reports no list failure.
    Drain();
    EXPECT_EQ(host.CountStage(UpdateStage::VersionList, false), 0u);
}

} // namespace
