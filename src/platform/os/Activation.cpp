#include "platform/os/Activation.h"

#include "platform/os/DebugOutput.h"
#include "platform/os/Folders.h"
#include "platform/os/NamedLock.h"
#include "platform/os/SystemText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr char kRequest[] = "restore\n";
constexpr char kAnswer[] = "done\n";
constexpr int kAnswerTimeoutSeconds = 5;

struct Listener {
    int socketFd = -1;
    int stopPipe[2] = {-1, -1};
    std::string path;
    std::function<void()> restore;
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
    while (line.size() < 64) {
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

void Serve(Listener* listener) {
    pollfd fds[2] = {{listener->socketFd, POLLIN, 0}, {listener->stopPipe[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const int client = accept4(listener->socketFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Only this user's own programs may bring the window up; anybody else is hung up on unheard.
        if (!FromSameUser(client)) {
            OutputDebugStringW(L"activation: a request from another user was refused\n");
            close(client);
            continue;
        }
        // A client that connects and says nothing must not block the next one for long.
        SetReceiveTimeout(client, kAnswerTimeoutSeconds);
        std::string line;
        if (ReadLine(client, line) && line == kRequest) {
            listener->restore();
            (void)!send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
        }
        close(client);
    }
}

} // namespace

std::string ActivationSocketPath(const std::wstring& instanceKey) {
    return RuntimeDir() + "/vudazezore-" + SafeFileName(instanceKey) + ".sock";
}

bool StartActivationListener(const std::wstring& instanceKey, std::function<void()> restore) {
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
    listener->socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    bool done = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1)) {
        std::string line;
        done = ReadLine(fd, line) && line == kAnswer;
    }
    close(fd);
    return done;
}

} // namespace platform
