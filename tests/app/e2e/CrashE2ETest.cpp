// A real fault in a program with the launcher's crash handler, and SIGSEGV sent to a running launcher: each
// leaves a dump named after the program and the time, readable by the crashdump tool, and ends by the signal.
#include "LauncherProcess.h"
#include "LauncherSandbox.h"
#include "core/settings/UpdateSetting.h"
#include "support/RawHttpServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <regex>

namespace fs = std::filesystem;
using e2e::LauncherSandbox;
using testsupport::ReadFile;

namespace {

// The one dump in the folder whose name is "<base>_YYYY_MM_DD_HH_MM_SS.dmp"; empty when there is not exactly one.
fs::path DumpIn(const fs::path& folder, const std::string& base) {
    const std::regex name(base + "_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.dmp");
    std::vector<fs::path> dumps;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".dmp") {
            EXPECT_TRUE(std::regex_match(entry.path().filename().string(), name)) << entry.path();
            dumps.push_back(entry.path());
        }
    }
    return dumps.size() == 1 ? dumps[0] : fs::path();
}

TEST(CrashHandler, ARealFaultLeavesANamedDumpTheReaderResolves) {
    LauncherSandbox sandbox;
    const fs::path folder = sandbox.root() / "dumps";
    fs::create_directories(folder);
    const auto run = e2e::RunToEnd(CRASH_PROGRAM_PATH, {folder.string()}, {}, folder);
    EXPECT_EQ(run.end.signal, SIGSEGV) << run.output;

    const fs::path dump = DumpIn(folder, "crash_program");
    ASSERT_FALSE(dump.empty());
    const std::string text = ReadFile(dump);
    EXPECT_EQ(text.rfind("VUDAZEZORE-CRASH-DUMP 1\nsignal: 11 SIGSEGV\n", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("fault-address: 0x10\n"), std::string::npos);
    EXPECT_NE(text.find("\nrip 0x"), std::string::npos);
    EXPECT_NE(text.find("\nmaps:\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");

    const auto read = e2e::RunToEnd(CRASHDUMP_PATH, {dump.string()}, {}, folder);
    EXPECT_EQ(read.end.exitCode, 0) << read.output;
    EXPECT_NE(read.output.find("signal: 11 SIGSEGV"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find("fault address: 0x10"), std::string::npos);
    // The faulting function, named through addr2line from the program's debug information.
    EXPECT_NE(read.output.find("WriteToLowAddress"), std::string::npos) << read.output;

    const auto notADump = e2e::RunToEnd(CRASHDUMP_PATH, {(folder / "missing.dmp").string()}, {}, folder);
    EXPECT_EQ(notADump.end.exitCode, 1);
}

TEST(CrashHandler, ADumpNeverReplacesAnEarlierDumpOfTheSameName) {
    LauncherSandbox sandbox;
    const fs::path folder = sandbox.root() / "dumps";
    fs::create_directories(folder);
    // Earlier dumps under every name the crash below can get, from a second ago to a minute ahead.
    std::vector<fs::path> earlier;
    const time_t now = time(nullptr);
    for (time_t t = now - 1; t <= now + 60; ++t) {
        struct tm local = {};
        localtime_r(&t, &local);
        char name[64];
        strftime(name, sizeof(name), "crash_program_%Y_%m_%d_%H_%M_%S.dmp", &local);
        earlier.push_back(folder / name);
        testsupport::WriteFile(earlier.back(), "earlier dump");
    }
    const auto run = e2e::RunToEnd(CRASH_PROGRAM_PATH, {folder.string()}, {}, folder);
    EXPECT_EQ(run.end.signal, SIGSEGV);
    for (const fs::path& path : earlier)
        EXPECT_EQ(ReadFile(path), "earlier dump") << path;
    // The new dump keeps the name it was written under.
    const std::regex idName("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.dmp");
    int kept = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        kept += std::regex_match(entry.path().filename().string(), idName) ? 1 : 0;
    EXPECT_EQ(kept, 1);
}

TEST(CrashHandler, SegvSentToARunningLauncherLeavesItsDump) {
    LauncherSandbox sandbox;
    testsupport::RawHttpServer stalling(testsupport::RawHttpServer::Fault::Stall, std::string(100000, 'x'));
    const fs::path client = sandbox.MakeClientFolder("client");
    const fs::path launcher = sandbox.MakeLauncher(
        client, [&](CUpdateSetting& s) { s.m_strOemSvrlstUrl = stalling.Url("/e2e/oemserverlist.xml"); });
    e2e::ChildProgram running(launcher, {}, sandbox.Env(), client);
    ASSERT_TRUE(running.WaitForOutput("downloading")) << running.Output();
    running.Signal(SIGSEGV);
    EXPECT_EQ(running.Wait().signal, SIGSEGV);

    const fs::path dump = DumpIn(client, "Vudazezore");
    ASSERT_FALSE(dump.empty());
    const auto read = e2e::RunToEnd(CRASHDUMP_PATH, {dump.string()}, {}, client);
    EXPECT_EQ(read.end.exitCode, 0);
    EXPECT_NE(read.output.find("signal: 11 SIGSEGV"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find(launcher.string()), std::string::npos);
}

} // namespace
