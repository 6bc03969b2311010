/*
 * Wraps one cairo image surface and moves pixels between it, PNG data and direct memory access.
 * Decoding checks signature and size before cairo sees the data, then copies the result into the
 * common pixel layout; file loading and saving go through the same in-memory decode and encode.
 * Since cairo may hold back drawing, direct reads follow a Flush and direct writes are followed by
 * MarkDirty.
 */
#include "platform/gui/canvas/Bitmap.h"

#include "platform/os/RegularFile.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace gui {

namespace {

struct ReadCursor {
    std::span<const unsigned char> bytes;
    size_t offset = 0;
};

// cairo asks for exact lengths, so a request beyond the remaining bytes is an error, not a short
// read; this is how a truncated PNG fails. The offset never passes the size, so the subtraction
// can't wrap.
cairo_status_t ReadFromSpan(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->bytes.size() - cursor->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->bytes.data() + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A PNG starts with these eight bytes; checking them first keeps cairo from guessing at other data.
bool HasPngSignature(std::span<const unsigned char> bytes) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

// Decoded pixels take four bytes each whatever the file's size: a small, highly compressed PNG can name a
// picture of gigabytes. Far more than any window's image.
constexpr uint64_t kMaxDecodedPixels = uint64_t{16} << 20;

// True when the size in the header (IHDR, right behind the signature) stays within kMaxDecodedPixels.
bool HasDecodableSize(std::span<const unsigned char> bytes) {
    // 24 bytes cover the signature (8), the chunk's length and type (4 + 4), and width and height
    // (4 + 4), which start at 16 and 20 with the high byte first.
    if (bytes.size() < 24)
        return false;
    const auto field = [&](size_t at) {
        return uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 | uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    const uint64_t width = field(16);
    const uint64_t height = field(20);
    // Both factors are below 2^32, so the 64-bit product can't overflow. 4096 x 4096 is exactly
    // 16777216 and still passes.
    return width * height <= kMaxDecodedPixels;
}

} // namespace

Bitmap::Bitmap(int width, int height)
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0))),
      m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
    // Sizes cairo refuses (beyond 32767, or no memory) give an empty image rather than one without pixels.
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        // cairo returns an error surface rather than null, and that surface must be released too.
        cairo_surface_destroy(m_surface);
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
        m_width = m_height = 0;
    }
}

Bitmap::Bitmap(cairo_surface_t* surface)
    : m_surface(surface), m_width(cairo_image_surface_get_width(surface)),
      m_height(cairo_image_surface_get_height(surface)) {}

Bitmap::~Bitmap() {
    cairo_surface_destroy(m_surface);
}

std::unique_ptr<Bitmap> Bitmap::DecodePng(std::span<const unsigned char> bytes) {
    if (!HasPngSignature(bytes) || !HasDecodableSize(bytes))
        return nullptr;
    ReadCursor cursor{bytes};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(ReadFromSpan, &cursor);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    // Opaque PNGs decode as RGB24 (undefined alpha byte): copy into ARGB32 so every bitmap has one layout.
    auto bitmap = std::unique_ptr<Bitmap>(new Bitmap(cairo_image_surface_get_width(decoded),
                                                     cairo_image_surface_get_height(decoded)));
    cairo_t* cr = cairo_create(bitmap->m_surface);
    // SOURCE replaces the target pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    // Finishes the drawing so that Row can read the pixels at once.
    bitmap->Flush();
    return bitmap;
}

std::unique_ptr<Bitmap> Bitmap::LoadPngFile(const std::filesystem::path& path) {
    std::string bytes;
    if (platform::ReadRegularFile(path.string(), platform::kImageFileLimit, bytes) != platform::FileRead::Read)
        return nullptr;
    return DecodePng({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

std::unique_ptr<Bitmap> Bitmap::Clone() const {
    auto copy = std::make_unique<Bitmap>(m_width, m_height);
    Flush();
    // Copies only the pixels of each row, four bytes each, and leaves any padding up to the stride
    // alone.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(copy->Row(y), Row(y), static_cast<size_t>(m_width) * 4);
    copy->MarkDirty();
    return copy;
}

std::string Bitmap::EncodePng() const {
    std::string bytes;
    // An image without pixels gives no bytes, which SavePng reports as failure before it touches
    // the file.
    if (m_width == 0 || m_height == 0)
        return bytes;
    Flush();
    // A failure midway may leave part of a PNG in the string, so it is emptied.
    if (cairo_surface_write_to_png_stream(m_surface, AppendToString, &bytes) != CAIRO_STATUS_SUCCESS)
        bytes.clear();
    return bytes;
}

bool Bitmap::SavePng(const std::filesystem::path& path) const {
    const std::string bytes = EncodePng();
    if (bytes.empty())
        return false;
    FILE* out = std::fopen(path.c_str(), "wbe");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first so the file is closed even after a short write. Its result counts because
    // buffered bytes may fail only then.
    return std::fclose(out) == 0 && written;
}

int Bitmap::Stride() const {
    return cairo_image_surface_get_stride(m_surface);
}

uint32_t* Bitmap::Row(int y) {
    // The stride counts bytes, so the offset is added before the cast to pixels. The caller must
    // keep y within the image and flush before reading.
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_surface) + static_cast<ptrdiff_t>(y) * Stride());
}

const uint32_t* Bitmap::Row(int y) const {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(m_surface) +
                                             static_cast<ptrdiff_t>(y) * Stride());
}

uint32_t Bitmap::RawPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    Flush();
    return Row(y)[x];
}

Argb Bitmap::Pixel(int x, int y) const {
    return Unpremultiply(RawPixel(x, y));
}

void Bitmap::Flush() const {
    cairo_surface_flush(m_surface);
}

void Bitmap::MarkDirty() {
    cairo_surface_mark_dirty(m_surface);
}

// Scales each colour channel by alpha, rounded to nearest: 0x80FF0000 has alpha 128, red becomes
// (255 * 128 + 127) / 255 = 128, and the result is 0x80800000.
uint32_t Premultiply(Argb colour) {
    const uint32_t a = colour >> 24;
    if (a == 255)
        return colour;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((colour >> 16) & 0xFF) << 16) | (channel((colour >> 8) & 0xFF) << 8) |
           channel(colour & 0xFF);
}

Argb Unpremultiply(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    // Alpha 0 holds no colour to recover and would divide by zero below.
    if (a == 255 || a == 0)
        return a == 0 ? 0 : pixel;
    // The reverse of the example: (128 * 255 + 64) / 128 = 255. The minimum catches pixels whose
    // channel exceeds their alpha, which would spill into the next channel.
    auto channel = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (channel((pixel >> 16) & 0xFF) << 16) | (channel((pixel >> 8) & 0xFF) << 8) |
           channel(pixel & 0xFF);
}

} // namespace gui
