// Shows the content update on the terminal: a demo client (version 1) in a temporary folder is updated to
// version 2 from a loopback operator site whose first mirror of every file refuses, through the client, agent
// and Extra phases, with the progress lines of the update; at the end the folder is compared with version 2.
//
// Usage: content_update_demo [files of the client, default 200]
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "platform/msg/MessageQueue.h"
#include "support/ContentOnlyEngine.h"
#include "support/OperatorSite.h"
#include "support/SandboxEnv.h"
#include "support/TempDir.h"
#include "update/HeadlessHost.h"
#include "update/TerminalProgress.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    testsupport::DemoClientShape shape;
    shape.files = argc > 1 ? std::atoi(argv[1]) : 200;
    testsupport::TempDir dir;
    testsupport::SandboxEnv sandbox(dir.path());
    CUpdateSetting settings;
    settings.m_strGameExe = "VKR.exe";
    settings.m_strGroupID = "demo";
    SetUpdateSetting(&settings);
    SetLogFilePath((dir / "update.log").wstring());

    std::unique_ptr<testsupport::OperatorSite> started;
    try {
        started = std::make_unique<testsupport::OperatorSite>();
    } catch (const std::exception& error) {
        // A site that cannot listen stops the demo with the reason.
        std::fprintf(stderr, "content update demo: the operator site did not start: %s\n", error.what());
        return 1;
    }
    testsupport::OperatorSite& site = *started;
    testsupport::DemoClient demo(site, dir / "demo", shape);
    const auto client = dir / "client";
    demo.InstallVersion1(client);
    SetProgramFolder(client.wstring());
    std::printf("== demo client version 1 (%d files) in %s\n", shape.files, client.string().c_str());
    std::printf("== update information from %s\n", demo.updateInfoUrls.c_str());

    int differences = -1;
    {
        testsupport::ContentOnlyEngine engine;
        HeadlessHost host(engine);
        host.printLine = [](const std::wstring& line) { PrintTerminalProgressLine(line); };
        engine.updateInfoUrls = demo.updateInfoUrls;
        engine.Config().miniclient = demo.miniclient;
        engine.Config().updateserver = demo.updateserver;
        engine.Config().localdir = "res1";
        engine.Config().userresourceid = "0";
        engine.ServerCopy().id = demo.areaId;
        engine.ServerCopy().userresourceid = demo.userResourceId;
        engine.SelectServer(&engine.ServerCopy());
        engine.SetPassMode(UpdatePass::Ordinary);
        engine.PrepareDownloadTemp();
        engine.Downloads().Start();
        engine.StartPreLaunchUpdate(&engine.ServerCopy());
        PumpMessagesUntil([&] { return engine.gamesStarted.load() > 0; }, std::chrono::minutes(5));
        if (engine.gamesStarted.load() > 0) {
            auto actual = testsupport::FolderContent(client);
            for (auto it = actual.begin(); it != actual.end();)
                it = it->first.rfind("Extra/", 0) == 0 ? actual.erase(it) : std::next(it);
            const auto expected = testsupport::FolderContent(demo.Expected());
            differences = 0;
            for (const auto& [path, bytes] : expected) {
                const auto found = actual.find(path);
                if (found == actual.end() || found->second != bytes)
                    ++differences;
            }
            differences += static_cast<int>(actual.size()) - static_cast<int>(expected.size());
        }
    }
    SetUpdateSetting(nullptr);
    if (differences == 0) {
        std::printf("== the update reached the game start; the client folder equals version 2 byte for byte\n");
        return 0;
    }
    std::printf("== the update did not end as version 2 (%d differences); log: %s\n", differences,
                (dir / "update.log").string().c_str());
    return 1;
}
