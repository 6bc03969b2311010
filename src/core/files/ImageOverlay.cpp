/*
 * Finds where a PE or ELF image ends inside its file and reads the bytes behind that point. Each
 * public function opens the path through CheckedFile, whose bounds-checked reads feed the two
 * format parsers; these return the end offset, or 0 for a file they cannot parse. Where either
 * format is accepted, ELF is tried first and PE only after a 0. Nothing is kept between calls, so
 * an offset describes the file as it was during that one call.
 */
#include "core/files/ImageOverlay.h"

#include "core/text/Logger.h"
#include "core/text/TextConv.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An open file and its size; every read is checked to lie inside it.
class CheckedFile {
public:
    explicit CheckedFile(const std::wstring& path) {
        // Only a regular file is read: opened without blocking, so a FIFO in its place cannot hold the reader.
        m_fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat info {};
        // The type is tested on the open descriptor, not on the path, so the file that was tested
        // is the one later read. A failed test leaves m_fd at -1, which ok() reports.
        if (m_fd >= 0 && (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            m_size = static_cast<uint64_t>(info.st_size);
    }
    ~CheckedFile() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // Copying is off because two copies would close the same descriptor.
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool ok() const { return m_fd >= 0; }
    uint64_t size() const { return m_size; }
    // True when [offset, offset + length) lies inside the file.
    bool Contains(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }

    // Fills all `length` bytes or returns false; after a failure `out` may already hold a part of
    // them. pread takes its own offset, so reads can come in any order.
    bool Read(uint64_t offset, void* out, size_t length) const {
        if (!Contains(offset, length))
            return false;
        auto* bytes = static_cast<char*>(out);
        size_t done = 0;
        while (done < length) {
            const ssize_t got = pread(m_fd, bytes + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file ended early, for instance because it shrank after its size was
            // taken. Without this exit the loop would never finish.
            if (got <= 0)
                return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// Little- or big-endian integers out of a byte buffer; the caller has checked the bounds.
uint64_t Field(const uint8_t* bytes, size_t width, bool bigEndian) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        // The most significant byte goes in first, so little-endian input is walked from its end:
        // the bytes 34 12 give 0x12, then 0x1234. A width above 8 would push the top bytes out of
        // the result.
        const uint8_t byte = bytes[bigEndian ? i : width - 1 - i];
        value = value << 8 | byte;
    }
    return value;
}

bool ReadTable(const CheckedFile& file, uint64_t offset, uint64_t count, uint64_t entrySize,
               std::vector<uint8_t>& table) {
    // Dividing avoids a product that could wrap, and bounds the allocation below by the file's
    // size. In a 1000-byte file with 40-byte entries, 25 entries pass and 26 are refused.
    if (entrySize != 0 && count > file.size() / entrySize)
        return false;
    table.resize(static_cast<size_t>(count * entrySize));
    return file.Read(offset, table.data(), table.size());
}

// Adds up sizes and does not look at section positions: headers of 512 bytes and sections of 1024
// and 2048 give 3584. The sum may lie past the end of the file, which ReadPeOverlay tests before
// it reads.
int64_t PeOverlayOffset(const CheckedFile& file) {
    uint8_t dos[64];
    if (!file.Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return 0;
    const uint64_t peOffset = Field(dos + 60, 4, false);
    // Signature (4), file header (20), then the optional header of the size the file header names.
    uint8_t headers[24 + 64];
    if (!file.Read(peOffset, headers, sizeof headers) || headers[0] != 'P' || headers[1] != 'E' || headers[2] != 0 ||
        headers[3] != 0)
        return 0;
    const uint64_t sectionCount = Field(headers + 6, 2, false);
    const uint64_t optionalSize = Field(headers + 20, 2, false);
    // SizeOfHeaders fills bytes 60 to 63 of the optional header, so a shorter header does not hold
    // it.
    if (optionalSize < 64)
        return 0;
    const uint64_t sizeOfHeaders = Field(headers + 24 + 60, 4, false);
    std::vector<uint8_t> sections;
    // The section table starts right behind the optional header. Its entries are 40 bytes long,
    // with the raw size at byte 16.
    if (!ReadTable(file, peOffset + 24 + optionalSize, sectionCount, 40, sections))
        return 0;
    uint64_t end = sizeOfHeaders;
    for (uint64_t i = 0; i < sectionCount; ++i)
        end += Field(sections.data() + i * 40 + 16, 4, false);
    return static_cast<int64_t>(end);
}

// Takes the furthest end found, because ELF does not fix the order of its tables, segments and
// sections. One segment or section that reaches past the file rejects the whole image.
int64_t ElfOverlayOffset(const CheckedFile& file) {
    uint8_t header[64];
    if (!file.Read(0, header, 52) || header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return 0;
    const bool wide = header[4] == 2;
    const bool bigEndian = header[5] == 2;
    if ((header[4] != 1 && header[4] != 2) || (header[5] != 1 && header[5] != 2))
        return 0;
    // The first read took only the 52 bytes of a 32-bit header; the remaining 12 are needed once
    // byte 4 says the file is 64-bit.
    if (wide && !file.Read(0, header, 64))
        return 0;
    // Picks a header field by its place and width in the 32-bit or 64-bit layout, in the byte
    // order named by byte 5.
    auto field = [&](size_t offset32, size_t offset64, size_t width32, size_t width64) {
        return wide ? Field(header + offset64, width64, bigEndian) : Field(header + offset32, width32, bigEndian);
    };
    const uint64_t phOffset = field(28, 32, 4, 8);
    const uint64_t shOffset = field(32, 40, 4, 8);
    const uint64_t headerSize = field(40, 52, 2, 2);
    const uint64_t phEntrySize = field(42, 54, 2, 2);
    const uint64_t phCount = field(44, 56, 2, 2);
    const uint64_t shEntrySize = field(46, 58, 2, 2);
    uint64_t shCount = field(48, 60, 2, 2);
    // Smaller sizes are refused because the field reads below would run past an entry. Larger ones
    // are accepted, and the file's own entry size is used as the step.
    const uint64_t minHeader = wide ? 64 : 52;
    const uint64_t minPh = wide ? 56 : 32;
    const uint64_t minSh = wide ? 64 : 40;
    if (headerSize < minHeader)
        return 0;
    uint64_t end = headerSize;

    std::vector<uint8_t> table;
    if (phCount != 0) {
        if (phEntrySize < minPh || !ReadTable(file, phOffset, phCount, phEntrySize, table))
            return 0;
        end = std::max(end, phOffset + table.size());
        for (uint64_t i = 0; i < phCount; ++i) {
            const uint8_t* entry = table.data() + i * phEntrySize;
            const uint64_t offset = wide ? Field(entry + 8, 8, bigEndian) : Field(entry + 4, 4, bigEndian);
            const uint64_t fileSize = wide ? Field(entry + 32, 8, bigEndian) : Field(entry + 16, 4, bigEndian);
            // Tested before the addition below, so offset + fileSize cannot wrap.
            if (!file.Contains(offset, fileSize))
                return 0;
            end = std::max(end, offset + fileSize);
        }
    }
    // A zero offset means the file has no section table, which is valid for a program.
    if (shOffset != 0) {
        if (shEntrySize < minSh)
            return 0;
        // With many sections the count lives in the size field of section 0.
        if (shCount == 0) {
            uint8_t first[64];
            if (!file.Read(shOffset, first, static_cast<size_t>(minSh)))
                return 0;
            shCount = wide ? Field(first + 32, 8, bigEndian) : Field(first + 20, 4, bigEndian);
        }
        if (!ReadTable(file, shOffset, shCount, shEntrySize, table))
            return 0;
        end = std::max(end, shOffset + table.size());
        for (uint64_t i = 0; i < shCount; ++i) {
            const uint8_t* entry = table.data() + i * shEntrySize;
            constexpr uint64_t kNoBits = 8; // occupies no bytes in the file
            // Such a section still states a size, as .bss does. Counting it would move the end
            // into the appended data or fail the bounds test.
            if (Field(entry + 4, 4, bigEndian) == kNoBits)
                continue;
            const uint64_t offset = wide ? Field(entry + 24, 8, bigEndian) : Field(entry + 16, 4, bigEndian);
            const uint64_t size = wide ? Field(entry + 32, 8, bigEndian) : Field(entry + 20, 4, bigEndian);
            if (!file.Contains(offset, size))
                return 0;
            end = std::max(end, offset + size);
        }
    }
    return static_cast<int64_t>(end);
}

} // namespace

int64_t GetPeOverlayOffset(const std::wstring& path) {
    CheckedFile file(path);
    return file.ok() ? PeOverlayOffset(file) : 0;
}

int64_t GetElfOverlayOffset(const std::wstring& path) {
    CheckedFile file(path);
    return file.ok() ? ElfOverlayOffset(file) : 0;
}

int64_t GetImageOverlayOffset(const std::wstring& path) {
    CheckedFile file(path);
    if (!file.ok())
        return 0;
    const int64_t elf = ElfOverlayOffset(file);
    return elf != 0 ? elf : PeOverlayOffset(file);
}

bool ReadPeOverlay(const std::wstring& path, std::string& data) {
    // Emptied first and filled only after a complete read, so `data` is empty whenever the result
    // is false.
    data.clear();
    CheckedFile file(path);
    if (!file.ok())
        return false;
    int64_t offset = ElfOverlayOffset(file);
    if (offset == 0)
        offset = PeOverlayOffset(file);
    if (offset == 0) {
        LogLine(L"appended data: not a readable PE or ELF program file: " + path);
        return false;
    }
    const auto start = static_cast<uint64_t>(offset);
    if (start > file.size())
        LogLine(L"appended data: the image claims to end past the end of the file: " + path);
    // A start equal to the file size means nothing is appended, which is not logged. Past this
    // test the subtraction below cannot wrap.
    if (start >= file.size())
        return false;
    std::string bytes(static_cast<size_t>(file.size() - start), '\0');
    if (!file.Read(start, bytes.data(), bytes.size()))
        return false;
    data = std::move(bytes);
    return true;
}
