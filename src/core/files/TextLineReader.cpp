/*
 * Holds the whole file in one string and cuts lines from it by moving a single offset forward; the
 * view overload does the cutting and the string overload copies its result.
 */
#include "core/files/TextLineReader.h"

#include "core/files/FileUtil.h"

#include <emmintrin.h>

namespace {

// The first CR or LF in [from, end), or end. Sixteen bytes per step: lists are megabytes of short lines.
const char* FindLineBreak(const char* from, const char* end) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // Bit n of the mask stands for byte n, so the lowest set bit is the earliest break: breaks
        // at bytes 3 and 9 give 0x208, and the result is from + 3.
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (hits != 0)
            return from + __builtin_ctz(static_cast<unsigned>(hits));
    }
    // Fewer than 16 bytes remain, and a full load could read past the end.
    while (from < end && *from != '\r' && *from != '\n')
        ++from;
    return from;
}

} // namespace

bool CTextLineReader::LoadFile(const std::wstring& path) {
    m_Position = 0;
    m_Loaded = ReadFileWithin(path, kListFileLimit, m_Text);
    return m_Loaded;
}

bool CTextLineReader::ReadLine(std::string_view& line) {
    const size_t size = m_Text.size();
    if (!m_Loaded || m_Position >= size)
        return false;
    const char* text = m_Text.data();
    const size_t end = static_cast<size_t>(FindLineBreak(text + m_Position, text + size) - text);
    line = std::string_view(text + m_Position, end - m_Position);
    m_Position = end;
    if (m_Position < size) {
        // CR LF is skipped as a pair; otherwise its LF would come back as an extra empty line.
        if (text[m_Position] == '\r' && m_Position + 1 < size && text[m_Position + 1] == '\n')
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
