/*
 * Runs the server list step of an update from the start message to the list shown in the window,
 * against a local site whose mirrors can be told to fail. A list can come from the built-in text,
 * a download or the backup file, and the tests check which of them reaches the window and what is
 * left on disk. Host, engine and download work communicate through messages, so a test posts the
 * start message, pumps until a list or a message box appears, and then reads the recorded events.
 */
#include "EngineTestFixture.h"

#include "core/serverlist/YpkContainer.h"
#include "support/OperatorSite.h"

#include <filesystem>

namespace updatetest {
namespace {

using testsupport::MirrorFault;
using testsupport::OperatorSite;
using testsupport::ReadFile;
using testsupport::ServerListBuilder;
using testsupport::WriteFile;

// A list whose launcher section names the running launcher, so no self-update is due.
ServerListBuilder PublishedList(const std::string& serverName) {
    ServerListBuilder list = testsupport::FullServerList();
    list.Launcher("1", testsupport::Md5Text("launcher v1"), "", "");
    list.Server(serverName, {{"id", "901"}, {"realareaid", "9001"}, {"ip", "dx1"}, {"groupid", "11"}});
    return list;
}

// Keeps the order of arrival, so index 0 is the list the window received first.
std::vector<HostEvent> ListsShown(const HeadlessHost& host) {
    std::vector<HostEvent> lists;
    for (const HostEvent& event : host.Events()) {
        if (event.message == kMsgServerList)
            lists.push_back(event);
    }
    return lists;
}

class ServerListLoad : public EngineTest {
protected:
    void Start() { PostMessageW(host.GetHandle(), kMsgStartUpdate, 0, 0); }
    std::filesystem::path Backup() const { return env.Client("data/SvrListBak/demo/LoginServerList.dat"); }
    OperatorSite site;
};

TEST_F(ServerListLoad, BuiltInListFirstThenTheDownloadedOneWhichBecomesTheBackup) {
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        OperatorSite site; // a path is published once per server
        // These locals hide the fixture's members of the same names. Each pass thus has its own
        // folders, engine and host, and the counts below start from zero.
        EngineEnvironment env;
        GetLauncherAppState().keepDownloadTemp = keep;
        const ServerListBuilder builtIn = PublishedList("内置区");
        SetAttachedTexts("", builtIn.Text());
        const ServerListBuilder published = PublishedList("下载区");
        // Three mirrors are published and only the last one delivers. The two before it account
        // for the two failed ServerList stages counted below, although the download as a whole
        // succeeds.
        env.settings.m_strOemSvrlstUrl =
            site.PublishServerList(published, true, {MirrorFault::Refuse, MirrorFault::NotFound, MirrorFault::None});
        RecordingEngine engine;
        HeadlessHost host(engine);
        PostMessageW(host.GetHandle(), kMsgStartUpdate, 0, 0);
        // The list is shown, then the progress dialog hides: the update has nothing more to do.
        ASSERT_TRUE(Pump([&] { return ListsShown(host).size() == 2 && host.Count(kMsgShowProgress) == 2; }));

        const auto lists = ListsShown(host);
        ASSERT_EQ(lists.size(), 2u);
        // lParam tells the lists apart: 0 for the built-in one, 1 for the one that was downloaded.
        // A list from the backup also carries 1.
        EXPECT_EQ(lists[0].lParam, 0);
        EXPECT_EQ(lists[0].listText, builtIn.Text());
        EXPECT_EQ(lists[1].lParam, 1);
        EXPECT_EQ(lists[1].listText, published.Text());
        EXPECT_EQ(Gb18030ToWide(engine.Servers().back().name), L"下载区");
        // The backup holds the list as downloaded, still in its container.
        EXPECT_EQ(ReadFile(env.Client("data/SvrListBak/demo/LoginServerList.dat")), published.Container());
        EXPECT_EQ(std::filesystem::exists(env.Client("DownloadTemp/LoginServerList.xml")), keep == 1);
        EXPECT_EQ(env.LogCount(L"登录器已经是最新版本"), 1u);
        EXPECT_EQ(host.CountStage(UpdateStage::ServerList, false), 2u);
        EXPECT_FALSE(host.ProgressShown());
        EXPECT_TRUE(env.boxes.Shown().empty());
        // Locals are destroyed in reverse order, the host before the engine, so the download
        // thread is ended here while the host still exists.
        engine.Downloads().StopThread();
    }
}

TEST_F(ServerListLoad, BackupIsUsedUnchangedWhenEveryMirrorFails) {
    const ServerListBuilder earlier = PublishedList("备份区");
    env.settings.m_strOemSvrlstUrl =
        site.PublishServerList(earlier, false, {MirrorFault::Refuse, MirrorFault::NotFound});
    std::filesystem::create_directories(Backup().parent_path());
    WriteFile(Backup(), earlier.Container());
    // Moved back by an hour so that rewriting the backup would show in its time stamp even if the
    // same bytes were written.
    const auto stamp = std::filesystem::last_write_time(Backup()) - std::chrono::hours(1);
    std::filesystem::last_write_time(Backup(), stamp);

    Start();
    ASSERT_TRUE(Pump([&] { return !Boxes().empty() && !ListsShown(host).empty(); }));
    // No built-in list: the backup is the first list that reaches the window.
    const auto lists = ListsShown(host);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].lParam, 1);
    EXPECT_EQ(lists[0].listText, earlier.Text());
    EXPECT_EQ(Boxes()[0].text, L"区服列表下载失败，使用备份列表!");
    EXPECT_EQ(std::filesystem::last_write_time(Backup()), stamp);
    EXPECT_EQ(ReadFile(Backup()), earlier.Container());
}

TEST_F(ServerListLoad, WithoutBackupThePlayerIsTold) {
    env.settings.m_strOemSvrlstUrl = site.PublishServerList(PublishedList("x"), false, {MirrorFault::NotFound});
    Start();
    ASSERT_TRUE(Pump([&] { return !Boxes().empty(); }));
    // With no built-in list, no backup and a single mirror that answers not found, the box quotes
    // the text of result 261 and no list is shown.
    EXPECT_EQ(Boxes()[0].text,
              L"服务器列表下载遇到错误! 请稍后再试或者反馈客服!\r\n错误信息: " + DownloadResultText(261));
    EXPECT_TRUE(ListsShown(host).empty());
}

// A downloaded file that does not load as a list is not kept in DownloadTemp.
TEST_F(ServerListLoad, DownloadedFileThatIsNoListIsNotKept) {
    // The transfer succeeds here, so the failure comes only when the file is loaded as a list; the
    // mirrors' error handling is not involved.
    env.settings.m_strOemSvrlstUrl = site.Publish("/demo/oemserverlist.xml", "<html>not a list</html>");
    Start();
    ASSERT_TRUE(Pump([&] { return !Boxes().empty(); }));
    EXPECT_TRUE(ListsShown(host).empty());
    EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp/LoginServerList.xml")));
}

TEST_F(ServerListLoad, NoMirrorsAtAllFailWithAnEmptyAddress) {
    env.settings.m_strOemSvrlstUrl.clear();
    Start();
    ASSERT_TRUE(Pump([&] { return !Boxes().empty(); }));
    // One failure is posted even though there was no address to try. Without it the update would
    // wait for a download that never began.
    EXPECT_EQ(host.CountStage(UpdateStage::ServerList, false), 1u);
    EXPECT_EQ(engine.Downloads().m_lastResult.load(), 286);
}

// A sub-package client reads "ClientVersion.xml" first; the server list then comes from the mirrors it names.
TEST_F(ServerListLoad, SubPackageClientTakesItsListMirrorsFromClientVersion) {
    // The second pass leaves the list addresses empty in "ClientVersion.xml". That file still
    // loads, but the server list stage then fails once with 286, the same result as with no
    // mirrors configured.
    for (bool namesLists : {true, false}) {
        SCOPED_TRACE(namesLists);
        OperatorSite site; // a path is published once per server
        EngineEnvironment env;
        env.settings.m_TID = "5";
        const ServerListBuilder published = PublishedList("子包区");
        const std::string lists = namesLists ? site.PublishServerList(published, false) : std::string();
        env.settings.m_ClientVersionUrl = site.PublishClientVersion(OperatorSite::ClientVersionText(
            "1", testsupport::Md5Text("launcher v1"), "http://127.0.0.1:1/l.exe", lists));
        RecordingEngine engine;
        HeadlessHost host(engine);
        PostMessageW(host.GetHandle(), kMsgStartUpdate, 0, 0);
        // The passes end differently, one with a list and the other with a message box, so the
        // wait accepts either.
        ASSERT_TRUE(Pump([&] { return !ListsShown(host).empty() || !env.boxes.Shown().empty(); }));
        EXPECT_EQ(host.CountStage(UpdateStage::ClientVersion, true), 1u);
        // The log line belongs to the launcher check made while a server list is loaded, so it is
        // missing when no list arrives.
        EXPECT_EQ(env.LogCount(L"子包，使用ClientVersion中的md5判断是否需要更新"), namesLists ? 1u : 0u);
        if (namesLists) {
            EXPECT_EQ(ListsShown(host)[0].listText, published.Text());
        } else {
            EXPECT_EQ(host.CountStage(UpdateStage::ServerList, false), 1u);
            EXPECT_EQ(engine.Downloads().m_lastResult.load(), 286);
        }
    }
}

} // namespace
} // namespace updatetest
