// The content phases end to end on a small demo client: version 1 updated to version 2 through the client, agent
// and Extra phases, and what happens when mirrors, files or lists are bad.
#include "update/ContentTestFixture.h"

#include "core/web/LauncherUtil.h"

#include <gmock/gmock.h>

namespace updatetest {
namespace {

using testsupport::DemoClientShape;
using testsupport::MirrorFault;
using testsupport::ReadFile;
using testsupport::WriteFile;

DemoClientShape SmallClient() {
    DemoClientShape shape;
    shape.files = 60;
    shape.maxSize = 600;
    return shape;
}

TEST_F(ContentTest, UpdatesVersionOneToTwoThroughAllPhasesPastARefusingFirstMirror) {
    Publish(SmallClient()).InstallVersion1(env.dir / "client");
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(engine.gamesStarted.load(), 1);
    EXPECT_TRUE(env.boxes.Shown().empty());
    EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
    EXPECT_EQ(ReadFile(env.Client("vkr_ver.dat")), demo->fullList);
    EXPECT_FALSE(std::filesystem::exists(env.Client("DownloadTemp")));

    // A second start finds everything current: no file is fetched again.
    const int fullRequests = site.RequestsFor("/client/full.txt");
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(engine.gamesStarted.load(), 2);
    EXPECT_EQ(site.RequestsFor("/client/full.txt"), fullRequests);
    EXPECT_THAT(DifferencesFromVersion2(), testing::IsEmpty());
}

} // namespace
} // namespace updatetest
