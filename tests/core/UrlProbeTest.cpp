#include "core/web/UrlProbe.h"
#include "core/web/CurlEasy.h"
#include "platform/os/Browser.h"
#include "support/HttpTestServer.h"
#include "support/TestCa.h"
#include "support/WaitUntil.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A socket bound to a loopback port: listening without ever accepting (the kernel completes the handshake,
// then nothing answers), or only bound so that the port refuses connections. The port stays bound either way:
// a released port could be taken by a server of a test running in parallel.
class RawPort {
public:
    explicit RawPort(bool listening) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (listening)
            listen(m_fd, 8);
    }
    ~RawPort() {
        if (m_fd >= 0)
            close(m_fd);
    }
    std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/"; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class UrlProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("page", "text/html"); });
        m_server.Get("/partial", [](const httplib::Request&, httplib::Response& r) {
            r.status = 206;
            r.set_content("pa", "text/html");
        });
        m_server.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/ok", 302); });
        m_server.Get("/gone", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/ok", 301); });
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        m_server.Get("/broken", [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the loop runs would be lost and leave the loop running for ever.
        ASSERT_TRUE(testsupport::WaitUntil([this] { return m_server.is_running(); }));
        m_previous = platform::SetBrowserLauncher([this](const std::string& url) {
            std::lock_guard lock(m_lock);
            m_opened.push_back(url);
            m_changed.notify_all();
            return true;
        });
    }
    void TearDown() override {
        // Choosers started by a test end with it, as the launcher's clean-up ends them: none may hand an
        // address to the real browser afterwards, or still run when the program exits.
        StopUrlChoosers();
        platform::SetBrowserLauncher(m_previous);
        m_server.stop();
        m_thread.join();
    }
    std::wstring Url(const std::wstring& path) const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + path; }
    std::string Narrow(const std::wstring& url) const { return std::string(url.begin(), url.end()); }

    // The first address handed to the browser, waiting for the chooser thread.
    std::string WaitOpened() {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return !m_opened.empty(); });
        return m_opened.empty() ? std::string() : m_opened.front();
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    platform::BrowserLauncher m_previous;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_opened;
};

TEST_F(UrlProbeTest, ProbeAcceptsOnlyAnsweringStatuses) {
    RawPort refused(false);
    const struct {
        std::wstring url;
        bool answers;
    } cases[] = {
        {Url(L"/ok"), true},    {Url(L"/partial"), true},     {Url(L"/moved"), true},
        {Url(L"/gone"), false}, {Url(L"/missing"), false},    {Url(L"/broken"), false},
        {refused.Url(), false}, {L"ftp://127.0.0.1/", false}, {L"file:///etc/hostname", false},
        {L"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeUrl(c.url), c.answers) << std::string(c.url.begin(), c.url.end());
}

// A certificate from an authority this machine does not trust still shows that the server is there; a TLS
// handshake that fails for another reason (no TLS at all) does not.
TEST_F(UrlProbeTest, UntrustedCertificateCountsAsAnswering) {
    testsupport::TestCa ca;
    testsupport::HttpTestServer tls(&ca);
    tls.AddFile("/ok", "page");
    const std::string https = tls.Url("/ok");
    EXPECT_TRUE(ProbeUrl(std::wstring(https.begin(), https.end())));
    EXPECT_FALSE(ProbeUrl(L"https://127.0.0.1:" + std::to_wstring(m_port) + L"/ok"));
}

// With the configured CA bundle the certificate verifies, so the probe sees the real status: a missing page
// no longer passes as "the server is there".
TEST_F(UrlProbeTest, ProbeVerifiesAgainstTheConfiguredCaBundle) {
    testsupport::TestCa ca;
    testsupport::HttpTestServer tls(&ca);
    tls.AddFile("/ok", "page");
    tls.AddStatus("/missing", 404, "gone");
    const std::string ok = tls.Url("/ok"), missing = tls.Url("/missing");
    EXPECT_TRUE(ProbeUrl(std::wstring(missing.begin(), missing.end()))) << "untrusted: answers";

    web::SetCurlCaFile(ca.caFile().string());
    EXPECT_TRUE(ProbeUrl(std::wstring(ok.begin(), ok.end())));
    EXPECT_FALSE(ProbeUrl(std::wstring(missing.begin(), missing.end())));
    web::SetCurlCaFile("");
}

TEST_F(UrlProbeTest, FirstAnsweringMirrorWinsOverRefusingAndStallingOnes) {
    RawPort refused(false);
    RawPort stalled(true);
    OpenFirstReachableUrl(new std::wstring(refused.Url() + L";" + stalled.Url() + L"; ;" + Url(L"/ok")));
    EXPECT_EQ(WaitOpened(), Narrow(Url(L"/ok")));
}

TEST_F(UrlProbeTest, FirstAddressIsOpenedWhenNoMirrorAnswers) {
    RawPort refused(false);
    const struct {
        std::wstring list;
        std::wstring opened;
    } cases[] = {
        {L" \t" + Url(L"/missing") + L" ;;" + refused.Url(), Url(L"/missing")}, // pieces trimmed, empty ones skipped
        {Url(L"/broken"), Url(L"/broken")},                                     // a single address is opened anyway
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(m_lock);
            m_opened.clear();
        }
        OpenUrlInBrowser(c.list, true); // returns at once; the choice runs on its own thread
        EXPECT_EQ(WaitOpened(), Narrow(c.opened));
    }
}

TEST_F(UrlProbeTest, OnlyWebAddressesReachTheBrowser) {
    const std::wstring refusedTexts[] = {L"file:///etc/passwd",  L"/usr/bin/xterm", L"--help",
                                         L"javascript:alert(1)", L"http://a/\nb",   L"http://"};
    for (const std::wstring& text : refusedTexts)
        OpenUrlInBrowser(text, false);
    OpenUrlInBrowser(L"", false);
    OpenUrlInBrowser(L"HTTPS://example.test/pay?x=1", false);
    std::lock_guard lock(m_lock);
    EXPECT_EQ(m_opened, std::vector<std::string>{"HTTPS://example.test/pay?x=1"});
}

} // namespace
