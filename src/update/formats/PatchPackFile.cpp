/*
 * Reads a patch package strictly forward, chunk by chunk, after Open has checked the header and
 * the digest of everything behind it. For a package with an index, ApplyToDir first jumps to the
 * index chain and loads it as text, then returns to the first chunk and lets ApplyIndex walk the
 * lines and the stored chains side by side. Unpack passes such packages on to ApplyToDir and
 * extracts a single-file package itself. The methods share the file position and the chunk
 * buffers, so each one relies on where the previous read stopped.
 */
#include "update/formats/PatchPackFile.h"

#include "core/files/FileUtil.h"
#include "core/files/RunnableFile.h"
#include "core/files/SafeTargetPath.h"
#include "core/text/Logger.h"
#include "core/text/Md5.h"
#include "update/formats/PackChunkWriter.h"
#include "update/formats/PatchLastError.h"
#include "update/formats/VersionList.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// Some texts cover several causes: kTextOpenFailed also reports a failed seek, and
// kTextCreateFailed also reports a failed write or a second buffer that could not be allocated.
constexpr const wchar_t* kTextOpenFailed = L"补丁包文件打开失败!";
constexpr const wchar_t* kTextNoMagic = L"不是补丁包文件,PZ标记不匹配!";
constexpr const wchar_t* kTextUnknownMethod = L"补丁包压缩方式不支持!";
constexpr const wchar_t* kTextPackageMd5 = L"补丁包自身MD5校验失败!";
constexpr const wchar_t* kTextIndexHeader = L"补丁包文件索引读取错误!";
constexpr const wchar_t* kTextMarkMismatch = L"补丁包文件读取错误,记录标记不匹配!";
constexpr const wchar_t* kTextStartMismatch = L"补丁包文件读取错误,文件开始标志不匹配!";
constexpr const wchar_t* kTextChunkDamaged = L"补丁包文件读取错误,数据块损坏!";
constexpr const wchar_t* kTextCreateFailed = L"解压时创建文件失败!";
constexpr const wchar_t* kTextContentMd5 = L"单文件压缩包解压文件MD5校验失败!";
constexpr const wchar_t* kTextUnsafePath = L"补丁包文件路径非法!";

bool Fail(const wchar_t* text) {
    SetPatchLastError(text);
    return false;
}

// The target of an index line inside `folder`; a path that would lead outside is logged and refused.
bool ResolveIndexTarget(const std::wstring& folder, const VerFileEntry& entry, std::wstring& target) {
    if (ResolvePathUnderRoot(folder, entry.path, target))
        return true;
    LogLine(L"补丁包条目路径非法, 应用中止: " + entry.path);
    return Fail(kTextUnsafePath);
}

} // namespace

CPatchPackFile::~CPatchPackFile() {
    Close(true);
}

// Open starts with this, so one object can read several packages in turn. Anything needed from
// m_Header must be read before the call, because the header is zeroed here.
void CPatchPackFile::Close(bool freeBuffers) {
    std::memset(m_Header, 0, sizeof(m_Header));
    m_Method = PackMethod::Unknown;
    m_FileSize = 0;
    m_File.Close();
    if (freeBuffers) {
        m_Out.reset();
        m_SpareOut.reset();
        m_In.reset();
    }
}

// read may deliver less than asked, so the loop goes on until `count` bytes have arrived; the end
// of the file before that is a failure. A count of 0 succeeds without reading, which an empty
// chunk relies on.
bool CPatchPackFile::ReadExact(void* bytes, size_t count) {
    auto* cursor = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        const ssize_t got = read(m_File.Handle(), cursor, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        cursor += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

// A position that cannot be determined (negative) counts as the end, so a caller stops rather than
// reads on.
bool CPatchPackFile::AtEnd() const {
    const int64_t position = m_File.Tell();
    return position < 0 || position >= m_FileSize;
}

// Tells apart how much of the 16 bytes arrived: none gives Nothing, 1 to 15 give Partial, all give
// Read. `header` is assigned only for Read, so after the other two results it still holds its
// earlier value. Mark and sizes are not judged here; that is left to the callers and DecodeChunk.
CPatchPackFile::HeaderRead CPatchPackFile::ReadChunkHeader(PackChunkHeader& header) {
    unsigned char bytes[kPackChunkHeaderSize];
    size_t have = 0;
    while (have < sizeof(bytes)) {
        const ssize_t got = read(m_File.Handle(), bytes + have, sizeof(bytes) - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += static_cast<size_t>(got);
    }
    if (have == 0)
        return HeaderRead::Nothing;
    if (have < sizeof(bytes))
        return HeaderRead::Partial;
    header = DecodePackChunkHeader(bytes);
    return HeaderRead::Read;
}

bool CPatchPackFile::Open(const std::wstring& packagePath) {
    Close(true);
    if (!m_File.Open(packagePath, false, false, GENERIC_READ))
        return Fail(kTextOpenFailed);
    // The size comes from seeking to the end; the seek back to 0 must succeed too, since the
    // header is read from there.
    m_FileSize = m_File.Seek(0, FILE_END);
    if (m_FileSize < 0 || m_File.Seek(0, FILE_BEGIN) != 0) {
        Close(true);
        return Fail(kTextOpenFailed);
    }
    if (!ReadExact(m_Header, sizeof(m_Header)) || m_Header[0] != 'P' || m_Header[1] != 'Z') {
        Close(true);
        return Fail(kTextNoMagic);
    }
    m_Method = PackMethodFromText(m_Header + kPackMethodOffset);
    if (m_Method == PackMethod::Unknown) {
        Close(true);
        return Fail(kTextUnknownMethod);
    }
    // The digest is computed through the path, not through m_File, so m_File stays at offset 60,
    // right behind the header. Unpack reads its first chunk header from that position.
    if (!CheckPackageMd5(packagePath)) {
        Close(true);
        return Fail(kTextPackageMd5);
    }
    // The nothrow form turns a lack of memory into a null pointer, which is handled as an ordinary
    // failed Open.
    m_Out.reset(new (std::nothrow) unsigned char[kPackMaxRawChunk]);
    m_In.reset(new (std::nothrow) unsigned char[kPackMaxPackedChunk]);
    if (!m_Out || !m_In) {
        Close(true);
        return false;
    }
    return true;
}

bool CPatchPackFile::CheckPackageMd5(const std::wstring& packagePath) {
    unsigned char digest[kMd5DigestSize];
    if (!Md5FileRange(packagePath, digest, kPackHeaderSize))
        return false;
    return std::memcmp(digest, m_Header + kPackDigestOffset, kMd5DigestSize) == 0;
}

bool CPatchPackFile::CheckContentMd5(const unsigned char digest[kMd5DigestSize], uint64_t size) {
    if (size == 0)
        return true;
    if (std::memcmp(digest, m_Header + kPackContentMd5Offset, kMd5DigestSize) != 0)
        return Fail(kTextContentMd5);
    return true;
}

bool CPatchPackFile::DecodeChunk(const PackChunkHeader& header, unsigned char* out) {
    // Sizes come from the package: check them against the buffers before reading anything.
    if (header.packedSize > kPackMaxPackedChunk || header.rawSize > kPackMaxRawChunk)
        return Fail(kTextChunkDamaged);
    // The packed data directly follows its chunk header, so this read also moves the file to the
    // next chunk header. A chunk with both sizes 0 passes as well and yields no bytes, which is
    // how an empty file can be stored.
    if (!ReadExact(m_In.get(), header.packedSize) ||
        !DecodePackChunk(m_Method, m_In.get(), header.packedSize, out, header.rawSize))
        return Fail(kTextChunkDamaged);
    return true;
}

bool CPatchPackFile::ExtractChainToFile(PackChunkHeader& header, const std::wstring& target,
                                        unsigned char* contentMd5) {
    CWinFile out;
    if (!out.Open(target, true, true, GENERIC_WRITE))
        return Fail(kTextCreateFailed);
    // Allocated for the first file extracted and kept until Close(true), so the later files of an
    // index reuse it.
    if (!m_SpareOut) {
        m_SpareOut.reset(new (std::nothrow) unsigned char[kPackMaxRawChunk]);
        if (!m_SpareOut)
            return Fail(kTextCreateFailed);
    }
    // Each chunk is written (and hashed) by the writer's thread while the next one is decoded here.
    unsigned char* buffers[2] = {m_Out.get(), m_SpareOut.get()};
    // The writer borrows the handle and both buffers. It is declared after `out` and therefore
    // destroyed first, so its thread has ended before `out` goes away, whichever return is taken.
    CPackChunkWriter writer(out.Handle(), buffers, contentMd5 != nullptr);
    // A write that failed before a later chunk's fault is reported as what happened first.
    const auto stop = [&writer](const wchar_t* text) {
        return Fail(writer.Finish() ? text : kTextCreateFailed);
    };
    for (;;) {
        // NextBuffer may block until the writer has released that buffer. DecodeChunk has already
        // stored its own text on failure; it is replaced only when Finish reports that a write
        // failed as well.
        if (!DecodeChunk(header, writer.NextBuffer())) {
            if (!writer.Finish())
                SetPatchLastError(kTextCreateFailed);
            return false;
        }
        // A false result here tells of an earlier chunk's write, as this chunk may still be
        // queued. The last chunk's outcome is known only from Finish.
        if (!writer.Submit(header.rawSize))
            return stop(kTextCreateFailed);
        PackChunkHeader next;
        const HeaderRead read = ReadChunkHeader(next);
        if (read == HeaderRead::Partial)
            return stop(kTextChunkDamaged);
        // The next header is read into `next` so that `header` keeps the last chunk's values when
        // the package ends. A start flag other than 0 belongs to the following chain, whose mark
        // ApplyIndex checks when it gets there.
        const bool chainEnds = read == HeaderRead::Nothing || next.startFlag != 0;
        if (read == HeaderRead::Read)
            header = next;
        if (!chainEnds && !header.HasMark())
            return stop(kTextMarkMismatch);
        if (chainEnds) {
            uint64_t written = 0;
            // Finish must come first: only after it are the digest and the count final and all
            // bytes handed to the file that SetRunnableByContent is given.
            if (!writer.Finish(contentMd5, &written))
                return Fail(kTextCreateFailed);
            m_LastWritten = written;
            SetRunnableByContent(target);
            return true;
        }
    }
}

// Collects the chain in m_Out chunk by chunk, with the same rules for its end as
// ExtractChainToFile. It leaves the file position behind the chain, so the caller has to seek
// before reading stored files.
bool CPatchPackFile::ReadChainToMemory(const PackChunkHeader& first, std::string& text) {
    text.clear();
    PackChunkHeader header = first;
    for (;;) {
        if (!DecodeChunk(header, m_Out.get()))
            return false;
        text.append(reinterpret_cast<const char*>(m_Out.get()), header.rawSize);
        const HeaderRead read = ReadChunkHeader(header);
        if (read == HeaderRead::Nothing || (read == HeaderRead::Read && header.startFlag != 0))
            break;
        if (read == HeaderRead::Partial)
            return Fail(kTextChunkDamaged);
        if (!header.HasMark())
            return Fail(kTextMarkMismatch);
    }
    // The index text ends at its first NUL byte.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return true;
}

bool CPatchPackFile::ApplyToDir(const std::wstring& packagePath, const std::wstring& folder) {
    if (!Open(packagePath))
        return false;
    const uint64_t indexOffset = ReadLe64(m_Header + kPackIndexOffsetOffset);
    if (indexOffset == 0) {
        Close(true);
        return false;
    }
    PackChunkHeader header;
    // The offset is compared as unsigned before the cast, so a value above the signed range is
    // refused instead of becoming a negative seek position.
    const bool indexFound = indexOffset <= static_cast<uint64_t>(m_FileSize) &&
                            m_File.Seek(static_cast<int64_t>(indexOffset), FILE_BEGIN) >= 0 &&
                            ReadChunkHeader(header) == HeaderRead::Read;
    if (!indexFound || !header.HasMark() || header.record != 0 || header.rawSize == 0 || header.packedSize == 0 ||
        header.startFlag == 0) {
        Close(true);
        return Fail(kTextIndexHeader);
    }
    std::string index;
    bool result = ReadChainToMemory(header, index);
    // Stored chains begin right after the 60-byte header, and ApplyIndex expects to read the first
    // one's header next.
    if (result)
        result = m_File.Seek(kPackHeaderSize, FILE_BEGIN) >= 0 && ApplyIndex(index, folder);
    Close(true);
    return result;
}

bool CPatchPackFile::Extract(const std::wstring& packagePath, const std::wstring& folder) {
    return ApplyToDir(packagePath, folder);
}

bool CPatchPackFile::ApplyIndex(const std::string& index, const std::wstring& folder) {
    uint16_t counter = 0;
    bool haveHeader = false;
    PackChunkHeader current;
    size_t lineStart = 0;
    while (lineStart < index.size()) {
        // Lines end at CR LF, a lone CR or a lone LF; the first empty line ends the index.
        size_t lineEnd = lineStart;
        while (lineEnd < index.size() && index[lineEnd] != '\r' && index[lineEnd] != '\n')
            ++lineEnd;
        const std::string line = index.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + (index.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty())
            break;

        VerFileEntry entry;
        // Index fields are separated by a comma and a blank, hence the 2: "/a, 5, x, 1" gives
        // "/a", "5", "x" and "1".
        ParseVerFileLine(entry, line, 2);
        std::wstring target;
        if (entry.flag == kVerFlagAddOrReplace && entry.md5 == "0") {
            if (!ResolveIndexTarget(folder, entry, target))
                return false;
            CreateDirectories(target, false);
        } else if (entry.flag == kVerFlagAddOrReplace) {
            ++counter;
            if (!haveHeader) {
                haveHeader = true;
                if (ReadChunkHeader(current) == HeaderRead::Partial)
                    return Fail(kTextChunkDamaged);
            }
            if (AtEnd())
                return true;
            if (counter < current.record)
                continue; // this file is not in the package
            if (counter > current.record)
                return true; // past the last stored file: the index chain's header is current
            if (!current.HasMark())
                return Fail(kTextMarkMismatch);
            if (current.startFlag == 0)
                return Fail(kTextStartMismatch);
            if (!ResolveIndexTarget(folder, entry, target))
                return false;
            // Whatever occupies the path is removed before its folders are created and the file is
            // opened for writing.
            CFilePathMgr::RemoveDirOrFile(target, true, {});
            CreateDirectories(target, true);
            if (!ExtractChainToFile(current, target, nullptr))
                return false;
        } else if (entry.flag == kVerFlagDelete) {
            if (!ResolveIndexTarget(folder, entry, target))
                return false;
            // As in add lines, md5 "0" marks a folder, so the second argument is true for a file
            // and false for a folder.
            CFilePathMgr::RemoveDirOrFile(target, entry.md5 != "0", {});
        }
    }
    return true;
}

bool CPatchPackFile::Unpack(const std::wstring& packagePath, const std::wstring& target) {
    if (target.empty() || !Open(packagePath))
        return false;
    // The offset is tested before Close wipes the header. Closing also frees this object's buffers
    // before `applier` opens the package again and allocates its own.
    if (ReadLe64(m_Header + kPackIndexOffsetOffset) != 0) {
        Close(true);
        CreateDirectories(target, false);
        CPatchPackFile applier;
        return applier.ApplyToDir(packagePath, target);
    }
    // The first chunk is checked before the target is touched: a package without a file leaves it as it was.
    PackChunkHeader header;
    const HeaderRead read = ReadChunkHeader(header);
    bool result = false;
    if (read != HeaderRead::Read)
        SetPatchLastError(kTextChunkDamaged);
    else if (!header.HasMark())
        SetPatchLastError(kTextMarkMismatch);
    else if (header.startFlag == 0)
        SetPatchLastError(kTextStartMismatch);
    else {
        ClearFileAttributes(target);
        CFilePathMgr::RemoveDirOrFile(target, true, {});
        CreateDirectories(target, true);
        unsigned char digest[kMd5DigestSize] = {};
        // The order matters: ExtractChainToFile fills both `digest` and m_LastWritten, and the
        // comparison runs only when it succeeded.
        result = ExtractChainToFile(header, target, digest) && CheckContentMd5(digest, m_LastWritten);
    }
    Close(true);
    return result;
}
