#pragma once
// Drawing on a bitmap: images with source and target rectangles, the colour matrix, fills, pens, the texture
// brush, single pixels and text with the DT_ layout flags. Coordinates are logical: SetOrigin names the
// logical point that lands on the bitmap's (0, 0), as a device context's window origin does.
#include "platform/gui/canvas/Bitmap.h"
#include "platform/gui/canvas/ColorMatrix.h"
#include "platform/gui/canvas/Font.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;

// Text layout flags with their Win32 values.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

namespace gui {

enum class Sampling { Nearest, Smooth };

enum class PenStyle {
    Solid,
    // Every other pixel along the line (the dotted focus frame).
    Alternate,
};

struct Pen {
    Argb colour = 0xFF000000;
    int width = 1;
    PenStyle style = PenStyle::Solid;
};

// The width and height of one line of text; no bitmap is needed to measure.
SIZE TextExtent(std::wstring_view text, const Font& font);

class Canvas {
public:
    explicit Canvas(Bitmap& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    Bitmap& Target() { return m_target; }
    // The logical point drawn at the bitmap's (0, 0).
    void SetOrigin(POINT origin);
    POINT Origin() const { return m_origin; }
    // Limits drawing to a logical rectangle (intersected with the current clip); ResetClip removes it.
    void IntersectClip(const RECT& rect);
    void ResetClip();
    // The clip as a logical rectangle (the whole bitmap when none).
    RECT ClipBox() const;

    // Replaces the pixels of a rectangle by a colour (alpha included, no blending).
    void FillReplace(const RECT& rect, Argb colour);
    // Blends a colour over a rectangle.
    void FillRect(const RECT& rect, Argb colour);
    // Tiles an image over a rectangle, the tiles anchored at the logical point `anchor`.
    void FillTexture(const RECT& rect, const Bitmap& texture, POINT anchor = {});
    // A one-pixel-wide line from a to b, end point excluded, like LineTo.
    void DrawLine(POINT a, POINT b, const Pen& pen);
    // The outline of a rectangle inside its bounds.
    void DrawRectangle(const RECT& rect, const Pen& pen);
    void SetPixel(int x, int y, Argb colour);
    // The straight colour at a logical point; 0 outside the bitmap.
    Argb GetPixel(int x, int y) const;

    // Draws the `source` part of an image into `target`, scaled, blended over what is there. With a matrix the
    // colours of the drawn pixels are transformed first. `opacity` scales the image's alpha.
    void DrawImage(const Bitmap& image, const RECT& target, const RECT& source, Sampling sampling = Sampling::Nearest,
                   const ColorMatrix* matrix = nullptr, double opacity = 1.0);
    // Draws the whole image at its own size at (x, y).
    void DrawImage(const Bitmap& image, int x, int y);
    // Copies pixels (alpha included, no blending), like a SRCCOPY BitBlt: from `source` at (sx, sy) to (x, y).
    void CopyFrom(const Bitmap& source, int x, int y, int width, int height, int sx, int sy);

    // Draws text in `rect` with the DT_ flags and returns the height of the text. With DT_CALCRECT nothing is
    // drawn and `rect` gets the width and height the text needs (its left/top stay). Unless DT_NOPREFIX, "&&"
    // shows "&" and a single '&' is not shown.
    int DrawText(std::wstring_view text, RECT& rect, const Font& font, Argb colour, UINT format);
    // The width and height of one line of text.
    SIZE TextExtent(std::wstring_view text, const Font& font) const;

private:
    void Apply(cairo_t* cr) const;
    Bitmap& m_target;
    POINT m_origin{};
    std::optional<RECT> m_clip;
};

// One text as a canvas drew it: the bitmap, the box its lines took (bitmap pixels, clipped), the text, colour
// and font size. Tools that check rendered windows (text contrast) watch for these.
struct DrawnText {
    const Bitmap* target = nullptr; // may be gone by the time the watcher looks: compare it, never read it
    SIZE targetSize{};
    RECT box{};
    std::wstring text;
    Argb colour = 0;
    int pixelSize = 0;
    bool bold = false;
    // More than a pixel of a line fell outside the layout rectangle or the clip on the left or right: the text
    // did not fit.
    bool cutAcross = false;
};
// Calls `watcher` for every text drawn from now on; an empty function stops it. Install it while nothing draws
// (the call itself is not synchronised with drawing threads).
void WatchDrawnText(std::function<void(const DrawnText&)> watcher);

} // namespace gui
