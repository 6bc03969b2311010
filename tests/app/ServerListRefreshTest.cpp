// The server-list refresh of the command line (refresh folder in the environment, no arguments): the list comes
// from the settings' mirrors, or from the mirrors the area list picks for this machine, first or after a failure.
#include "app/OrvanceApp.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/UpdateSetting.h"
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

// One row of the table: which source serves, which is asked first, and how many requests each must
// then get. areaListRequests also counts the fetches of the list that the area list points to, as
// each reading of the area list leads to one such fetch.
struct RefreshCase {
    const char* name;
    bool ownMirrorServes; // the settings' mirror publishes a list
    bool backupFirst;     // m_UseBakListFirst
    int ownMirrorRequests;
    int areaListRequests;
};

// All three cases must end with the same list on disk, so the request counts are what tells the
// routes apart.
TEST(ServerListRefresh, BackupListFirstOrAfterTheOwnMirrorsFailed) {
    // The address services refuse, so the area list picks by the machine key alone.
    std::string previousServices[DynUserInfoMgr::kServiceCount];
    for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i) {
        // The service addresses live in a global object shared with other tests, so the old ones
        // are kept and put back at the end.
        previousServices[i] = g_DynUserInfoMgr.ServiceUrl(i);
        g_DynUserInfoMgr.SetServiceUrl(i, "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/");
    }
    // "MACKEY" is the key of the second entry in the area list below. The first entry, "other",
    // leads to a page the site does not have, so picking it would fail the case.
    testsupport::ScopedMachineIdentity machine([](MachineIdentityRecord& values) { values.MacEncoded = "MACKEY"; });
    const std::wstring previousFolder = GetProgramFolder();
    const std::string list = testsupport::FullServerList().Text();
    const std::string holder = Unmask(kMaskedAreaGroupHolder);

    const RefreshCase cases[] = {
        {"backup list first", true, true, 0, 1},
        {"backup list after the own mirror failed", false, false, 1, 1},
        {"own mirror serves", true, false, 1, 0},
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        testsupport::HttpTestServer site;
        // Without this file the own mirror has nothing to serve, which forces the change to the
        // backup list.
        if (c.ownMirrorServes)
            site.AddFile("/grp/oemserverlist.xml", list);
        // The address carries the group holder in place of a folder. The request is expected at
        // /grp/list.xml, so the holder has to be replaced by "grp", the folder that the own
        // mirror's address has too.
        site.AddFile("/area.dat", testsupport::ContainerOf("other:" + site.Url("/nowhere.xml") + "\r\nMACKEY:" +
                                                           site.Url("/" + holder + "/list.xml")));
        site.AddFile("/grp/list.xml", list);

        CUpdateSetting settings;
        settings.m_strOemSvrlstUrl = site.Url("/grp/oemserverlist.xml");
        // The blank in front and the line break behind check that the address is still usable with
        // white space around it.
        settings.m_BakList = " " + site.Url("/area.dat") + "\r\n";
        settings.m_UseBakListFirst = c.backupFirst;
        ASSERT_TRUE(settings.m_ClassInfo.SaveFile((dir / "settings.xml").wstring()));

        COrvanceApp app;
        const char* argv[] = {"Vudazezore.exe"};
        app.SetArguments(1, argv);
        app.m_strAppDir = dir.wide();
        SetProgramFolder(dir.wide());
        app.m_strSettingXml = testsupport::ReadFile(dir / "settings.xml");
        app.m_strSvrListRefreshDir = (dir / "lists").wstring() + L"/";

        // FALSE means the start-up ends here: a refresh run writes its list and opens no window.
        EXPECT_EQ(app.ParseCommandLine(), FALSE);
        EXPECT_EQ(testsupport::ReadFile(dir / "lists" / "LoginServerList.xml"), list);
        EXPECT_EQ(site.CountRequests("/grp/oemserverlist.xml"), c.ownMirrorRequests);
        EXPECT_EQ(site.CountRequests("/area.dat"), c.areaListRequests);
        EXPECT_EQ(site.CountRequests("/grp/list.xml"), c.areaListRequests);
        app.ExitInstance();
    }
    SetProgramFolder(previousFolder);
    for (int i = 0; i < DynUserInfoMgr::kServiceCount; ++i)
        g_DynUserInfoMgr.SetServiceUrl(i, previousServices[i]);
}

} // namespace
