/*
 * Runs single transfers through RunTransfer against local servers and compares the recorded
 * events, the final code and the bytes on disk. HttpTestServer answers properly by path, while a
 * RawHttpServer misbehaves in one chosen way. A final code is 0, one of the kDl codes or a libcurl
 * CURLE code. The rule behind many of the tests is that the target changes only when a transfer
 * succeeds, so they start with an old copy or an empty folder and look at what is left there.
 */
#include "net/HttpClient.h"

#include "NetTestUtil.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The size is repeated as literal text in the first test ("FileSize: 50000"), so changing it here
// means changing it there too.
const std::string kBody = PatternBytes(0, 50000);

TEST(HttpClient, SuccessReportsStartSizeProgressAndOneFinalEventLast) {
    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    TempDir dir;
    // Neither `sub` nor `dir` exists yet, so the transfer has to create both levels.
    const auto run = RunTransfer(server.Url("/file.bin"), (dir / "sub/dir/file.bin").wstring());

    // The checks below call front() and back(), which are undefined on an empty list.
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.front().code, kDlStarted);
    EXPECT_EQ(run.events.front().text, "HttpClient Start.");
    const auto sizes = run.Of(kEventInfo, kDlFileSize);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].value, static_cast<int64_t>(kBody.size()));
    EXPECT_EQ(sizes[0].text, "FileSize: 50000");
    // How many progress events arrive depends on how the data is split up, so only the last one is
    // pinned: it must carry the full size.
    const auto progress = run.Of(kEventInfo, kDlProgress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().value, static_cast<int64_t>(kBody.size()));
    // The text prints the byte count with six decimals although the value itself is an integer.
    EXPECT_EQ(progress.back().text, "Recv Bytes: 50000.000000");
    EXPECT_EQ(run.events.back().type, kEventSuccess);
    EXPECT_EQ(run.Of(kEventSuccess, 0).size() + run.Of(kEventFailure, 0).size(), 1u);
    EXPECT_EQ(run.finalCode, 0);
    EXPECT_EQ(ReadFile(dir / "sub/dir/file.bin"), kBody) << "missing folders are created";
}

// One fault of a server and what the transfer makes of it: the final code and the file left behind.
struct FaultCase {
    const char* name;
    // A function, because the table is built before the server it needs; it is called with that
    // server when the case runs.
    std::function<std::string(HttpTestServer&)> url;
    // A set, because a connection reset in the middle of a body can surface in libcurl as either
    // of two codes.
    std::set<int> codes;
    // True when the target must hold exactly kBody at the end.
    bool bodyInFile;
    // Only the stall waits for the low-speed limit; a short limit on the other cases could end a transfer that a
    // loaded machine merely delays.
    bool stalls = false;
};

TEST(HttpClient, ServerFaultsEndWithTheirCodeAndNeverStoreAnErrorPage) {
    RawHttpServer shortBody(RawHttpServer::Fault::ShortBody, kBody);
    RawHttpServer reset(RawHttpServer::Fault::ResetMidBody, PatternBytes(0, 4 << 20));
    RawHttpServer stall(RawHttpServer::Fault::Stall, kBody);
    // Two redirects succeed and three fail, which places the limit at 2. The gzip case expects
    // kBody itself, so the decoded bytes are what gets stored. Local file addresses are refused
    // both when given directly and when reached through a redirect.
    const FaultCase cases[] = {
        {"plain", [](HttpTestServer& s) { return s.Url("/file.bin"); }, {0}, true},
        {"404", [](HttpTestServer& s) { return s.Url("/missing"); }, {kDlNotFound}, false},
        {"500", [](HttpTestServer& s) { return s.Url("/broken"); }, {kDlUnknownStatus}, false},
        {"redirect 1 hop", [](HttpTestServer& s) { return s.Url("/r1"); }, {0}, true},
        {"redirect 2 hops", [](HttpTestServer& s) { return s.Url("/r2"); }, {0}, true},
        {"redirect 3 hops", [](HttpTestServer& s) { return s.Url("/r3"); }, {CURLE_TOO_MANY_REDIRECTS}, false},
        {"redirect to file://",
         [](HttpTestServer& s) { return s.Url("/to-file"); },
         {CURLE_UNSUPPORTED_PROTOCOL},
         false},
        {"file:// URL",
         [](HttpTestServer&) { return std::string("file:///etc/hostname"); },
         {CURLE_UNSUPPORTED_PROTOCOL},
         false},
        {"gzip", [](HttpTestServer& s) { return s.Url("/gzip"); }, {0}, true},
        {"chunked", [](HttpTestServer& s) { return s.Url("/chunked"); }, {0}, true},
        {"refused",
         [](HttpTestServer&) { return "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/f"; },
         {CURLE_COULDNT_CONNECT},
         false},
        {"short body", [&](HttpTestServer&) { return shortBody.Url("/f"); }, {CURLE_PARTIAL_FILE}, false},
        {"reset mid-body",
         [&](HttpTestServer&) { return reset.Url("/f"); },
         {CURLE_RECV_ERROR, CURLE_PARTIAL_FILE},
         false},
        {"stall", [&](HttpTestServer&) { return stall.Url("/f"); }, {CURLE_OPERATION_TIMEDOUT}, false, true},
    };
    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    server.AddStatus("/missing", 404, "<html>not here</html>");
    server.AddStatus("/broken", 500, "<html>oops</html>");
    server.AddRedirectChain("/r1", 1, "/file.bin");
    server.AddRedirectChain("/r2", 2, "/file.bin");
    server.AddRedirectChain("/r3", 3, "/file.bin");
    // The last argument of a chain is its final address, which may also be an absolute one outside
    // this server.
    server.AddRedirectChain("/to-file", 1, "file:///etc/hostname");
    server.AddGzipFile("/gzip", kBody);
    server.AddChunkedFile("/chunked", kBody);

    // A transfer that stays below 1000 bytes a second for 1 second ends with
    // CURLE_OPERATION_TIMEDOUT.
    HttpClientOptions quickStall;
    quickStall.lowSpeedLimit = 1000;
    quickStall.lowSpeedTimeSec = 1;
    for (const auto& c : cases) {
        // A new folder for each case, so a file stored by an earlier success cannot be mistaken
        // for this one's result.
        TempDir dir;
        const auto run =
            RunTransfer(c.url(server), (dir / "out.bin").wstring(), c.stalls ? quickStall : HttpClientOptions{});
        EXPECT_TRUE(c.codes.count(run.finalCode)) << c.name << " ended with " << run.finalCode;
        EXPECT_EQ(run.events.back().type, run.finalCode == 0 ? kEventSuccess : kEventFailure) << c.name;
        // For a failed case the comparison below proves only that the complete body is absent; the
        // search for "<html>" is what rules out a stored error page.
        const std::string stored = ReadFile(dir / "out.bin");
        if (c.bodyInFile)
            EXPECT_EQ(stored, kBody) << c.name;
        else
            EXPECT_NE(stored, kBody) << c.name;
        EXPECT_EQ(stored.find("<html>"), std::string::npos) << c.name << ": an error page became the file";
    }
}

// A download over a good copy replaces it only when it succeeds; whatever fails leaves the copy as it was and
// nothing beside it.
// Transfers one after another on one handle (as a download worker runs them): each starts from the handle's
// fresh rules, so an error answer or an aborted transfer leaves nothing behind for the next one.
TEST(HttpClient, TransfersOnOneReusedHandleStayApart) {
    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    server.AddFile("/other.bin", "other");
    TempDir dir;
    // The handle is owned here and only lent to RunTransfer, which must leave it usable for the
    // next step.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    ASSERT_NE(handle, nullptr);
    struct Step {
        std::string path;
        int code;
        const char* body; // null: no file
    };
    // Errors and successes alternate, and a short body follows a long one, so a status, size or
    // buffer kept from the previous step would show. In a step with code 0, a null body stands for
    // kBody.
    const Step steps[] = {
        {"/missing", kDlNotFound, nullptr},
        {"/file.bin", 0, nullptr},
        {"/other.bin", 0, "other"},
        {"/missing", kDlNotFound, nullptr},
        {"/file.bin", 0, nullptr},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        // Each step has its own target, so the existence check cannot see the file of an earlier
        // step.
        const fs::path target = dir / ("out" + std::to_string(i));
        const auto run = RunTransfer(server.Url(steps[i].path), target.wstring(), {}, handle.get());
        EXPECT_EQ(run.finalCode, steps[i].code) << i;
        if (steps[i].code != 0)
            EXPECT_FALSE(fs::exists(target)) << i;
        else
            EXPECT_EQ(ReadFile(target), steps[i].body ? std::string(steps[i].body) : kBody) << i;
    }
    // Exactly the two steps that name the path: no hidden retry and no repeated request.
    EXPECT_EQ(server.CountRequests("/file.bin"), 2);
}

// Every row begins with the same old copy. The success row is the counterpart: it shows that the
// copy does get replaced when nothing fails, so the other rows do not pass merely because the
// target is never written.
TEST(HttpClient, FailedTransferLeavesTheExistingTargetAsItWas) {
    RawHttpServer shortBody(RawHttpServer::Fault::ShortBody, kBody);
    RawHttpServer stall(RawHttpServer::Fault::Stall, kBody);
    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    server.AddStatus("/missing", 404, "<html>not here</html>");
    HttpClientOptions quickStall;
    quickStall.lowSpeedLimit = 1000;
    quickStall.lowSpeedTimeSec = 1;
    const struct {
        const char* name;
        std::string url;
        HttpClientOptions options;
        int code;
        std::string after;
    } cases[] = {
        {"404", server.Url("/missing"), {}, kDlNotFound, "good copy"},
        {"short body", shortBody.Url("/f"), {}, CURLE_PARTIAL_FILE, "good copy"},
        {"stall", stall.Url("/f"), quickStall, CURLE_OPERATION_TIMEDOUT, "good copy"},
        {"success", server.Url("/file.bin"), {}, 0, kBody},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "out.bin", "good copy");
        const auto run = RunTransfer(c.url, (dir / "out.bin").wstring(), c.options);
        EXPECT_EQ(run.finalCode, c.code) << c.name;
        EXPECT_EQ(ReadFile(dir / "out.bin"), c.after) << c.name;
        // Counts the entries of the folder. The target itself is one, so a leftover temporary file
        // would make it 2.
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()), {});
        EXPECT_EQ(entries, 1) << c.name << ": a temporary file was left behind";
    }
}

TEST(HttpClient, SmallRedirectStubPageIsStoredAsServed) {
    // Stubs are ordinary success pages naming the next address; the download queue reads and follows them.
    const std::string stub = "<html><!-- launcher redirect --><a url=\"http://127.0.0.1/next.bin\"></a></html>";
    HttpTestServer server;
    // The same kind of markup as the error pages above, but with status 200: the status decides
    // whether a page is stored, not its content.
    server.AddStatus("/stub", 200, stub);
    TempDir dir;
    const auto run = RunTransfer(server.Url("/stub"), (dir / "stub.html").wstring());
    EXPECT_EQ(run.finalCode, 0);
    EXPECT_EQ(ReadFile(dir / "stub.html"), stub);
}

TEST(HttpClient, SizeComesFromTheFinalResponseOnly) {
    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    server.AddRedirectChain("/r1", 1, "/file.bin");
    server.AddChunkedFile("/chunked", kBody);
    TempDir dir;

    // Two responses arrive here, the 302 and the file. One size event with 50000 means that the
    // headers of the first did not count.
    const auto redirected = RunTransfer(server.Url("/r1"), (dir / "a").wstring());
    const auto sizes = redirected.Of(kEventInfo, kDlFileSize);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].value, static_cast<int64_t>(kBody.size()));
    // Reported as an info event, so a bad status in the middle of a redirect does not end the
    // transfer.
    EXPECT_EQ(redirected.Of(kEventInfo, kDlBadStatus).size(), 1u) << "the 302 block is reported, not stored";

    const auto chunked = RunTransfer(server.Url("/chunked"), (dir / "b").wstring());
    // A chunked response has no Content-Length, so no size is reported. Users of the events cannot
    // rely on a size event before success.
    EXPECT_TRUE(chunked.Of(kEventInfo, kDlFileSize).empty());
    EXPECT_EQ(chunked.finalCode, 0);
}

TEST(HttpClient, HttpsVerifiesThePeerAgainstTheConfiguredCa) {
    const TestCa& ca = SharedTestCa();
    HttpTestServer server(&ca);
    server.AddFile("/file.bin", kBody);
    TempDir dir;

    // The server's certificate comes from the test CA, so it verifies only when that CA is named
    // in the options.
    HttpClientOptions trusted;
    trusted.caFile = ca.caFile().string();
    const auto ok = RunTransfer(server.Url("/file.bin"), (dir / "ok").wstring(), trusted);
    EXPECT_EQ(ok.finalCode, 0);
    EXPECT_EQ(ReadFile(dir / "ok"), kBody);

    // Same server and file, but default options: the TLS handshake fails, and nothing of the body
    // reaches the target.
    const auto untrusted = RunTransfer(server.Url("/file.bin"), (dir / "bad").wstring());
    EXPECT_EQ(untrusted.finalCode, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(ReadFile(dir / "bad"), "");
}

// A redirect keeps the rule of the address it came from: from https only to https, whether the server answers
// 302 or publishes a redirect page; from plain http either way. The refused ones never reach the plain server.
TEST(HttpClient, RedirectFromHttpsIsNeverFollowedToPlainHttp) {
    const TestCa& ca = SharedTestCa();
    HttpTestServer secure(&ca);
    HttpTestServer plain;
    secure.AddFile("/file.bin", kBody);
    plain.AddFile("/file.bin", kBody);
    // The chain ends at an absolute address of the plain server, which is the step down from https
    // that must be refused.
    secure.AddRedirectChain("/302-to-http", 1, plain.Url("/file.bin"));
    secure.AddFile("/page-to-http", RedirectPage(plain.Url("/file.bin")));
    // A path without a host stays on the secure server, so this hop keeps https.
    secure.AddRedirectChain("/302-to-https", 1, "/file.bin");
    secure.AddFile("/page-to-https", RedirectPage(secure.Url("/file.bin")));
    plain.AddRedirectChain("/302-to-https", 1, secure.Url("/file.bin"));
    plain.AddFile("/page-to-http", RedirectPage(plain.Url("/file.bin")));
    // The first two rows step down from https by a 302 and by a page, and both fail. The next two
    // stay on https, and the last two start from plain http, where a move to https and a move to
    // http both succeed.
    const struct {
        std::string url;
        int result;
    } cases[] = {
        {secure.Url("/302-to-http"), CURLE_UNSUPPORTED_PROTOCOL},
        {secure.Url("/page-to-http"), CURLE_UNSUPPORTED_PROTOCOL},
        {secure.Url("/302-to-https"), 0},
        {secure.Url("/page-to-https"), 0},
        {plain.Url("/302-to-https"), 0},
        {plain.Url("/page-to-http"), 0},
    };
    HttpClientOptions trusted;
    trusted.caFile = ca.caFile().string();
    for (const auto& c : cases) {
        TempDir dir;
        // With an old copy in place, a refused redirect must leave it untouched, and a followed
        // one must replace it.
        WriteFile(dir / "out.bin", "good copy");
        const auto run = RunTransfer(c.url, (dir / "out.bin").wstring(), trusted);
        EXPECT_EQ(run.finalCode, c.result) << c.url;
        EXPECT_EQ(ReadFile(dir / "out.bin"), c.result == 0 ? kBody : "good copy") << c.url;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << c.url;
    }
    // Only the last case fetched the plain server's file.
    EXPECT_EQ(plain.CountRequests("/file.bin"), 1);
}

TEST(HttpClient, BadArgumentsAndUnwritableTargetsFailWithoutTraffic) {
    HttpTestServer server;
    server.AddFile("/file.bin", kBody);
    TempDir dir;
    // A regular file standing where a folder would be needed, so the path below it cannot be
    // created.
    WriteFile(dir / "plainfile", "x");

    const auto noUrl = RunTransfer("", (dir / "a").wstring());
    // The error is the only event: no start event comes before it.
    ASSERT_EQ(noUrl.events.size(), 1u);
    EXPECT_EQ(noUrl.events[0].code, kDlBadUrl);
    EXPECT_EQ(noUrl.events[0].text, "URL Is Error.");
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));

    const auto noPath = RunTransfer(server.Url("/file.bin"), L"");
    ASSERT_EQ(noPath.events.size(), 1u);
    EXPECT_EQ(noPath.finalCode, kDlNoTargetName);
    // The name is empty, which leaves two blanks in a row in the text.
    EXPECT_EQ(noPath.events[0].text, "Save File Name:  Is Invalid");

    const std::string blocked = (dir / "plainfile/inside.bin").string();
    const auto cannotCreate = RunTransfer(server.Url("/file.bin"), std::filesystem::path(blocked).wstring());
    EXPECT_EQ(cannotCreate.finalCode, kDlCannotCreate);
    // Only the last event is checked here, because others may precede a failure to open the
    // target.
    EXPECT_EQ(cannotCreate.events.back().text, "OpenFile " + blocked + " failed");
    // Two of the three calls had a valid address, so the target is checked and opened before any
    // request goes out.
    EXPECT_EQ(server.CountRequests("/file.bin"), 0);
}

TEST(HttpClient, FailedDiskWriteFailsTheTransfer) {
    HttpTestServer server;
    server.AddGeneratedFile("/big.bin", 4 << 20);
    // /dev/full is a Linux device that can be opened but fails each write as if the disk were
    // full. The error therefore appears while data arrives, and libcurl reports it as
    // CURLE_WRITE_ERROR.
    const auto run = RunTransfer(server.Url("/big.bin"), L"/dev/full");
    EXPECT_EQ(run.finalCode, CURLE_WRITE_ERROR);
}

// A server that never stops sending: the transfer ends once the body passes the size the task gives, or the
// ceiling of the options when it gives none, whether or not the server announced a length; the old copy stays
// and nothing is left beside it.
TEST(HttpClient, EndlessBodyStopsAtItsSizeBound) {
    // Announces 1 TiB. The shift needs a 64-bit operand, since 1 << 40 would overflow an int.
    RawHttpServer hugeLength(RawHttpServer::Fault::Endless, PatternBytes(0, 4096), int64_t{1} << 40);
    RawHttpServer noLength(RawHttpServer::Fault::Endless, PatternBytes(0, 4096));
    HttpClientOptions ceiling;
    // A ceiling of 1 MiB, passed in all three rows. A listed size of 7000 is the tighter bound;
    // only the row with 0 falls back to the ceiling.
    ceiling.maxBodyBytes = 1 << 20;
    const struct {
        const char* name;
        // A reference, since two rows share one server.
        RawHttpServer& server;
        int64_t listedSize;
    } cases[] = {
        {"listed size, huge length announced", hugeLength, 7000},
        {"listed size, no length", noLength, 7000},
        {"no listed size: the ceiling", noLength, 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "out.bin", "good copy");
        const auto run = RunTransfer(c.server.Url("/f"), (dir / "out.bin").wstring(), ceiling, nullptr, c.listedSize);
        EXPECT_EQ(run.finalCode, kDlTooLarge) << c.name;
        EXPECT_EQ(ReadFile(dir / "out.bin"), "good copy") << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << c.name;
    }
    // A body of exactly its listed size is whole.
    HttpTestServer server;
    server.AddFile("/exact", kBody);
    TempDir dir;
    // The bound itself is still allowed: 50000 bytes with a listed size of 50000 succeed, and only
    // more than that is too large.
    EXPECT_EQ(RunTransfer(server.Url("/exact"), (dir / "x").wstring(), {}, nullptr, kBody.size()).finalCode, 0);
}

// Header names are matched in any letter case (HTTP/2 sends them in lower case): the size still arrives.
TEST(HttpClient, LowerCaseHeaderNamesStillGiveTheFileSize) {
    RawHttpServer server(RawHttpServer::Fault::LowerCase, kBody);
    TempDir dir;
    const auto run = RunTransfer(server.Url("/f"), (dir / "out.bin").wstring());
    EXPECT_EQ(run.finalCode, 0);
    // The size event depends on finding the length header, so a case-sensitive match would leave
    // this list empty.
    const auto sizes = run.Of(kEventInfo, kDlFileSize);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].value, static_cast<int64_t>(kBody.size()));
    EXPECT_EQ(ReadFile(dir / "out.bin"), kBody);
}

TEST(HttpClient, CanonicalizePathMakesAbsoluteSlashPaths) {
    // Covers a parent step, backslashes, repeated slashes, and an absolute path, which ignores the
    // base.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a/b/../c.txt", L"/base/a/c.txt"},
        {L"a\\b\\c.txt", L"/base/a/b/c.txt"},
        {L"a//b///c", L"/base/a/b/c"},
        {L"/abs/./x", L"/abs/x"},
    };
    // Copies each pair on purpose: CanonicalizePath rewrites its second argument in place, and the
    // table is const.
    for (auto [path, expected] : cases) {
        EXPECT_TRUE(CanonicalizePath(L"/base", path));
        EXPECT_EQ(path, expected);
    }
}

} // namespace
