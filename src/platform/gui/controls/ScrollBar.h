#pragma once
// The scroll bar control model: its range, page and position (SB_CTL); a click above or below the thumb
// scrolls by a page and tells the parent (WM_VSCROLL / WM_HSCROLL with SB_PAGEUP / SB_PAGEDOWN).
#include "platform/gui/window/Wnd.h"

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;

class CScrollBar : public CWnd {
public:
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return CWnd::SetScrollPos(SB_CTL, pos, redraw); }
    int GetScrollPos() const { return CWnd::GetScrollPos(SB_CTL); }
    BOOL SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE) {
        CWnd::SetScrollInfo(SB_CTL, info, redraw);
        return TRUE;
    }
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const { return CWnd::GetScrollInfo(SB_CTL, info, mask); }
    void SetScrollRange(int minimum, int maximum, BOOL redraw = TRUE);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;
};
