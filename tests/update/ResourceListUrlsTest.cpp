/*
 * Feeds address lists separated by ';' to the URL builders and compares the whole result. The
 * builders work from their arguments alone, so tables of inputs are enough. Each resulting piece
 * ends in ';', the last one too, and an empty list gives an empty text.
 */
#include "update/ResourceListUrls.h"

#include <gtest/gtest.h>

namespace {

TEST(ResourceListUrls, VersionListAndClientFileBasesFollowTheUpdateInformation) {
    struct Case {
        const char* list;
        const char* versionLists;
        const char* bases;
    } cases[] = {
        {"http://a/windows/UpdateInfo.XML;http://b/windows_beta/3/UpdateInfo.XML",
         "http://a/windows/full.txt;http://b/windows_beta/3/full.txt;", "http://a/windows;http://b/windows_beta/3;"},
        // An address with a trailing '/': that '/' does not count.
        {"http://a/res/", "http://a/full.txt;", "http://a;"},
        // An address without any other '/' is its own folder.
        {"UpdateInfo.XML", "UpdateInfo.XML/full.txt;", "UpdateInfo.XML;"},
        // An empty entry still gives a version list piece, but no base.
        {"http://a/w/UpdateInfo.XML;;", "http://a/w/full.txt;/full.txt;", "http://a/w;"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(BuildVersionFileUrlsFrom(c.list), c.versionLists);
        EXPECT_EQ(BuildClientFileBaseUrlsFrom(c.list), c.bases);
    }
}

// The ids "0", "-1" and "" count as unset and fall back to the configured one. All trailing
// slashes of a base are removed, as "res//" shows.
TEST(ResourceListUrls, AgentListTakesTheServersResourceIdUnlessItIsUnset) {
    struct Case {
        const char* miniclient;
        const char* configId;
        const char* serverId;
        const char* expected;
    } cases[] = {
        {"http://r/res", "5", "12", "http://r/res/UserResource/12/filelist.txt;"},
        {"http://r/res//", "5", "0", "http://r/res/UserResource/5/filelist.txt;"},
        {"http://r/res;http://s/x/", "5", "-1", "http://r/res/UserResource/5/filelist.txt;http://s/x/UserResource/5/filelist.txt;"},
        {"http://r/res", "5", "", "http://r/res/UserResource/5/filelist.txt;"},
        {"", "5", "12", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.miniclient);
        EXPECT_EQ(BuildAgentResourceListUrlsFrom(c.miniclient, c.configId, c.serverId), c.expected);
    }
}

TEST(ResourceListUrls, ExtraListLiesInTheAreaFolderOfEachBase) {
    // The second base ends in '/', the first does not; both get exactly one before the area.
    EXPECT_EQ(BuildExtraResourceListUrlsFrom("http://u/extra;http://v/extra/", "101"),
              "http://u/extra/101/filelist.txt;http://v/extra/101/filelist.txt;");
    EXPECT_EQ(BuildExtraResourceListUrlsFrom("", "101"), "");
}

} // namespace
