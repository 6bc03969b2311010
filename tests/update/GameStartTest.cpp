#include "update/GameStart.h"

#include "UpdateTestLog.h"

#include "core/files/ProgramFolder.h"
#include "core/files/ShellUtil.h"
#include "core/system/InstanceSlotLimiter.h"
#include "core/system/ProcessStart.h"
#include "core/text/TextConv.h"
#include "platform/os/NamedLock.h"
#include "support/ScopedEnv.h"
#include "support/StandInGame.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::StandInRecord;

// One message box as handed to request.showMessage. The second text argument is not kept, so no
// test can check it.
struct ShownBox {
    int kind;
    std::wstring text;
    UINT style;
};

// A program folder with the stand-in game as "Game.exe", a private lock folder, and every started stand-in
// ended at the end.
class GameStartTest : public ::testing::Test {
protected:
    GameStartTest() {
        fs::create_directories(program / "Resource3D" / "Setting");
        EXPECT_TRUE(testsupport::InstallStandInGame(program / "Game.exe"));
        // The program folder is process-wide state, so the old value has to be read before it is
        // replaced. The destructor puts it back.
        previousFolder = GetProgramFolder();
        SetProgramFolder(program.wstring());

        server.id = "101";
        server.clientname = "S1";
        server.realareaid = "101";
        server.res = "res1";
        // Only a pointer is stored: a test that edits server after this point changes what the
        // next RunGameStart sees.
        request.server = &server;
        request.gameExe = "Game.exe";
        request.launcherPath = (program / "Vudazezore.exe").wstring();
        request.launcherFileName = L"Vudazezore.exe";
        request.launcher.programDir = program.wstring();
        request.oemSvrlstUrl = "http://list.example/grp/oemserverlist.xml";
        // Answers every box with OK at once, so a start never blocks on a user. Code that asks a
        // question therefore always takes its OK branch here.
        request.showMessage = [this](int kind, const std::wstring& text, const std::wstring&, UINT style) {
            boxes.push_back({kind, text, style});
            return IDOK;
        };
    }
    ~GameStartTest() override {
        // The destructor body runs before the members are destroyed, so the temporary folder and
        // its records can still be read here.
        for (const StandInRecord& record : testsupport::ReadStandInRecords(program))
            testsupport::EndStandIn(record.pid, true);
        SetProgramFolder(previousFolder);
    }

    // Starts and waits for the new stand-in's record.
    StandInRecord StartAndRecord() {
        // The count is taken before the start because the child writes its record some time after
        // RunGameStart has returned. The wait below is for one record more than this number.
        const size_t before = testsupport::ReadStandInRecords(program).size();
        EXPECT_EQ(RunGameStart(request), GameStartResult::Started);
        std::vector<StandInRecord> records;
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            records = testsupport::ReadStandInRecords(program);
            return records.size() > before;
        }));
        // No order of the records is assumed. If two process ids were returned by earlier calls,
        // the third call skips both and returns the record whose id is not yet in the set.
        for (const StandInRecord& record : records)
            if (!known.count(record.pid)) {
                known.insert(record.pid);
                return record;
            }
        // Reached when no new record turned up in time. The failed expectation above does not stop
        // the test, so the caller goes on with an empty record.
        return {};
    }

    // Asks the limiter for the name instead of spelling it out. The prefix is built from "101", so
    // the result fits a start only while server.id keeps the value set in the constructor.
    std::wstring SlotName(int index) const {
        return InstanceSlotLimiter(20, 0, MakeSlotPrefix(L"101")).SlotName(index);
    }

    // Declared first because log, program and runtime are built from its path. Members are
    // destroyed in reverse order, so the folder also outlives them.
    testsupport::TempDir dir;
    UpdateTestLog log{dir};
    fs::path program = dir / "game";
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "run").string()};
    // The launcher's own InstanceIdx starts out empty, which lets a test tell a number given to
    // the child from one left behind in this process.
    testsupport::ScopedEnv slotIndex{"InstanceIdx", ""};
    std::wstring previousFolder;
    LoginSvrInfo server;
    GameStartRequest request;
    std::vector<ShownBox> boxes;
    // Process ids of the records that StartAndRecord has already returned.
    std::set<int> known;
};

// The table fixes how empty values are treated: an empty oemid or tid drops its argument, while an
// empty sub still yields subpackageid=0. Of the values used for t, only "1" gives testserver=true.
// Without a login command the launcher path is passed and the server name is not.
TEST_F(GameStartTest, GameReceivesTheCommandLineAsSeparateArguments) {
    const std::string path = WideToUtf8(request.launcherPath);
    struct Case {
        const char* name;
        std::wstring login;
        std::string clientname, oemid, usewndregister, tid, sub, t;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"bare", L"", "S1", "", "1", "", "", "0", {"Korvel=" + path, "subpackageid=0", "testserver=false"}},
        {"login and plat", L"LOGIN", "S1", "7", "0", "88", "5", "1",
         {"LOGIN", "server_name=S1", "plat=7", "tid=88", "subpackageid=5", "testserver=true"}},
        // Values from the list or an earlier run stay one argument each, whatever they hold.
        {"hostile values", L"tok \"x\" tid=1", "My Server testserver=true", "7 plat=9", "", "", "", "",
         {"tok \"x\" tid=1", "server_name=My Server testserver=true", "plat=7 plat=9", "subpackageid=0",
          "testserver=false"}},
    };
    // All rows share one request and one server, so each row sets every field it depends on.
    // Otherwise the tid "88" of the second row would leak into the third.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request.loginCommand = c.login;
        server.clientname = c.clientname;
        server.t = c.t;
        request.config.oemid = c.oemid;
        request.config.usewndregister = c.usewndregister;
        request.launcher.tid = c.tid;
        request.launcher.subPackageId = c.sub;
        const StandInRecord record = StartAndRecord();
        // Compares the whole list, so an extra, missing or reordered argument fails as well as a
        // wrong one.
        EXPECT_EQ(record.args, c.expected);
        EXPECT_EQ(record.cwd, program.string());
        EXPECT_EQ(record.env.at("OrvanceName"), "Vudazezore.exe");
        testsupport::EndStandIn(record.pid);
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(log.Text().find(L"LOGIN"), std::wstring::npos) << "the login command is never logged";
    EXPECT_EQ(log.Text().find(L"tok "), std::wstring::npos);
    // The slot number went to the game only; the launcher's own variable is empty again.
    EXPECT_STREQ(std::getenv("InstanceIdx"), "");
}

TEST_F(GameStartTest, ValueWithControlCharacterIsRefusedAndNothingStarts) {
    server.clientname = "S1\nplat=9";
    request.loginCommand = L"LOGIN";
    // The login command is valid here and only the name holds a line break. The second call
    // reverses this, so each refusal has a single cause.
    EXPECT_EQ(RunGameStart(request), GameStartResult::BadArgument);
    server.clientname = "S1";
    request.loginCommand = L"LOGIN\r\nplat=9";
    EXPECT_EQ(RunGameStart(request), GameStartResult::BadArgument);
    EXPECT_EQ(log.Text().find(L"LOGIN"), std::wstring::npos) << "the login command is never logged";
    // One box per refused start. The assertion also protects the access to boxes[0] below.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, 0);
    EXPECT_TRUE(testsupport::ReadStandInRecords(program).empty());
}

TEST_F(GameStartTest, RunCountLimitRefusesAndFreesWhenAnInstanceEnds) {
    request.config.runcountlimit = 2;
    const StandInRecord first = StartAndRecord();
    const StandInRecord second = StartAndRecord();
    EXPECT_NE(first.env.at("InstanceIdx"), second.env.at("InstanceIdx"));

    EXPECT_EQ(RunGameStart(request), GameStartResult::LimitReached);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"检测到已经有2个客户端在运行中,您不能再启动更多!");

    // The first game must really have ended, or the limit would still be reached and the next
    // start refused.
    ASSERT_TRUE(testsupport::EndStandIn(first.pid));
    const StandInRecord third = StartAndRecord();
    // The freed slot is the one handed out again.
    EXPECT_EQ(third.env.at("InstanceIdx"), first.env.at("InstanceIdx"));
}

TEST_F(GameStartTest, GameHoldsItsSlotUntilItIsKilled) {
    const StandInRecord game = StartAndRecord();
    // The checks below use the lock name of slot 0, so the test stops here if the game got another
    // number.
    ASSERT_EQ(game.env.at("InstanceIdx"), "0");
    EXPECT_TRUE(game.Holds(platform::LockFilePath(SlotName(0))));
    EXPECT_EQ(platform::NamedLock(SlotName(0)).state(), platform::NamedLockState::HeldElsewhere);

    ASSERT_TRUE(testsupport::EndStandIn(game.pid, true));
    // A new lock object gets the lock right after the game has ended. This would fail if the
    // launcher process had kept its own hold on the slot.
    EXPECT_TRUE(platform::NamedLock(SlotName(0)).held());
}

// The game receives its slot lock and nothing else of the launcher's: neither the launcher's own files (its log)
// nor a file some library left open without close-on-exec.
TEST_F(GameStartTest, GameInheritsItsSlotLockAndNothingElse) {
    const int stray = open((dir / "stray").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(stray, 0);
    const StandInRecord game = StartAndRecord();
    // Closed only after the record has arrived, so the file was open throughout the start.
    close(stray);
    EXPECT_EQ(game.descriptors, std::vector<std::string>{platform::LockFilePath(SlotName(0))});
}

TEST_F(GameStartTest, ServerWithoutIdHasNoSlotAndNoLimit) {
    for (const char* id : {"0", ""}) {
        SCOPED_TRACE(id);
        server.id = id;
        // With a limit of 1 the second start would be refused if slots were counted.
        // StartAndRecord expects Started both times, and the first game is still running.
        request.config.runcountlimit = 1;
        const StandInRecord first = StartAndRecord();
        const StandInRecord second = StartAndRecord();
        EXPECT_EQ(first.env.at("InstanceIdx"), "");
        EXPECT_EQ(second.env.at("InstanceIdx"), "");
    }
}

TEST_F(GameStartTest, StartWritesTheSavedServerTheRecentServerAndTheMarker) {
    // The group id becomes part of a file name: "9" leads to recentsvr9.xml.
    request.config.groupid = "9";
    fs::create_directories(program / "data" / "SvrListBak" / "grp"); // kept by the server-list load
    StartAndRecord();
    EXPECT_TRUE(fs::exists(program / "Resource3D" / "Setting" / "ServerList.xml"));
    EXPECT_TRUE(fs::exists(program / "data" / "recent" / "recentsvr9.xml"));
    EXPECT_EQ(testsupport::ReadFile(program / "data" / "SvrListBak" / "grp" / "dlq.dat"), "1");
}

TEST_F(GameStartTest, MissingGameRepairsOnceThenAsks) {
    request.gameExe = "Absent.exe";
    request.canRepostStart = true;
    std::atomic<int> repairs{0};
    // The counter belongs to the caller and is the same object for both starts, so it has to
    // outlive them.
    request.autoRepairCount = &repairs;
    testsupport::WriteFile(program / "vkr_ver.dat", "list");

    // The first attempt removes vkr_ver.dat and reports a repair without asking. The second, with
    // the game still absent, shows an OK/Cancel box.
    EXPECT_EQ(RunGameStart(request), GameStartResult::RepairReposted);
    EXPECT_FALSE(fs::exists(program / "vkr_ver.dat"));
    EXPECT_TRUE(boxes.empty());

    EXPECT_EQ(RunGameStart(request), GameStartResult::RepairAsked);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, 7);
    EXPECT_EQ(boxes[0].text, kGameMissingText);
    EXPECT_EQ(boxes[0].style, MB_OKCANCEL);
}

TEST_F(GameStartTest, GameTestStartsElevatedFromItsLowerCaseCopy) {
    ASSERT_TRUE(testsupport::InstallStandInGame(program / "GameTest.exe"));
    testsupport::WriteFile(program / "RERE.ini", "");
    testsupport::WriteFile(program / "GameGuard.des", "");
    request.gameExe = "GameTest.exe";
    server.clientname = "My Server";
    request.loginCommand = L"LOGIN";
    std::wstring startedPath;
    std::wstring startedParams;
    // The replacement only notes the path and parameters and starts nothing. It refers to local
    // variables, so the previous starter must be back in place before the test ends.
    const ElevationStarter previous = SetElevationStarter([&](const std::wstring& exe, const std::wstring& params) {
        startedPath = exe;
        startedParams = params;
        return ElevationResult::Started;
    });

    EXPECT_EQ(RunGameStart(request), GameStartResult::Started);
    SetElevationStarter(previous);
    EXPECT_EQ(startedPath, (program / "gametest.exe").wstring());
    EXPECT_EQ(testsupport::ReadFile(program / "gametest.exe"), testsupport::ReadFile(program / "GameTest.exe"));
    // The parameters arrive as one string. Splitting them again shows that the blank in "My
    // Server" was quoted and did not produce an extra argument.
    EXPECT_EQ(SplitCommandLine(startedParams),
              (std::vector<std::wstring>{L"LOGIN", L"server_name=My Server", L"subpackageid=0", L"testserver=false"}));
    // An elevated game inherits nothing: the slot is given up at once.
    EXPECT_TRUE(platform::NamedLock(SlotName(0)).held());
}

TEST_F(GameStartTest, AreaExecutableReplacesTheGameOnlyWhileNoneRuns) {
    // The check covers the whole machine, so a process of that name outside the test would make
    // the first start fail.
    if (IsProcessRunning(L"VKR.exe", L"any") > 0)
        GTEST_SKIP() << "another \"VKR.exe\" runs on this machine";
    const fs::path extra = dir / "extra";
    ASSERT_TRUE(testsupport::InstallStandInGame(extra / "VKR.exe"));
    request.gameExe = "VKR.exe";
    request.extraResDir = extra.wstring() + L"/";

    // Nothing runs: the area's executable is copied in place and started.
    const StandInRecord first = StartAndRecord();
    // The executable was installed only in the extra folder, so its presence here comes from the
    // start itself.
    EXPECT_EQ(testsupport::ReadFile(program / "VKR.exe"), testsupport::ReadFile(extra / "VKR.exe"));

    // It runs, and the area's copy is now different: the start is refused.
    const std::string changed = testsupport::ReadFile(extra / "VKR.exe") + "x";
    // One added byte is enough to make the two copies differ while the first game still runs.
    testsupport::WriteFile(extra / "VKR.exe", changed);
    EXPECT_EQ(RunGameStart(request), GameStartResult::GameRunning);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"检测到游戏在运行中,请关闭所有相关游戏,再运行自动更新!");
    // A refused start must leave the executable of the running game as it was.
    EXPECT_NE(testsupport::ReadFile(program / "VKR.exe"), changed);
    testsupport::EndStandIn(first.pid);
}

TEST_F(GameStartTest, FailedStartIsReportedWithTheSystemText) {
    // The file exists, so this is not the missing-game case: the failure comes from trying to run
    // it.
    testsupport::WriteFile(program / "Broken.exe", "not a program");
    request.gameExe = "Broken.exe";
    EXPECT_EQ(RunGameStart(request), GameStartResult::StartFailed);
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 tests for a prefix. The error number and system text after it are left
    // open.
    EXPECT_EQ(boxes[0].text.rfind(L"启动游戏主程序 失败！\r\n错误ID: ", 0), 0u);
    EXPECT_FALSE(fs::exists(program / "data" / "SvrListBak" / "grp" / "dlq.dat"));
}

TEST_F(GameStartTest, NoServerStartsNothing) {
    request.server = nullptr;
    // The start ends before the saved server list is written and without showing a box.
    EXPECT_EQ(RunGameStart(request), GameStartResult::NoServer);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(fs::exists(program / "Resource3D" / "Setting" / "ServerList.xml"));
}

} // namespace
