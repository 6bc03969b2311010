#pragma once
// The real content phases of the engine against an operator site on loopback: a client folder with loaded
// launcher settings, the engine on the test's thread with the headless host, and a demo client to update.
#include "support/ContentOnlyEngine.h"
#include "support/OperatorSite.h"
#include "update/EngineTestFixture.h"

#include <memory>

namespace updatetest {

// The paths whose presence or bytes differ between two folder contents ("+" only in the first, "-" only in the
// second, "~" different bytes); empty when they are equal.
inline std::vector<std::string> FolderDifferences(const std::map<std::string, std::string>& actual,
                                                  const std::map<std::string, std::string>& expected) {
    std::vector<std::string> differences;
    for (const auto& [path, bytes] : actual) {
        const auto other = expected.find(path);
        if (other == expected.end())
            differences.push_back("+" + path);
        else if (other->second != bytes)
            differences.push_back("~" + path);
    }
    for (const auto& [path, bytes] : expected)
        if (actual.count(path) == 0)
            differences.push_back("-" + path);
    return differences;
}

class ContentTest : public ::testing::Test {
protected:
    ContentTest() : host(engine) {
        env.settings.m_strGameExe = "VKR.exe";
        env.settings.m_strGroupID = "demo";
        engine.PrepareDownloadTemp();
        engine.Downloads().Start();
    }

    // Publishes a demo client of this shape; the engine is pointed at its mirrors and its area.
    testsupport::DemoClient& Publish(const testsupport::DemoClientShape& shape) {
        demo = std::make_unique<testsupport::DemoClient>(site, env.dir / "demo", shape);
        engine.updateInfoUrls = demo->updateInfoUrls;
        engine.Config().miniclient = demo->miniclient;
        engine.Config().updateserver = demo->updateserver;
        engine.Config().localdir = "res1";
        engine.Config().userresourceid = "0";
        engine.ServerCopy().id = demo->areaId;
        engine.ServerCopy().userresourceid = demo->userResourceId;
        return *demo;
    }

    // Runs a game-start update of the demo's area until the game starts or a box stops it (bounded).
    bool RunUpdate() {
        const int started = engine.gamesStarted.load();
        const size_t boxes = env.boxes.Shown().size();
        engine.SelectServer(&engine.ServerCopy());
        engine.SetPassMode(UpdatePass::Ordinary);
        engine.SetExtraFailed(0);
        engine.StartPreLaunchUpdate(&engine.ServerCopy());
        const bool ended =
            Pump([&] { return engine.gamesStarted.load() > started || env.boxes.Shown().size() > boxes; });
        if (!ended) {
            const std::wstring log = env.Log();
            std::string events;
            for (const HostEvent& event : host.Events())
                events += std::to_string(event.message) + ":" + std::to_string(event.wParam) + "\n";
            events += "status: " + WideToUtf8(host.LineText(kLineStatus)) + "\n";
            ADD_FAILURE() << "update did not end; events:\n"
                          << events << "log ends:\n"
                          << WideToUtf8(log.substr(log.size() > 4000 ? log.size() - 4000 : 0));
        }
        return ended;
    }

    static bool Pump(const std::function<bool()>& done) { return PumpMessagesUntil(done, std::chrono::seconds(60)); }
    static void Drain() {
        PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(0));
    }

    // The client folder's content without what the test environment put there itself.
    std::map<std::string, std::string> ClientContent() const {
        auto content = testsupport::FolderContent(env.dir / "client");
        content.erase("Vudazezore.exe");
        for (auto it = content.begin(); it != content.end();)
            it = it->first.rfind("Extra/", 0) == 0 ? content.erase(it) : std::next(it);
        return content;
    }
    std::map<std::string, std::string> ExpectedContent() const { return testsupport::FolderContent(demo->Expected()); }
    // The differences between the client folder and the expected version 2.
    std::vector<std::string> DifferencesFromVersion2() const {
        return FolderDifferences(ClientContent(), ExpectedContent());
    }

    EngineEnvironment env;
    testsupport::OperatorSite site;
    testsupport::ContentOnlyEngine engine;
    HeadlessHost host;
    std::unique_ptr<testsupport::DemoClient> demo;
};

} // namespace updatetest
