/*
 * Draws the whole tree into an off-screen buffer and copies it to the window in one step.
 * PaintTree lays down the background, then the rows, then the scroll bar, and finally swaps
 * colour-key pixels. During a paint, m_paintRects caches the text rectangles that rows and
 * connecting lines ask for repeatedly. Item data has two readings: on groups a pointer to a pair
 * of colours, on leaves a number whose low word picks a mark. One group, m_hFoldItem, never
 * collapses but refills its children from m_FoldList.
 */
#include "ui/GdipTreeCtrl.h"

#include "platform/gui/window/Input.h"
#include "platform/gui/window/Shell.h"
#include "ui/SkinImage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kItemTextFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
// Tool-tip texts are cut to what the request's buffer holds (79 characters and the terminator).
constexpr size_t kToolTipChars = 79;

// Smoothed text edges and scaled pictures blend colours and can land on the colour key by chance; in a layered
// window such pixels would be holes. They become the stand-in colour.
// It runs over every pixel of every paint: four pixels at a time.
void ReplaceColourKey(gui::Bitmap& bitmap) {
    using Four = uint32_t __attribute__((vector_size(16)));
    // Both colours are put into the premultiplied, fully opaque form in which they are compared
    // with the stored pixels; a pixel with any other alpha does not match.
    const uint32_t key = gui::Premultiply(0xFF000000 | CGdipTreeCtrl::kColourKey);
    const uint32_t standIn = gui::Premultiply(0xFF000000 | CGdipTreeCtrl::kColourKeyStandIn);
    const Four keys = {key, key, key, key};
    const Four standIns = {standIn, standIn, standIn, standIn};
    // Pending drawing has to reach the pixels before the rows are read directly; MarkDirty at the
    // end announces the direct changes.
    bitmap.Flush();
    const int width = bitmap.Width();
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = bitmap.Row(y);
        int x = 0;
        // A row 10 pixels wide takes two rounds of four here, and the plain loop below handles the
        // last two. Copying with memcpy avoids any need for the row to be aligned to 16 bytes.
        for (; x + 4 <= width; x += 4) {
            Four p;
            std::memcpy(&p, row + x, sizeof p);
            const Four isKey = reinterpret_cast<Four>(p == keys); // all ones where equal
            p = (p & ~isKey) | (standIns & isKey);
            std::memcpy(row + x, &p, sizeof p);
        }
        for (; x < width; ++x)
            if (row[x] == key)
                row[x] = standIn;
    }
    bitmap.MarkDirty();
}

// The paint buffer of this thread's trees, kept between paints: a new one per paint cost more than the
// drawing itself (a fresh allocation of the whole tree's pixels, zeroed page by page).
gui::Bitmap& PaintBuffer(int width, int height) {
    // One buffer serves every tree on the thread, so the returned reference holds only until the
    // next call: a call with another size replaces the bitmap.
    thread_local std::unique_ptr<gui::Bitmap> buffer;
    if (!buffer || buffer->Width() != width || buffer->Height() != height) {
        buffer = std::make_unique<gui::Bitmap>(width, height);
    } else {
        // A reused buffer still holds the previous paint, perhaps of another tree, so it is
        // cleared to transparent before drawing starts.
        buffer->Flush();
        for (int y = 0; y < height; ++y)
            std::memset(buffer->Row(y), 0, static_cast<size_t>(width) * sizeof(uint32_t));
        buffer->MarkDirty();
    }
    return *buffer;
}

int SmallIconWidth() {
    return GetSystemMetrics(SM_CXSMICON);
}

} // namespace

CGdipTreeCtrl::CGdipTreeCtrl() {
    m_map.On(WM_PAINT, [this](WPARAM wParam, LPARAM) {
        // The device context to paint on arrives in wParam.
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            PaintTree(*dc);
        return 0;
    });
    // PaintTree covers the whole client area, so erasing first would only add flicker.
    m_map.On(WM_ERASEBKGND, [](WPARAM, LPARAM) { return 1; });
    // These messages can scroll or resize the view. The default handling runs with redraw off, and
    // the result is shown in one repaint.
    for (UINT message : {WM_SIZE, WM_HSCROLL, WM_VSCROLL, WM_MOUSEWHEEL, WM_KEYDOWN})
        m_map.On(message, [this, message](WPARAM wParam, LPARAM lParam) {
            return WithoutFlicker([&] { return CTreeCtrl::DefWindowProc(message, wParam, lParam); });
        });
    m_map.On(WM_LBUTTONDOWN, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        const HTREEITEM item = HitTest(point, &flags);
        RECT text;
        // The hit flag and the text rectangle must both agree before the click is handled here;
        // clicks on the box, the icon or empty space go to the default handling.
        if (item && (flags & TVHT_ONITEMLABEL) && GetItemRect(item, &text, TRUE) && text.Contains(point)) {
            SetFocus(); // the keys walk the tree from the clicked server on
            SelectItem(item);
            return 0;
        }
        return CTreeCtrl::DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
    });
    m_map.On(WM_LBUTTONDBLCLK, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        const HTREEITEM item = HitTest(point, &flags);
        RECT text;
        if (item && (flags & TVHT_ONITEMLABEL) && GetItemRect(item, &text, TRUE) && !text.Contains(point)) {
            SelectItem(item);
            return 0;
        }
        return CTreeCtrl::DefWindowProc(WM_LBUTTONDBLCLK, wParam, lParam);
    });
    m_map.OnNotifyCode(TTN_NEEDTEXTW, [this](NMHDR* header) -> LRESULT { return OnToolTipText(header); });
    // The two notifications work as a pair: the first turns redraw off before the children appear
    // or vanish, the second turns it on again.
    m_map.OnReflectedNotify(TVN_ITEMEXPANDING, [this](NMHDR* header) { return OnItemExpanding(header); });
    m_map.OnReflectedNotify(TVN_ITEMEXPANDED, [this](NMHDR*) -> LRESULT {
        SendMessage(WM_SETREDRAW, TRUE); // repaints the whole tree
        return 0;
    });
}

CGdipTreeCtrl::~CGdipTreeCtrl() {
    // The window is destroyed first, because messages sent during destruction can still reach
    // handlers that use this object's members.
    DestroyWindow();
    m_FoldList.clear();
    m_fnInsertChild = nullptr;
}

void CGdipTreeCtrl::PreSubclassWindow() {
    AttachHwnd(m_hWnd);
    // Tool tips have to be enabled for OnToolHitTest to be asked about the item under the mouse.
    EnableToolTips(TRUE);
}

// The result of the work is kept across the second message, so callers can return it as the
// message result or convert it, as EnsureVisibleNoFlicker does.
template <class F>
LRESULT CGdipTreeCtrl::WithoutFlicker(F&& work) {
    SendMessage(WM_SETREDRAW, FALSE);
    const LRESULT result = work();
    SendMessage(WM_SETREDRAW, TRUE); // turning redraw on repaints at once
    return result;
}

void CGdipTreeCtrl::InvalidateItem(HTREEITEM item) {
    RECT row;
    // FALSE asks for the full row rather than the text alone. An item without a rectangle, such as
    // one inside a collapsed group, is skipped.
    if (GetItemRect(item, &row, FALSE))
        InvalidateRect(&row, TRUE);
}

void CGdipTreeCtrl::InvalidateParents(HTREEITEM item) {
    // Starts at the parent, so the item itself is not invalidated.
    for (HTREEITEM parent = GetParentItem(item); parent; parent = GetParentItem(parent))
        InvalidateItem(parent);
}

BOOL CGdipTreeCtrl::EnsureVisibleNoFlicker(HTREEITEM item) {
    return static_cast<BOOL>(WithoutFlicker([&] { return static_cast<LRESULT>(EnsureVisible(item)); }));
}

void CGdipTreeCtrl::SetColor(int index, COLORREF colour) {
    // An index outside the table is ignored.
    if (index >= 0 && index < static_cast<int>(m_Colors.size()))
        m_Colors[static_cast<size_t>(index)] = colour;
}

COLORREF CGdipTreeCtrl::GetColor(int index) const {
    if (index < 0 || index >= static_cast<int>(m_Colors.size()))
        return 0;
    // The replacement happens on reading; m_Colors keeps the value that was set.
    const COLORREF colour = m_Colors[static_cast<size_t>(index)];
    return colour == kColourKey ? kColourKeyStandIn : colour;
}

int CGdipTreeCtrl::GetItemHigh(HTREEITEM item) const {
    // Reads the high word of the item data: 0x00020001 gives 2, while the low word, 1, is the mark
    // index used in DrawItem. This makes sense only for items whose data is a number, not a colour
    // pointer.
    return static_cast<int>((GetItemData(item) >> 16) & 0xFFFF);
}

// Shrinks or grows the rectangle to the size of the first loaded mark in the index range, centring
// it where there is room. A 12-pixel mark in a rectangle 20 wide moves left by 4 and sets right to
// left + 12; a mark wider than the rectangle keeps left and extends to the right. A mark of zero
// size leaves the rectangle alone but still ends the search.
void CGdipTreeCtrl::FitMarkRect(RECT& rect, int first, int last) const {
    for (int index = std::max(first, 0); index <= last && index < static_cast<int>(m_MarkImages.size()); ++index) {
        const CGdiPlusBmp* mark = m_MarkImages[static_cast<size_t>(index)].get();
        if (!mark)
            continue;
        const int width = mark->Width();
        const int height = mark->Height();
        if (width != 0 && height != 0) {
            if (width < rect.Width())
                rect.left += (rect.Width() - width) / 2;
            rect.right = rect.left + width;
            if (height < rect.Height())
                rect.top += (rect.Height() - height) / 2;
            rect.bottom = rect.top + height;
        }
        return; // only the first existing mark counts
    }
}

bool CGdipTreeCtrl::LoadImages(int imageId) {
    // A failed load keeps the holder, which is why DrawBackground also tests HasBitmap.
    m_pImage = std::make_unique<CGdiPlusBmp>();
    return LoadSkinImage(m_pImage.get(), static_cast<uint32_t>(imageId));
}

void CGdipTreeCtrl::SizeToImage() {
    if (!m_pImage)
        return;
    m_Width = m_pImage->Width();
    m_Height = m_pImage->Height();
    ApplySize();
}

void CGdipTreeCtrl::SetEnabled(bool enabled) {
    m_bEnabled = enabled;
    if (m_hWnd)
        EnableWindow(enabled);
}

void CGdipTreeCtrl::PaintTree(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    gui::Bitmap& buffer = PaintBuffer(client.Width(), client.Height());
    CDC memory;
    memory.AttachTarget(&buffer, {0, 0}, std::nullopt);
    // DrawItem measures labels on this same context, so the tree's font has to be selected before
    // any row is drawn.
    memory.SelectObject(GetFont());
    memory.SetBkMode(TRANSPARENT);
    DrawBackground(memory, client);
    DrawItems(memory, client);
    if (auto canvas = memory.Canvas())
        VerticalBar().Draw(*canvas, gui::FromColorref(GetColor(kBackground)), gui::FromColorref(GetColor(kLines)));
    // The rectangles are valid for this paint only; scrolling or expanding moves the rows, so
    // keeping them would put later text and lines in old places.
    m_paintRects.clear();
    // Runs after the last drawing step and before the copy, so that no blended pixel reaches the
    // window in the key colour.
    ReplaceColourKey(buffer);
    if (auto target = dc.Canvas())
        target->CopyFrom(buffer, 0, 0, client.Width(), client.Height(), 0, 0);
}

void CGdipTreeCtrl::DrawBackground(CDC& dc, const RECT& rect) {
    // The slice of the owner's background image comes first; if there is none or it cannot be
    // painted, the tree's own picture is used, and a plain fill comes last.
    if (m_BgImageId != 0 && m_pBgSlice.Paint(dc, m_BgImageId, *this, 3))
        return;
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    if (m_pImage && m_pImage->HasBitmap()) {
        canvas->DrawImage(*m_pImage->m_pBitmap, rect, MakeRect(0, 0, m_pImage->Width(), m_pImage->Height()),
                          gui::Sampling::Smooth);
        return;
    }
    canvas->FillReplace(rect, gui::FromColorref(GetColor(kBackground)));
}

bool CGdipTreeCtrl::TextRect(HTREEITEM item, RECT& rect) const {
    // A new entry starts empty and is filled only if the tree has a rectangle for the item. A
    // failure is therefore remembered too, and later calls in the same paint return false without
    // asking again. The caller's rectangle is then left untouched.
    auto [at, added] = m_paintRects.try_emplace(item);
    if (added) {
        RECT text;
        if (GetItemRect(item, &text, TRUE))
            at->second = text;
    }
    if (!at->second)
        return false;
    rect = *at->second;
    return true;
}

void CGdipTreeCtrl::DrawItems(CDC& dc, const RECT& rect) {
    // The shown rows from the first one in view, walked once (asking the tree for each next row walks them all).
    const std::vector<Item*>& rows = VisibleRows();
    for (size_t row = static_cast<size_t>(std::max(0, GetScrollRow())); row < rows.size(); ++row) {
        const HTREEITEM item = Handle(rows[row]);
        RECT text;
        // Rows run from top to bottom, so the first one that starts at or below the lower edge
        // ends the walk. With an area ending at 200, a row starting at 198 is still drawn and one
        // starting at 200 is not.
        if (!TextRect(item, text) || text.top >= rect.bottom)
            break;
        DrawItem(dc, rect, item, text);
    }
}

// Finds the colours an item inherits: the nearest non-zero item data on the way to the root is
// taken as a pointer to two colours, normal first and selected second. Data on such ancestors must
// therefore be zero or point to a pair that is still alive. Leaves call it with includeSelf false,
// because their own data is a number and must not be followed as a pointer.
const COLORREF* CGdipTreeCtrl::ColourPairOf(HTREEITEM item, bool includeSelf) const {
    for (HTREEITEM at = includeSelf ? item : GetParentItem(item); at; at = GetParentItem(at))
        if (const DWORD_PTR data = GetItemData(at))
            return reinterpret_cast<const COLORREF*>(data);
    return nullptr;
}

void CGdipTreeCtrl::DrawItem(CDC& dc, const RECT&, HTREEITEM item, const RECT& text) {
    const int icon = SmallIconWidth();
    const std::wstring label = GetItemText(item);
    const int textWidth = dc.GetTextExtent(label).cx;
    // With text starting at 40, a label 60 wide and a 16-pixel icon, the space for the mark runs
    // from 104 to 116. FitMarkRect then adapts it to the first of marks 1 and 2 that is loaded.
    RECT mark{text.left + textWidth + 4, text.top, text.left + textWidth + icon, text.bottom};
    FitMarkRect(mark, 1, 2);

    const UINT state = GetItemState(item, TVIS_SELECTED | TVIS_EXPANDED);
    const HTREEITEM parent = GetParentItem(item);
    const bool hasChildren = ItemHasChildren(item) != FALSE;
    // A top-level item counts as a group even without children, so its data must be zero or a
    // colour pointer.
    const bool group = hasChildren || !parent;
    // The selection shows only while the tree has the focus, unless its style asks for it to show
    // at all times.
    const bool selected = (state & TVIS_SELECTED) && (GetFocus() == this || (GetStyle() & TVS_SHOWSELALWAYS));
    if (selected)
        if (auto canvas = dc.Canvas())
            canvas->FillReplace(MakeRect(text.left, text.top, textWidth, text.Height()),
                                gui::FromColorref(GetColor(kSelectionBar)));

    if (group) {
        COLORREF colour = GetColor(selected ? kSelectedText : kGroupText);
        if (GetItemData(item))
            colour = reinterpret_cast<const COLORREF*>(GetItemData(item))[selected ? 1 : 0];
        DrawGroupText(dc, text, label, colour);
    } else {
        COLORREF colour = GetColor(selected ? kSelectedText : kLeafText);
        if (const COLORREF* pair = ColourPairOf(item, false))
            colour = pair[selected ? 1 : 0];
        DrawLeafText(dc, text, label, colour);
        // Only values 1 and 2 in the low word draw a mark; other values draw none.
        const int markIndex = static_cast<int>(GetItemData(item) & 0xFFFF);
        if (markIndex == 1 || markIndex == 2)
            DrawMark(dc, mark, markIndex);
    }
    // The lines come before the box, whose fill then covers the part that runs beneath it.
    DrawLines(dc, item);
    if (hasChildren && (GetStyle() & TVS_HASBUTTONS)) {
        // The fold group stays expanded for the tree, so its box follows m_bShowAll instead of the
        // item state, and it appears only when there is more than one entry to switch between.
        if (item == m_hFoldItem) {
            if (m_FoldList.size() > 1)
                DrawExpandBox(dc, text, m_bShowAll);
        } else {
            DrawExpandBox(dc, text, (state & TVIS_EXPANDED) != 0);
        }
    }
}

void CGdipTreeCtrl::DrawMark(CDC& dc, const RECT& rect, int mark) {
    if (mark < 0 || mark >= static_cast<int>(m_MarkImages.size()))
        return;
    const CGdiPlusBmp* image = m_MarkImages[static_cast<size_t>(mark)].get();
    if (!image || !image->HasBitmap())
        return;
    if (auto canvas = dc.Canvas())
        canvas->DrawImage(*image->m_pBitmap, rect, MakeRect(0, 0, image->Width(), image->Height()));
}

void CGdipTreeCtrl::DrawGroupText(CDC& dc, RECT rect, const std::wstring& text, COLORREF colour) {
    // Never the colour key: a text in it would show as holes in a layered window.
    const COLORREF old = dc.SetTextColor(colour == kColourKey ? kColourKeyStandIn : colour);
    dc.DrawText(text, &rect, kItemTextFormat);
    dc.SetTextColor(old);
}

void CGdipTreeCtrl::DrawLeafText(CDC& dc, RECT rect, const std::wstring& text, COLORREF colour) {
    DrawGroupText(dc, rect, text, colour);
}

int CGdipTreeCtrl::LineX(HTREEITEM item) const {
    // Zeroed because TextRect leaves it unchanged on failure. The line sits half an icon plus one
    // pixel left of the text: text at 40 with a 16-pixel icon gives 31.
    RECT text{};
    TextRect(item, text);
    return text.left - SmallIconWidth() / 2 - 1;
}

void CGdipTreeCtrl::DrawVLine(gui::Canvas& canvas, int x, int y1, int y2, const gui::Pen& pen) {
    canvas.DrawLine({x, y1}, {x, y2}, pen);
}

void CGdipTreeCtrl::DrawHLine(gui::Canvas& canvas, int x1, int x2, int y, const gui::Pen& pen) {
    canvas.DrawLine({x1, y}, {x2, y}, pen);
}

// Draws the part of the connecting lines that belongs to one row: the item's own branch, then the
// lines of ancestors that continue below it. Neighbouring rows join these pieces into unbroken
// lines.
void CGdipTreeCtrl::DrawLines(CDC& dc, HTREEITEM item) {
    const DWORD style = GetStyle();
    if (!(style & TVS_HASLINES))
        return;
    auto canvas = dc.Canvas();
    RECT text;
    if (!canvas || !TextRect(item, text))
        return;
    const gui::Pen pen{gui::FromColorref(GetColor(kLines)), 1, gui::PenStyle::Alternate};
    const int half = text.Height() / 2;
    const int mid = (text.top + text.bottom) / 2;
    const int x = text.left - SmallIconWidth() / 2 - 1;
    const bool hasNext = GetNextSiblingItem(item) != nullptr;
    const HTREEITEM parent = GetParentItem(item);
    if (parent) {
        // The last sibling ends in a corner: for a row from 20 to 38 the middle is 29, the
        // vertical runs from 28 up to 20, and the horizontal starts one pixel to the right. With a
        // next sibling the vertical spans the full row.
        DrawHLine(*canvas, hasNext ? x : x + 1, text.left, mid, pen);
        DrawVLine(*canvas, x, hasNext ? text.bottom : mid - 1, text.top, pen);
        HTREEITEM top = parent;
        for (HTREEITEM ancestor = parent; ancestor; ancestor = GetParentItem(ancestor)) {
            top = ancestor;
            // An ancestor with a later sibling needs its line carried through this row to reach
            // that sibling. Top-level ancestors are left to the step after the loop, which depends
            // on TVS_LINESATROOT.
            if (GetParentItem(ancestor) && GetNextSiblingItem(ancestor))
                DrawVLine(*canvas, LineX(ancestor), text.bottom, text.top, pen);
        }
        // Root lines run from the middle of one row to the middle of the next: a row from 20 to 38
        // draws from 29 to 47. The first root thus has no line above it. Spilling into the next
        // row works because the background is painted once, before all rows.
        if ((style & TVS_LINESATROOT) && GetNextSiblingItem(top))
            DrawVLine(*canvas, LineX(top), text.bottom - half, text.bottom + half, pen);
    } else if (style & TVS_LINESATROOT) {
        const int y = text.bottom - half;
        DrawHLine(*canvas, x, text.left, y, pen);
        if (hasNext)
            DrawVLine(*canvas, x, y, text.bottom + half, pen);
    }
}

void CGdipTreeCtrl::DrawExpandBox(CDC& dc, const RECT& text, bool expanded) {
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    const int icon = SmallIconWidth();
    const int size = m_BoxSize;
    // With a 16-pixel icon and a box of 9, the offset is 3, so text at 40 puts the box at 27. Its
    // centre, 31, is then the x of the connecting line from LineX.
    const int offset = (icon - size) / 2;
    const int left = text.left + offset - icon;
    const int top = text.top + offset;
    const gui::Pen pen{gui::FromColorref(GetColor(kLines)), 1, gui::PenStyle::Solid};
    const RECT box = MakeRect(left, top, size, size);
    canvas->FillReplace(box, gui::FromColorref(GetColor(kBoxFill)));
    canvas->DrawRectangle(box, pen);
    // These fixed distances centre the strokes in a box of 9 pixels; another m_BoxSize would need
    // them changed too. The vertical stroke turns the minus into a plus for a collapsed item.
    DrawHLine(*canvas, left + 2, left + 7, top + 4, pen);
    if (!expanded)
        DrawVLine(*canvas, left + 4, top + 2, top + 7, pen);
}

intptr_t CGdipTreeCtrl::OnToolHitTest(POINT point, TOOLINFOW* info) const {
    UINT flags = 0;
    const HTREEITEM item = HitTest(point, &flags);
    // Returning -1 means no tool here, so only the icon and the label bring up a tip.
    if (!item || !(flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)))
        return -1;
    if (info) {
        info->hwnd = m_hWnd;
        // The item handle serves as the tool's id, so moving to another item counts as a new tool.
        // The callback text defers the wording to OnToolTipText, which runs when the tip needs it.
        info->uId = reinterpret_cast<UINT_PTR>(item);
        GetItemRect(item, &info->rect, FALSE);
        info->lpszText = LPSTR_TEXTCALLBACKW;
    }
    return reinterpret_cast<intptr_t>(item);
}

bool CGdipTreeCtrl::OnToolTipText(NMHDR* notification) {
    auto* request = reinterpret_cast<NMTTDISPINFOW*>(notification);
    if (notification->hwndFrom == m_hWnd && (request->uFlags & TTF_IDISHWND))
        return false;
    // The request does not say which point was hit, so the item is found again from the position
    // of the current message. The casts to short keep the sign of coordinates on a monitor left of
    // or above the primary one.
    const DWORD position = GetMessagePos();
    POINT point{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    ScreenToClient(&point);
    const HTREEITEM item = HitTest(point);
    if (!item)
        return false;
    const std::wstring text = m_pfnToolTip ? m_pfnToolTip(*this, item, m_ToolTipUser) : std::wstring();
    if (text.empty())
        return false;
    // A text of 100 characters is cut to 79, and the terminator goes to index 79.
    const size_t count = std::min(text.size(), kToolTipChars);
    std::wmemcpy(request->szText, text.data(), count);
    request->szText[count] = 0;
    request->lpszText = request->szText;
    return true;
}

// Returning FALSE lets the tree expand or collapse as usual; TRUE stops it, and since this
// function then turns redraw back on itself, it does not depend on the expanded notification.
LRESULT CGdipTreeCtrl::OnItemExpanding(NMHDR* header) {
    const auto* change = reinterpret_cast<NMTREEVIEWW*>(header);
    SendMessage(WM_SETREDRAW, FALSE);
    if (change->action != TVE_COLLAPSE || !m_hFoldItem || change->itemNew.hItem != m_hFoldItem)
        return FALSE; // redraw comes back on with the expanded notification
    // The fold group never collapses: its box switches between all listed children and the first one.
    m_bShowAll = !m_bShowAll;
    if (m_FoldList.size() < 2) {
        SendMessage(WM_SETREDRAW, TRUE);
        return TRUE;
    }
    // Asks for the first child anew each round, because a deleted item cannot lead to its next
    // sibling.
    while (HTREEITEM child = GetChildItem(m_hFoldItem))
        DeleteItem(child);
    // With five entries, showing all inserts five children and folding inserts just the first. The
    // inserting is left to the owner's callback; without one the group stays empty.
    const size_t shown = m_bShowAll ? m_FoldList.size() : 1;
    if (m_fnInsertChild)
        for (size_t i = 0; i < shown; ++i)
            m_fnInsertChild(*this, m_hFoldItem, m_FoldList[i]);
    SendMessage(WM_SETREDRAW, TRUE); // repaints the whole tree
    return TRUE;
}
