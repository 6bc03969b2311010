// Downloads without a published size against mirrors that never stop sending: each kind stops at a bound of
// its own, fails cleanly and leaves nothing in DownloadTemp.
#include "EngineTestFixture.h"

#include "core/serverlist/ServerList.h"
#include "net/DownloadCodes.h"
#include "support/RawHttpServer.h"
#include "support/ServerListFixture.h"
#include "update/DLSvrList.h"
#include "update/DownloadBounds.h"

#include <fmt/xchar.h>

#include <filesystem>
#include <functional>

namespace updatetest {
namespace {

namespace fs = std::filesystem;

// Small bounds for the run of a test, a different one for each kind, so the log tells which one cut.
class SmallBounds {
public:
    static constexpr DownloadKind kKinds[] = {DownloadKind::ServerList,    DownloadKind::AreaList,
                                              DownloadKind::ClientVersion, DownloadKind::UpdateInfo,
                                              DownloadKind::VersionList,   DownloadKind::Launcher,
                                              DownloadKind::EnginePackage};
    SmallBounds() {
        for (DownloadKind kind : kKinds)
            SetDownloadBound(kind, Of(kind));
    }
    ~SmallBounds() {
        for (DownloadKind kind : kKinds)
            SetDownloadBound(kind, 0);
    }
    static int64_t Of(DownloadKind kind) { return (40 + static_cast<int64_t>(kind)) * 1024; }
};

struct KindCase {
    const char* name;
    DownloadKind kind;
    // Starts the download of the kind from `mirror` (a folder address ending in '/'); returns once it has ended.
    std::function<void(EngineEnvironment&, RecordingEngine&, HeadlessHost&, const std::string& mirror)> run;
};

// Starts an engine download and waits for its stage to fail.
void RunEngineStage(RecordingEngine& engine, HeadlessHost& host, UpdateStage stage,
                    const std::function<bool()>& start) {
    engine.SetKind(UpdateKind::Client);
    engine.SetPhase(UpdatePhase::ListsAndLauncher);
    engine.Downloads().Start();
    ASSERT_TRUE(start());
    ASSERT_TRUE(PumpMessagesUntil([&] { return host.CountStage(stage, false) > 0; }, std::chrono::seconds(30)));
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(0));
    engine.Downloads().StopThread();
}

const KindCase kKindCases[] = {
    {"server list", DownloadKind::ServerList,
     [](EngineEnvironment&, RecordingEngine& engine, HeadlessHost& host, const std::string& mirror) {
         engine.SetServerListUrls(MultiUrlCfg(mirror + "LoginServerList.xml"));
         RunEngineStage(engine, host, UpdateStage::ServerList, [&] { return engine.DownloadLoginServerList(); });
     }},
    {"server list of the refresh", DownloadKind::ServerList,
     [](EngineEnvironment& env, RecordingEngine&, HeadlessHost&, const std::string& mirror) {
         CDLSvrList lists;
         MultiUrlCfg mirrors(mirror + "oemserverlist.xml");
         EXPECT_FALSE(lists.DownloadServerList(env.clientFolder + L"/DownloadTemp/LoginServerList.xml", mirrors));
     }},
    {"area list", DownloadKind::AreaList,
     [](EngineEnvironment& env, RecordingEngine&, HeadlessHost&, const std::string& mirror) {
         env.settings.m_BakList = mirror + "BakServerList.dat";
         CDLSvrList lists;
         MultiUrlCfg chosen;
         lists.DownloadAreaList(env.clientFolder + L"/DownloadTemp/", chosen);
         EXPECT_TRUE(chosen.entries.empty());
     }},
    {"ClientVersion.xml", DownloadKind::ClientVersion,
     [](EngineEnvironment&, RecordingEngine& engine, HeadlessHost& host, const std::string& mirror) {
         engine.SetClientVersionUrls(MultiUrlCfg(mirror + "ClientVersion.xml"));
         RunEngineStage(engine, host, UpdateStage::ClientVersion, [&] { return engine.DownloadClientVersion(); });
     }},
    {"UpdateInfo.XML", DownloadKind::UpdateInfo,
     [](EngineEnvironment&, RecordingEngine& engine, HeadlessHost& host, const std::string& mirror) {
         engine.SetUpdateInfoUrls(MultiUrlCfg(mirror + "UpdateInfo.XML"));
         RunEngineStage(engine, host, UpdateStage::UpdateInfo, [&] { return engine.DownloadUpdateInfo(); });
     }},
    {"version list", DownloadKind::VersionList,
     [](EngineEnvironment&, RecordingEngine& engine, HeadlessHost& host, const std::string& mirror) {
         // "full.txt" is fetched beside the update information.
         engine.SetUpdateInfoUrls(MultiUrlCfg(mirror + "UpdateInfo.XML"));
         RunEngineStage(engine, host, UpdateStage::VersionList, [&] { return engine.PrepareVersionFileDownload(); });
     }},
    {"launcher", DownloadKind::Launcher,
     [](EngineEnvironment&, RecordingEngine& engine, HeadlessHost& host, const std::string& mirror) {
         engine.LauncherInfo().urls = MultiUrlCfg(mirror + "Vudazezore.exe");
         RunEngineStage(engine, host, UpdateStage::Launcher, [&] { return engine.DownloadLauncher(); });
     }},
};

// Every kind against every way of sending without end: the transfer is cut at the kind's bound (the log names
// it), the download fails, and DownloadTemp holds nothing afterwards: no partial file, no target.
TEST(DownloadBounds, EachKindStopsAtItsOwnBoundAndLeavesNothingBehind) {
    SmallBounds bounds;
    const std::vector<testsupport::HostileMirror> mirrors = testsupport::MakeHostileMirrors();
    for (const KindCase& kind : kKindCases) {
        for (const testsupport::HostileMirror& mirror : mirrors) {
            SCOPED_TRACE(std::string(kind.name) + ", " + mirror.name);
            EngineEnvironment env;
            RecordingEngine engine;
            HeadlessHost host(engine);
            engine.PrepareDownloadTemp();
            kind.run(env, engine, host, mirror.server->Url("/m/"));

            const std::wstring cut = fmt::format(L"超过 {} 字节, 已中止", SmallBounds::Of(kind.kind));
            EXPECT_EQ(env.LogCount(cut), 1u) << WideToUtf8(env.Log());
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(env.Client("DownloadTemp")))
                left.push_back(entry.path().filename().string());
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
}

// The default bound of a server list follows the longest list the parser accepts, also in its container.
TEST(DownloadBounds, ServerListBoundHoldsTheLongestListTheParserTakes) {
    const size_t before = GetServerListSizeLimit();
    for (const size_t limit : {size_t{3000}, size_t{1} << 20}) {
        SetServerListSizeLimit(limit);
        const std::string container = testsupport::ContainerWithLengthHeader(std::string(limit, 'x'));
        EXPECT_GE(DownloadBound(DownloadKind::ServerList), static_cast<int64_t>(container.size())) << limit;
        EXPECT_LT(DownloadBound(DownloadKind::ServerList), static_cast<int64_t>(2 * limit + (1 << 20))) << limit;
    }
    SetServerListSizeLimit(before);
}

} // namespace
} // namespace updatetest
