/*
 * Implements GDI-style bitmaps, fonts, brushes and device contexts on top of the canvas. One
 * process-wide table owns the objects and finds them by handle, and also lists the living CDC
 * objects. A CDC owns none of what it uses: it keeps a borrowed target bitmap, a font handle and
 * the offsets, and each drawing call builds a fresh canvas from them. The lock covers the table,
 * not the use of a returned pointer, so a bitmap or font must not be deleted while it is still in
 * use.
 */
#include "platform/gui/window/Dc.h"

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <utility>
#include <unordered_map>
#include <unordered_set>

namespace gui {

namespace {

// Live GDI objects by handle. Handles are the addresses of their objects, so a freed handle is found no more.
struct GdiTable {
    // Guards all the containers below. It is not recursive, so code holding it must not call
    // another function that takes it.
    std::mutex lock;
    std::unordered_map<void*, std::unique_ptr<GdiBitmap>> bitmaps;
    std::unordered_map<void*, std::unique_ptr<Font>> fonts;
    // Shares its keys with `fonts`; entries are added and erased along with the font.
    std::unordered_map<void*, LOGFONTW> fontDescriptions;
    std::unordered_map<void*, std::unique_ptr<COLORREF>> brushes;
    // Addresses only: CDC objects belong to their creators and add and remove themselves.
    std::unordered_set<CDC*> contexts;
};

// The table is deliberately never destroyed, so that static holders and contexts that go at
// process exit can still reach it.
GdiTable& Table() {
    static auto* table = new GdiTable;
    return *table;
}

} // namespace

GdiBitmap* BitmapFromHandle(HBITMAP bitmap) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.bitmaps.find(bitmap);
    return it == t.bitmaps.end() ? nullptr : it->second.get();
}

HBITMAP AddBitmap(std::unique_ptr<Bitmap> pixels, bool bottomUp) {
    auto object = std::make_unique<GdiBitmap>(GdiBitmap{std::move(pixels), bottomUp});
    // Taken before the move below, after which `object` would be empty. The heap address stays the
    // same when the map grows.
    auto handle = reinterpret_cast<HBITMAP>(object.get());
    auto& t = Table();
    std::lock_guard guard(t.lock);
    t.bitmaps.emplace(handle, std::move(object));
    return handle;
}

const Font* FontFromHandle(HFONT font) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.fonts.find(font);
    return it == t.fonts.end() ? nullptr : it->second.get();
}

// Returns a copy made under the lock, so the result outlives the brush.
std::optional<COLORREF> BrushColour(HBRUSH brush) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.brushes.find(brush);
    return it == t.brushes.end() ? std::nullopt : std::optional<COLORREF>(*it->second);
}

} // namespace gui

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto object = std::make_unique<COLORREF>(colour);
    auto handle = reinterpret_cast<HBRUSH>(object.get());
    auto& t = gui::Table();
    std::lock_guard guard(t.lock);
    t.brushes.emplace(handle, std::move(object));
    return handle;
}

void* GetStockObject(int index) {
    // Only its address matters: it is in none of the tables, so BrushColour finds no colour for it
    // and DeleteObject refuses it.
    static char hollow;
    return index == NULL_BRUSH ? &hollow : nullptr;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font)
        return nullptr;
    // Called before the lock is taken, because CreateFontW locks the table itself.
    const HFONT handle = CreateFontW(font->lfHeight, font->lfWidth, font->lfEscapement, font->lfOrientation,
                                     font->lfWeight, font->lfItalic, font->lfUnderline, font->lfStrikeOut,
                                     font->lfCharSet, font->lfOutPrecision, font->lfClipPrecision, font->lfQuality,
                                     font->lfPitchAndFamily, font->lfFaceName);
    auto& t = gui::Table();
    std::lock_guard guard(t.lock);
    // Replaces the shorter description CreateFontW stored, so that GetLogFont also gives back
    // fields it drops, such as the width and strike-out.
    t.fontDescriptions[handle] = *font;
    return handle;
}

BOOL GetLogFont(HFONT font, LOGFONTW* out) {
    auto& t = gui::Table();
    std::lock_guard guard(t.lock);
    auto it = t.fontDescriptions.find(font);
    if (it == t.fontDescriptions.end() || !out)
        return FALSE;
    *out = it->second;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    if (bits)
        *bits = nullptr;
    // The sign of the height only tells the row order, so its magnitude is what is limited and
    // used as the size.
    if (!info || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB ||
        info->bmiHeader.biWidth < 0 || info->bmiHeader.biWidth > 32767 || std::abs(info->bmiHeader.biHeight) > 32767)
        return nullptr;
    return gui::AddBitmap(std::make_unique<gui::Bitmap>(info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight)),
                          info->bmiHeader.biHeight > 0);
}

uint32_t* DibRow(HBITMAP bitmap, int memoryRow) {
    gui::GdiBitmap* object = gui::BitmapFromHandle(bitmap);
    if (!object || memoryRow < 0 || memoryRow >= object->pixels->Height())
        return nullptr;
    object->pixels->Flush();
    // Pixels are stored top-down, so a bottom-up bitmap is mirrored here: with a height of 10,
    // memory row 0 is image row 9.
    return object->pixels->Row(object->bottomUp ? object->pixels->Height() - 1 - memoryRow : memoryRow);
}

BOOL DeleteObject(void* object) {
    auto& t = gui::Table();
    std::lock_guard guard(t.lock);
    t.fontDescriptions.erase(object);
    // A handle is in at most one of these maps, so trying all three frees the right object
    // whatever its kind. The description erased above does not count towards the result.
    return (t.bitmaps.erase(object) + t.fonts.erase(object) + t.brushes.erase(object)) ? TRUE : FALSE;
}

int GetObject(HBITMAP bitmap, int size, BITMAP* out) {
    gui::GdiBitmap* object = gui::BitmapFromHandle(bitmap);
    // A buffer too small for the whole structure is refused rather than partly filled.
    if (!object || !out || size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    *out = BITMAP{object->pixels->Width(), object->pixels->Height(), 32};
    return sizeof(BITMAP);
}

HFONT CreateFontW(int height, int, int, int, int weight, DWORD italic, DWORD underline, DWORD, DWORD, DWORD, DWORD,
                  DWORD, DWORD, const wchar_t* face) {
    // Weights of 600 and more become bold, anything lighter regular; the description below keeps
    // the exact weight.
    auto font = std::make_unique<gui::Font>(face ? face : L"", height, weight >= 600, italic != 0, underline != 0);
    auto handle = reinterpret_cast<HFONT>(font.get());
    LOGFONTW description;
    description.lfHeight = height;
    description.lfWeight = weight;
    description.lfItalic = static_cast<BYTE>(italic != 0);
    description.lfUnderline = static_cast<BYTE>(underline != 0);
    if (face)
        std::wcsncpy(description.lfFaceName, face, 31);
    auto& t = gui::Table();
    std::lock_guard guard(t.lock);
    t.fonts.emplace(handle, std::move(font));
    t.fontDescriptions[handle] = description;
    return handle;
}

CDC::CDC() {
    auto& t = gui::Table();
    std::lock_guard guard(t.lock);
    t.contexts.insert(this);
}

CDC::~CDC() {
    auto& t = gui::Table();
    std::lock_guard guard(t.lock);
    t.contexts.erase(this);
}

CDC* CDC::FromHandle(HDC dc) {
    auto& t = gui::Table();
    std::lock_guard guard(t.lock);
    auto* candidate = reinterpret_cast<CDC*>(dc);
    // Membership is tested first, so a stale handle is never dereferenced. The second test refuses
    // an object that is alive but whose context has ended.
    return t.contexts.count(candidate) && candidate->m_hDC == dc ? candidate : nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC*) {
    if (m_hDC)
        return FALSE;
    // The handle is the object's own address, which is what lets FromHandle get back to it.
    m_hDC = m_hAttribDC = reinterpret_cast<HDC>(this);
    m_memory = true;
    return TRUE;
}

// Neither the selected bitmap nor the font is freed. The object stays registered and can become a
// context again through CreateCompatibleDC.
BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = nullptr;
    m_target = nullptr;
    m_selected = nullptr;
    return TRUE;
}

// The bitmap is borrowed and must outlive its use here. The window origin, font and colours stay
// as they were.
void CDC::AttachTarget(gui::Bitmap* target, POINT offset, std::optional<RECT> clip) {
    m_hDC = m_hAttribDC = reinterpret_cast<HDC>(this);
    m_target = target;
    m_offset = offset;
    m_clip = clip;
}

void CDC::AttachLike(const CDC& other) {
    AttachTarget(other.m_target, other.m_offset, other.m_clip);
    m_windowOrg = other.m_windowOrg;
    m_font = other.m_font;
}

// Null deselects, leaving nothing to draw on. An unknown handle changes nothing and also returns
// null, the same answer as when no bitmap was selected before.
HBITMAP CDC::SelectObject(HBITMAP bitmap) {
    if (!m_hDC)
        return nullptr;
    gui::GdiBitmap* object = gui::BitmapFromHandle(bitmap);
    if (!object && bitmap)
        return nullptr;
    const HBITMAP old = m_selected;
    m_selected = bitmap;
    m_target = object ? object->pixels.get() : nullptr;
    // The offset and clip described the previous target, so they must not carry over to this one.
    m_offset = {};
    m_clip.reset();
    return old;
}

// The handle is not checked here: it is looked up at each text call, where one that is not a live
// font gives way to the fallback.
HFONT CDC::SelectObject(HFONT font) {
    const HFONT old = m_font;
    m_font = font;
    return old;
}

POINT CDC::SetWindowOrg(int x, int y) {
    const POINT old = m_windowOrg;
    m_windowOrg = {x, y};
    return old;
}

// A logical point p lands on pixel p - window origin + offset. With offset 30 and window origin
// 10, the canvas origin is -20, so logical 10 lands on pixel 30.
std::unique_ptr<gui::Canvas> CDC::Canvas() const {
    if (!m_hDC || !m_target)
        return nullptr;
    auto canvas = std::make_unique<gui::Canvas>(*m_target);
    canvas->SetOrigin({m_windowOrg.x - m_offset.x, m_windowOrg.y - m_offset.y});
    if (m_clip) {
        // The clip is kept in bitmap coordinates while the canvas takes logical ones, so it is
        // shifted by the same amount as the origin.
        RECT logical = *m_clip;
        logical.Offset(m_windowOrg.x - m_offset.x, m_windowOrg.y - m_offset.y);
        canvas->IntersectClip(logical);
    }
    return canvas;
}

int CDC::GetClipBox(RECT* rect) const {
    auto canvas = Canvas();
    if (!canvas || !rect)
        return 0;
    *rect = canvas->ClipBox();
    return 1;
}

int CDC::GetDeviceCaps(int index) const {
    return index == TECHNOLOGY ? (m_printing ? DT_RASPRINTER : DT_RASDISPLAY) : 0;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD) {
    auto canvas = Canvas();
    if (!canvas || !source || !source->m_hDC || !source->m_target)
        return FALSE;
    // Source coordinates are the source context's logical ones.
    const int bx = sx - source->m_windowOrg.x + source->m_offset.x;
    // The same mapping as in Canvas(), written out because the source is read straight from its
    // bitmap.
    const int by = sy - source->m_windowOrg.y + source->m_offset.y;
    canvas->CopyFrom(*source->m_target, x, y, width, height, bx, by);
    return TRUE;
}

void CDC::FillRect(const RECT& rect, HBRUSH brush) {
    if (const auto colour = gui::BrushColour(brush))
        FillSolidRect(rect, *colour);
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour) {
    if (auto canvas = Canvas())
        canvas->FillReplace(rect, gui::FromColorref(colour));
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    const COLORREF old = m_textColor;
    m_textColor = colour;
    return old;
}

int CDC::SetBkMode(int mode) {
    const int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

// Drawing needs a target, but measuring with DT_CALCRECT also works without one.
int CDC::DrawText(const std::wstring& text, RECT* rect, UINT format) {
    static const gui::Font fallback(L"宋体", -12);
    auto canvas = Canvas();
    if (!rect || (!canvas && !(format & DT_CALCRECT)))
        return 0;
    const gui::Font* font = gui::FontFromHandle(m_font);
    if (!canvas) {
        // Measuring paints nothing, so a single pixel is enough to get a canvas.
        gui::Bitmap scratch(1, 1);
        return gui::Canvas(scratch).DrawText(text, *rect, font ? *font : fallback, 0, format);
    }
    return canvas->DrawText(text, *rect, font ? *font : fallback, gui::FromColorref(m_textColor), format);
}

SIZE CDC::GetTextExtent(const std::wstring& text) const {
    static const gui::Font fallback(L"宋体", -12);
    const gui::Font* font = gui::FontFromHandle(m_font);
    return gui::TextExtent(text, font ? *font : fallback);
}

// Takes ownership: the destructor deletes the handle unless Detach gives it back first. A holder
// that is already full refuses, since overwriting its handle would leak the bitmap.
BOOL CBitmap::Attach(HBITMAP bitmap) {
    if (m_hObject || !bitmap)
        return FALSE;
    m_hObject = bitmap;
    return TRUE;
}

HBITMAP CBitmap::Detach() {
    return std::exchange(m_hObject, nullptr);
}

BOOL CBitmap::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    // The member is cleared as the handle is passed on, so a second call, or the destructor, finds
    // nothing to free. The leading :: reaches the global function, which this member's name hides.
    return ::DeleteObject(std::exchange(m_hObject, nullptr));
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    if (m_hObject)
        return FALSE;
    // Without the :: this would call the member itself again, not the function that makes the
    // brush.
    m_hObject = ::CreateSolidBrush(colour);
    return TRUE;
}

BOOL CBrush::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    return ::DeleteObject(std::exchange(m_hObject, nullptr));
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) {
    if (m_hObject || !font)
        return FALSE;
    m_hObject = CreateFontIndirectW(font);
    return TRUE;
}

// Adding 360, half the divisor, rounds to the nearest pixel: 100 tenths give (9600 + 360) / 720 =
// 13 pixels. The unset fields keep the defaults of LOGFONTW, including the normal weight.
BOOL CFont::CreatePointFont(int tenthsOfPoint, const wchar_t* face) {
    LOGFONTW font;
    // 96 pixels per inch: a point is 96/72 pixels.
    font.lfHeight = -static_cast<LONG>((tenthsOfPoint * 96 + 360) / 720);
    if (face)
        std::wcsncpy(font.lfFaceName, face, 31);
    return CreateFontIndirect(&font);
}

BOOL CFont::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    return ::DeleteObject(std::exchange(m_hObject, nullptr));
}
