#pragma once
// The tree control model: items with text, images, data and states (selected, expanded, bold), expanding and
// collapsing, selection with TVN_SELCHANGING/TVN_SELCHANGED, rows of a fixed height under a vertical scroll
// position, hit tests and item rectangles, clicks and the mouse wheel. Handles of deleted items are refused.
// While the rows do not all fit, a vertical scroll bar runs down the right edge (never a horizontal one). The
// keys are those of the desktop's tree: Up/Down, Home/End and Page Up/Page Down move the selection and keep it
// in view; Left folds the selected item or goes to its parent (Backspace goes to the parent), Right unfolds it or
// goes to its first child; keypad + and - unfold and fold it, keypad * unfolds it and everything below. A key
// selects as a click does (SelectItem, with its notifications).
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/window/Wnd.h"

#include <memory>
#include <unordered_set>
#include <vector>


constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | 0x0040;
constexpr UINT TVHT_BELOW = 0x0200;

inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD));

constexpr UINT TVN_SELCHANGINGW = static_cast<UINT>(-450);
constexpr UINT TVN_SELCHANGEDW = static_cast<UINT>(-451);
constexpr UINT TVN_ITEMEXPANDINGW = static_cast<UINT>(-454);
constexpr UINT TVN_ITEMEXPANDEDW = static_cast<UINT>(-455);
constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGW;
constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDW;
constexpr UINT TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGW;
constexpr UINT TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDW;

struct TVITEMW {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    LPARAM lParam = 0;
};
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action = 0;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag{};
};
using NMTREEVIEW = NMTREEVIEWW;

class CTreeCtrl : public CWnd {
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    // A new item under `parent` (TVI_ROOT for the top level) after `after` (TVI_FIRST, TVI_LAST, TVI_SORT or a
    // sibling); null when the parent is not a live item.
    HTREEITEM InsertItem(const std::wstring& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const std::wstring& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();

    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    UINT GetCount() const;
    UINT GetVisibleCount() const;

    std::wstring GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const std::wstring& text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);

    // Expands, collapses or toggles; TVN_ITEMEXPANDING (which may refuse) and TVN_ITEMEXPANDED are sent.
    BOOL Expand(HTREEITEM item, UINT code);
    // Selects (null clears); TVN_SELCHANGING (which may refuse) and TVN_SELCHANGED are sent.
    BOOL SelectItem(HTREEITEM item);
    BOOL EnsureVisible(HTREEITEM item);

    // The item at a client point with the TVHT_ part hit; null with TVHT_NOWHERE / TVHT_BELOW.
    HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const;
    // The row of an item (whole row, or the text only); FALSE when the item is not visible (collapsed away).
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
    int SetItemHeight(int height);
    int GetItemHeight() const;
    void SetIndent(UINT indent);
    UINT GetIndent() const;
    // The first shown row (the vertical scroll position).
    int GetScrollRow() const { return m_firstRow; }
    void SetScrollRow(int row);
    // The vertical scroll bar laid out for the rows and the scroll position now (where its arrows and thumb
    // are); its area is empty while every row fits.
    gui::ScrollBarPart& VerticalBar() const;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;

    struct Item {
        std::wstring text;
        int image = 0;
        int selectedImage = 0;
        DWORD_PTR data = 0;
        UINT state = 0;
        Item* parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
        // Its index in the shown rows, valid while rowsBuild is the tree's current build of them.
        mutable int row = -1;
        mutable unsigned rowsBuild = 0;
    };
    Item* Find(HTREEITEM handle) const;
    static HTREEITEM Handle(const Item* item) { return reinterpret_cast<HTREEITEM>(const_cast<Item*>(item)); }
    // Rows shown when every collapsed item hides its children. Kept between changes of the items or their
    // expanded state (a paint asks for the row of every item it draws); any such change drops it.
    const std::vector<Item*>& VisibleRows() const;
    // The index of an item in VisibleRows; -1 when it is not shown.
    int RowOf(const Item* item) const;
    int LevelOf(const Item* item) const;
    // The width of the rows: the client width less the scroll bar's while it shows.
    int RowsWidth() const;

private:
    void Forget(Item* item);
    void ClampScroll();
    // Scrolls as WM_VSCROLL asks: `code` an SB_ code, `pos` the row for SB_THUMBTRACK / SB_THUMBPOSITION.
    void ScrollByCode(WORD code, int pos);
    // A key of the tree's keyboard interface; false for any other key.
    bool OnKey(UINT key);
    void ExpandAllBelow(Item* item);
    void RowsChanged() { m_rowsValid = false; }
    Item m_root;
    mutable std::vector<Item*> m_rows;
    mutable unsigned m_rowsBuild = 0;
    mutable bool m_rowsValid = false;
    std::unordered_set<const Item*> m_live;
    Item* m_selected = nullptr;
    int m_itemHeight = 18;
    UINT m_indent = 19;
    int m_firstRow = 0;
    mutable gui::ScrollBarPart m_bar{true};
};
