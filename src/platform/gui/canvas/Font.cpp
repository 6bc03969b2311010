/*
 * Turns a face name, a pixel height and style flags into two cairo scaled fonts, the requested one
 * and a CJK fallback, and answers metric and glyph questions from them. The constructor gets both
 * through SharedScaledFont, which keeps fonts for the whole process and runs the slow fontconfig
 * match in CreateScaledFont on a miss. GlyphOf then decides per character which of the two fonts
 * draws it and remembers the answer in that Impl. The kept-font lock is taken before the
 * fontconfig lock, so nothing holding the latter may call SharedScaledFont.
 */
#include "platform/gui/canvas/Font.h"

#include "platform/os/SystemText.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <mutex>
#include <unordered_map>

namespace gui {

namespace {

constexpr const char* kCjkFamily = "WenQuanYi Micro Hei";

std::mutex& FontconfigLock() {
    static std::mutex lock;
    return lock;
}

// A scaled cairo font for a fontconfig family, matched with the usual substitutions.
cairo_scaled_font_t* CreateScaledFont(const std::string& family, int pixelSize, bool bold, bool italic,
                                      std::string* matchedFamily) {
    std::lock_guard guard(FontconfigLock());
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions have to run before FcFontMatch: the configured rules first, then defaults
    // for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        match = FcPatternCreate();
    // `name` points into `match`, so it is copied out before the pattern is destroyed. Without a
    // match the pattern is empty and *matchedFamily keeps its old value.
    FcChar8* name = nullptr;
    if (matchedFamily && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        *matchedFamily = reinterpret_cast<const char*>(name);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    // The same options everywhere, so a window looks the same on every presenter.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_matrix_t size, identity;
    // The size sits in the font matrix and the other matrix is the identity, so extents and
    // advances come out in pixels.
    cairo_matrix_init_scale(&size, pixelSize, pixelSize);
    cairo_matrix_init_identity(&identity);
    // The scaled font holds what it needs of the face and options, so both are released here; the
    // caller owns the returned reference.
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    return scaled;
}

// The scaled fonts made so far, by family, size and style: matching a family through fontconfig costs about as
// much as painting a whole window, and the windows ask for the same few fonts again and again. Each entry keeps
// one reference to its font; a program uses a handful of fonts, and past the bound new ones are simply not kept.
struct ScaledFontKey {
    // The requested name, not the matched one: two names that resolve to the same font take two
    // entries.
    std::string family;
    int pixelSize;
    bool bold;
    bool italic;
    bool operator==(const ScaledFontKey&) const = default;
};
struct ScaledFontKeyHash {
    size_t operator()(const ScaledFontKey& key) const {
        // The shift leaves the low two bits to the style: size 12 contributes 48, with bold 49,
        // with italic 50.
        return std::hash<std::string>{}(key.family) ^ (static_cast<size_t>(key.pixelSize) << 2) ^
               (key.bold ? 1u : 0u) ^ (key.italic ? 2u : 0u);
    }
};
struct KeptScaledFont {
    cairo_scaled_font_t* font;
    std::string matchedFamily;
};
constexpr size_t kMaxKeptFonts = 64;

// A reference to the scaled font for the family (the caller destroys it), from the kept ones when it was made
// before.
cairo_scaled_font_t* SharedScaledFont(const std::string& family, int pixelSize, bool bold, bool italic,
                                      std::string* matchedFamily) {
    static std::mutex lock;
    // Never destroyed: fonts may still be made and dropped while the program ends.
    static auto& kept = *new std::unordered_map<ScaledFontKey, KeptScaledFont, ScaledFontKeyHash>;
    ScaledFontKey key{family, pixelSize, bold, italic};
    // Held across the creation too, so two threads asking for the same new font don't both pay for
    // the match.
    std::lock_guard guard(lock);
    auto it = kept.find(key);
    if (it == kept.end()) {
        KeptScaledFont made{nullptr, {}};
        made.font = CreateScaledFont(family, pixelSize, bold, italic, &made.matchedFamily);
        if (kept.size() >= kMaxKeptFonts) {
            if (matchedFamily)
                *matchedFamily = made.matchedFamily;
            // The only reference goes straight to the caller, who destroys it just as on the kept
            // path; the next identical request matches again.
            return made.font;
        }
        it = kept.emplace(std::move(key), std::move(made)).first;
    }
    if (matchedFamily)
        *matchedFamily = it->second.matchedFamily;
    // One reference stays with the map, so a kept font outlives every Font using it.
    return cairo_scaled_font_reference(it->second.font);
}

// Returns 0 both when the face can't be locked and when the font lacks the character. The face is
// unlocked before GlyphOf measures with the same font.
unsigned long CharIndex(cairo_scaled_font_t* font, char32_t character) {
    FT_Face face = cairo_ft_scaled_font_lock_face(font);
    const unsigned long index = face ? FT_Get_Char_Index(face, character) : 0;
    cairo_ft_scaled_font_unlock_face(font);
    return index;
}

} // namespace

// Only `cache` changes after the constructor, so it alone needs `cacheLock`.
struct Font::Impl {
    std::wstring face;
    std::string family;
    int pixelSize = 12;
    bool bold = false;
    bool underline = false;
    // [0] is the requested font, [1] the CJK fallback; each slot owns one reference.
    cairo_scaled_font_t* fonts[2] = {nullptr, nullptr};
    cairo_font_extents_t extents{};
    std::mutex cacheLock;
    std::unordered_map<char32_t, Glyph> cache;

    ~Impl() {
        for (auto* f : fonts)
            cairo_scaled_font_destroy(f);
    }
};

std::string FontFamilyFor(std::wstring_view face) {
    // Compared exactly, case included: "simsun" goes to fontconfig under its own name.
    static const std::wstring_view cjkNames[] = {L"宋体", L"新宋体", L"SimSun", L"NSimSun", L"@system", L""};
    for (auto name : cjkNames)
        if (face == name)
            return kCjkFamily;
    return platform::WideToSystem(face);
}

Font::Font(std::wstring face, int height, bool bold, bool italic, bool underline) : m_impl(std::make_shared<Impl>()) {
    m_impl->face = std::move(face);
    // The sign of the height is dropped: -16 and 16 both give 16 pixels.
    m_impl->pixelSize = height == 0 ? 12 : std::abs(height);
    m_impl->bold = bold;
    m_impl->underline = underline;
    m_impl->fonts[0] = SharedScaledFont(FontFamilyFor(m_impl->face), m_impl->pixelSize, bold, italic, &m_impl->family);
    m_impl->fonts[1] = SharedScaledFont(kCjkFamily, m_impl->pixelSize, bold, italic, nullptr);
    // Line metrics come from the requested font alone; fallback glyphs don't alter them.
    cairo_scaled_font_extents(m_impl->fonts[0], &m_impl->extents);
}

Font::~Font() = default;

const std::wstring& Font::Face() const {
    return m_impl->face;
}
std::string Font::Family() const {
    return m_impl->family;
}
int Font::PixelSize() const {
    return m_impl->pixelSize;
}
bool Font::Bold() const {
    return m_impl->bold;
}
bool Font::Underline() const {
    return m_impl->underline;
}
double Font::Ascent() const {
    return std::ceil(m_impl->extents.ascent);
}
double Font::LineHeight() const {
    // Each part is rounded up separately so the baseline falls on a whole pixel: 10.2 and 2.3 give
    // 11 + 3 = 14, not 13.
    return std::ceil(m_impl->extents.ascent) + std::ceil(m_impl->extents.descent);
}
// The pointer is borrowed: no reference is added for the caller.
cairo_scaled_font_t* Font::ScaledFont(int which) const {
    return m_impl->fonts[which == 0 ? 0 : 1];
}

Font::Glyph Font::GlyphOf(char32_t character) const {
    std::lock_guard guard(m_impl->cacheLock);
    if (auto it = m_impl->cache.find(character); it != m_impl->cache.end())
        return it->second;
    Glyph glyph;
    for (int which = 0; which < 2; ++which) {
        const unsigned long index = CharIndex(m_impl->fonts[which], character);
        // The fallback's answer is final. A character found only there as glyph 57 gives index 57,
        // font 1; one missing from both gives index 0 in font 0, the requested font's
        // missing-glyph shape.
        if (index != 0 || which == 1) {
            glyph = Glyph{index, index != 0 ? which : 0, 0};
            break;
        }
    }
    cairo_glyph_t g{glyph.index, 0, 0};
    cairo_text_extents_t extents;
    // Measured in the chosen font, since a glyph index means nothing in the other one.
    cairo_scaled_font_glyph_extents(m_impl->fonts[glyph.font], &g, 1, &extents);
    glyph.advance = extents.x_advance;
    m_impl->cache.emplace(character, glyph);
    return glyph;
}

// True when either font has each character; line breaks and tabs are skipped, and empty text
// counts as covered.
bool Font::Covers(std::wstring_view text) const {
    for (wchar_t c : text) {
        if (c == L'\n' || c == L'\r' || c == L'\t')
            continue;
        if (GlyphOf(static_cast<char32_t>(c)).index == 0)
            return false;
    }
    return true;
}

} // namespace gui
