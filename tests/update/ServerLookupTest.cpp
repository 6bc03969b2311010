/*
 * Answers which server a start should really go to, where its update information lives and which
 * resource folder it uses. Most of this is tested as plain functions over small tables, with the
 * merge question passed in as a callback. The real question to the web service is asked over HTTPS
 * against a loopback server, and its answer goes through the same reply rules that the table of
 * JSON bodies checks. An answer of 0 means no merge throughout.
 */
#include "update/MergedServer.h"
#include "update/ServerLookup.h"

#include "net/CurlGlobal.h"
#include "support/HttpTestServer.h"
#include "support/TestCa.h"

#include <gtest/gtest.h>

namespace {

LoginSvrInfo Server(const std::string& id, const std::string& realareaid) {
    LoginSvrInfo server;
    server.id = id;
    server.realareaid = realareaid;
    return server;
}

TEST(ServerLookupTest, FindServerByIdSkipsRecordsWithoutArea) {
    // The first record has the wanted id but an empty area, so the search goes on to the second.
    // The result points into the caller's vector and is valid only as long as that vector is
    // unchanged.
    const std::vector<LoginSvrInfo> list = {Server("5", ""), Server("5", "12"), Server("6", "13")};
    EXPECT_EQ(FindServerById(list, 5), &list[1]);
    EXPECT_EQ(FindServerById(list, 7), nullptr);
    EXPECT_EQ(FindServerById(list, 0), nullptr);
    EXPECT_EQ(FindServerById(list, -5), nullptr);
}

TEST(ServerLookupTest, StartFollowsAMergeOnlyWhenTheAnswerNamesAnotherServer) {
    const std::vector<LoginSvrInfo> list = {Server("12", "12"), Server("15", "15")};
    struct Case {
        int answer;
        const LoginSvrInfo* expected;
    };
    // 0 and the server's own id both keep the selected entry. An answer that is not in the list,
    // such as 99, gives null instead of falling back to the selected one.
    for (const Case& c : {Case{15, &list[1]}, Case{0, &list[0]}, Case{12, &list[0]}, Case{99, nullptr}}) {
        SCOPED_TRACE(c.answer);
        int asked = -1;
        EXPECT_EQ(ResolveStartServer(&list, 0, [&](int n) { asked = n; return c.answer; }), c.expected);
        EXPECT_EQ(asked, 12);
    }
    // Index 2 is one past the end. The list and index are checked before the callback is used,
    // which is why an empty one will do here.
    EXPECT_EQ(ResolveStartServer(&list, 2, {}), nullptr);
    EXPECT_EQ(ResolveStartServer(&list, -1, {}), nullptr);
    EXPECT_EQ(ResolveStartServer(nullptr, 0, {}), nullptr);
}

TEST(ServerLookupTest, TestClientFolderReplacesWindowsInThePathOnly) {
    struct Case {
        std::string list, clientverno, expected;
    };
    // An empty or "0" number changes nothing. Otherwise each "windows" folder in the path gets the
    // beta folder and the number, even twice in one address, while a host name containing the word
    // is left alone. An empty list falls back to the configured address, which stays unchanged
    // even with number 17.
    const std::vector<Case> cases = {
        {"http://a/x/windows/", "", "http://a/x/windows/"},
        {"http://a/x/windows/", "0", "http://a/x/windows/"},
        {"http://a/x/windows/", "17", "http://a/x/windows_beta/17/"},
        {"http://a/windows/windows/;http://b/windows/", "5",
         "http://a/windows_beta/5/windows_beta/5/;http://b/windows_beta/5/"},
        {"http://windows.example/up/windows/", "3", "http://windows.example/up/windows_beta/3/"},
        {"", "17", "http://config/windows/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list + " " + c.clientverno);
        EXPECT_EQ(GetUpdateInfoUrl("http://config/windows/", c.list, c.clientverno), c.expected);
    }
}

TEST(ServerLookupTest, ResourceDirTakesOnlyOnePlainFolderName) {
    std::string dir = "kept";
    EXPECT_TRUE(MakeServerResourceDir("res7", dir));
    EXPECT_EQ(dir, "\\res7\\");
    for (const char* bad : {"", "..", "a/b", "a\\b", "c:"}) {
        // Filled in beforehand to show that a rejected name leaves the caller's value untouched.
        dir = "kept";
        EXPECT_FALSE(MakeServerResourceDir(bad, dir)) << bad;
        EXPECT_EQ(dir, "kept");
    }
}

TEST(MergedServerTest, ReplyFormsAndTheirAnswers) {
    struct Case {
        const char* body;
        int expected;
    };
    // The state must be the string "1", not the number, while the id must not be a string. A
    // fraction is cut off (12.9 gives 12), true counts as 1 and negative ids pass through.
    // 4294967296 is 2 to the power of 32, too large for a 32-bit int, and gives 0 like the
    // malformed replies.
    const std::vector<Case> cases = {
        {R"({"state":"1","mergetoserverid":1203})", 1203},
        {R"({"state":1,"mergetoserverid":1203})", 0},
        {R"({"state":"1","mergetoserverid":"1203"})", 0},
        {R"({"state":"0","mergetoserverid":1203})", 0},
        {R"({"state":"1","mergetoserverid":-4})", -4},
        {R"({"state":"1","mergetoserverid":12.9})", 12},
        {R"({"state":"1","mergetoserverid":true})", 1},
        {R"({"state":"1","mergetoserverid":null})", 0},
        {R"({"state":"1","mergetoserverid":[5]})", 0},
        {R"({"state":"1","mergetoserverid":4294967296})", 0},
        {R"({"state":"1"})", 0},
        {"<html>busy</html>", 0},
        {"[1,2]", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMergedServerReply(c.body), c.expected) << c.body;
}

// The lookup against a loopback HTTPS service that the test CA vouches for.
class MergedServerHttpsTest : public ::testing::Test {
protected:
    MergedServerHttpsTest() : previousCa(net::CurlGlobal::Instance().CaFile()), server(&testsupport::SharedTestCa()) {
        // The CA file is a process-wide setting, so the destructor puts the previous one back for
        // the tests that follow.
        net::CurlGlobal::Instance().SetCaFile(testsupport::SharedTestCa().caFile().string());
    }
    ~MergedServerHttpsTest() override { net::CurlGlobal::Instance().SetCaFile(previousCa); }

    std::string previousCa;
    testsupport::HttpTestServer server;
};

TEST_F(MergedServerHttpsTest, AsksForTheServerAndReadsTheAnswer) {
    server.AddFile("/gameserverapi.do", R"({"state":"1","mergetoserverid":1203})");
    EXPECT_EQ(QueryMergedServer(server.Url(""), 1201), 1203);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/gameserverapi.do");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].Header("accept"), "*/*");
}

TEST_F(MergedServerHttpsTest, NotFoundGivesNoMerge) {
    // The body would be a valid merge to 1203, so a result of 0 shows that the status code
    // decides.
    server.AddStatus("/gameserverapi.do", 404, R"({"state":"1","mergetoserverid":1203})");
    EXPECT_EQ(QueryMergedServer(server.Url(""), 1201), 0);
}

TEST_F(MergedServerHttpsTest, SlowServiceTimesOut) {
    // The reply is valid but comes after the query has given up; waiting for it would return 1203.
    server.AddSlowFile("/gameserverapi.do", R"({"state":"1","mergetoserverid":1203})", 6500);
    EXPECT_EQ(QueryMergedServer(server.Url(""), 1201), 0);
}

} // namespace
