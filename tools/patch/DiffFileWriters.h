#pragma once
// Makers of the two difference-file kinds: ".fz" (one zlib stream of a whole file) and ".dz" (a zip archive
// of a folder, UTF-8 names marked with flag bit 11).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Compresses `in` as one zlib stream (level 0-9) into `out`, streaming. False when a file fails.
bool WriteFzFile(const std::filesystem::path& in, const std::filesystem::path& out, int level, std::string& error);

// A zip archive built entry by entry; also makes the unusual entries the extractor must cope with.
class DzWriter {
public:
    DzWriter() = default;
    ~DzWriter();
    DzWriter(const DzWriter&) = delete;
    DzWriter& operator=(const DzWriter&) = delete;

    bool Create(const std::filesystem::path& path);
    // One entry with the name bytes as given. `utf8Flag` sets flag bit 11; `externalAttributes` holds the MS-DOS
    // attributes (0x10 a folder). False when the entry cannot be written.
    bool AddEntry(const std::string& rawName, std::string_view content, bool utf8Flag, uint32_t externalAttributes);
    // A file entry whose data is streamed from `file`.
    bool AddFileEntry(const std::string& utf8Name, const std::filesystem::path& file);
    // Writes the central directory. False when that fails.
    bool Close();

private:
    bool OpenEntry(const std::string& rawName, bool utf8Flag, uint32_t externalAttributes);

    void* m_Zip = nullptr;
};

// Zips every file and folder under `folder` (folders as "name/" entries with the folder attribute).
bool WriteDzFile(const std::filesystem::path& folder, const std::filesystem::path& out, std::string& error);
