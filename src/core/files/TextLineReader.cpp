#include "core/files/TextLineReader.h"

#include "core/files/WinFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool CTextLineReader::LoadFile(const std::wstring& path) {
    m_Loaded = false;
    m_Buffer.clear();
    m_Size = 0;
    m_Position = 0;
    CWinFile file;
    if (!file.Open(path, false, false, GENERIC_READ))
        return false;
    struct stat info {};
    if (fstat(file.Handle(), &info) != 0)
        return false;
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size != 0) {
        std::string buffer(static_cast<size_t>(size), '\0');
        size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t got = read(file.Handle(), buffer.data() + done, buffer.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        // A file that shrank while it was read, or a failed read, loads nothing rather than half a list.
        if (done != buffer.size())
            return false;
        m_Buffer = std::move(buffer);
    }
    m_Size = size;
    m_Loaded = true;
    return true;
}

bool CTextLineReader::ReadLine(std::string& line) {
    if (!m_Loaded || m_Position >= m_Buffer.size())
        return false;
    // A plain scan: find_first_of would search the two-character set once per byte of the file.
    size_t end = m_Position;
    while (end < m_Buffer.size() && m_Buffer[end] != '\r' && m_Buffer[end] != '\n')
        ++end;
    line.assign(m_Buffer, m_Position, end - m_Position);
    m_Position = end;
    if (m_Position < m_Buffer.size()) {
        if (m_Buffer[m_Position] == '\r' && m_Position + 1 < m_Buffer.size() && m_Buffer[m_Position + 1] == '\n')
            ++m_Position;
        ++m_Position;
    }
    return true;
}
