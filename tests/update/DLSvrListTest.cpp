/*
 * Runs CDLSvrList against a loopback HTTP server and judges it by the file left at the target and
 * by the requests the server counted. The fixture swaps process-wide state (program folder,
 * settings pointer, service addresses) for its own and puts it back afterwards. Each test fills
 * the settings first and then calls Init, after which the downloads work through
 * `downloader.mirrors`, which they share and change.
 */
#include "update/DLSvrList.h"

#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
#include "core/system/MachineIdentity.h"
#include "core/text/MaskedTexts.h"
#include "net/DynUserInfoMgr.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/ScopedMachineIdentity.h"
#include "support/ServerListFixture.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A program folder, launcher settings whose mirrors point at a loopback server, address services that refuse,
// and a known machine key for the area list.
class DLSvrListTest : public ::testing::Test {
protected:
    DLSvrListTest() {
        previousFolder = GetProgramFolder();
        SetProgramFolder(dir.wide());
        previousSettings = GetUpdateSetting();
        SetUpdateSetting(&settings);
        // Each old address is saved before it is replaced. The refusing port keeps a lookup from
        // getting an answer that would depend on the network.
        for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i) {
            previousServices[i] = g_DynUserInfoMgr.ServiceUrl(i);
            g_DynUserInfoMgr.SetServiceUrl(i, "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/");
        }
        list = testsupport::FullServerList().Text();
    }
    // The body runs before the members are destroyed, so the global settings pointer stops
    // referring to `settings` while that object still exists.
    ~DLSvrListTest() override {
        for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i)
            g_DynUserInfoMgr.SetServiceUrl(i, previousServices[i]);
        SetUpdateSetting(previousSettings);
        SetProgramFolder(previousFolder);
    }

    // The refresh as the command-line mode runs it.
    bool Refresh() {
        // Only the raw text is tested for emptiness here, so a setting of nothing but blanks still
        // counts as filled.
        std::string bakList = settings.m_BakList;
        const bool areaFirst = !bakList.empty() && settings.m_UseBakListFirst;
        if (!areaFirst && downloader.DownloadServerList(target.wstring(), downloader.mirrors))
            return true;
        // The result is not checked: an accepted area list changes the mirrors, a rejected one
        // leaves them, and the last download uses whatever they then hold.
        downloader.DownloadAreaList(downloader.tempFolder, downloader.mirrors);
        return downloader.DownloadServerList(target.wstring(), downloader.mirrors);
    }

    // Must stay ahead of `target`, which is built from it; members are initialised in the order of
    // declaration.
    testsupport::TempDir dir;
    fs::path target = dir / "out" / "LoginServerList.xml";
    testsupport::HttpTestServer server;
    CUpdateSetting settings;
    std::string list;
    std::wstring previousFolder;
    CUpdateSetting* previousSettings = nullptr;
    // "MACKEY" is the key that the area lists below put before the address meant for this machine.
    testsupport::ScopedMachineIdentity machine{[](MachineIdentityRecord& values) { values.MacEncoded = "MACKEY"; }};
    std::string previousServices[DynUserInfoMgr::kServiceCount];
    CDLSvrList downloader;
};

TEST_F(DLSvrListTest, ErrorPageIsSkippedForTheNextMirror) {
    server.AddFile("/error.xml", "<html><body>maintenance</body></html>");
    server.AddFile("/list.xml", list);
    settings.m_strOemSvrlstUrl = server.Url("/error.xml") + ";" + server.Url("/list.xml");
    downloader.Init(target.wstring());
    EXPECT_TRUE(fs::is_directory(dir / "DownloadTemp"));

    // The first mirror answers successfully with HTML, so it is the content, not the transfer,
    // that makes the download move on.
    EXPECT_TRUE(downloader.DownloadServerList(target.wstring(), downloader.mirrors));
    EXPECT_EQ(testsupport::ReadFile(target), list);
    EXPECT_EQ(server.CountRequests("/error.xml"), 1);
}

TEST_F(DLSvrListTest, FailedRunLeavesNoFile) {
    server.AddFile("/error.xml", "<html>busy</html>");
    server.AddStatus("/gone.xml", 404, "gone");
    settings.m_strOemSvrlstUrl = server.Url("/error.xml") + ";" + server.Url("/gone.xml");
    downloader.Init(target.wstring());
    // An older list is in place before the run, so the last check shows that failure also removes
    // a file that was already there.
    testsupport::WriteFile(target, "old list");
    EXPECT_FALSE(downloader.DownloadServerList(target.wstring(), downloader.mirrors));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DLSvrListTest, AreaListChosenFirstPicksTheMachinesList) {
    const std::string holder = Unmask(kMaskedAreaGroupHolder);
    // The holder stands for the folder of the configured mirror: with "/grp/oemserverlist.xml"
    // set, "/<holder>/list.xml" is requested as "/grp/list.xml".
    server.AddFile("/area.dat", testsupport::ContainerOf("other:" + server.Url("/nowhere.xml") +
                                                         "\r\nMACKEY:" + server.Url("/" + holder + "/list.xml")));
    server.AddFile("/grp/list.xml", list);
    server.AddFile("/default.xml", list);
    settings.m_strOemSvrlstUrl = server.Url("/grp/oemserverlist.xml");
    // The blank and the line break around the address must be dropped before it is requested.
    settings.m_BakList = " " + server.Url("/area.dat") + "\r\n";
    settings.m_UseBakListFirst = true;
    downloader.Init(target.wstring());

    EXPECT_TRUE(Refresh());
    EXPECT_EQ(testsupport::ReadFile(target), list);
    // No request here proves that the area list came first, not merely that it won in the end.
    EXPECT_EQ(server.CountRequests("/grp/oemserverlist.xml"), 0);
    EXPECT_EQ(server.CountRequests("/grp/list.xml"), 1);
}

TEST_F(DLSvrListTest, PlainTextAreaListsAreNotAccepted) {
    server.AddFile("/a1.dat", "MACKEY:" + server.Url("/list.xml"));
    server.AddFile("/a2.dat", "MACKEY:" + server.Url("/list.xml"));
    server.AddFile("/list.xml", list);
    settings.m_strOemSvrlstUrl = server.Url("/missing.xml");
    settings.m_BakList = server.Url("/a1.dat") + ";" + server.Url("/a2.dat");
    downloader.Init(target.wstring());

    EXPECT_FALSE(Refresh());
    EXPECT_EQ(server.CountRequests("/a1.dat"), 1);
    // The second area file is asked for because the first was turned down after arriving.
    EXPECT_EQ(server.CountRequests("/a2.dat"), 1);
    EXPECT_EQ(server.CountRequests("/list.xml"), 0);
    // Rejected area lists must not disturb the configured mirrors.
    EXPECT_EQ(downloader.mirrors.listText, server.Url("/missing.xml"));
}

TEST_F(DLSvrListTest, EmptyAreaSettingEndsOnTheUsedUpList) {
    settings.m_strOemSvrlstUrl = server.Url("/missing.xml");
    settings.m_BakList = " \t\r\n";
    downloader.Init(target.wstring());

    EXPECT_FALSE(Refresh());
    // A mirror that has been tried stays used up, so a further pass over the same list sends no
    // second request.
    EXPECT_EQ(server.CountRequests("/missing.xml"), 1);
    // The blanks pass the check in Refresh but yield no address, so no area file is stored.
    EXPECT_FALSE(fs::exists(dir / "DownloadTemp" / "BakServerList.dat"));
}

} // namespace
