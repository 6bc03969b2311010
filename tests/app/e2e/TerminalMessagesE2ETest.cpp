// What the run without windows says on the terminal, and how it ends, for the lists a player may hand it.
#include "LauncherProcess.h"
#include "LauncherSandbox.h"
#include "core/settings/UpdateSetting.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/ServerListFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using e2e::LauncherSandbox;
using e2e::RunToEnd;
using testsupport::WriteFile;

namespace {

// One run with the arguments of a player. The exit code is part of the case because a named list
// that cannot be used must end in failure.
struct TerminalCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> shown;  // lines (or parts of them) in the output
    std::vector<std::string> hidden; // never in the output
};

TEST(TerminalMessages, ListsNamedOnTheCommandLineAndTheMirrorFailover) {
    LauncherSandbox sandbox;
    testsupport::HttpTestServer site;
    const std::string list = testsupport::FullServerList().Text();
    site.AddFile("/demo/oemserverlist.xml", list);
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/demo/oemserverlist.xml";
    const fs::path client = sandbox.MakeClientFolder("client");
    const fs::path launcher = sandbox.MakeLauncher(client, [&](CUpdateSetting& s) {
        s.m_strOemSvrlstUrl = refused + ";" + site.Url("/demo/oemserverlist.xml");
    });
    // The lists lie outside the client folder and are passed by full path, so they are found
    // through the argument and not by a search in the client.
    const fs::path files = sandbox.root() / "lists";
    WriteFile(files / "empty.xml", "");
    WriteFile(files / "words.xml", "not a list at all");
    // The text stops with root and config still open: it has elements, unlike words.xml, but is
    // not well-formed, so it has to get the other message.
    WriteFile(files / "cut.xml", "<root><config><groupid>7</groupid>");
    WriteFile(files / "good.xml", list);
    const std::string missing = (files / "missing.xml").string();
    const std::string cannot = "the server list file ";

    // The settings are the same for all rows and contain a working mirror. A bad file must
    // therefore end with 1 and its own message, without falling back to another source. The byte
    // count in the words.xml row is the length of "not a list at all", 17 characters; changing
    // that text means changing the row.
    const TerminalCase cases[] = {
        {"missing file", {missing}, 1, {cannot + missing + " cannot be used: no such file"}, {"server list mirrors:"}},
        {"empty file", {(files / "empty.xml").string()}, 1,
         {cannot + (files / "empty.xml").string() + " cannot be used: the file is empty"}, {"using the built-in"}},
        {"text without XML", {(files / "words.xml").string()}, 1,
         {cannot + (files / "words.xml").string() + " cannot be used: no XML element in it (17 bytes)"},
         {"Error document empty"}},
        {"cut XML", {(files / "cut.xml").string()}, 1,
         {cannot + (files / "cut.xml").string() + " cannot be used: not well-formed XML: "}, {}},
        {"good file", {(files / "good.xml").string()}, 0, {"server list (file), version 20261214"}, {"cannot be used"}},
        // The update pass (launcher check skipped): the first mirror refuses, the second serves the list.
        {"first mirror refused", {"SL2"}, 0,
         {"下载失败", "(this mirror failed; the next mirror of the list is tried, when there is one)",
          "server list (download), version 20261214"},
         {"[]"}},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunToEnd(launcher, c.args, sandbox.Env(), client);
        EXPECT_EQ(run.end.exitCode, c.exitCode) << run.output;
        for (const std::string& text : c.shown)
            EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
        // Among the hidden texts, "Error document empty" keeps the raw parser message away from
        // the player, and "[]" catches a message printed with an empty value in its brackets.
        for (const std::string& text : c.hidden)
            EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    }
}

TEST(TerminalMessages, ANamedPipeInPlaceOfTheLogFileNeitherHangsNorStopsTheRun) {
    LauncherSandbox sandbox;
    const fs::path client = sandbox.MakeClientFolder("client");
    const fs::path launcher = sandbox.MakeLauncher(client, [](CUpdateSetting&) {});
    fs::create_directories(client / "Log");
    const fs::path log = client / "Log" / "VudazezoreLog_e2e.txt";
    // Opening a pipe for writing blocks until somebody reads it, and nobody does here, so a
    // launcher that opened its log without checking the file type would hang and RunToEnd with it.
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    const fs::path list = sandbox.root() / "good.xml";
    WriteFile(list, testsupport::FullServerList().Text());
    // The list comes from a file, so the run needs no server and its result depends on how the log
    // is handled.
    const auto run = RunToEnd(launcher, {list.string()}, sandbox.Env(), client);
    EXPECT_EQ(run.end.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("server list (file), version 20261214"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("不是普通文件"), std::string::npos) << run.output;
    // The launcher has to leave the pipe in place: carrying on by deleting it and creating a
    // regular log would pass the checks above but fail here.
    EXPECT_EQ(fs::status(log).type(), fs::file_type::fifo);
}

} // namespace
