#include "net/Https.h"

#include <curl/curl.h>
#include <httplib.h>
#include <json/json.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// A plain HTTP service on 127.0.0.1 that remembers the last request it saw.
class JsonService {
public:
    JsonService() {
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<h1>no such page</h1>", "text/html");
        });
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(m_mutex);
                m_last = req;
            }
            Json::Value reply;
            reply["state"] = "1";
            reply["method"] = req.method;
            Json::Value body;
            if (!req.body.empty() && Json::Reader().parse(req.body, body))
                reply["echo"] = body;
            res.set_header("X-Name", "v");
            res.set_content(Json::FastWriter().write(reply), "application/json");
        };
        m_server.Get("/api", record);
        m_server.Post("/api", record);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~JsonService() {
        m_server.stop();
        m_thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    httplib::Request Last() {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    httplib::Request m_last;
};

// A loopback port that nobody listens on: bound once by the system's choice, then released.
int UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

TEST(HttpsTest, GetAndPostCarryJsonBothWays) {
    JsonService service;
    CHttps client(service.Base());

    auto get = client.Get("/api");
    EXPECT_EQ(get->code, 0);
    EXPECT_EQ(ParseJson(get->body)["method"].asString(), "GET");
    EXPECT_EQ(get->headers["X-Name"], "v");
    EXPECT_NE(get->rawHeaders.find("HTTP/1.1 200"), std::string::npos);
    // With no headers of its own the client announces JSON.
    EXPECT_EQ(service.Last().get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(service.Last().get_header_value("accept"), "*/*");

    auto post = client.Post("/api", R"({"account":"玩家","n":3})");
    EXPECT_EQ(post->code, 0);
    Json::Value reply = ParseJson(post->body);
    EXPECT_EQ(reply["method"].asString(), "POST");
    EXPECT_EQ(reply["echo"]["account"].asString(), "玩家");
    EXPECT_EQ(reply["echo"]["n"].asInt(), 3);

    // An empty body turns the request into a GET of the stored path.
    auto empty = client.Post("");
    EXPECT_EQ(ParseJson(empty->body)["method"].asString(), "GET");
}

TEST(HttpsTest, CallersHeadersReplaceTheDefaults) {
    JsonService service;
    CHttps client(service.Base());
    client.Headers()["Content-Type"] = "application/x-www-form-urlencoded";
    client.Headers()["X-Skip"] = "";

    client.Post("/api", "a=1");
    auto seen = service.Last();
    EXPECT_EQ(seen.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(seen.has_header("X-Skip"));
    EXPECT_EQ(seen.body, "a=1");
}

TEST(HttpsTest, FailuresAreReportedInTheCode) {
    JsonService service;
    auto missing = CHttps(service.Base()).Get("/missing");
    EXPECT_EQ(missing->code, 404);
    EXPECT_EQ(missing->body, "<h1>no such page</h1>");

    auto refused = CHttps("http://127.0.0.1:" + std::to_string(UnusedPort())).Get("/");
    EXPECT_EQ(refused->code, CURLE_COULDNT_CONNECT);
    EXPECT_TRUE(refused->body.empty());

    // Only web requests go out; other schemes are refused before any transfer.
    auto file = CHttps("file:///etc/hostname").Get("");
    EXPECT_EQ(file->code, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(file->body.empty());
}

TEST(HttpsTest, ParseHeadersKeepsNamedValuesOnly) {
    struct Case {
        const char* raw;
        std::map<std::string, std::string> expected;
    };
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
