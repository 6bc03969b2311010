#pragma once
// Device contexts over the canvas: a window's paint context, memory contexts with a selected bitmap, bitmaps
// (DIB sections) and fonts as GDI objects with handles.
#include "platform/gui/canvas/Canvas.h"

#include <memory>
#include <optional>
#include <string>

struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// GetDeviceCaps.
constexpr int TECHNOLOGY = 2;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0; // positive: bottom-up rows; negative: top-down
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
};
struct BITMAP {
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    WORD bmBitsPixel = 0;
};

namespace gui {

// The pixels behind a bitmap handle, and whether its rows are kept bottom-up in memory.
struct GdiBitmap {
    std::unique_ptr<Bitmap> pixels;
    bool bottomUp = false;
};
// The object of a live bitmap handle; null for a handle that is not (or no longer) a bitmap.
GdiBitmap* BitmapFromHandle(HBITMAP bitmap);
// A new handle owning `pixels` (never null).
HBITMAP AddBitmap(std::unique_ptr<Bitmap> pixels, bool bottomUp = false);
// The font of a font handle; null when the handle is not a live font.
const Font* FontFromHandle(HFONT font);
// The colour a brush paints; nothing for the hollow brush or a handle that is not a live brush.
std::optional<COLORREF> BrushColour(HBRUSH brush);

} // namespace gui

// A 32-bit DIB section; 8-bit and other formats are refused (null). `bits`, when given, receives null: the
// pixels are reached through the handle (DibRow), which keeps the row order the header asked for.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Row `memoryRow` of a DIB section as it lies in memory (row 0 is the bottom image row of a bottom-up DIB);
// null outside the bitmap.
uint32_t* DibRow(HBITMAP bitmap, int memoryRow);
// A brush painting one colour (the caller deletes it with DeleteObject).
HBRUSH CreateSolidBrush(COLORREF colour);
// Stock objects: only the brush that paints nothing (NULL_BRUSH, also named HOLLOW_BRUSH); never deleted.
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
void* GetStockObject(int index);

struct LOGFONTW {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 400;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    wchar_t lfFaceName[32] = {};
};
using LOGFONT = LOGFONTW;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
HFONT CreateFontIndirectW(const LOGFONTW* font);
// The description a font was made from; FALSE for a handle that is not a live font.
BOOL GetLogFont(HFONT font, LOGFONTW* out);

// Frees a bitmap, font or brush handle; FALSE for an unknown or stock handle.
BOOL DeleteObject(void* object);
// Width, height and bits per pixel of a bitmap; 0 for an unknown handle.
int GetObject(HBITMAP bitmap, int size, BITMAP* out);

// A font handle (the caller deletes it with DeleteObject).
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const wchar_t* face);

class CDC {
public:
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;

    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // The context behind a handle; null when the handle is not a live context.
    static CDC* FromHandle(HDC dc);
    HDC GetSafeHdc() const { return m_hDC; }

    // A memory context: draws into whatever bitmap is selected (nothing before one is). FALSE when this
    // object already is a context.
    BOOL CreateCompatibleDC(CDC* other);
    // Ends the context; a later drawing call does nothing.
    BOOL DeleteDC();
    // Makes this context draw on `target`: logical (0, 0) lands on the bitmap's `offset`; drawing is clipped to
    // `clip` (bitmap coordinates) when given. Used by windows being painted.
    void AttachTarget(gui::Bitmap* target, POINT offset, std::optional<RECT> clip);
    // Draws where `other` draws (same target, origin and clip).
    void AttachLike(const CDC& other);

    // Selects a bitmap and returns the one selected before (null for none).
    HBITMAP SelectObject(HBITMAP bitmap);
    HFONT SelectObject(HFONT font);
    POINT SetWindowOrg(int x, int y);
    POINT GetWindowOrg() const { return m_windowOrg; }
    // The drawable area in logical coordinates; returns 1 (a simple region) or 0 without a target.
    int GetClipBox(RECT* rect) const;
    BOOL IsPrinting() const { return m_printing; }
    int GetDeviceCaps(int index) const;
    void SetPrinting(bool printing) { m_printing = printing; }

    // Copies pixels from another context (SRCCOPY only; other codes also copy). FALSE without pixels.
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
    void FillSolidRect(const RECT& rect, COLORREF colour);
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    // Fills with a brush; nothing for the hollow brush.
    void FillRect(const RECT& rect, HBRUSH brush);
    HFONT GetCurrentFont() const { return m_font; }
    int DrawText(const std::wstring& text, RECT* rect, UINT format);
    // The width and height of one line of text in the selected font.
    SIZE GetTextExtent(const std::wstring& text) const;

    // A canvas on the target with this context's origin and clip; null when nothing is selected.
    std::unique_ptr<gui::Canvas> Canvas() const;
    gui::Bitmap* Target() const { return m_target; }

private:
    gui::Bitmap* m_target = nullptr;
    POINT m_offset{};
    POINT m_windowOrg{};
    std::optional<RECT> m_clip;
    HBITMAP m_selected = nullptr;
    HFONT m_font = nullptr;
    COLORREF m_textColor = 0;
    int m_bkMode = OPAQUE;
    bool m_memory = false;
    bool m_printing = false;
};

// Brush and font handle holders with the framework's shape.
class CBrush {
public:
    HBRUSH m_hObject = nullptr;
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    ~CBrush() { DeleteObject(); }
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;
    BOOL CreateSolidBrush(COLORREF colour);
    BOOL DeleteObject();
    HBRUSH GetSafeHandle() const { return m_hObject; }
    operator HBRUSH() const { return m_hObject; }
};

class CFont {
public:
    HFONT m_hObject = nullptr;
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    // FALSE when the object already holds a font.
    BOOL CreateFontIndirect(const LOGFONTW* font);
    BOOL CreatePointFont(int tenthsOfPoint, const wchar_t* face);
    int GetLogFont(LOGFONTW* out) const { return ::GetLogFont(m_hObject, out); }
    BOOL DeleteObject();
    HFONT GetSafeHandle() const { return m_hObject; }
    operator HFONT() const { return m_hObject; }
};

// A bitmap handle holder with the framework's shape.
class CBitmap {
public:
    HBITMAP m_hObject = nullptr;
    CBitmap() = default;
    ~CBitmap() { DeleteObject(); }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    BOOL Attach(HBITMAP bitmap);
    HBITMAP Detach();
    BOOL DeleteObject();
    HBITMAP GetSafeHandle() const { return m_hObject; }
    operator HBITMAP() const { return m_hObject; }
};
