/*
 * Compresses files block by block, so a file's size doesn't decide the memory used. WriteFzFile
 * runs one file through a deflate loop; WriteDzFile lists a folder and feeds each item to a
 * DzWriter. A DzWriter holds one archive at a time: Create opens it, each add call opens, fills
 * and closes one entry, and Close ends the archive. A null handle means no archive is open. After
 * a failure the partly written output stays on disk.
 */
#include "patch/DiffFileWriters.h"

#include "patch/TreeWalk.h"

#include <fstream>
#include <minizip/zip.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kStreamBuffer = 256 * 1024;

} // namespace

bool WriteFzFile(const fs::path& in, const fs::path& out, int level, std::string& error) {
    std::ifstream source(in, std::ios::binary);
    std::ofstream target(out, std::ios::binary | std::ios::trunc);
    if (!source || !target) {
        error = "cannot open " + in.string() + " or " + out.string();
        return false;
    }
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK) {
        error = "bad level";
        return false;
    }
    std::vector<char> input(kStreamBuffer);
    std::vector<unsigned char> output(kStreamBuffer);
    int flush = Z_NO_FLUSH;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // New input is read only when the last block is used up and the end hasn't been seen.
        // Otherwise the loop goes round again just to drain more output.
        if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
            source.read(input.data(), static_cast<std::streamsize>(input.size()));
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(source.gcount());
            // A short last read sets both eof and fail, so eof must be tested first. A 300 KiB
            // file gives 256 KiB, then 44 KiB with Z_FINISH.
            if (source.eof())
                flush = Z_FINISH;
            else if (!source)
                break;
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR)
            break;
        target.write(reinterpret_cast<const char*>(output.data()),
                     static_cast<std::streamsize>(output.size() - stream.avail_out));
    }
    deflateEnd(&stream);
    target.close();
    // Closing first makes a failed final flush show in the stream state. The result test also
    // catches both breaks out of the loop.
    if (result != Z_STREAM_END || !target) {
        error = "cannot compress " + in.string();
        return false;
    }
    return true;
}

DzWriter::~DzWriter() {
    // The result is lost here, so a caller who must know whether the archive was completed calls
    // Close itself.
    Close();
}

bool DzWriter::Create(const fs::path& path) {
    Close();
    m_Zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    return m_Zip != nullptr;
}

// Needs an open archive, which the callers check, and leaves the entry open for them to close.
// Negative window bits give raw deflate data as zip needs, 0x800 is flag bit 11, and the last 1
// turns on zip64 sizes.
bool DzWriter::OpenEntry(const std::string& rawName, bool utf8Flag, uint32_t externalAttributes) {
    zip_fileinfo info{};
    info.external_fa = externalAttributes;
    return zipOpenNewFileInZip4_64(m_Zip, rawName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                   nullptr, 0, 0, utf8Flag ? 0x800 : 0, 1) == ZIP_OK;
}

bool DzWriter::AddEntry(const std::string& rawName, std::string_view content, bool utf8Flag,
                        uint32_t externalAttributes) {
    if (m_Zip == nullptr || !OpenEntry(rawName, utf8Flag, externalAttributes))
        return false;
    const bool written =
        content.empty() || zipWriteInFileInZip(m_Zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK;
    // The entry is closed even after a failed write, hence the order of the operands.
    return zipCloseFileInZip(m_Zip) == ZIP_OK && written;
}

bool DzWriter::AddFileEntry(const std::string& utf8Name, const fs::path& file) {
    std::ifstream source(file, std::ios::binary);
    if (m_Zip == nullptr || !source || !OpenEntry(utf8Name, true, 0))
        return false;
    std::vector<char> buffer(kStreamBuffer);
    bool written = true;
    while (written && source) {
        source.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<unsigned>(source.gcount());
        written = count == 0 || zipWriteInFileInZip(m_Zip, buffer.data(), count) == ZIP_OK;
    }
    // The loop ends at the end of the file and on a read error alike; bad() tells them apart.
    written = written && !source.bad();
    return zipCloseFileInZip(m_Zip) == ZIP_OK && written;
}

bool DzWriter::Close() {
    if (m_Zip == nullptr)
        return true;
    const bool ok = zipClose(m_Zip, nullptr) == ZIP_OK;
    // Cleared even when closing failed, so the destructor doesn't close the same handle again.
    m_Zip = nullptr;
    return ok;
}

bool WriteDzFile(const fs::path& folder, const fs::path& out, std::string& error) {
    std::vector<TreeItem> items;
    if (!ListTree(folder, items, error))
        return false;
    DzWriter writer;
    if (!writer.Create(out)) {
        error = "cannot create " + out.string();
        return false;
    }
    for (const TreeItem& item : items) {
        const bool ok = item.isFolder ? writer.AddEntry(item.relative + "/", {}, true, 0x10)
                                      : writer.AddFileEntry(item.relative, folder / item.relative);
        if (!ok) {
            error = "cannot add " + item.relative;
            return false;
        }
    }
    // Closed explicitly because the destructor would hide a failure to write the central
    // directory.
    if (!writer.Close()) {
        error = "cannot write " + out.string();
        return false;
    }
    return true;
}
