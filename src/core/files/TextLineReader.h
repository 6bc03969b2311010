#pragma once
// Loads a whole text file and hands it out line by line. A line ends at CR LF, a lone CR or a lone LF;
// the end of the file ends the last line, and a final line break adds no empty line.
#include <string>
#include <string_view>

class CTextLineReader {
public:
    // False when the file is missing, refused or cannot be read (ReadFileWithin with the bound of lists); an
    // empty file loads but yields no lines.
    bool LoadFile(const std::wstring& path);
    // The next line without its terminator; false when not loaded or at the end.
    bool ReadLine(std::string& line);
    // The same line as a view into the loaded text, valid until the next LoadFile or the reader's end.
    bool ReadLine(std::string_view& line);
    // Starts again at the first line of the loaded text.
    void Rewind() { m_Position = 0; }

private:
    bool m_Loaded = false;
    std::string m_Text;
    size_t m_Position = 0;
};
