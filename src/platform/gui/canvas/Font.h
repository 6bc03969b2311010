#pragma once
// Fonts for text drawing: a face name as the layouts write it, looked up through fontconfig and rendered by
// FreeType through cairo. "宋体" (and its other names) and "@system" are the CJK font of the system
// (WenQuanYi Micro Hei); characters the chosen face lacks are drawn with that CJK font.
#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace gui {

class Font {
public:
    // `height`: the character height in pixels; a negative value (the usual LOGFONT form) means the same.
    // A height of 0 takes 12 pixels. Never fails: an unknown face falls back to fontconfig's choice.
    Font(std::wstring face, int height, bool bold = false, bool italic = false, bool underline = false);
    ~Font();
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;

    const std::wstring& Face() const;
    // The family fontconfig chose for the face (UTF-8), e.g. "WenQuanYi Micro Hei".
    std::string Family() const;
    int PixelSize() const;
    bool Bold() const;
    bool Underline() const;

    // True when every character of `text` (line breaks and tabs aside) has a real glyph in this font or its
    // CJK fallback, so nothing is drawn as an empty box.
    bool Covers(std::wstring_view text) const;

    // For the canvas: the glyph of one character, the font (0 = the face, 1 = the CJK fallback) that draws it
    // and its advance in pixels. A character neither font has gives glyph 0 of the face.
    struct Glyph {
        unsigned long index = 0;
        int font = 0;
        double advance = 0;
    };
    Glyph GlyphOf(char32_t character) const;
    cairo_scaled_font_t* ScaledFont(int which) const;
    double Ascent() const;
    double LineHeight() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// The fontconfig family asked for a face name (UTF-8); the CJK family for "宋体"-like names and "@system".
std::string FontFamilyFor(std::wstring_view face);

} // namespace gui
