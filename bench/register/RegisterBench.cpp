// Registration requests against the loopback registration server with concurrent clients, in one run:
// (a) the whole request road (query enciphered per request, exchange, reply handling and its box),
// (b) the exchange alone with one enciphered frame, and (c) a plain C client doing the same exchange.
// Checks that every request is answered and prints the rates, peak RSS, resident memory and open descriptors
// before and after, so growth shows.
//
// Usage: bench_register [requests (default 1000)] [clients (default 50)]
#include "core/files/ResourceBytes.h"
#include "core/settings/TextTable.h"
#include "core/text/DesChunkCipher.h"
#include "platform/msg/MessageBox.h"
#include "platform/msg/Window.h"
#include "register/RegisterRequest.h"
#include "support/RegistrationServer.h"
#include "support/TempDir.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long ResidentKiB() {
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1; // the iterator's own descriptor
}

// Counts the boxes of successful registrations instead of showing them.
class CountingBoxes : public platform::MessageBoxPresenter {
public:
    int Show(const platform::MessageBoxRequest& request) override {
        if (request.text == GetLangText(23)) {
            ++registered;
        }
        return IDOK;
    }
    std::atomic<int> registered{0};
};

struct GoneWindow : platform::WindowObject {
    GoneWindow() : handle(CreateHandle()) { DestroyWindow(handle); }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    HWND handle;
};

// Runs `requests` calls of `one` spread over `clients` threads; returns the seconds taken.
double RunConcurrently(int requests, int clients, const std::function<void()>& one) {
    std::atomic<int> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            while (next.fetch_add(1) < requests) {
                one();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const char* name, int answered, int requests, double seconds) {
    std::printf("%-34s %5d/%d answered  %8.3f s  %9.0f requests/s\n", name, answered, requests, seconds,
                requests / seconds);
}

} // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 50;
    LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML"));
    auto boxes = std::make_shared<CountingBoxes>();
    platform::SetMessageBoxPresenter(boxes);

    testsupport::RegistrationServer server("1");
    server.SetKeepRequests(false);
    const std::string query = "mod=register&regtype=1&UserName=player01&Password=abc12345&Password2=abc12345&gid=12"
                              "&Question=q&Answer=a&truename=%D5%C5%C8%FD&idcardnumber=&SafeEmail=a%40b%2Ecn"
                              "&SafeMobile=13800138000&mac=0a%2D1b%2D2c%2D3d%2D4e%2D5f&subpackageid=3";
    // The form and background window are gone before the requests run: what the requests post to them must be
    // freed by the requests themselves.
    GoneWindow form;
    GoneWindow background;
    auto registerOnce = [&] {
        auto job = std::make_unique<RegisterJob>();
        job->form = form.handle;
        job->background = background.handle;
        job->texts = {"http://reg.example/r?gid=12", server.Address(), "1", query};
        RunRegisterRequest(std::move(job));
    };

    // Warm up (thread stacks, allocator arenas, the cipher's provider) so that growth afterwards is real growth.
    RunConcurrently(clients, clients, registerOnce);
    boxes->registered = 0;
    const int serverBefore = server.requestCount();
    while (server.activeConnections() != 0) {
        std::this_thread::yield();
    }
    const int fdsBefore = OpenDescriptors();
    const long residentBefore = ResidentKiB();
    const long peakBefore = PeakRssKiB();

    const double roadSeconds = RunConcurrently(requests, clients, registerOnce);
    const int roadAnswered = boxes->registered.load();

    std::string payload(2 * query.size() + 128, '\0');
    const int written = DesEncryptToBase64(reinterpret_cast<const unsigned char*>(query.data()), query.size(),
                                           payload.data(), payload.size());
    payload.resize(static_cast<size_t>(std::max(written, 0)));
    const auto frame = BuildRequestFrame(kRegisterCommand, payload.data(), payload.size());
    std::atomic<int> exchangeAnswered{0};
    const double exchangeSeconds = RunConcurrently(requests, clients, [&] {
        auto copy = frame;
        if (SendRecvPacket("127.0.0.1", std::to_string(server.port()), copy.data(), copy.size()) == "1") {
            ++exchangeAnswered;
        }
    });

    // The server in this process closes its side of the last connections just after the clients have their replies.
    while (server.activeConnections() != 0) {
        std::this_thread::yield();
    }
    const int fdsAfter = OpenDescriptors();
    const long residentAfter = ResidentKiB();
    const long peakAfter = PeakRssKiB();

    // The plain C client, against the same server with the same frame.
    testsupport::TempDir temp;
    const auto frameFile = temp / "frame.bin";
    std::ofstream(frameFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    const std::string port = std::to_string(server.port());
    const std::string frameText = frameFile.string();
    const std::string count = std::to_string(requests);
    const std::string clientCount = std::to_string(clients);
    char* arguments[] = {const_cast<char*>(PLAIN_CLIENT_PATH),   const_cast<char*>(port.c_str()),
                         const_cast<char*>(frameText.c_str()),   const_cast<char*>(count.c_str()),
                         const_cast<char*>(clientCount.c_str()), nullptr};
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, PLAIN_CLIENT_PATH, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof(buffer))) > 0;) {
        output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    if (spawned == 0) {
        waitpid(child, &status, 0);
    }
    int plainAnswered = 0;
    double plainSeconds = 0;
    std::sscanf(output.c_str(), "answered %d seconds %lf", &plainAnswered, &plainSeconds);

    std::printf("%d requests, %d concurrent clients, loopback server in this process\n", requests, clients);
    Report("whole request road (ours)", roadAnswered, requests, roadSeconds);
    Report("exchange only (ours)", exchangeAnswered.load(), requests, exchangeSeconds);
    Report("plain C client, same exchange", plainAnswered, requests, plainSeconds > 0 ? plainSeconds : 1e-9);
    std::printf("server read %d whole requests in the three measured runs\n", server.requestCount() - serverBefore);
    std::printf("open descriptors  before %d  after %d\n", fdsBefore, fdsAfter);
    std::printf("resident memory   before %ld KiB  after %ld KiB\n", residentBefore, residentAfter);
    std::printf("peak RSS          before %ld KiB  after %ld KiB\n", peakBefore, peakAfter);
    platform::SetMessageBoxPresenter(nullptr);
    const bool allAnswered = roadAnswered == requests && exchangeAnswered == requests && plainAnswered == requests;
    return allAnswered && fdsAfter == fdsBefore ? 0 : 1;
}
