#pragma once
// An image in memory: 32-bit premultiplied ARGB pixels (cairo's ARGB32 layout: one uint32 per pixel, rows
// top-down). Every window, control image and screen picture of the window layer is one of these.
#include "platform/gui/canvas/GdiTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace gui {

class Bitmap {
public:
    // A fully transparent image; sizes below 0 count as 0, sizes cairo can not hold (over 32767) give 0 x 0.
    Bitmap(int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Decodes PNG bytes (any PNG colour type; alpha kept). Null for bytes that are not a complete PNG or name a
    // picture of more than 16 M pixels.
    static std::unique_ptr<Bitmap> DecodePng(std::span<const unsigned char> bytes);
    // Reads and decodes a PNG file; null when it is missing, not a regular file, larger than the bound of images
    // or not a PNG.
    static std::unique_ptr<Bitmap> LoadPngFile(const std::filesystem::path& path);
    // An independent copy of the pixels.
    std::unique_ptr<Bitmap> Clone() const;

    // PNG bytes of the image (straight alpha, as PNG stores it); empty when encoding fails.
    std::string EncodePng() const;
    // Writes the PNG to a file; false when it cannot be written.
    bool SavePng(const std::filesystem::path& path) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Premultiplied pixels, `Stride()` bytes per row.
    uint32_t* Row(int y);
    const uint32_t* Row(int y) const;
    int Stride() const;
    // The premultiplied pixel at (x, y); 0 outside the image.
    uint32_t RawPixel(int x, int y) const;
    // The straight-alpha colour at (x, y); 0 outside the image.
    Argb Pixel(int x, int y) const;

    // The cairo image surface behind the pixels, for the canvas; call MarkDirty after writing pixels directly.
    cairo_surface_t* Surface() const { return m_surface; }
    void Flush() const;
    void MarkDirty();

private:
    explicit Bitmap(cairo_surface_t* surface);
    cairo_surface_t* m_surface;
    int m_width;
    int m_height;
};

// Straight <-> premultiplied conversion of one pixel.
uint32_t Premultiply(Argb colour);
Argb Unpremultiply(uint32_t pixel);

} // namespace gui
