// libcurl 7.88 (Debian 12) opens its connections, its DNS-over-HTTPS probes and the wake-up socket pair of every
// handle without close-on-exec, and has no option for the pair or the probes. WebKit starts its processes with
// every descriptor that lacks the flag, so they kept the launcher's connections open. The program's own socket
// and socketpair, which the dynamic loader binds before the C library's, add the flag to calls from libcurl;
// every other caller gets the system call as it asked (WebKit hands one end of its own pairs to its processes).
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool CalledFromLibcurl(const void* returnAddress) {
    Dl_info info{};
    return dladdr(returnAddress, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "/libcurl") != nullptr;
}

} // namespace

extern "C" int socket(int domain, int type, int protocol) {
    if (CalledFromLibcurl(__builtin_return_address(0)))
        type |= SOCK_CLOEXEC;
    return static_cast<int>(syscall(SYS_socket, domain, type, protocol));
}

extern "C" int socketpair(int domain, int type, int protocol, int pair[2]) {
    if (CalledFromLibcurl(__builtin_return_address(0)))
        type |= SOCK_CLOEXEC;
    return static_cast<int>(syscall(SYS_socketpair, domain, type, protocol, pair));
}
