#pragma once
// The drawing types the windows are written against, with their Win32 layouts: rectangles, points, sizes and
// COLORREF (0x00BBGGRR). Canvas colours are ARGB (0xAARRGGBB) like GDI+.
#include "platform/msg/Win32Types.h"

#include <algorithm>

struct POINT {
    LONG x = 0;
    LONG y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Right and bottom are exclusive.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void Offset(LONG dx, LONG dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    friend bool operator==(const RECT&, const RECT&) = default;
};

inline RECT MakeRect(LONG x, LONG y, LONG width, LONG height) {
    return RECT{x, y, x + width, y + height};
}
// The common part of two rectangles; an empty rectangle (all zeros) when they do not meet.
inline RECT IntersectRects(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? RECT{} : r;
}

using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

namespace gui {

// A straight (not premultiplied) colour 0xAARRGGBB.
using Argb = uint32_t;
constexpr Argb MakeArgb(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<Argb>(a) << 24) | (static_cast<Argb>(r) << 16) | (static_cast<Argb>(g) << 8) | b;
}
// An opaque canvas colour from a COLORREF.
constexpr Argb FromColorref(COLORREF c) {
    return MakeArgb(255, GetRValue(c), GetGValue(c), GetBValue(c));
}
// The COLORREF of a canvas colour (its alpha dropped).
constexpr COLORREF ToColorref(Argb c) {
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}
constexpr BYTE AlphaOf(Argb c) {
    return static_cast<BYTE>(c >> 24);
}

} // namespace gui
