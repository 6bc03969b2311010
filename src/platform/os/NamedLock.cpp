/*
 * Maps a mutex name to a lock file and tries once, without waiting, to take an exclusive flock on
 * it. The constructor prepares the folder, opens the file and locks it; the outcome is left in the
 * state. The descriptor stays open exactly while the name is held, since closing it is what gives
 * up the lock. The lock file itself stays on disk: if it were deleted, one process could hold the
 * removed file while another locks a new one of the same name.
 */
#include "platform/os/NamedLock.h"

#include "platform/os/DebugOutput.h"
#include "platform/os/Folders.h"
#include "platform/os/Spawn.h"
#include "platform/os/SystemText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const std::wstring kGlobalPrefix = L"Global\\";
const std::wstring kLocalPrefix = L"Local\\";

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The machine-wide lock folder is shared by all users: world-writable with the sticky bit, like /tmp.
bool PrepareFolder(const std::string& folder, bool shared) {
    if (!MakeDirs(folder, shared ? 01777 : 0700))
        return false;
    if (shared) {
        struct stat info {};
        // The umask may have cut bits from the new folder: 022 turns 01777 into 01755, which would
        // keep other users from creating files. Only the owner repairs this.
        if (stat(folder.c_str(), &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 07777) != 01777)
            chmod(folder.c_str(), 01777);
    }
    return true;
}

} // namespace

std::string SafeFileName(const std::wstring& name) {
    const std::string bytes = WideToSystem(name);
    std::string out;
    for (unsigned char c : bytes) {
        // '%' is escaped too, which keeps names distinct: "a/b" becomes a%2Fb, while a literal
        // "a%2Fb" becomes a%252Fb.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the ending zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string LockFilePath(const std::wstring& name) {
    if (StartsWith(name, kGlobalPrefix))
        return MachineLockDir() + "/" + SafeFileName(name.substr(kGlobalPrefix.size())) + ".lock";
    // "Local\x" and plain "x" are therefore the same lock.
    const std::wstring local = StartsWith(name, kLocalPrefix) ? name.substr(kLocalPrefix.size()) : name;
    return RuntimeDir() + "/vudazezore-" + SafeFileName(local) + ".lock";
}

NamedLock::NamedLock(const std::wstring& name) {
    const bool global = StartsWith(name, kGlobalPrefix);
    const std::string path = LockFilePath(name);
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!PrepareFolder(folder, global)) {
        OutputDebugStringW(L"named lock: cannot create folder " + SystemToWide(folder) + L"\n");
        return;
    }
    // O_NOFOLLOW: a planted symbolic link in a shared folder cannot redirect the lock to another file.
    m_fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0) {
        OutputDebugStringW(L"named lock: cannot open " + SystemToWide(path) + L": " +
                           SystemToWide(std::strerror(errno)) + L"\n");
        return;
    }
    // Others must be able to open the file to test the lock, whatever our umask.
    if (global)
        fchmod(m_fd, 0644);
    // A signal may interrupt the call, which says nothing about the lock, so it is tried again.
    int result;
    do {
        result = flock(m_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_state = NamedLockState::Held;
        return;
    }
    // errno must be read before close, which may change it.
    m_state = errno == EWOULDBLOCK ? NamedLockState::HeldElsewhere : NamedLockState::Failed;
    close(m_fd);
    m_fd = -1;
}

NamedLock::~NamedLock() {
    Release();
}

// May be called repeatedly. A lock that was never held keeps its state, so HeldElsewhere and
// Failed can still be told apart afterwards.
void NamedLock::Release() {
    if (m_fd >= 0 && m_shared)
        CloseSharedDescriptor(m_fd);
    else if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_shared = false;
    if (m_state == NamedLockState::Held)
        m_state = NamedLockState::Released;
}

bool NamedLock::ShareWithChildren() {
    if (m_state != NamedLockState::Held)
        return false;
    // The descriptor is registered once, however often this is called; Release then has to close
    // it through the matching call.
    if (!m_shared)
        ShareWithStartedPrograms(m_fd);
    m_shared = true;
    return true;
}

} // namespace platform
