#pragma once
// The skinned server tree. It keeps the tree model's items, selection, expansion, scrolling and keys and paints
// everything itself: a background, item texts in configurable colours, a selection bar, dotted connecting
// lines, square expand boxes, small mark images after server names, and the scroll bar in the background and
// line colours. On top of a plain tree it carries
// per-item text colours in the item data, a tool tip whose text the owner supplies per item, and a fold group
// whose expand box switches between all its listed children and only the first one.
//
// Item data: a group item (one with children, or a top-level item) holds null or a pointer to two COLORREFs
// owned by the caller, [0] the text colour when not selected and [1] when selected, which also colour every
// leaf below it (the nearest ancestor with colours wins). A leaf holds a number whose low 16 bits are its mark
// (0 none, 1 or 2: the mark image of that index) and whose high 16 bits are the owner's.
#include "platform/gui/controls/TreeCtrl.h"
#include "ui/ControlBackground.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipCtrlBase.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

struct LoginSvrInfo;

class CGdipTreeCtrl : public CTreeCtrl, public CGdipCtrlBase {
public:
    using ToolTipFunction = std::wstring (*)(CGdipTreeCtrl& tree, HTREEITEM item, uintptr_t user);
    using InsertChildFunction = std::function<void(CGdipTreeCtrl& tree, HTREEITEM parent, LoginSvrInfo* server)>;

    // Colour indices.
    enum ColorIndex {
        kGroupText = 0,
        kBoxFill = 1,
        kLeafText = 2,
        kBackground = 3,
        kSelectedText = 4,
        kSelectionBar = 5,
        kLines = 6,
    };
    // The colour key of layered windows; the tree never paints it.
    static constexpr COLORREF kColourKey = 0x050505;
    static constexpr COLORREF kColourKeyStandIn = 0x010101;

    CGdipTreeCtrl();
    ~CGdipTreeCtrl() override;

    // Repaints the item's whole row when it is visible.
    virtual void InvalidateItem(HTREEITEM item);
    // InvalidateItem for each ancestor, nearest first.
    virtual void InvalidateParents(HTREEITEM item);
    // Scrolls the item into view with redraw off, then repaints once; the scroll request's result.
    virtual BOOL EnsureVisibleNoFlicker(HTREEITEM item);
    // Stores a colour for an index up to 6; other indices are ignored.
    virtual void SetColor(int index, COLORREF colour);
    // The colour of an index: 0 above 6, 0x010101 in place of the colour key, else the stored colour.
    virtual COLORREF GetColor(int index) const;
    // The high 16 bits of the item's data (the owner's part of a leaf's number).
    virtual int GetItemHigh(HTREEITEM item) const;
    // Shrinks `rect` to the size of the first mark image from `first` to `last` that exists, centred where it
    // is larger; unchanged when that image has no size.
    virtual void FitMarkRect(RECT& rect, int first, int last) const;

    // Paints the whole tree onto `dc` (client size), as a paint does.
    void PaintTree(CDC& dc);

    // Loads the tree's own background image; false when it failed.
    bool LoadImages(int imageId) override;
    void SizeToImage() override;
    void SetEnabled(bool enabled) override;
    intptr_t OnToolHitTest(POINT point, TOOLINFOW* info) const override;

    int32_t m_BoxSize = 9;
    ToolTipFunction m_pfnToolTip = nullptr;
    uintptr_t m_ToolTipUser = 0;
    std::unique_ptr<CGdiPlusBmp> m_pImage;
    // Index 1 and 2 are drawn for leaf marks 1 and 2; index 0 is never drawn. The owner loads them.
    std::array<std::unique_ptr<CGdiPlusBmp>, 3> m_MarkImages;
    HTREEITEM m_hFoldItem = nullptr;
    bool m_bShowAll = false;
    InsertChildFunction m_fnInsertChild;
    // The fold group's children in display order; not owned.
    std::vector<LoginSvrInfo*> m_FoldList;

protected:
    void PreSubclassWindow() override;
    virtual void DrawBackground(CDC& dc, const RECT& rect);
    virtual void DrawItems(CDC& dc, const RECT& rect);
    virtual void DrawItem(CDC& dc, const RECT& client, HTREEITEM item, const RECT& text);
    virtual void DrawMark(CDC& dc, const RECT& rect, int mark);
    virtual void DrawGroupText(CDC& dc, RECT rect, const std::wstring& text, COLORREF colour);
    virtual void DrawLeafText(CDC& dc, RECT rect, const std::wstring& text, COLORREF colour);
    virtual void DrawLines(CDC& dc, HTREEITEM item);
    virtual void DrawVLine(gui::Canvas& canvas, int x, int y1, int y2, const gui::Pen& pen);
    virtual void DrawHLine(gui::Canvas& canvas, int x1, int x2, int y, const gui::Pen& pen);
    virtual void DrawExpandBox(CDC& dc, const RECT& text, bool expanded);
    // The tool-tip text request: true when a text was given.
    virtual bool OnToolTipText(NMHDR* notification);

private:
    // Runs `work` with redraw off, then repaints the whole tree once.
    template <class F>
    LRESULT WithoutFlicker(F&& work);
    LRESULT OnItemExpanding(NMHDR* header);
    // The colour pair of the nearest item from `item` up that has one; null when none has.
    const COLORREF* ColourPairOf(HTREEITEM item, bool includeSelf) const;
    // The x of the vertical line of an item (left of its text rectangle).
    int LineX(HTREEITEM item) const;
    // The item's text rectangle; during a paint each item's is asked of the tree once (the lookup walks every
    // shown row). False when the item is not shown.
    bool TextRect(HTREEITEM item, RECT& rect) const;

    // Text rectangles asked for during the paint under way; empty outside a paint.
    mutable std::unordered_map<HTREEITEM, std::optional<RECT>> m_paintRects;

    std::array<COLORREF, 7> m_Colors{0xFFFFFF, 0x010101, 0xFFFFFF, 0x010101, 0x010101, 0xFFFFFF, 0xFFFFFF};
    BackgroundSlice m_pBgSlice;
};
