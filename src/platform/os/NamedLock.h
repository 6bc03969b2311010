#pragma once
// Stand-in for named mutexes: a lock (flock) on a lock file named after the mutex name. Names that begin with
// "Global\" lock a file in the machine-wide lock folder, others in the user's runtime folder. The kernel drops
// the lock when the holder ends in any way, a crash or SIGKILL included, so a dead holder never blocks a name.
#include <string>

namespace platform {

enum class NamedLockState {
    Held,          // this object holds the name
    HeldElsewhere, // another holder (another process, or another object of this one) has it
    Failed,        // the lock file could not be made or opened
    Released,      // this object held the name and gave it up
};

class NamedLock {
public:
    explicit NamedLock(const std::wstring& name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    NamedLockState state() const { return m_state; }
    bool held() const { return m_state == NamedLockState::Held; }
    // Gives the name up at once (also done by the destructor).
    void Release();
    // Lets programs started afterwards with inherited descriptors share the held lock (an inheritable handle,
    // see ShareWithStartedPrograms): the name then stays taken until the last holder ends, and Release here only
    // drops this process's share. False when the name is not held.
    bool ShareWithChildren();

private:
    int m_fd = -1;
    bool m_shared = false; // handed to programs started with inherited descriptors
    NamedLockState m_state = NamedLockState::Failed;
};

// A name as one safe file name: letters, digits, '-' and '_' stay, every other byte of its UTF-8 form becomes
// "%XX". Different names never share a file, and no name can climb out of the lock folder.
std::string SafeFileName(const std::wstring& name);
// The lock file of a mutex name: "Global\" names in MachineLockDir(), others ("Local\" dropped) in RuntimeDir().
std::string LockFilePath(const std::wstring& name);

} // namespace platform
