#pragma once
// The push button and check box model: clicks with the mouse (pressed while held, a click when released over
// it), Space (the same with the key) or BM_CLICK send BN_CLICKED to the parent; check boxes keep a check state. A
// press gives the keyboard to a button that is a tab stop, never to one that is not. Owner-drawn buttons are
// drawn by DrawItem (the parent's WM_DRAWITEM comes back to the button); the others in their window's control
// theme, showing hover, press, focus and the disabled state.
#include "platform/gui/window/Wnd.h"

constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BN_CLICKED = 0;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_PUSHED = 4;

// Owner drawing.
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem{};
    UINT_PTR itemData = 0;
};

class CButton : public CWnd {
public:
    CButton();
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    // Draws an owner-drawn button; the base draws nothing.
    virtual void DrawItem(DRAWITEMSTRUCT*) {}

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDefaultPaint(CDC& dc) override;
    // Pressed by Space, which clicks it when released.
    bool PressedByKey() const { return m_keyPressed; }

private:
    void Click();
    bool IsOwnerDrawn() const { return (m_style & BS_TYPEMASK) == BS_OWNERDRAW; }
    int m_check = BST_UNCHECKED;
    bool m_pushed = false;
    bool m_keyPressed = false; // pushed by Space, not by the mouse
    bool m_hover = false; // the pointer is over a plain button (owner-drawn ones track it themselves)
};
