/*
 * Draws shapes, images and text onto a Bitmap in canvas coordinates, where the origin names the
 * point that lands on the bitmap's top left pixel. Most calls create a cairo context, let Apply
 * set origin and clip, draw and destroy it, so no cairo state passes from one call to the next;
 * thin lines and single pixels write to the bitmap's memory instead. Text is split into lines,
 * shaped into glyphs, perhaps shortened, then measured or drawn. A process-wide watcher can be
 * told where drawn text landed.
 */
#include "platform/gui/canvas/Canvas.h"

#include <cairo.h>

#include <cmath>
#include <vector>

namespace gui {

namespace {

// Takes straight alpha: cairo multiplies the channels by alpha itself, so a premultiplied colour
// would come out too dark.
void SetColour(cairo_t* cr, Argb colour) {
    cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                          (colour >> 24) / 255.0);
}

void AddRect(cairo_t* cr, const RECT& r) {
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
}

// The function-local static is built on first use, so a watcher can be set even while other
// statics are still being initialised. Until then it is empty.
std::function<void(const DrawnText&)>& TextWatcher() {
    static std::function<void(const DrawnText&)> watcher;
    return watcher;
}

} // namespace

// An empty function switches the reports off. The watcher runs inside DrawText, on the thread that
// draws.
void WatchDrawnText(std::function<void(const DrawnText&)> watcher) {
    TextWatcher() = std::move(watcher);
}

Canvas::Canvas(Bitmap& target) : m_target(target) {}
Canvas::~Canvas() {
    // Leaves the bitmap's memory up to date for code that reads pixels directly after the canvas
    // is gone.
    m_target.Flush();
}

void Canvas::SetOrigin(POINT origin) {
    m_origin = origin;
}

// The first rectangle becomes the clip and later ones can only narrow it; ResetClip is the way to
// widen it again. The rectangle is in canvas coordinates.
void Canvas::IntersectClip(const RECT& rect) {
    m_clip = m_clip ? IntersectRects(*m_clip, rect) : rect;
}

void Canvas::ResetClip() {
    m_clip.reset();
}

RECT Canvas::ClipBox() const {
    // The bitmap seen in canvas coordinates: with origin (100, 50) and a 200 x 100 bitmap it
    // covers x 100 to 299 and y 50 to 149.
    RECT whole = MakeRect(m_origin.x, m_origin.y, m_target.Width(), m_target.Height());
    return m_clip ? IntersectRects(*m_clip, whole) : whole;
}

// Every drawing call starts from a fresh cairo context with the origin and the clip applied.
void Canvas::Apply(cairo_t* cr) const {
    // The shift must come before the clip, because the clip rectangle is in canvas coordinates
    // too.
    cairo_translate(cr, -m_origin.x, -m_origin.y);
    if (m_clip) {
        AddRect(cr, *m_clip);
        cairo_clip(cr);
    }
}

void Canvas::FillReplace(const RECT& rect, Argb colour) {
    cairo_t* cr = cairo_create(m_target.Surface());
    Apply(cr);
    // Overwrites the pixels with the colour and its alpha, so a transparent colour clears the
    // area; FillRect blends over what is there.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetColour(cr, colour);
    AddRect(cr, rect);
    cairo_fill(cr);
    cairo_destroy(cr);
}

void Canvas::FillRect(const RECT& rect, Argb colour) {
    cairo_t* cr = cairo_create(m_target.Surface());
    Apply(cr);
    SetColour(cr, colour);
    AddRect(cr, rect);
    cairo_fill(cr);
    cairo_destroy(cr);
}

void Canvas::FillTexture(const RECT& rect, const Bitmap& texture, POINT anchor) {
    if (texture.Width() == 0 || texture.Height() == 0)
        return;
    cairo_t* cr = cairo_create(m_target.Surface());
    Apply(cr);
    // The anchor fixes where a tile's corner lies, independent of the filled rectangle, so
    // neighbouring fills with one anchor join without a seam. With anchor x 0 and a tile 16 wide,
    // x = 35 shows tile column 3.
    cairo_set_source_surface(cr, texture.Surface(), anchor.x, anchor.y);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    // Takes tile pixels as they are, without blending neighbours.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    AddRect(cr, rect);
    cairo_fill(cr);
    cairo_destroy(cr);
}

void Canvas::DrawLine(POINT a, POINT b, const Pen& pen) {
    // Only solid pens wider than 1 are stroked by cairo; any other style is drawn one pixel thick
    // below, whatever its width.
    if (pen.style == PenStyle::Solid && pen.width > 1) {
        cairo_t* cr = cairo_create(m_target.Surface());
        Apply(cr);
        SetColour(cr, pen.colour);
        cairo_set_line_width(cr, pen.width);
        // Half a pixel is added to run the stroke through pixel centres.
        cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
        cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
        cairo_stroke(cr);
        cairo_destroy(cr);
        return;
    }
    // Thin lines pixel by pixel (Bresenham), so they are crisp and the alternate pen can skip every other one.
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy, x = a.x, y = a.y;
    // The loop ends on reaching b without drawing it. From (0, 0) to (3, 1), err starts at 2 and
    // the pixels are (0, 0), (1, 0) and (2, 1).
    for (int step = 0; x != b.x || y != b.y; ++step) {
        if (pen.style == PenStyle::Solid || step % 2 == 0)
            SetPixel(x, y, pen.colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Canvas::DrawRectangle(const RECT& r, const Pen& pen) {
    if (r.IsEmpty())
        return;
    // Right and bottom lie outside the rectangle, hence the - 1. As a thin line leaves out its end
    // point, each side starts on the corner that the one before left open, and no corner is drawn
    // twice.
    DrawLine({r.left, r.top}, {r.right - 1, r.top}, pen);
    DrawLine({r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, pen);
    DrawLine({r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, pen);
    DrawLine({r.left, r.bottom - 1}, {r.left, r.top}, pen);
}

// Replaces the pixel instead of blending. The clip is tested in canvas coordinates, the bounds
// after the shift to bitmap coordinates; without the second test Row would be indexed outside the
// image.
void Canvas::SetPixel(int x, int y, Argb colour) {
    if (m_clip && !m_clip->Contains({x, y}))
        return;
    const int bx = x - m_origin.x, by = y - m_origin.y;
    if (bx < 0 || by < 0 || bx >= m_target.Width() || by >= m_target.Height())
        return;
    // Pending cairo drawing must land before the direct write, and cairo must hear of the change
    // afterwards, or either could work with stale pixels.
    m_target.Flush();
    m_target.Row(by)[bx] = Premultiply(colour);
    m_target.MarkDirty();
}

Argb Canvas::GetPixel(int x, int y) const {
    return m_target.Pixel(x - m_origin.x, y - m_origin.y);
}

void Canvas::DrawImage(const Bitmap& image, const RECT& target, const RECT& source, Sampling sampling,
                       const ColorMatrix* matrix, double opacity) {
    if (target.IsEmpty() || source.IsEmpty())
        return;
    // Points at the caller's image or at the transformed copy, which is declared out here so that
    // it lives until the drawing is done.
    const Bitmap* drawn = &image;
    RECT from = source;
    std::unique_ptr<Bitmap> transformed;
    if (matrix) {
        // Only the source part is transformed, then drawn like any image.
        transformed = std::make_unique<Bitmap>(source.Width(), source.Height());
        Canvas part(*transformed);
        // Copies just the needed part to (0, 0), which is why the source rectangle is reset below.
        // Parts beyond the image stay transparent, and the caller's image is not changed.
        part.CopyFrom(image, 0, 0, source.Width(), source.Height(), source.left, source.top);
        ApplyColorMatrix(*transformed, *matrix);
        drawn = transformed.get();
        from = MakeRect(0, 0, source.Width(), source.Height());
    }
    cairo_t* cr = cairo_create(m_target.Surface());
    Apply(cr);
    AddRect(cr, target);
    // A paint covers everything inside the clip, so this limits it to the target; the repeated
    // edge pixels would otherwise spread past it.
    cairo_clip(cr);
    // Moves to the target's corner, then scales, so source pixels become the unit: a part 10 wide
    // drawn 20 wide gets factor 2. The negative offset then puts the part's own corner on the
    // target's corner.
    cairo_translate(cr, target.left, target.top);
    cairo_scale(cr, static_cast<double>(target.Width()) / from.Width(), static_cast<double>(target.Height()) / from.Height());
    cairo_set_source_surface(cr, drawn->Surface(), -from.left, -from.top);
    // Borrowed from the context, so it is not destroyed here.
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, sampling == Sampling::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Smoothing near the edges repeats the edge pixels; a source rectangle beyond the image draws nothing there.
    cairo_pattern_set_extend(pattern, sampling == Sampling::Nearest ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    if (opacity >= 1.0)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, std::max(0.0, opacity));
    cairo_destroy(cr);
}

void Canvas::DrawImage(const Bitmap& image, int x, int y) {
    DrawImage(image, MakeRect(x, y, image.Width(), image.Height()), MakeRect(0, 0, image.Width(), image.Height()));
}

void Canvas::CopyFrom(const Bitmap& source, int x, int y, int width, int height, int sx, int sy) {
    cairo_t* cr = cairo_create(m_target.Surface());
    Apply(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Places the source so that its pixel (sx, sy) falls on (x, y): with x = 10 and sx = 4 its
    // left edge lies at 6. Alpha is copied too, and where the rectangle reaches past the source
    // the target becomes transparent.
    cairo_set_source_surface(cr, source.Surface(), x - sx, y - sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// ---- text ----

namespace {

// A shaped line; width is the sum of the glyph advances, unrounded, and must be kept in step when
// glyphs are added or removed.
struct Line {
    std::vector<Font::Glyph> glyphs;
    double width = 0;
};

bool IsCjk(wchar_t c) {
    return c >= 0x2E80;
}

// Removes the single & marks and turns a doubled one into a plain &: "&File" gives "File", "A &&
// B" gives "A & B". A lone & at the end is dropped.
std::wstring StripPrefixes(std::wstring_view text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&') {
            if (i + 1 < text.size() && text[i + 1] == L'&') {
                out += L'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// Makes one glyph per character. Line break characters are left out and a tab counts as one blank;
// TextExtent follows the same rules, so both give the same width.
Line Shape(std::wstring_view text, const Font& font) {
    Line line;
    for (wchar_t c : text) {
        if (c == L'\r' || c == L'\n')
            continue;
        line.glyphs.push_back(font.GlyphOf(static_cast<char32_t>(c == L'\t' ? L' ' : c)));
        line.width += line.glyphs.back().advance;
    }
    return line;
}

// Greedy word wrap: a line may break after a space or on either side of a CJK character; a word longer than
// the width stays whole on its own line.
std::vector<std::wstring> Wrap(std::wstring_view paragraph, const Font& font, double width) {
    std::vector<std::wstring> tokens;
    // Cuts the paragraph into words, runs of blanks and single CJK characters: "ab 中文" gives "ab",
    // " ", "中" and "文". A token holds at least one character, so token[0] is valid below.
    for (size_t i = 0; i < paragraph.size();) {
        size_t j = i + 1;
        if (!IsCjk(paragraph[i]) && paragraph[i] != L' ')
            while (j < paragraph.size() && !IsCjk(paragraph[j]) && paragraph[j] != L' ')
                ++j;
        else if (paragraph[i] == L' ')
            while (j < paragraph.size() && paragraph[j] == L' ')
                ++j;
        tokens.emplace_back(paragraph.substr(i, j - i));
        i = j;
    }
    std::vector<std::wstring> lines;
    std::wstring current;
    double currentWidth = 0;
    for (const auto& token : tokens) {
        const double w = Shape(token, font).width;
        // Blanks don't cause a break, they may hang over the width. The next word that doesn't fit
        // starts a new line, and the hanging blanks are then cut from the old one.
        if (!current.empty() && currentWidth + w > width && token[0] != L' ') {
            while (!current.empty() && current.back() == L' ')
                current.pop_back();
            lines.push_back(current);
            current.clear();
            currentWidth = 0;
        }
        if (current.empty() && token[0] == L' ' && !lines.empty())
            continue;
        current += token;
        currentWidth += w;
    }
    // Added even when empty, so an empty paragraph still takes up one line of height.
    lines.push_back(current);
    return lines;
}

void Ellipsize(Line& line, const Font& font, double width) {
    if (line.width <= width)
        return;
    const Font::Glyph dot = font.GlyphOf(U'.');
    const double dots = dot.advance * 3;
    // Room for the dots is reserved while glyphs are taken off. With eight glyphs of 10, dots of 3
    // and a width of 50, four glyphs stay and the line is 49 wide. If not even the dots fit, they
    // are all that remains.
    while (!line.glyphs.empty() && line.width + dots > width) {
        line.width -= line.glyphs.back().advance;
        line.glyphs.pop_back();
    }
    for (int i = 0; i < 3; ++i) {
        line.glyphs.push_back(dot);
        line.width += dot.advance;
    }
}

// The width of a line without its trailing blanks, which show nothing.
double InkWidth(const Line& line, const Font& font) {
    // Glyph indexes count per font, so a blank must match in font as well as in index.
    const Font::Glyph blank = font.GlyphOf(U' ');
    double width = line.width;
    for (auto glyph = line.glyphs.rbegin();
         glyph != line.glyphs.rend() && glyph->index == blank.index && glyph->font == blank.font; ++glyph)
        width -= glyph->advance;
    return width;
}

// Tells the text watcher where the lines of a text land on the bitmap (logical box less the origin, cut to the
// layout rectangle and the clip), and whether the cut took away some of what the lines show.
void ReportDrawnText(const Bitmap& target, POINT origin, const std::optional<RECT>& clip, std::wstring_view text,
                     const RECT& rect, UINT format, int top, const std::vector<Line>& lines, const Font& font,
                     Argb colour) {
    const int lineHeight = static_cast<int>(font.LineHeight());
    const auto join = [](RECT& into, const RECT& line) {
        into = into.Width() <= 0 ? line
                                 : RECT{std::min(into.left, line.left), std::min(into.top, line.top),
                                        std::max(into.right, line.right), std::max(into.bottom, line.bottom)};
    };
    RECT box{0, 0, 0, 0};
    RECT ink{0, 0, 0, 0};
    for (size_t n = 0; n < lines.size(); ++n) {
        // An empty line adds no box, but n still counts it, so the lines below keep their row.
        if (lines[n].width <= 0)
            continue;
        const LONG width = static_cast<LONG>(std::ceil(lines[n].width));
        LONG x = rect.left;
        // The alignment must match the one in DrawText's drawing loop, or the reported box would
        // not lie where the text is.
        if (format & DT_CENTER)
            x = rect.left + static_cast<LONG>(std::floor((rect.Width() - lines[n].width) / 2));
        else if (format & DT_RIGHT)
            x = rect.right - width;
        const LONG y = top + static_cast<LONG>(n) * lineHeight;
        join(box, RECT{x, y, x + width, y + lineHeight});
        join(ink, RECT{x, y, x + static_cast<LONG>(std::ceil(InkWidth(lines[n], font))), y + lineHeight});
    }
    const auto cut = [&](const RECT& by) {
        for (RECT* r : {&box, &ink})
            *r = {std::max(r->left, by.left), std::max(r->top, by.top), std::min(r->right, by.right),
                  std::min(r->bottom, by.bottom)};
    };
    // Taken before the cuts, as the measure of what should have shown.
    const LONG inkWidth = ink.Width();
    if (!(format & DT_NOCLIP))
        cut(rect);
    if (clip)
        cut(*clip);
    cut({origin.x, origin.y, origin.x + target.Width(), origin.y + target.Height()});
    box = {box.left - origin.x, box.top - origin.y, box.right - origin.x, box.bottom - origin.y};
    if (box.Width() <= 0 || box.Height() <= 0)
        return;
    // One pixel of loss is tolerated as rounding: of 80 pixels, 79 left is not reported as cut, 78
    // is. Only lost width counts for this flag, not lost height.
    TextWatcher()(DrawnText{&target, {target.Width(), target.Height()}, box, std::wstring(text), colour, font.PixelSize(),
                            font.Bold(), ink.Width() + 1 < inkWidth});
}

} // namespace

// Measures the text as a single row: line breaks add neither width nor height, and & is counted
// like any character. The width is rounded up so that the text fits in it.
SIZE TextExtent(std::wstring_view text, const Font& font) {
    double width = 0;
    for (wchar_t c : text)
        if (c != L'\r' && c != L'\n')
            width += font.GlyphOf(static_cast<char32_t>(c == L'\t' ? L' ' : c)).advance;
    return SIZE{static_cast<LONG>(std::ceil(width)), static_cast<LONG>(font.LineHeight())};
}

SIZE Canvas::TextExtent(std::wstring_view text, const Font& font) const {
    // Qualified because the member hides the free function; without it the call would recurse.
    return gui::TextExtent(text, font);
}

// Returns the height of all lines in both modes. The rectangle is changed only under DT_CALCRECT,
// where nothing is drawn.
int Canvas::DrawText(std::wstring_view text, RECT& rect, const Font& font, Argb colour, UINT format) {
    const std::wstring shown = (format & DT_NOPREFIX) ? std::wstring(text) : StripPrefixes(text);
    std::vector<Line> lines;
    if (format & DT_SINGLELINE) {
        lines.push_back(Shape(shown, font));
    } else {
        size_t start = 0;
        while (true) {
            const size_t end = shown.find(L'\n', start);
            // Without a further line break end is npos, and the huge count is cut by substr to the
            // rest of the text. A text ending in a line break gives one more, empty line.
            const std::wstring_view paragraph = std::wstring_view(shown).substr(start, end - start);
            if (format & DT_WORDBREAK)
                for (const auto& wrapped : Wrap(paragraph, font, rect.Width()))
                    lines.push_back(Shape(wrapped, font));
            else
                lines.push_back(Shape(paragraph, font));
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
    }
    // Done before measuring, so DT_CALCRECT gives the width of the shortened lines.
    if (format & DT_END_ELLIPSIS)
        for (auto& line : lines)
            Ellipsize(line, font, rect.Width());

    const int lineHeight = static_cast<int>(font.LineHeight());
    const int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        double widest = 0;
        for (const auto& line : lines)
            widest = std::max(widest, line.width);
        rect.right = rect.left + static_cast<LONG>(std::ceil(widest));
        rect.bottom = rect.top + height;
        return height;
    }

    int top = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect.top + (rect.Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect.bottom - lineHeight;
    }
    cairo_t* cr = cairo_create(m_target.Surface());
    Apply(cr);
    if (!(format & DT_NOCLIP)) {
        AddRect(cr, rect);
        cairo_clip(cr);
    }
    SetColour(cr, colour);
    if (TextWatcher())
        ReportDrawnText(m_target, m_origin, m_clip, shown, rect, format, top, lines, font, colour);
    for (size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        double x = rect.left;
        if (format & DT_CENTER)
            x = rect.left + std::floor((rect.Width() - line.width) / 2);
        else if (format & DT_RIGHT)
            x = rect.right - std::ceil(line.width);
        const double baseline = top + static_cast<int>(n) * lineHeight + font.Ascent();
        // A glyph run can use just one font, so a line is drawn in two passes, one per font. Both
        // passes advance the pen over all glyphs, which leaves the right gaps for those of the
        // other font.
        for (int which = 0; which < 2; ++which) {
            std::vector<cairo_glyph_t> glyphs;
            double pen = x;
            for (const auto& g : line.glyphs) {
                // Only the drawn position is rounded, not the pen, so errors don't add up:
                // advances of 6.4 put glyphs at 0, 6, 13 and 19.
                if (g.font == which)
                    glyphs.push_back(cairo_glyph_t{g.index, std::round(pen), baseline});
                pen += g.advance;
            }
            if (glyphs.empty())
                continue;
            cairo_set_scaled_font(cr, font.ScaledFont(which));
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        }
        if (font.Underline() && line.width > 0) {
            // The underline starts one pixel below the baseline and grows with the font, at least
            // 1 thick: pixel size 28 gives 2.
            cairo_rectangle(cr, std::round(x), baseline + 1, std::ceil(line.width), std::max(1, font.PixelSize() / 14));
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
    return height;
}

} // namespace gui
