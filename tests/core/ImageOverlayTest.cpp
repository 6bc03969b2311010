/*
 * Builds minimal PE and ELF files in memory and checks where the program image ends and which
 * bytes follow it. MakePe and MakeElf fill in header fields through Image::Put, the fixture writes
 * the bytes to a fresh file, and the overlay functions read that file back. ReadPeOverlay serves
 * both formats. Malformed variants start from a well-formed image and damage one thing each, so
 * the field offsets used there have to match those in the two builders.
 */
#include "core/files/ImageOverlay.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// A byte image with integer writers of either byte order.
struct Image {
    std::string bytes;
    bool bigEndian = false;

    explicit Image(size_t size, bool big = false) : bytes(size, '\0'), bigEndian(big) {}
    // Byte i of the value, counted from the lowest, goes to offset + i, or to the mirrored place
    // for big endian. Put(0, 2, 0x10B) writes 0B 01 in little endian and 01 0B in big endian. The
    // range must lie inside the image, because operator[] does not check it.
    void Put(size_t offset, size_t width, uint64_t value) {
        for (size_t i = 0; i < width; ++i)
            bytes[offset + (bigEndian ? width - 1 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
};

// A PE32 file: headers of 0x200 bytes, two sections of 0x200 and 0x100 raw bytes: the image ends at 0x500.
Image MakePe() {
    Image pe(0x500);
    pe.bytes[0] = 'M';
    pe.bytes[1] = 'Z';
    // The DOS header stores the position of the PE header at offset 60.
    pe.Put(60, 4, 0x40);
    pe.bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    pe.Put(0x40 + 6, 2, 2);      // sections
    pe.Put(0x40 + 20, 2, 224);   // optional header size
    // The optional header starts at 0x40 + 4 bytes of signature + 20 bytes of file header = 0x58.
    pe.Put(0x58, 2, 0x10B);      // PE32
    pe.Put(0x58 + 60, 4, 0x200); // SizeOfHeaders
    // The section table follows the optional header at 0x58 + 224 = 0x138, with 40 bytes per entry
    // and the raw size at offset 16. The raw data positions stay 0, so the expected end comes from
    // adding sizes: 0x200 + 0x200 + 0x100 = 0x500.
    pe.Put(0x138 + 16, 4, 0x200);
    pe.Put(0x138 + 40 + 16, 4, 0x100);
    return pe;
}

// An ELF file: one segment over the first 0x180 bytes, a section at 0x100 of 0x50 bytes, a NOBITS section that
// occupies nothing, and the section header table at 0x200, which ends the image.
Image MakeElf(bool wide, bool bigEndian, size_t& imageEnd) {
    const size_t shEntry = wide ? 64 : 40;
    // Three entries, the first being the empty null section: 0x200 + 3 * 64 = 0x2C0 for 64-bit
    // files and 0x200 + 3 * 40 = 0x278 for 32-bit ones.
    imageEnd = 0x200 + 3 * shEntry;
    Image elf(imageEnd, bigEndian);
    elf.bytes.replace(0, 4,
                      "\x7F"
                      "ELF");
    elf.bytes[4] = wide ? 2 : 1;
    elf.bytes[5] = bigEndian ? 2 : 1;
    elf.bytes[6] = 1;
    const size_t headerSize = wide ? 64 : 52;
    const size_t phEntry = wide ? 56 : 32;
    // Both branches write the same fields; offsets and widths differ because addresses and file
    // offsets take 8 bytes in one class and 4 in the other.
    if (wide) {
        elf.Put(32, 8, headerSize);
        elf.Put(40, 8, 0x200);
        elf.Put(52, 2, headerSize);
        elf.Put(54, 2, phEntry);
        elf.Put(56, 2, 1);
        elf.Put(58, 2, shEntry);
        elf.Put(60, 2, 3);
        elf.Put(headerSize + 8, 8, 0);
        elf.Put(headerSize + 32, 8, 0x180);
    } else {
        elf.Put(28, 4, headerSize);
        elf.Put(32, 4, 0x200);
        elf.Put(40, 2, headerSize);
        elf.Put(42, 2, phEntry);
        elf.Put(44, 2, 1);
        elf.Put(46, 2, shEntry);
        elf.Put(48, 2, 3);
        elf.Put(headerSize + 4, 4, 0);
        elf.Put(headerSize + 16, 4, 0x180);
    }
    const size_t section1 = 0x200 + shEntry;
    const size_t section2 = 0x200 + 2 * shEntry;
    elf.Put(section1 + 4, 4, 1); // PROGBITS
    elf.Put(section2 + 4, 4, 8); // NOBITS
    if (wide) {
        elf.Put(section1 + 24, 8, 0x100);
        elf.Put(section1 + 32, 8, 0x50);
        // Position and size lie far beyond the file. Counting this section would put the end at
        // 0x110000 and make the image look truncated.
        elf.Put(section2 + 24, 8, 0x10000);
        elf.Put(section2 + 32, 8, 0x100000);
    } else {
        elf.Put(section1 + 16, 4, 0x100);
        elf.Put(section1 + 20, 4, 0x50);
        elf.Put(section2 + 16, 4, 0x10000);
        elf.Put(section2 + 20, 4, 0x100000);
    }
    return elf;
}

class ImageOverlayTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Each call gets a new file name, so several images can exist side by side within one test.
    // GoogleTest creates a fresh fixture per test, which restarts both folder and counter.
    std::wstring Write(const std::string& bytes) {
        const auto path = dir / ("f" + std::to_string(m_count++));
        testsupport::WriteFile(path, bytes);
        return path.wstring();
    }

private:
    int m_count = 0;
};

TEST_F(ImageOverlayTest, PeAppendedData) {
    const Image pe = MakePe();
    std::string data = "stale";
    EXPECT_EQ(GetPeOverlayOffset(Write(pe.bytes)), 0x500);
    EXPECT_FALSE(ReadPeOverlay(Write(pe.bytes), data)); // nothing appended
    EXPECT_EQ(data, "");
    ASSERT_TRUE(ReadPeOverlay(Write(pe.bytes + "<ypk>settings"), data));
    EXPECT_EQ(data, "<ypk>settings");
}

TEST_F(ImageOverlayTest, ElfAppendedDataInEveryClassAndByteOrder) {
    for (bool wide : {false, true}) {
        for (bool bigEndian : {false, true}) {
            size_t end = 0;
            const Image elf = MakeElf(wide, bigEndian, end);
            EXPECT_EQ(GetElfOverlayOffset(Write(elf.bytes)), static_cast<int64_t>(end)) << wide << bigEndian;
            std::string data;
            ASSERT_TRUE(ReadPeOverlay(Write(elf.bytes + "tail"), data)) << wide << bigEndian;
            EXPECT_EQ(data, "tail");
        }
    }
}

TEST_F(ImageOverlayTest, RealProgramFile) {
    const auto copy = dir / "program";
    // Works on a copy because Linux refuses to open a running program for writing.
    std::filesystem::copy_file("/proc/self/exe", copy);
    std::string data;
    EXPECT_FALSE(ReadPeOverlay(copy.wstring(), data));
    // Appended in place: the test program is tens of megabytes, too big to read and write again in full.
    std::ofstream(copy, std::ios::binary | std::ios::app) << "attached document";
    // The temporary stream above is destroyed at the end of its statement, so the appended text
    // has been flushed before this read.
    ASSERT_TRUE(ReadPeOverlay(copy.wstring(), data));
    EXPECT_EQ(data, "attached document");
}

TEST_F(ImageOverlayTest, MalformedFilesFailCleanly) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"text", "just some text, not a program"});
    {
        Image pe = MakePe();
        // The table runs from 0x138 to 0x188, so 0x150 falls inside its first entry.
        cases.push_back({"PE cut inside the section table", pe.bytes.substr(0, 0x150)});
        Image far = MakePe();
        far.Put(60, 4, 0xFFFFFFF0);
        cases.push_back({"PE header offset past the end", far.bytes});
        Image many = MakePe();
        // 65535 entries of 40 bytes would need 2,621,400 bytes of table.
        many.Put(0x40 + 6, 2, 0xFFFF);
        cases.push_back({"PE with more sections than the file holds", many.bytes});
        Image big = MakePe();
        big.Put(0x138 + 16, 4, 0x7FFFFFFF);
        // The tail gives the file appended data. Without it the call would fail anyway for lack of
        // an overlay and prove nothing about the size check.
        cases.push_back({"PE sections ending past the end", big.bytes + "tail"});
        Image tinyOptional = MakePe();
        // SizeOfHeaders sits at offset 60 of the optional header, far outside the 8 bytes declared
        // here.
        tinyOptional.Put(0x40 + 20, 2, 8);
        cases.push_back({"PE optional header too small", tinyOptional.bytes + "tail"});
    }
    for (bool wide : {false, true}) {
        size_t end = 0;
        const Image elf = MakeElf(wide, false, end);
        cases.push_back({"ELF cut inside the section table", elf.bytes.substr(0, end - 10)});
        // 40 bytes are fewer than either header has, 52 or 64.
        cases.push_back({"ELF cut inside the header", elf.bytes.substr(0, 40)});
        Image segment = elf;
        // Overwrites the segment's file size, the field MakeElf set to 0x180.
        segment.Put(wide ? 64 + 32 : 52 + 16, wide ? 8 : 4, 0xFFFFFFF0);
        cases.push_back({"ELF segment past the end", segment.bytes + "tail"});
        Image entry = elf;
        entry.Put(wide ? 58 : 46, 2, 0);
        cases.push_back({"ELF section entry size 0", entry.bytes + "tail"});
        Image offset = elf;
        // Adding the table size wraps around: 16 below the limit plus 192 bytes gives 176 in 64
        // bits, and plus 120 bytes gives 104 in 32 bits. Such an end would seem to lie inside the
        // file.
        offset.Put(wide ? 40 : 32, wide ? 8 : 4, wide ? 0xFFFFFFFFFFFFFFF0ull : 0xFFFFFFF0u);
        cases.push_back({"ELF section table offset that wraps", offset.bytes + "tail"});
    }
    for (const Case& c : cases) {
        const std::wstring path = Write(c.bytes);
        std::string data = "stale";
        EXPECT_FALSE(ReadPeOverlay(path, data)) << c.what;
        // Failure also has to clear the caller's string, so that old data cannot pass for an
        // overlay.
        EXPECT_EQ(data, "") << c.what;
    }
    std::string data;
    EXPECT_FALSE(ReadPeOverlay((dir / "missing").wstring(), data));
}

} // namespace
