#pragma once
// The list box model: a column of texts with item data, one selected item and a first shown row. A click picks
// the item under it, a double click picks and reports it, the arrow keys move the selection and the wheel
// scrolls three rows a notch. With LBS_NOTIFY a change of selection by the player sends LBN_SELCHANGE and a
// double click LBN_DBLCLK; LB_SETCURSEL sends nothing. Drawn as a field of its window's control theme.
#include "platform/gui/controls/ControlLook.h"

#include <vector>

constexpr DWORD LBS_NOTIFY = 0x0001;

constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr LRESULT LB_ERR = -1;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;

class CListBox : public CWnd {
public:
    int AddString(const std::wstring& text);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::wstring GetText(int index) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int GetTopIndex() const;
    int SetTopIndex(int index);
    int GetItemHeight() const;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;
    // The colours of the field and its rows: the field of the window's control theme (the selected row takes the
    // theme's selection colours).
    virtual gui::FieldColours RowColours(CDC& dc) const;

    int RowHeight() const;
    int VisibleRows() const;
    // The item under a client point; -1 for none.
    int ItemAt(POINT client) const;
    // Selects `index` as the player does (LBN_SELCHANGE with LBS_NOTIFY when it changes) and shows it.
    void PickByUser(int index);
    void ScrollTo(int top);

private:
    struct Item {
        std::wstring text;
        DWORD_PTR data = 0;
    };

    std::vector<Item> m_items;
    int m_curSel = -1;
    int m_top = 0;
};
