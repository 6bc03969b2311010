#pragma once
// The rich edit model: an edit control with a background colour, a default character format (face, height,
// colour, effects) and an event mask; the text is drawn with that format. A multi-line rich edit with
// WS_HSCROLL keeps its lines whole: when the widest line is wider than the view, a scroll bar along the bottom
// (clicked beside the thumb to page, the thumb dragged, or WM_HSCROLL) moves the view sideways.
#include "platform/gui/controls/Edit.h"

#include <cwchar>
#include <optional>

constexpr UINT EM_GETCHARFORMAT = 0x043A;
constexpr UINT EM_SETBKGNDCOLOR = 0x0443;
constexpr UINT EM_SETCHARFORMAT = 0x0444;
constexpr UINT EM_SETEVENTMASK = 0x0445;
constexpr UINT EM_GETEVENTMASK = 0x043B;
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFE_BOLD = 0x0001;
constexpr DWORD CFE_ITALIC = 0x0002;
constexpr DWORD CFE_UNDERLINE = 0x0004;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;
constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr WPARAM SCF_ALL = 0x0004;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_LINK = 0x04000000;

struct CHARFORMAT2W {
    UINT cbSize = sizeof(CHARFORMAT2W);
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    LONG yHeight = 0; // twips (1/20 point; 15 twips per pixel at 96 dpi)
    LONG yOffset = 0;
    COLORREF crTextColor = 0;
    BYTE bCharSet = 0;
    BYTE bPitchAndFamily = 0;
    wchar_t szFaceName[32] = {};
};
using CHARFORMAT2 = CHARFORMAT2W;

class CRichEditCtrl : public CEdit {
public:
    COLORREF SetBackgroundColor(BOOL useSystemColour, COLORREF colour);
    BOOL SetDefaultCharFormat(CHARFORMAT2& format);
    DWORD GetDefaultCharFormat(CHARFORMAT2& format) const;
    DWORD SetEventMask(DWORD mask);
    long GetTextLength() const { return GetWindowTextLength(); }
    void LimitText(long limit = 0) { SetLimitText(static_cast<UINT>(limit)); }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;

private:
    gui::Font TextFont() const;
    COLORREF BackColour() const {
        return m_backColour ? *m_backColour : gui::ToColorref(gui::ThemeOf(*this).field.fill);
    }
    bool ScrollsSideways() const { return (m_style & ES_MULTILINE) && (m_style & WS_HSCROLL); }
    // The widest line in pixels, measured again after the text or the font changed.
    int ContentWidth();
    int ViewWidth() const;
    // The horizontal scroll bar and its thumb in client coordinates; empty when no bar is shown.
    RECT HorizontalBar();
    RECT HorizontalThumb();
    void ScrollSideways(int pos);
    void OnHorizontalScroll(WORD code, int thumbPos);

    int m_contentWidth = -1;
    int m_scrollX = 0;
    std::optional<int> m_thumbGrab; // while the thumb is dragged: the mouse's distance from the thumb's left

    std::optional<COLORREF> m_backColour; // the field colour of the control's theme until one is set
    CHARFORMAT2W m_format = [] {
        CHARFORMAT2W f;
        f.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE;
        f.dwEffects = CFE_AUTOCOLOR;
        f.yHeight = 180;
        std::wcsncpy(f.szFaceName, L"宋体", 31);
        return f;
    }();
    DWORD m_eventMask = 0;
};
