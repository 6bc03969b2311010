#pragma once
// Loads a whole text file and hands it out line by line. A line ends at CR LF, a lone CR or a lone LF;
// the end of the file ends the last line, and a final line break adds no empty line.
#include <cstdint>
#include <string>

class CTextLineReader {
public:
    // False when the file cannot be opened or read; an empty file loads but yields no lines.
    bool LoadFile(const std::wstring& path);
    // The next line without its terminator; false when not loaded or at the end.
    bool ReadLine(std::string& line);

private:
    bool m_Loaded = false;
    std::string m_Buffer;
    uint64_t m_Size = 0;
    size_t m_Position = 0;
};
