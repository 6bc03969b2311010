#pragma once
// The rich edit model: an edit control with a background colour, a default character format (face, height,
// colour, effects) and an event mask; the text is drawn with that format. A multi-line rich edit with
// WS_HSCROLL keeps its lines whole: when the widest line is wider than the view, a scroll bar along the bottom
// moves the view sideways; with WS_VSCROLL, when the lines do not all fit, a scroll bar down the right edge moves
// it by lines (arrows, track and thumb; WM_HSCROLL / WM_VSCROLL do the same). Such a view has a caret, read-only
// or not, as desktop text views do: a click places it, the arrows, Home/End (with Ctrl the start and end of the
// text) and Page Up/Page Down move it and scroll it into view, with Shift they select; the selection shows while
// the view has the focus and is offered as the primary selection, and a middle click pastes that where it points.
// A one-line rich edit edits as the edit control does, drawn in its own format: while it has the focus it shows
// its caret and its selection, and its line scrolls sideways to keep the caret in view.
#include "platform/gui/controls/Edit.h"
#include "platform/gui/controls/ScrollBar.h"

#include <cwchar>
#include <optional>
#include <vector>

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
    // A scroll bar of a multi-line view that keeps its lines whole, laid out for the view as it is now (where its
    // arrows and thumb are); its area is empty while it does not show.
    gui::ScrollBarPart& LaidOutBar(bool vertical);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;
    // The caret place, and the character, under a client point of a one-line field or a view that keeps its lines
    // whole, on the line there as it is drawn (a wrapping view places nothing by the mouse).
    size_t IndexAt(POINT client) override;
    size_t CharacterAt(POINT client) override;

private:
    gui::Font TextFont() const;
    COLORREF BackColour() const {
        return m_backColour ? *m_backColour : gui::ToColorref(gui::ThemeOf(*this).field.fill);
    }
    bool ScrollsSideways() const { return (m_style & ES_MULTILINE) && (m_style & WS_HSCROLL); }
    bool OneLine() const { return !(m_style & ES_MULTILINE); }
    // The widest line in pixels, measured again after the text or the font changed.
    int ContentWidth();
    int LineHeight() const;
    int LineCount() const;
    // The start of every line of the text (lines end at '\n'; a '\r' before it is no part of the line).
    std::vector<size_t> LineStarts() const;
    // Which bars show: the horizontal one while the widest line does not fit, the vertical one while the lines
    // do not (each bar takes room from the other's view).
    struct ShownBars {
        bool horizontal = false;
        bool vertical = false;
    };
    ShownBars Bars();
    // Where the text is drawn: inside the frame's padding, beside the bars that show.
    RECT TextArea();
    int ViewWidth();
    int ViewLines();
    void ScrollSideways(int pos);
    void ScrollToLine(int line);
    void OnScroll(bool vertical, WORD code, int pos);
    // The caret keys of a multi-line view; false for any other key.
    bool OnCaretKey(UINT key);
    void KeepCaretInView();
    // IndexAt (or, with `character`, CharacterAt).
    size_t PlaceAt(POINT client, bool character);
    int XOf(const std::vector<size_t>& starts, size_t index);
    void PaintLines(gui::Canvas& canvas, const RECT& area, gui::Argb ink);
    // The text of a one-line field, scrolled to show its caret, with its caret and selection while it has the
    // focus.
    void PaintOneLine(CDC& dc, gui::Canvas& canvas, const RECT& area, gui::Argb ink);

    int m_contentWidth = -1;
    int m_scrollX = 0;
    gui::ScrollBarPart m_verticalBar{true};
    gui::ScrollBarPart m_horizontalBar{false};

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
