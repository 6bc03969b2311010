#pragma once
// Writes ".pz" patch packages (layout in update/formats/PatchPackFormat.h) for operators and tests. Data is
// streamed in chunks of at most 4 MiB, so packages of any size are made with fixed buffers.
#include "update/formats/PatchPackFormat.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct PackOptions {
    PackMethod method = PackMethod::Deflate;
    int level = 5; // zlib level 0-9 for "10"; LZMA level 0-9 for "20"
};

class PatchPackWriter {
public:
    PatchPackWriter() = default;
    ~PatchPackWriter();
    PatchPackWriter(const PatchPackWriter&) = delete;
    PatchPackWriter& operator=(const PatchPackWriter&) = delete;

    // Creates (or truncates) the package and reserves its header. False when the file cannot be created.
    bool Create(const std::filesystem::path& path, const PackOptions& options);
    // Appends one chain holding `bytes`, or the whole file at `file`, under `record`. An empty input gives one
    // empty chunk. False on a read, encode or write failure.
    bool AddBytesChain(uint16_t record, std::string_view bytes);
    bool AddFileChain(uint16_t record, const std::filesystem::path& file);
    // Appends the index chain (record 0) and records its offset in the header.
    bool AddIndex(std::string_view text);
    // The extracted file's MD5 of a single-file package.
    void SetContentMd5(const unsigned char digest[16]);
    // Writes the header with the package digest and closes the file. False on a write failure.
    bool Finish();

private:
    bool WriteChunk(bool start, uint16_t record, const unsigned char* raw, size_t size);
    bool Encode(const unsigned char* raw, size_t size);

    FILE* m_File = nullptr;
    std::filesystem::path m_Path;
    PackOptions m_Options;
    unsigned char m_Header[kPackHeaderSize] = {};
    std::vector<unsigned char> m_Packed;
};

// Packs every file and folder under `folder` (in byte order of their paths) with index lines
// "/path, size, MD5, 1" (MD5 "0" for folders), then one delete line per `deletePaths` entry: "path, 0, 0, 2" for
// a path ending in '/' (a folder tree), else "path, 0, -, 2". False, with a reason, when a name holds a comma or
// a line break (the index could not say it) or a file cannot be read or written.
bool PackFolder(const std::filesystem::path& folder, const std::vector<std::string>& deletePaths,
                const PackOptions& options, const std::filesystem::path& out, std::string& error);
// Packs one file as a single-file package with its MD5 in the header.
bool PackSingleFile(const std::filesystem::path& file, const PackOptions& options, const std::filesystem::path& out,
                    std::string& error);
// Recomputes the package digest at offset 44 after the package was edited. False when it cannot be rewritten.
bool FixPackageDigest(const std::filesystem::path& package);
