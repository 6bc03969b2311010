#include "platform/os/Activation.h"

#include "platform/os/DebugOutput.h"
#include "platform/os/Folders.h"
#include "platform/os/NamedLock.h"
#include "platform/os/SystemText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr char kRequest[] = "restore";
constexpr char kAnswer[] = "done\n";
constexpr int kAnswerTimeoutSeconds = 5;
// A connection must deliver its whole request within this time from its acceptance, however it paces its bytes.
constexpr auto kRequestDeadline = std::chrono::seconds(2);
// Connections waiting for their request at one time; a new one pushes out the oldest.
constexpr size_t kMaxWaiting = 8;
constexpr size_t kMaxLine = 64;

using Clock = std::chrono::steady_clock;

struct Listener {
    int socketFd = -1;
    int stopPipe[2] = {-1, -1};
    std::string path;
    std::function<void(uint32_t)> restore;
    std::thread thread;
};

std::mutex g_listenerLock;
Listener* g_listener = nullptr;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c = 0;
    while (line.size() < kMaxLine) {
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        line += c;
        if (c == '\n')
            return true;
    }
    return false;
}

void SetReceiveTimeout(int fd, int seconds) {
    timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool FromSameUser(int client) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
           peer.uid == getuid();
}

// A 32-bit number of 1 to 10 digits; nothing for anything else.
std::optional<uint32_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The startup time a request line carries: "restore" alone (0) or "restore <digits>"; nothing for any other line.
std::optional<uint32_t> StartTimeOfRequest(std::string_view line) {
    if (!line.starts_with(kRequest))
        return std::nullopt;
    line.remove_prefix(sizeof kRequest - 1);
    if (line.empty())
        return 0;
    if (line.front() != ' ')
        return std::nullopt;
    return Digits(line.substr(1));
}

// A connection whose request line is still coming in.
struct Waiting {
    int fd = -1;
    std::string line;
    Clock::time_point deadline;
};

// Reads what the connection has sent so far. True when it is done with: the whole line came (and was answered
// when it was the request), it sent too much, or it hung up.
bool ReadFromWaiting(Listener* listener, Waiting& client) {
    char bytes[kMaxLine];
    for (;;) {
        const ssize_t got = recv(client.fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        if (got <= 0)
            return true;
        client.line.append(bytes, static_cast<size_t>(got));
        const size_t end = client.line.find('\n');
        if (end != std::string::npos) {
            if (const auto startTime = StartTimeOfRequest(std::string_view(client.line).substr(0, end))) {
                listener->restore(*startTime);
                (void)!send(client.fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            return true;
        }
        if (client.line.size() >= kMaxLine)
            return true;
    }
}

// Takes the connections waiting to be accepted. Only this user's own programs may bring the window up;
// anybody else is hung up on unheard.
void AcceptWaiting(Listener* listener, std::deque<Waiting>& waiting) {
    for (;;) {
        const int client = accept4(listener->socketFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!FromSameUser(client)) {
            OutputDebugStringW(L"activation: a request from another user was refused\n");
            close(client);
            continue;
        }
        if (waiting.size() >= kMaxWaiting) {
            close(waiting.front().fd);
            waiting.pop_front();
        }
        waiting.push_back({client, {}, Clock::now() + kRequestDeadline});
    }
}

// One thread serves every connection: each has its own deadline, so a client that sends slowly or not at all
// holds up neither the next one nor the listener for longer than that.
void Serve(Listener* listener) {
    std::deque<Waiting> waiting;
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{listener->socketFd, POLLIN, 0}, {listener->stopPipe[0], POLLIN, 0}});
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        for (const Waiting& client : waiting) {
            fds.push_back({client.fd, POLLIN, 0});
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(client.deadline - now).count();
            const int wait = static_cast<int>(std::max<long long>(left, 0));
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0)
            break;
        const Clock::time_point after = Clock::now();
        for (size_t i = waiting.size(); i-- > 0;) {
            Waiting& client = waiting[i];
            const bool done = (fds[i + 2].revents != 0 && ReadFromWaiting(listener, client)) ||
                              after >= client.deadline;
            if (done) {
                close(client.fd);
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (fds[0].revents != 0)
            AcceptWaiting(listener, waiting);
    }
    for (const Waiting& client : waiting)
        close(client.fd);
}

} // namespace

std::string ActivationSocketPath(const std::wstring& instanceKey) {
    return RuntimeDir() + "/vudazezore-" + SafeFileName(instanceKey) + ".sock";
}

bool StartActivationListener(const std::wstring& instanceKey, std::function<void(uint32_t)> restore) {
    std::lock_guard lock(g_listenerLock);
    if (instanceKey.empty() || !restore || g_listener != nullptr)
        return false;
    auto listener = std::make_unique<Listener>();
    listener->path = ActivationSocketPath(instanceKey);
    listener->restore = std::move(restore);
    sockaddr_un address{};
    if (!MakeAddress(listener->path, address)) {
        OutputDebugStringW(L"activation: socket path too long: " + SystemToWide(listener->path) + L"\n");
        return false;
    }
    MakeDirs(RuntimeDir(), 0700);
    // Not blocking: the listener takes every waiting connection and then goes back to its other ones.
    listener->socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener->socketFd < 0)
        return false;
    // A socket file left by a launcher that crashed answers no connection; it is replaced.
    unlink(listener->path.c_str());
    if (bind(listener->socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener->socketFd, 4) != 0 || pipe2(listener->stopPipe, O_CLOEXEC) != 0) {
        OutputDebugStringW(L"activation: cannot listen on " + SystemToWide(listener->path) + L": " +
                           SystemToWide(std::strerror(errno)) + L"\n");
        close(listener->socketFd);
        return false;
    }
    listener->thread = std::thread(Serve, listener.get());
    g_listener = listener.release();
    return true;
}

void StopActivationListener() {
    Listener* listener = nullptr;
    {
        std::lock_guard lock(g_listenerLock);
        listener = g_listener;
        g_listener = nullptr;
    }
    if (listener == nullptr)
        return;
    (void)!write(listener->stopPipe[1], "x", 1);
    listener->thread.join();
    close(listener->socketFd);
    close(listener->stopPipe[0]);
    close(listener->stopPipe[1]);
    unlink(listener->path.c_str());
    delete listener;
}

bool RequestActivation(const std::wstring& instanceKey) {
    if (instanceKey.empty())
        return false;
    sockaddr_un address{};
    if (!MakeAddress(ActivationSocketPath(instanceKey), address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    SetReceiveTimeout(fd, kAnswerTimeoutSeconds);
    std::string request = kRequest;
    if (const uint32_t startTime = StartupTimeOf(std::getenv("DESKTOP_STARTUP_ID")))
        request += " " + std::to_string(startTime);
    request += '\n';
    bool done = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::string line;
        done = ReadLine(fd, line) && line == kAnswer;
    }
    close(fd);
    return done;
}

uint32_t StartupTimeOf(const char* startupId) {
    if (startupId == nullptr)
        return 0;
    const std::string_view id = startupId;
    const size_t mark = id.rfind("_TIME");
    if (mark == std::string_view::npos)
        return 0;
    return Digits(id.substr(mark + 5)).value_or(0);
}

} // namespace platform
