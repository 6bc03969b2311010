/*
 * Drives CHttps against a local HTTPS server and checks both what the client returns and what the
 * server saw arrive. The fixture makes the process-wide CA setting trust the server's own CA, and
 * a second TrustCa inside a test can override that for a while. One response field, code, carries
 * the outcome: 0 for success, otherwise an HTTP status or a libcurl error. Header parsing is
 * tested apart from any transfer, on raw text.
 */
#include "net/Https.h"
#include "net/CurlGlobal.h"
#include "support/HttpTestServer.h"
#include "support/RawHttpServer.h"
#include "support/TestCa.h"

#include <curl/curl.h>
#include <json/json.h>

#include <gtest/gtest.h>

namespace {

using testsupport::HttpTestServer;
using testsupport::SharedTestCa;

// A parse failure is recorded but does not stop the test, so the caller goes on with whatever
// value results; the text is printed with the failure.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

// Trusts one CA for the HTTPS requests of a test and restores the previous setting afterwards.
class TrustCa {
public:
    // The old path is read in the initialiser list, before the body overwrites it. Guards may nest
    // as long as they end in reverse order, since each puts back what it found.
    explicit TrustCa(const testsupport::TestCa& ca) : m_previous(net::CurlGlobal::Instance().CaFile()) {
        net::CurlGlobal::Instance().SetCaFile(ca.caFile().string());
    }
    ~TrustCa() { net::CurlGlobal::Instance().SetCaFile(m_previous); }

private:
    std::string m_previous;
};

// A JSON service over HTTPS: GET and POST on "/api", a 404 page on "/missing".
class HttpsServiceTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the CA is trusted before the server starts
    // and the old setting returns only after the server is gone.
    HttpsServiceTest() : m_trust(SharedTestCa()), server(&SharedTestCa()) {
        server.AddFile("/api", R"({"state":"1","mergetoserverid":"42"})");
        server.AddPostReply("/api", R"({"state":"1","result":"ok"})", "application/json");
        server.AddStatus("/missing", 404, "<h1>no such page</h1>");
    }
    std::string Base() const { return server.Url(""); }

private:
    TrustCa m_trust;

protected:
    HttpTestServer server;
};

TEST_F(HttpsServiceTest, GetAndPostCarryJsonBothWays) {
    CHttps client(Base());

    auto get = client.Get("/api");
    EXPECT_EQ(get->code, 0);
    // The server wraps the number in quotes, so it is compared as text.
    EXPECT_EQ(ParseJson(get->body)["mergetoserverid"].asString(), "42");
    EXPECT_NE(get->rawHeaders.find("HTTP/1.1 200"), std::string::npos);
    EXPECT_EQ(get->headers["Content-Length"], std::to_string(get->body.size()));
    // With no headers of its own the client announces JSON.
    auto seen = server.Requests().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
    EXPECT_EQ(seen.Header("accept"), "*/*");

    Json::Value request;
    request["account"] = "玩家";
    request["n"] = 3;
    auto post = client.Post("/api", Json::FastWriter().write(request));
    EXPECT_EQ(post->code, 0);
    EXPECT_EQ(ParseJson(post->body)["result"].asString(), "ok");
    seen = server.Requests().back();
    EXPECT_EQ(seen.method, "POST");
    Json::Value received = ParseJson(seen.body);
    EXPECT_EQ(received["account"].asString(), "玩家");
    EXPECT_EQ(received["n"].asInt(), 3);

    // An empty body turns the request into a GET of the stored path.
    auto empty = client.Post("");
    EXPECT_EQ(empty->code, 0);
    EXPECT_EQ(server.Requests().back().method, "GET");
    // The path is the one left by the earlier calls on this same client object, so a fresh client
    // would not do here.
    EXPECT_EQ(server.Requests().back().path, "/api");
}

TEST_F(HttpsServiceTest, CallersHeadersReplaceTheDefaults) {
    CHttps client(Base());
    client.Headers()["Content-Type"] = "application/x-www-form-urlencoded";
    // An empty value means the header is left out of the request altogether, not sent with an
    // empty value.
    client.Headers()["X-Skip"] = "";

    client.Post("/api", "a=1");
    client.Get("/api");
    auto requests = server.Requests();
    // This must be an ASSERT because requests[0] is read below.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& seen : requests) {
        EXPECT_EQ(seen.Header("Content-Type"), "application/x-www-form-urlencoded") << seen.method;
        EXPECT_FALSE(seen.HasHeader("X-Skip")) << seen.method;
    }
    EXPECT_EQ(requests[0].body, "a=1");
}

TEST_F(HttpsServiceTest, FailuresAreReportedInTheCode) {
    auto missing = CHttps(Base()).Get("/missing");
    // An HTTP error keeps its page: the status goes into code and the body is still delivered,
    // unlike the transport failures below.
    EXPECT_EQ(missing->code, 404);
    EXPECT_EQ(missing->body, "<h1>no such page</h1>");

    auto refused = CHttps("http://127.0.0.1:" + std::to_string(testsupport::RefusedPort())).Get("/");
    EXPECT_EQ(refused->code, CURLE_COULDNT_CONNECT);
    EXPECT_TRUE(refused->body.empty());

    // Only web requests go out; other schemes are refused before any transfer.
    auto file = CHttps("file:///etc/hostname").Get("");
    EXPECT_EQ(file->code, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(file->body.empty());
}

TEST_F(HttpsServiceTest, ServerOfAnotherCaIsRefused) {
    testsupport::TestCa otherCa;
    // Declared after otherCa, so the fixture's CA path is restored before otherCa is destroyed.
    TrustCa trustOther(otherCa);
    auto refused = CHttps(Base()).Get("/api");
    EXPECT_EQ(refused->code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_TRUE(refused->body.empty());
    // The certificate is rejected during the TLS handshake, before the client sends a request, so
    // the server has none to record.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpsHeadersTest, ParseHeadersKeepsNamedValuesOnly) {
    struct Case {
        const char* raw;
        std::map<std::string, std::string> expected;
    };
    // Only CRLF ends a line: a lone \n stays in the value, and a last line without CRLF is
    // dropped. The first colon splits, so the URL keeps its own colons. "X-Name  :  v" loses the
    // blanks around the colon, but a name or value made only of blanks is kept as it is. Lines
    // without a colon, a name or a value are skipped, and the later of two equal names wins.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Name  :  v\r\n\r\n", {{"Content-Length", "5"}, {"X-Name", "v"}}},
        {"", {}},
        {"Empty:\r\n:novalue\r\nnocolon\r\n", {}},
        {"A: 1\r\nA: 2\r\n", {{"A", "2"}}},
        {"A: 1\nB: 2\r\n", {{"A", "1\nB: 2"}}},
        {"A: 1\r\nTail: no end", {{"A", "1"}}},
        {"  : x\r\nK:   \r\n", {{"  ", "x"}, {"K", "   "}}},
        {"Url: http://h/p\r\n", {{"Url", "http://h/p"}}},
    };
    for (const auto& c : cases) {
        CHttps::Response response;
        response.rawHeaders = c.raw;
        CHttps::ParseHeaders(response);
        EXPECT_EQ(response.headers, c.expected) << c.raw;
    }
}

} // namespace
