/*
 * Expands a zlib stream from memory to memory or from file to file. Both entry points share one
 * inflate loop and differ only in the source that feeds it and the sink that takes the result. The
 * loop succeeds only when the stream reaches its own end within the limit. Sinks receive data
 * before that is known, so each entry point discards its partial result on failure.
 */
#include "update/formats/FzFile.h"

#include "core/files/RunnableFile.h"
#include "core/text/TextConv.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t kFzBufferSize = 256 * 1024;

// Gives the next input bytes (an empty view at the end) and takes the expanded ones (false stops with failure).
using FzSource = std::function<std::string_view()>;
using FzSink = std::function<bool(const char*, size_t)>;

// One pass over the stream. True only when the zlib stream ended within `limit` expanded bytes.
bool InflateZlibStream(const FzSource& source, const FzSink& sink, uint64_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    // Created only after inflateInit succeeded, so inflateEnd runs on every later return.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
    std::vector<unsigned char> out(kFzBufferSize);
    uint64_t produced = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // The source is asked again only once the previous piece is used up. ExpandFzFile depends
        // on this, because each read overwrites the same buffer.
        if (stream.avail_in == 0) {
            const std::string_view next = source();
            if (next.empty())
                return false; // the stream was cut before its end
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next.data()));
            stream.avail_in = static_cast<uInt>(next.size());
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that this call could make no progress; the loop goes on with more
        // input or fresh output space.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return false;
        const size_t count = out.size() - stream.avail_out;
        produced += count;
        // Checked before the sink runs, so the chunk that crosses the limit is never delivered.
        // With a limit of 300000, a first full chunk of 262144 passes; a second raises the total
        // to 524288 and fails. Exactly `limit` bytes are allowed.
        if (produced > limit)
            return false;
        if (count > 0 && !sink(reinterpret_cast<const char*>(out.data()), count))
            return false;
    }
    return true;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

} // namespace

bool ExpandFzData(std::string_view input, std::string& output, uint64_t limit) {
    output.clear();
    if (input.empty())
        return false;
    // Hand the input over in pieces that fit zlib's 32-bit counters.
    size_t offset = 0;
    const FzSource source = [&]() {
        // An input of 2.5 GiB goes out as 1, 1 and 0.5 GiB; after that the offset equals the size
        // and the empty view marks the end.
        const std::string_view piece = input.substr(offset, std::min<size_t>(input.size() - offset, 1u << 30));
        offset += piece.size();
        return piece;
    };
    const FzSink sink = [&](const char* bytes, size_t count) {
        output.append(bytes, count);
        return true;
    };
    if (InflateZlibStream(source, sink, limit))
        return true;
    // The swap also gives back the memory of the partial output, which clear() need not do.
    std::string().swap(output);
    return false;
}

bool ExpandFzFile(const std::wstring& fzPath, const std::wstring& destPath, uint64_t limit) {
    FilePtr in(std::fopen(WideToUtf8(fzPath).c_str(), "rbe"));
    if (!in)
        return false;
    const std::string temporary = WideToUtf8(destPath) + ".fzpart";
    FilePtr out(std::fopen(temporary.c_str(), "wbe"));
    if (!out)
        return false;
    std::vector<char> buffer(kFzBufferSize);
    bool readFailed = false;
    bool sawInput = false;
    const FzSource source = [&]() {
        const size_t count = std::fread(buffer.data(), 1, buffer.size(), in.get());
        // A failing read can still deliver some bytes. The flag rejects the result even if those
        // bytes complete the stream.
        readFailed = readFailed || std::ferror(in.get()) != 0;
        sawInput = sawInput || count > 0;
        return std::string_view(buffer.data(), count);
    };
    const FzSink sink = [&](const char* bytes, size_t count) {
        return std::fwrite(bytes, 1, count, out.get()) == count;
    };
    bool ok = InflateZlibStream(source, sink, limit) && !readFailed && sawInput;
    // Closing flushes buffered data, so a full disk may show only here. The close stands left of
    // `&&` so that it runs even when the expansion failed.
    ok = std::fclose(out.release()) == 0 && ok;
    // The mode is right before the file appears under its name.
    if (ok)
        SetRunnableByContent(Utf8ToWide(temporary));
    if (ok && std::rename(temporary.c_str(), WideToUtf8(destPath).c_str()) == 0)
        return true;
    // Reached after a failed expansion, close or rename; in each case the temporary file is
    // removed.
    std::remove(temporary.c_str());
    return false;
}
