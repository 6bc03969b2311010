#pragma once
// The static control model: text (and the colours the parent gives through WM_CTLCOLORSTATIC), or owner-drawn
// (SS_OWNERDRAW: the parent's WM_DRAWITEM comes back to DrawItem).
#include "platform/gui/controls/Button.h"

constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_OWNERDRAW = 0xD;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr UINT STN_CLICKED = 0;

class CStatic : public CWnd {
public:
    virtual void DrawItem(DRAWITEMSTRUCT*) {}

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDefaultPaint(CDC& dc) override;
};
