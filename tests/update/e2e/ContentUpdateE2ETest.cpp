// The content update end to end over loopback with real files: the demo client of about 2,000 files updated
// from version 1 to version 2 through the client, agent and Extra phases, and the update killed with SIGKILL at
// random moments in a child process, each time followed by a new run.
#include "core/text/Md5.h"
#include "support/WaitUntil.h"
#include "update/ContentTestFixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace updatetest {
namespace {

namespace fs = std::filesystem;
using testsupport::DemoClientShape;
using testsupport::ReadFile;

TEST_F(ContentTest, DemoClientUpdatesFromVersionOneToTwoPastRefusingFirstMirrors) {
    Publish(DemoClientShape{}).InstallVersion1(env.dir / "client");
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(engine.gamesStarted.load(), 1);
    EXPECT_TRUE(env.boxes.Shown().empty());
    EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
    EXPECT_EQ(ReadFile(env.Client("vkr_ver.dat")), demo->fullList);
}

// The entries of an installed list that name a file whose bytes differ from the list (or that is missing).
// Archives and zlib streams are unpacked under other names and have no file of their own to compare.
std::vector<std::string> ListedFilesThatDoNotMatch(const fs::path& root, const fs::path& list) {
    std::vector<std::string> bad;
    std::istringstream lines(ReadFile(list));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field);
        if (fields.size() < 3 || fields[2] == "0")
            continue;
        const fs::path file = root / fs::path(fields[0].substr(1));
        const bool packed = fields[0].find(".fz") != std::string::npos || fields[0].find(".dz") != std::string::npos;
        if (packed && !fs::is_regular_file(file))
            continue;
        if (!fs::is_regular_file(file) || GetFileMd5Hex(Utf8ToWide(file.string())) != fields[2])
            bad.push_back(line);
    }
    return bad;
}

// One whole update in a process of its own: this test program started again with the test below and the
// settings in its environment. The parent kills it or waits for its end.
class UpdateProcess {
public:
    UpdateProcess(const fs::path& log, const testsupport::DemoClient& demo, const fs::path& client) {
        const std::vector<std::string> settings = {"CONTENT_UPDATE_CHILD=1",
                                                   "CONTENT_UPDATE_LOG=" + log.string(),
                                                   "CONTENT_UPDATE_CLIENT=" + client.string(),
                                                   "CONTENT_UPDATE_INFO=" + demo.updateInfoUrls,
                                                   "CONTENT_UPDATE_MINI=" + demo.miniclient,
                                                   "CONTENT_UPDATE_EXTRA=" + demo.updateserver,
                                                   "CONTENT_UPDATE_AREA=" + demo.areaId,
                                                   "CONTENT_UPDATE_RESID=" + demo.userResourceId};
        std::vector<std::string> environment = settings;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=ContentUpdateChild.DISABLED_RunsOneUpdate";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
        if (posix_spawn(&m_pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
    }
    ~UpdateProcess() {
        if (m_pid > 0 && !m_ended)
            Kill();
    }
    // The exit code; -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() {
        if (m_pid > 0)
            kill(m_pid, SIGKILL);
        Wait();
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

// Disabled: it runs only when the kill test starts it.
TEST(ContentUpdateChild, DISABLED_RunsOneUpdate) {
    const char* child = std::getenv("CONTENT_UPDATE_CHILD");
    if (child == nullptr)
        GTEST_SKIP() << "runs only as the update process of the kill test";
    const auto value = [](const char* name) { return std::string(std::getenv(name)); };
    CUpdateSetting settings;
    settings.m_strGameExe = "VKR.exe";
    settings.m_strGroupID = "demo";
    SetUpdateSetting(&settings);
    SetProgramFolder(Utf8ToWide(value("CONTENT_UPDATE_CLIENT")));
    SetLogFilePath(Utf8ToWide(value("CONTENT_UPDATE_LOG")));
    int code = 1;
    {
        testsupport::ContentOnlyEngine engine;
        HeadlessHost host(engine);
        engine.updateInfoUrls = value("CONTENT_UPDATE_INFO");
        engine.Config().miniclient = value("CONTENT_UPDATE_MINI");
        engine.Config().updateserver = value("CONTENT_UPDATE_EXTRA");
        engine.Config().localdir = "res1";
        engine.Config().userresourceid = "0";
        engine.ServerCopy().id = value("CONTENT_UPDATE_AREA");
        engine.ServerCopy().userresourceid = value("CONTENT_UPDATE_RESID");
        engine.SelectServer(&engine.ServerCopy());
        engine.SetPassMode(UpdatePass::Ordinary);
        engine.PrepareDownloadTemp();
        engine.Downloads().Start();
        engine.StartPreLaunchUpdate(&engine.ServerCopy());
        if (PumpMessagesUntil([&] { return engine.gamesStarted.load() > 0; }, std::chrono::seconds(60)))
            code = 0;
    }
    SetUpdateSetting(nullptr);
    _exit(code);
}

TEST_F(ContentTest, UpdateKilledAtRandomMomentsEndsAsVersionTwoAndNeverListsAFileItLacks) {
    DemoClientShape shape;
    shape.files = 300;
    shape.maxSize = 2048;
    Publish(shape);
    const fs::path client = env.dir / "client";
    const auto reinstall = [&] {
        fs::remove_all(client);
        demo->InstallVersion1(client);
        testsupport::WriteFile(client / "Vudazezore.exe", "launcher v1");
    };
    const auto lists = {fs::path("vkr_ver.dat"), fs::path("Resource3D/UserResource/7/agentresourcefilelist.txt"),
                        fs::path("Resource3D/Extra/1001/filelist.txt")};

    // A whole run first: how much it logs sets the range of the kill moments.
    reinstall();
    const fs::path fullLog = env.dir / "full.log";
    {
        UpdateProcess child(fullLog, *demo, client);
        ASSERT_EQ(child.Wait(), 0) << ReadFile(fullLog).substr(0, 3000);
    }
    ASSERT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
    const uintmax_t fullSize = fs::file_size(fullLog);

    std::mt19937 random(20261214);
    for (int round = 0; round < 20; ++round) {
        reinstall();
        const fs::path log = env.dir / ("kill" + std::to_string(round) + ".log");
        const uintmax_t moment = std::uniform_int_distribution<uintmax_t>(fullSize / 50, fullSize * 9 / 10)(random);
        {
            UpdateProcess child(log, *demo, client);
            testsupport::WaitUntil(
                [&] {
                    std::error_code error;
                    const uintmax_t size = fs::file_size(log, error);
                    return !error && size >= moment;
                },
                std::chrono::seconds(60));
            child.Kill();
        }
        for (const fs::path& list : lists)
            EXPECT_THAT(ListedFilesThatDoNotMatch(client / list.parent_path(), client / list), testing::IsEmpty())
                << "round " << round << ", killed after " << moment << " log bytes, list " << list;

        const fs::path again = env.dir / ("again" + std::to_string(round) + ".log");
        UpdateProcess child(again, *demo, client);
        ASSERT_EQ(child.Wait(), 0) << "round " << round;
        ASSERT_THAT(DifferencesFromVersion2(), testing::IsEmpty()) << "round " << round;
    }
}

} // namespace
} // namespace updatetest
