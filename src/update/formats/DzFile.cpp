#include "update/formats/DzFile.h"

#include "core/files/FileUtil.h"
#include "core/files/PathUtil.h"
#include "core/files/RunnableFile.h"
#include "core/files/SafeTargetPath.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <vector>

namespace {

constexpr size_t kZipChunkSize = 256 * 1024;
constexpr unsigned long kZipUtf8NameFlag = 0x800;
constexpr unsigned long kDosDirectoryAttribute = 0x10;
constexpr size_t kEmptyArchiveSize = 22; // the end-of-central-directory record alone

// Closes the archive on every way out of the extraction.
class ZipArchiveGuard {
public:
    explicit ZipArchiveGuard(unzFile zip) : m_Zip(zip) {}
    ~ZipArchiveGuard() {
        if (m_Zip != nullptr)
            unzClose(m_Zip);
    }
    ZipArchiveGuard(const ZipArchiveGuard&) = delete;
    ZipArchiveGuard& operator=(const ZipArchiveGuard&) = delete;

private:
    unzFile m_Zip;
};

// Closes the open entry unless Close() already did, and reports the CRC check of a fully read entry.
class ZipEntryGuard {
public:
    explicit ZipEntryGuard(unzFile zip) : m_Zip(zip) {}
    ~ZipEntryGuard() {
        if (m_Open)
            unzCloseCurrentFile(m_Zip);
    }
    ZipEntryGuard(const ZipEntryGuard&) = delete;
    ZipEntryGuard& operator=(const ZipEntryGuard&) = delete;
    // UNZ_CRCERROR when the whole entry was read and its CRC differs.
    int Close() {
        m_Open = false;
        return unzCloseCurrentFile(m_Zip);
    }

private:
    unzFile m_Zip;
    bool m_Open = true;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

std::wstring EntryName(const std::string& raw, unsigned long flag) {
    if ((flag & kZipUtf8NameFlag) != 0)
        return Utf8ToWide(raw);
    return ToWide(CP_OEM437, raw);
}

bool IsFolderEntry(const std::wstring& name, unsigned long externalAttributes) {
    return (externalAttributes & kDosDirectoryAttribute) != 0 || name.back() == L'/' || name.back() == L'\\';
}

bool WriteCurrentEntry(unzFile zip, const std::wstring& target, std::vector<char>& buffer) {
    CreateDirectories(target, true);
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    ZipEntryGuard entry(zip);
    std::unique_ptr<FILE, FileCloser> out(std::fopen(WideToUtf8(target).c_str(), "wbe"));
    if (!out)
        return false;
    for (;;) {
        const int count = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (count < 0)
            return false;
        if (count == 0)
            break;
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(count), out.get()) != static_cast<size_t>(count))
            return false;
    }
    if (std::fclose(out.release()) != 0)
        return false;
    SetRunnableByContent(target);
    // Data that fails its CRC is damaged: the extraction must not report it as installed.
    return entry.Close() == UNZ_OK;
}

// minizip never finds an end record at offset 0, so it cannot open an archive that holds nothing but that
// record. Such an archive has no entries and extracts to nothing.
bool IsEmptyArchive(const std::wstring& archivePath) {
    std::unique_ptr<FILE, FileCloser> in(std::fopen(WideToUtf8(archivePath).c_str(), "rbe"));
    unsigned char record[kEmptyArchiveSize];
    if (!in || std::fread(record, 1, sizeof(record), in.get()) != sizeof(record))
        return false;
    const unsigned char emptyEnd[] = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const bool commentOnly = std::fgetc(in.get()) == EOF ? (record[20] | record[21]) == 0 : true;
    return std::memcmp(record, emptyEnd, sizeof(emptyEnd)) == 0 && commentOnly;
}

// minizip's own file functions open the archive without close-on-exec; only the opening differs here.
voidpf ZCALLBACK OpenArchiveForReading(voidpf, const void* path, int) {
    return std::fopen(static_cast<const char*>(path), "rbe");
}

unzFile OpenArchive(const std::wstring& archivePath) {
    zlib_filefunc64_def functions{};
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = &OpenArchiveForReading;
    return unzOpen2_64(WideToUtf8(archivePath).c_str(), &functions);
}

} // namespace

bool ExtractZipToDir(const std::wstring& archivePath, const std::wstring& destDir) {
    std::wstring base = destDir;
    if (!GetFullPath(base, L""))
        return false;
    unzFile zip = OpenArchive(archivePath);
    if (zip == nullptr)
        return IsEmptyArchive(archivePath);
    ZipArchiveGuard archive(zip);
    // Positioning on the first entry of an archive without entries reports a bad archive, not the end.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK)
        return false;
    if (global.number_entry == 0)
        return true;
    std::vector<char> buffer;
    int position = unzGoToFirstFile(zip);
    while (position == UNZ_OK) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        std::string rawName(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return false;
        const std::wstring name = EntryName(rawName, info.flag);
        if (!name.empty()) {
            std::wstring target;
            if (!ResolvePathUnderRoot(base, name, target)) {
                LogLine(L"压缩包条目路径非法, 解压中止: " + name);
                return false;
            }
            if (IsFolderEntry(name, info.external_fa)) {
                CreateDirectories(target, false);
            } else {
                if (buffer.empty())
                    buffer.resize(kZipChunkSize);
                if (!WriteCurrentEntry(zip, target, buffer))
                    return false;
            }
        }
        position = unzGoToNextFile(zip);
    }
    return position == UNZ_END_OF_LIST_OF_FILE;
}
