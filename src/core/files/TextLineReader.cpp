#include "core/files/TextLineReader.h"

#include "core/files/WinFile.h"

#include <cerrno>
#include <emmintrin.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first CR or LF in [from, end), or end. Sixteen bytes per step: lists are megabytes of short lines.
const char* FindLineBreak(const char* from, const char* end) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (hits != 0)
            return from + __builtin_ctz(static_cast<unsigned>(hits));
    }
    while (from < end && *from != '\r' && *from != '\n')
        ++from;
    return from;
}

} // namespace

bool CTextLineReader::LoadFile(const std::wstring& path) {
    m_Loaded = false;
    m_Buffer.reset();
    m_Size = 0;
    m_Position = 0;
    CWinFile file;
    if (!file.Open(path, false, false, GENERIC_READ))
        return false;
    struct stat info {};
    if (fstat(file.Handle(), &info) != 0)
        return false;
    const auto size = static_cast<size_t>(info.st_size);
    if (size != 0) {
        std::unique_ptr<char[]> buffer(new char[size]);
        size_t done = 0;
        while (done < size) {
            const ssize_t got = read(file.Handle(), buffer.get() + done, size - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        // A file that shrank while it was read, or a failed read, loads nothing rather than half a list.
        if (done != size)
            return false;
        m_Buffer = std::move(buffer);
    }
    m_Size = size;
    m_Loaded = true;
    return true;
}

bool CTextLineReader::ReadLine(std::string_view& line) {
    if (!m_Loaded || m_Position >= m_Size)
        return false;
    const char* text = m_Buffer.get();
    const size_t end = static_cast<size_t>(FindLineBreak(text + m_Position, text + m_Size) - text);
    line = std::string_view(text + m_Position, end - m_Position);
    m_Position = end;
    if (m_Position < m_Size) {
        if (text[m_Position] == '\r' && m_Position + 1 < m_Size && text[m_Position + 1] == '\n')
            ++m_Position;
        ++m_Position;
    }
    return true;
}

bool CTextLineReader::ReadLine(std::string& line) {
    std::string_view view;
    if (!ReadLine(view))
        return false;
    line.assign(view);
    return true;
}
