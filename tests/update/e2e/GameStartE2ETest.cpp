// The start of a game with real processes over loopback: the driver loads the operator's server list through
// the update engine and presses the start button for a server whose area was merged into another one. The
// lookup picks the other server, the pre-launch update finds the installed client current, the stand-in game
// starts with that server's arguments and environment, and the launcher ends as the background window says.
#include "core/system/InstanceSlotLimiter.h"
#include "support/OperatorSite.h"
#include "support/RunProgram.h"
#include "support/SandboxEnv.h"
#include "support/StandInGame.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class GameStartE2E : public ::testing::Test {
protected:
    GameStartE2E() : sandbox(dir.path()), site(&testsupport::SharedTestCa()) {
        fs::create_directories(client / "Resource3D" / "Setting");
    }
    ~GameStartE2E() override {
        for (const testsupport::StandInRecord& record : testsupport::ReadStandInRecords(client))
            testsupport::EndStandIn(record.pid, true);
    }

    TempDir dir;
    testsupport::SandboxEnv sandbox;
    testsupport::OperatorSite site;
    fs::path client = dir / "client";
};

TEST_F(GameStartE2E, MergedServerStartsTheGameOfTheTargetServer) {
    ASSERT_TRUE(testsupport::InstallStandInGame(client / "Game.exe"));
    // The installed client equals the published one, and the list names no agent or Extra resources.
    const std::string installedList = "Game.exe 1 0123456789ABCDEF0123456789ABCDEF\n";
    WriteFile(client / "vkr_ver.dat", installedList);
    const std::string updateInfo =
        site.PublishUpdateInfo(testsupport::OperatorSite::UpdateInfoText("1", testsupport::Md5Text(installedList)));
    site.server().AddFile("/gameserverapi.do", R"({"state":"1","mergetoserverid":102})");
    testsupport::ServerListBuilder list;
    list.Version("20261214")
        .Option("groupid", "demo")
        .Option("oemid", "oem-9")
        .Address("dx1", "127.0.0.1:7000")
        .OfficialUpInfo(updateInfo)
        .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}})
        .Server("龙腾二区", {{"id", "102"}, {"realareaid", "1002"}, {"ip", "dx1"}});
    const std::string listMirrors = site.PublishServerList(list, true);

    const int status = testsupport::RunProgram({STARTGAME_PATH, "--ca=" + testsupport::SharedTestCa().caFile().string(),
                                                "--merge-api=" + site.server().Url(""), "--game=Game.exe",
                                                "--login=token=abc", client.string(), listMirrors, "101"},
                                               dir / "driver.txt");

    const std::string output = ReadFile(dir / "driver.txt");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("0x4C8 (1, 1)"), std::string::npos) << output;
    EXPECT_EQ(site.server().CountRequests("/gameserverapi.do"), 1);
    EXPECT_GE(site.RequestsFor("/client/UpdateInfo.XML"), 1);
    // The game writes its record as it starts, which may be just after the driver saw the start.
    std::vector<testsupport::StandInRecord> records;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        records = testsupport::ReadStandInRecords(client);
        return !records.empty();
    }));
    ASSERT_EQ(records.size(), 1u) << output;
    const testsupport::StandInRecord& game = records[0];
    EXPECT_EQ(game.args, (std::vector<std::string>{"token=abc", "server_name=龙腾二区", "plat=oem-9", "subpackageid=0",
                                                   "testserver=false"}));
    EXPECT_EQ(game.cwd, client.string());
    EXPECT_EQ(game.env.at("OrvanceName"), "Vudazezore.exe");
    ASSERT_TRUE(game.HasEnv("InstanceIdx"));
    EXPECT_FALSE(game.env.at("InstanceIdx").empty());
    EXPECT_NE(ReadFile(client / "Resource3D" / "Setting" / "ServerList.xml").find("102"), std::string::npos);
}

// An update that replaces the game's program (here a shell script that cannot start the game) with a new one,
// published as a plain file and as a ".fz" stream: the start that follows runs the new program, which holds
// nothing of the launcher's but its slot lock.
TEST_F(GameStartE2E, UpdatedGameProgramStarts) {
    const std::string game = ReadFile(testsupport::StandInGameProgram());
    testsupport::TempDir work;
    WriteFile(work / "Game.exe", game);
    ASSERT_EQ(
        testsupport::RunProgram({PATCHTOOL_PATH, "fz", (work / "Game.exe").string(), (work / "Game.exe.fz").string()},
                                work / "tool.txt"),
        0)
        << ReadFile(work / "tool.txt");
    const std::string fz = ReadFile(work / "Game.exe.fz");
    struct Case {
        const char* listed;
        const std::string* bytes;
    };
    for (const Case& c : {Case{"/Game.exe", &game}, Case{"/Game.exe.fz", &fz}}) {
        SCOPED_TRACE(c.listed);
        const std::string folder = std::string("/v") + (c.bytes == &game ? "plain" : "fz");
        WriteFile(client / "Game.exe", "#!/bin/sh\nexit 3\n");
        WriteFile(client / "vkr_ver.dat", "/Game.exe,17," + testsupport::Md5Text("#!/bin/sh\nexit 3\n") + ",1\r\n");
        const std::string fullList = std::string(c.listed) + "," + std::to_string(c.bytes->size()) + "," +
                                     testsupport::Md5Text(*c.bytes) + ",1\r\n";
        site.Publish(folder + c.listed, *c.bytes);
        site.Publish(folder + "/full.txt", fullList);
        const std::string updateInfo = site.PublishUpdateInfo(
            testsupport::OperatorSite::UpdateInfoText("2", testsupport::Md5Text(fullList)), folder);
        testsupport::ServerListBuilder list;
        list.Version("20261214")
            .Option("groupid", "demo")
            .Address("dx1", "127.0.0.1:7000")
            .OfficialUpInfo(updateInfo)
            .Server("龙腾一区", {{"id", "101"}, {"realareaid", "1001"}, {"ip", "dx1"}});
        const std::string listMirrors =
            site.PublishServerList(list, true, {testsupport::MirrorFault::None}, folder.substr(1));

        const int status =
            testsupport::RunProgram({STARTGAME_PATH, "--ca=" + testsupport::SharedTestCa().caFile().string(),
                                     "--game=Game.exe", "--login=token=abc", client.string(), listMirrors, "101"},
                                    dir / "driver.txt");
        const std::string output = ReadFile(dir / "driver.txt");
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(ReadFile(client / "Game.exe") == game);
        std::vector<testsupport::StandInRecord> records;
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            records = testsupport::ReadStandInRecords(client);
            return !records.empty();
        })) << output;
        ASSERT_EQ(records.size(), 1u) << output;
        EXPECT_EQ(records[0].descriptors, std::vector<std::string>{platform::LockFilePath(
                                              InstanceSlotLimiter(20, 0, MakeSlotPrefix(L"101")).SlotName(0))});
        testsupport::EndStandIn(records[0].pid, true);
        fs::remove(client / ("standin-record-" + std::to_string(records[0].pid) + ".txt"));
    }
}

} // namespace
