#pragma once
// Reader of ".pz" patch packages (layout in PatchPackFormat.h): applies a package with an index to a folder, or
// extracts a single-file package to a file. Every failure returns false and, unless noted, stores the reason in
// the patch last-error text (PatchLastError.h). Files written before a failure stay as written.
#include "core/files/WinFile.h"
#include "core/text/Md5.h"
#include "update/formats/PatchPackFormat.h"

#include <cstdint>
#include <memory>
#include <string>

class CPatchPackFile {
public:
    CPatchPackFile() = default;
    ~CPatchPackFile();
    CPatchPackFile(const CPatchPackFile&) = delete;
    CPatchPackFile& operator=(const CPatchPackFile&) = delete;

    // Opens the package, reads its header and checks its magic, method and package digest, then allocates the
    // 4 MiB output and 8 MiB input buffers. False when any of that fails (no text when allocation fails).
    bool Open(const std::wstring& packagePath);
    // Applies a package with an index to `folder`: creates folders, writes the stored files, deletes what the
    // delete lines name. Paths that would lead outside `folder` stop the application (logged). False without a
    // text for a single-file package. Closes the package before returning.
    bool ApplyToDir(const std::wstring& packagePath, const std::wstring& folder);
    // The same as ApplyToDir.
    bool Extract(const std::wstring& packagePath, const std::wstring& folder);
    // Installs one package: one with an index is applied to `target` as a folder (created first); a single file
    // is written to `target` and checked against its recorded MD5. A single-file package without any chunk, or
    // whose first chunk is not a file's start, fails and leaves `target` untouched.
    bool Unpack(const std::wstring& packagePath, const std::wstring& target);
    // Forgets the header and closes the file; frees the buffers when asked.
    void Close(bool freeBuffers);

private:
    enum class HeaderRead { Read, Nothing, Partial };

    bool CheckPackageMd5(const std::wstring& packagePath);
    // Compares the digest of the `size` bytes written with the recorded one; an empty file is not checked.
    bool CheckContentMd5(const unsigned char digest[kMd5DigestSize], uint64_t size);
    bool ApplyIndex(const std::string& index, const std::wstring& folder);
    // Writes the chain that starts with `header` (already read) to `target`. On return `header` holds the last
    // chunk header read: the start of the next chain, or the chain's last chunk at the end of the package.
    // When `contentMd5` is given it receives the MD5 of the bytes written; m_LastWritten holds their count.
    bool ExtractChainToFile(PackChunkHeader& header, const std::wstring& target, unsigned char* contentMd5);
    bool ReadChainToMemory(const PackChunkHeader& first, std::string& text);
    // Reads and decodes the data of one chunk into `out` (kPackMaxRawChunk bytes).
    bool DecodeChunk(const PackChunkHeader& header, unsigned char* out);
    HeaderRead ReadChunkHeader(PackChunkHeader& header);
    bool ReadExact(void* bytes, size_t count);
    bool AtEnd() const;

    unsigned char m_Header[kPackHeaderSize] = {};
    PackMethod m_Method = PackMethod::Unknown;
    CWinFile m_File;
    int64_t m_FileSize = 0;
    std::unique_ptr<unsigned char[]> m_Out;
    std::unique_ptr<unsigned char[]> m_SpareOut; // the second buffer of a file being written
    uint64_t m_LastWritten = 0;
    std::unique_ptr<unsigned char[]> m_In;
};
