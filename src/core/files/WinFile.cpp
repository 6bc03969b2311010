/*
 * Wraps one POSIX descriptor behind Windows-style access flags and seek methods. Open first closes
 * what was held and stores the handle and path only after every step has succeeded, so a failed
 * Open leaves the object closed. The position belongs to the descriptor, so reads and writes made
 * through Handle() also move what Tell and IsEof see.
 */
#include "core/files/WinFile.h"

#include "core/text/TextConv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CWinFile::CWinFile(const std::wstring& path) {
    if (!path.empty())
        Open(path, false, false, GENERIC_READ | GENERIC_WRITE);
}

CWinFile::~CWinFile() {
    Close();
}

bool CWinFile::Open(const std::wstring& path, bool create, bool truncate, uint32_t access) {
    Close();
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) != 0 && (access & GENERIC_WRITE) != 0)
        flags |= O_RDWR;
    else if ((access & GENERIC_WRITE) != 0)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (create)
        flags |= O_CREAT;
    const int fd = open(WideToUtf8(path).c_str(), flags, 0644);
    if (fd < 0)
        return false;
    // Truncating needs write access: ftruncate fails on a read-only descriptor, and then Open
    // fails too.
    if (truncate && ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    m_Handle = fd;
    m_Path = path;
    return true;
}

void CWinFile::Close() {
    if (m_Handle >= 0)
        close(m_Handle);
    m_Handle = -1;
    m_Path.clear();
    m_Unused1 = 0;
    m_Unused2 = 0;
}

int64_t CWinFile::Seek(int64_t distance, uint32_t method) {
    if (m_Handle < 0)
        return -1;
    // Any method other than FILE_END or FILE_CURRENT counts from the start.
    const int whence = method == FILE_END ? SEEK_END : method == FILE_CURRENT ? SEEK_CUR : SEEK_SET;
    const off_t position = lseek(m_Handle, static_cast<off_t>(distance), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t CWinFile::Tell() const {
    if (m_Handle < 0)
        return 4294967295LL;
    const off_t position = lseek(m_Handle, 0, SEEK_CUR);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

bool CWinFile::IsEof() const {
    if (m_Handle < 0)
        return false;
    struct stat info {};
    if (fstat(m_Handle, &info) != 0)
        return false;
    // Only an exact match counts: after seeking to 10 in a 5-byte file this is false.
    return Tell() == static_cast<int64_t>(info.st_size);
}
