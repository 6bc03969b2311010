#pragma once
// A thin owner of an open file with 64-bit positions.
#include <cstdint>
#include <string>

constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

class CWinFile {
public:
    // With a path, opens that existing file for reading and writing at once (not truncated).
    explicit CWinFile(const std::wstring& path = L"");
    ~CWinFile();
    CWinFile(const CWinFile&) = delete;
    CWinFile& operator=(const CWinFile&) = delete;

    // `access` is GENERIC_READ and/or GENERIC_WRITE. With `truncate` the opened file starts empty.
    bool Open(const std::wstring& path, bool create, bool truncate, uint32_t access);
    void Close();
    // The new position, or -1 when closed or on failure.
    int64_t Seek(int64_t distance, uint32_t method);
    // The position; -1 on failure; 4294967295 (the 32-bit invalid position) when no file is open.
    int64_t Tell() const;
    // True when open and the position is at the end of the file.
    bool IsEof() const;

    bool IsOpen() const { return m_Handle >= 0; }
    // The file descriptor for reads and writes (-1 when closed).
    int Handle() const { return m_Handle; }
    const std::wstring& Path() const { return m_Path; }

private:
    std::wstring m_Path;
    int m_Handle = -1;
    int32_t m_Unused1 = 0;
    int32_t m_Unused2 = 0;
};
