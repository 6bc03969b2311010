/*
 * Keeps a tree of items and shows the unfolded ones as scrollable rows. Each item is owned by its
 * parent's children list, up to the hidden m_root, and a handle is the item's address, accepted
 * only while m_live holds it. Most drawing, hit testing and keyboard work goes through
 * VisibleRows, a flat list cached until RowsChanged is called; m_firstRow is the row at the top of
 * the window. User input ends in Expand, SelectItem or SetScrollRow, the first two asking by
 * notification before they change anything.
 */
#include "platform/gui/controls/TreeCtrl.h"

#include "platform/gui/controls/ControlLook.h"

#include <algorithm>

CTreeCtrl::CTreeCtrl() {
    // VisibleRows goes only into expanded items and starts at the root, so without this state no
    // row would ever be listed.
    m_root.state = TVIS_EXPANDED;
}

CTreeCtrl::~CTreeCtrl() {
    DestroyWindow();
}

// The handle is only looked up, not dereferenced, so one whose item is gone gives null instead of
// a read of freed memory. The hidden root isn't in m_live; callers that accept TVI_ROOT deal with
// it first.
CTreeCtrl::Item* CTreeCtrl::Find(HTREEITEM handle) const {
    auto* item = reinterpret_cast<const Item*>(handle);
    return m_live.contains(item) ? const_cast<Item*>(item) : nullptr;
}

HTREEITEM CTreeCtrl::InsertItem(const std::wstring& text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(text, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(const std::wstring& text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
    // A null parent means the top level, but an unknown one is refused rather than put there.
    Item* owner = parent == TVI_ROOT || parent == nullptr ? &m_root : Find(parent);
    if (!owner)
        return nullptr;
    auto item = std::make_unique<Item>();
    item->text = text;
    item->image = image;
    item->selectedImage = selectedImage;
    item->parent = owner;
    auto& siblings = owner->children;
    auto position = siblings.end();
    if (after == TVI_FIRST) {
        position = siblings.begin();
    } else if (after == TVI_SORT) {
        // Goes before the first sibling with a greater text, so equal texts keep their order of
        // insertion: "b" into "a", "c" lands between them. This relies on the siblings being
        // sorted already.
        position = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s->text > text; });
    } else if (after != TVI_LAST) {
        // If `after` isn't a child of this parent, the position stays at the end.
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return Handle(s.get()) == after; });
        if (it != siblings.end())
            position = it + 1;
    }
    // Taken before the move empties the pointer. The address stays good when the list grows, since
    // the list moves only the owning pointers.
    Item* raw = item.get();
    siblings.insert(position, std::move(item));
    m_live.insert(raw);
    RowsChanged();
    Invalidate();
    return Handle(raw);
}

// Takes an item and all below it out of m_live and out of the selection, but frees nothing. It
// must run before the item is erased from its parent, as it still walks the children.
void CTreeCtrl::Forget(Item* item) {
    RowsChanged();
    for (auto& child : item->children)
        Forget(child.get());
    m_live.erase(item);
    if (m_selected == item)
        m_selected = nullptr;
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM handle) {
    if (handle == TVI_ROOT)
        return DeleteAllItems();
    Item* item = Find(handle);
    if (!item)
        return FALSE;
    // Remembered now, because Forget clears the selection.
    const bool wasSelected = m_selected == item;
    Forget(item);
    // Frees the item with its whole subtree; the pointer must not be followed after this.
    std::erase_if(item->parent->children, [&](const auto& c) { return c.get() == item; });
    if (wasSelected) {
        // Sent when the item is already gone, so a handler that asks for the selection gets null.
        NMTREEVIEWW info;
        info.hdr.code = TVN_SELCHANGEDW;
        SendNotify(info.hdr);
    }
    ClampScroll();
    Invalidate();
    return TRUE;
}

// Unlike DeleteItem, this sends no notification about a lost selection.
BOOL CTreeCtrl::DeleteAllItems() {
    // Every live item is below the root: forgetting them all at once spares a walk over a large tree.
    m_live.clear();
    m_selected = nullptr;
    m_root.children.clear();
    RowsChanged();
    m_firstRow = 0;
    Invalidate();
    return TRUE;
}

// Gives the first top-level item; the hidden root itself is not handed out.
HTREEITEM CTreeCtrl::GetRootItem() const {
    return m_root.children.empty() ? nullptr : Handle(m_root.children.front().get());
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM handle) const {
    const Item* item = handle == TVI_ROOT || handle == nullptr ? &m_root : Find(handle);
    return item && !item->children.empty() ? Handle(item->children.front().get()) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM handle) const {
    const Item* item = Find(handle);
    if (!item)
        return nullptr;
    // The parent pointer of a live item is never null, as top-level items point to m_root.
    const auto& siblings = item->parent->children;
    // Stops one short of the end: the last sibling has no next one and falls through to null.
    for (size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i].get() == item)
            return Handle(siblings[i + 1].get());
    return nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM handle) const {
    const Item* item = Find(handle);
    if (!item)
        return nullptr;
    const auto& siblings = item->parent->children;
    for (size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i].get() == item)
            return Handle(siblings[i - 1].get());
    return nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM handle) const {
    const Item* item = Find(handle);
    // A top-level item reports no parent, which keeps the hidden root out of callers' hands.
    return item && item->parent != &m_root ? Handle(item->parent) : nullptr;
}

// Lists the items whose ancestors are all expanded, from top to bottom. With A expanded over A1
// and followed by B, the rows are A 0, A1 1, B 2; with A folded they are A 0, B 1. The list holds
// plain pointers, so RowsChanged has to be called whenever items or their expanded states change,
// before the list is read again.
const std::vector<CTreeCtrl::Item*>& CTreeCtrl::VisibleRows() const {
    if (m_rowsValid)
        return m_rows;
    m_rows.clear();
    // A new number makes the row stamps of earlier builds stale at once, without visiting the
    // items that are no longer shown.
    ++m_rowsBuild;
    // Depth first with an explicit stack: deep trees must not run out of call stack.
    std::vector<std::pair<const Item*, size_t>> stack{{&m_root, 0}};
    while (!stack.empty()) {
        // These refer into the stack's last element, and the emplace_back below may move the
        // stack's storage, so they aren't used after it.
        auto& [item, next] = stack.back();
        // A folded item is already a row by now; it is dropped here before its children are
        // reached.
        if (!(item->state & TVIS_EXPANDED) || next == item->children.size()) {
            stack.pop_back();
            continue;
        }
        Item* child = item->children[next++].get();
        child->row = static_cast<int>(m_rows.size());
        child->rowsBuild = m_rowsBuild;
        m_rows.push_back(child);
        stack.emplace_back(child, 0);
    }
    m_rowsValid = true;
    return m_rows;
}

int CTreeCtrl::RowOf(const Item* item) const {
    // Brings the stamps up to date before they are compared. The result is -1 for an item inside a
    // folded group.
    VisibleRows();
    return item->rowsBuild == m_rowsBuild ? item->row : -1;
}

int CTreeCtrl::LevelOf(const Item* item) const {
    int level = 0;
    // Counts the ancestors below the hidden root, so a top-level item has level 0.
    for (const Item* p = item->parent; p && p != &m_root; p = p->parent)
        ++level;
    return level;
}

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
    const auto& rows = VisibleRows();
    return m_firstRow < static_cast<int>(rows.size()) ? Handle(rows[static_cast<size_t>(m_firstRow)]) : nullptr;
}

// Visible here means listed as a row, not inside the window: the next row may be scrolled out of
// sight.
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM handle) const {
    const Item* item = Find(handle);
    const int row = item ? RowOf(item) : -1;
    const auto& rows = VisibleRows();
    return row >= 0 && row + 1 < static_cast<int>(rows.size()) ? Handle(rows[static_cast<size_t>(row + 1)]) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM handle) const {
    const Item* item = Find(handle);
    const int row = item ? RowOf(item) : -1;
    return row > 0 ? Handle(VisibleRows()[static_cast<size_t>(row - 1)]) : nullptr;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    return m_selected ? Handle(m_selected) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM handle) const {
    const Item* item = Find(handle);
    return item && !item->children.empty();
}

UINT CTreeCtrl::GetCount() const {
    // Counts items in folded groups as well, but not the hidden root.
    return static_cast<UINT>(m_live.size());
}

UINT CTreeCtrl::GetVisibleCount() const {
    // Whole rows only: a height of 100 with rows of 18 gives 5. It can be 0 in a very low window,
    // so callers that page or scroll raise it to 1.
    return static_cast<UINT>(m_rect.Height() / std::max(1, m_itemHeight));
}

std::wstring CTreeCtrl::GetItemText(HTREEITEM handle) const {
    const Item* item = Find(handle);
    return item ? item->text : std::wstring();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM handle, const std::wstring& text) {
    Item* item = Find(handle);
    if (!item)
        return FALSE;
    // The rows stay as they are: a new text doesn't move an item, even among siblings inserted
    // with TVI_SORT.
    item->text = text;
    Invalidate();
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM handle) const {
    const Item* item = Find(handle);
    return item ? item->data : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM handle, DWORD_PTR data) {
    Item* item = Find(handle);
    if (!item)
        return FALSE;
    item->data = data;
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM handle, int& image, int& selectedImage) const {
    const Item* item = Find(handle);
    if (!item)
        return FALSE;
    image = item->image;
    selectedImage = item->selectedImage;
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM handle, UINT mask) const {
    const Item* item = Find(handle);
    return item ? (item->state & mask) : 0;
}

// Changes only the bits in `mask`, and sends no notifications, unlike SelectItem and Expand.
BOOL CTreeCtrl::SetItemState(HTREEITEM handle, UINT state, UINT mask) {
    Item* item = Find(handle);
    if (!item)
        return FALSE;
    if (mask & TVIS_SELECTED) {
        // The selected state follows the one selection of the tree.
        if (state & TVIS_SELECTED) {
            if (m_selected && m_selected != item)
                m_selected->state &= ~TVIS_SELECTED;
            m_selected = item;
        } else if (m_selected == item) {
            m_selected = nullptr;
        }
    }
    // True only if the mask covers the expanded bit and its value really changes. The list is
    // rebuilt when ClampScroll reads it, which is after the new state has been stored.
    if ((item->state ^ state) & mask & TVIS_EXPANDED)
        RowsChanged();
    item->state = (item->state & ~mask) | (state & mask);
    ClampScroll();
    Invalidate();
    return TRUE;
}

// TRUE means that the item is in the state asked for, including when it already was and nothing
// was sent. FALSE comes from an unknown handle, from expanding an item without children, and from
// a refused or interrupted change. Codes other than expand and toggle collapse.
BOOL CTreeCtrl::Expand(HTREEITEM handle, UINT code) {
    Item* item = Find(handle);
    if (!item)
        return FALSE;
    const bool expanded = item->state & TVIS_EXPANDED;
    const bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !expanded);
    if (expand == expanded || (expand && item->children.empty()))
        return expand == expanded ? TRUE : FALSE;
    NMTREEVIEWW info;
    info.hdr.code = TVN_ITEMEXPANDINGW;
    info.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    info.itemNew.hItem = handle;
    info.itemNew.state = item->state;
    info.itemNew.lParam = static_cast<LPARAM>(item->data);
    // A nonzero answer forbids the change.
    if (SendNotify(info.hdr))
        return FALSE;
    // The handler may have deleted the item, so the pointer is checked again before it is used.
    if (!m_live.contains(item))
        return FALSE;
    item->state = expand ? (item->state | TVIS_EXPANDED) : (item->state & ~TVIS_EXPANDED);
    RowsChanged();
    ClampScroll();
    Invalidate();
    info.hdr.code = TVN_ITEMEXPANDEDW;
    info.itemNew.state = item->state;
    // Comes last, with no use of the item after it, as this handler may delete items too.
    SendNotify(info.hdr);
    return TRUE;
}

// A null handle clears the selection. Selecting the present item again succeeds without
// notifications.
BOOL CTreeCtrl::SelectItem(HTREEITEM handle) {
    Item* item = handle ? Find(handle) : nullptr;
    if (handle && !item)
        return FALSE;
    if (item == m_selected)
        return TRUE;
    NMTREEVIEWW info;
    info.hdr.code = TVN_SELCHANGINGW;
    info.action = TVC_UNKNOWN;
    info.itemOld.hItem = GetSelectedItem();
    info.itemOld.lParam = m_selected ? static_cast<LPARAM>(m_selected->data) : 0;
    info.itemNew.hItem = handle;
    info.itemNew.lParam = item ? static_cast<LPARAM>(item->data) : 0;
    if (SendNotify(info.hdr))
        return FALSE;
    // The handler of the first notification may have deleted the new item.
    if (item && !m_live.contains(item))
        return FALSE;
    // m_selected is read again here rather than kept from above: if the handler deleted the old
    // selection, Forget has set it to null.
    if (m_selected)
        m_selected->state &= ~TVIS_SELECTED;
    m_selected = item;
    if (item) {
        item->state |= TVIS_SELECTED;
        EnsureVisible(handle);
    }
    Invalidate();
    info.hdr.code = TVN_SELCHANGEDW;
    SendNotify(info.hdr);
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM handle) {
    Item* item = Find(handle);
    if (!item)
        return FALSE;
    // Folded ancestors are opened directly, without the notifications Expand would send and
    // without its chance of refusal. This has to come before RowOf, which gives -1 for an item in
    // a folded group.
    for (Item* p = item->parent; p && p != &m_root; p = p->parent)
        if (!(p->state & TVIS_EXPANDED)) {
            p->state |= TVIS_EXPANDED;
            RowsChanged();
        }
    const int row = RowOf(item);
    const int shown = std::max(1, static_cast<int>(GetVisibleCount()));
    // Scrolls no further than needed: a row above the window becomes the first, one below it the
    // last. With 5 rows shown from row 0, row 7 makes row 3 the first.
    if (row < m_firstRow)
        m_firstRow = row;
    else if (row >= m_firstRow + shown)
        m_firstRow = row - shown + 1;
    ClampScroll();
    Invalidate();
    return TRUE;
}

// Keeps the last page full: 20 rows with 5 shown allow first rows 0 to 15, and fewer rows than fit
// allow only 0. Called wherever the rows, their height or the window's size may have changed.
void CTreeCtrl::ClampScroll() {
    const int rows = static_cast<int>(VisibleRows().size());
    const int shown = std::max(1, static_cast<int>(GetVisibleCount()));
    m_firstRow = std::clamp(m_firstRow, 0, std::max(0, rows - shown));
}

void CTreeCtrl::SetScrollRow(int row) {
    m_firstRow = row;
    ClampScroll();
    Invalidate();
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const {
    UINT hit = TVHT_NOWHERE;
    HTREEITEM result = nullptr;
    const auto& rows = VisibleRows();
    // Negative heights need their own case, because integer division rounds towards zero and would
    // take -5 / 18 for the first row.
    const int row = point.y < 0 ? -1 : m_firstRow + point.y / std::max(1, m_itemHeight);
    if (row >= static_cast<int>(rows.size())) {
        hit = TVHT_BELOW;
    } else if (row >= 0 && point.x >= 0 && point.x < RowsWidth()) {
        const Item* item = rows[static_cast<size_t>(row)];
        RECT text;
        GetItemRect(Handle(item), &text, TRUE);
        // The button takes the indent's width before the text. At the top level with
        // TVS_LINESATROOT and an indent of 16, the text starts at 18 and the button covers 0 to
        // 17, including the 2 pixels between them.
        const int buttonRight = text.left - 2;
        if (point.x >= text.right)
            hit = TVHT_ONITEMRIGHT;
        else if (point.x >= text.left)
            hit = TVHT_ONITEMLABEL;
        else if ((m_style & TVS_HASBUTTONS) && !item->children.empty() && point.x >= buttonRight - static_cast<int>(m_indent))
            hit = TVHT_ONITEMBUTTON;
        else
            hit = TVHT_ONITEMINDENT;
        result = Handle(item);
    }
    if (flags)
        *flags = hit;
    return result;
}

// Fails for an item in a folded group. A row that is merely scrolled away still gets its
// rectangle, which then lies above or below the window.
BOOL CTreeCtrl::GetItemRect(HTREEITEM handle, RECT* rect, BOOL textOnly) const {
    const Item* item = Find(handle);
    if (!item || !rect)
        return FALSE;
    const int shownRow = RowOf(item);
    if (shownRow < 0)
        return FALSE;
    const int row = shownRow - m_firstRow;
    *rect = RECT{0, row * m_itemHeight, RowsWidth(), (row + 1) * m_itemHeight};
    if (textOnly) {
        // With TVS_LINESATROOT the top level is indented too, which leaves room for its buttons:
        // level 2 with an indent of 16 starts at 3 * 16 + 2 = 50.
        const int level = LevelOf(item) + ((m_style & TVS_LINESATROOT) ? 1 : 0);
        rect->left = level * static_cast<int>(m_indent) + 2;
        // Measures the text if the window has no font of its own.
        static const gui::Font standard(L"宋体", -12);
        const gui::Font* font = gui::FontFromHandle(GetFont());
        rect->right = rect->left + gui::TextExtent(item->text, font ? *font : standard).cx + 4;
    }
    return TRUE;
}

int CTreeCtrl::SetItemHeight(int height) {
    const int old = m_itemHeight;
    // Zero and negative heights fall back to 18, so rows don't collapse onto each other.
    m_itemHeight = height > 0 ? height : 18;
    ClampScroll();
    Invalidate();
    return old;
}

int CTreeCtrl::GetItemHeight() const {
    return m_itemHeight;
}

void CTreeCtrl::SetIndent(UINT indent) {
    m_indent = indent;
    Invalidate();
}

UINT CTreeCtrl::GetIndent() const {
    return m_indent;
}

int CTreeCtrl::RowsWidth() const {
    // Must be the same test as in VerticalBar, or the rows would leave a gap for a bar that isn't
    // there or run under one that is.
    const bool barShown = static_cast<int>(VisibleRows().size()) > static_cast<int>(GetVisibleCount());
    return std::max(0, m_rect.Width() - (barShown ? gui::kScrollBarThickness : 0));
}

// Lays the bar out from the present rows and scroll position at each call, so no other code has to
// keep it current. With 20 rows and 5 shown the range is 0 to 19 and the page 5, so the bar's
// positions run to 15, the same limit ClampScroll sets. The empty area hides the bar when all rows
// fit.
gui::ScrollBarPart& CTreeCtrl::VerticalBar() const {
    const int rows = static_cast<int>(VisibleRows().size());
    const int shown = static_cast<int>(GetVisibleCount());
    SCROLLINFO info;
    info.nMin = 0;
    info.nMax = std::max(0, rows - 1);
    info.nPage = static_cast<UINT>(std::max(1, shown));
    info.nPos = m_firstRow;
    const RECT area = rows > shown ? RECT{RowsWidth(), 0, m_rect.Width(), m_rect.Height()} : RECT{};
    m_bar.Layout(area, info);
    return m_bar;
}

// Targets may overshoot, as SetScrollRow clamps them; SB_BOTTOM relies on this by asking for a row
// past the end. SB_ENDSCROLL needs nothing and falls to the default.
void CTreeCtrl::ScrollByCode(WORD code, int pos) {
    const int page = std::max(1, static_cast<int>(GetVisibleCount()));
    switch (code) {
    case SB_LINEUP:
        SetScrollRow(m_firstRow - 1);
        break;
    case SB_LINEDOWN:
        SetScrollRow(m_firstRow + 1);
        break;
    case SB_PAGEUP:
        SetScrollRow(m_firstRow - page);
        break;
    case SB_PAGEDOWN:
        SetScrollRow(m_firstRow + page);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        SetScrollRow(pos);
        break;
    case SB_TOP:
        SetScrollRow(0);
        break;
    case SB_BOTTOM:
        SetScrollRow(static_cast<int>(VisibleRows().size()));
        break;
    default:
        break;
    }
}

void CTreeCtrl::ExpandAllBelow(Item* item) {
    // The handles are taken first: the expand notifications may change the items.
    std::vector<HTREEITEM> groups;
    std::vector<const Item*> stack{item};
    while (!stack.empty()) {
        const Item* at = stack.back();
        stack.pop_back();
        if (at->children.empty())
            continue;
        groups.push_back(Handle(at));
        // Pushed in reverse so that the first child is taken next and the groups are listed from
        // top to bottom, parents before their children.
        for (auto it = at->children.rbegin(); it != at->children.rend(); ++it)
            stack.push_back(it->get());
    }
    // Expand looks each handle up again, so a group deleted by an earlier notification is passed
    // over.
    for (HTREEITEM group : groups)
        Expand(group, TVE_EXPAND);
}

// Returns true if the key was used, even when it had no effect, so that it isn't passed on.
// Movement keys set a target row that is selected at the end; the others act at once and return.
bool CTreeCtrl::OnKey(UINT key) {
    const std::vector<Item*>& rows = VisibleRows();
    if (rows.empty())
        return false;
    // A selection hidden in a folded group counts from the nearest shown item above it.
    Item* current = m_selected;
    int row = current ? RowOf(current) : -1;
    // Climbs until an ancestor has a row. With no selection the row stays -1, from which Down
    // leads to row 0.
    for (const Item* at = current; at && at != &m_root && row < 0; at = at->parent)
        row = RowOf(at);
    const int last = static_cast<int>(rows.size()) - 1;
    // One row less than fits, so a row of the old page stays in view after paging.
    const int page = std::max(1, static_cast<int>(GetVisibleCount()) - 1);
    int target = -1;
    switch (key) {
    case VK_UP:
        target = std::max(0, row - 1);
        break;
    case VK_DOWN:
        target = row + 1;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = last;
        break;
    case VK_PRIOR:
        target = std::max(0, row - page);
        break;
    case VK_NEXT:
        target = row < 0 ? 0 : row + page;
        break;
    case VK_LEFT:
    case VK_BACK:
        if (!current)
            return true;
        // Left first folds an open group and only then moves to the parent, while Backspace goes
        // straight to the parent.
        if (key == VK_LEFT && !current->children.empty() && (current->state & TVIS_EXPANDED))
            Expand(Handle(current), TVE_COLLAPSE);
        else if (current->parent != &m_root)
            SelectItem(Handle(current->parent));
        return true;
    case VK_RIGHT:
        if (!current || current->children.empty())
            return true;
        // The counterpart of Left: the first press opens the group, the next one enters it.
        if (!(current->state & TVIS_EXPANDED))
            Expand(Handle(current), TVE_EXPAND);
        else
            SelectItem(Handle(current->children.front().get()));
        return true;
    case VK_ADD:
    case VK_SUBTRACT:
        if (current)
            Expand(Handle(current), key == VK_ADD ? TVE_EXPAND : TVE_COLLAPSE);
        return true;
    case VK_MULTIPLY:
        if (current)
            ExpandAllBelow(current);
        return true;
    default:
        return false;
    }
    // The clamp lets Down and Page Down run past the end above and stop at the last row.
    SelectItem(Handle(rows[static_cast<size_t>(std::clamp(target, 0, last))]));
    return true;
}

LRESULT CTreeCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // The bar gets mouse messages first, so a press on it neither selects an item nor moves
        // the focus, and a drag keeps its moves even when the pointer leaves the bar. Positions
        // come through the callback as full ints, not cut to a message's 16 bits.
        if (VerticalBar().OnMouse(*this, message, lParam, [this](WORD code, int pos) { ScrollByCode(code, pos); }))
            return 0;
        break;
    default:
        break;
    }
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus();
        UINT flags = 0;
        const HTREEITEM item = HitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags);
        NMHDR header;
        header.code = message == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK;
        // A nonzero answer to the click suppresses the selecting or unfolding below.
        if (SendNotify(header))
            return 0;
        if (!item)
            return 0;
        // A double click toggles wherever on the row it lands, a single one only on the button.
        if ((flags & TVHT_ONITEMBUTTON) || message == WM_LBUTTONDBLCLK)
            Expand(item, TVE_TOGGLE);
        else if (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))
            SelectItem(item);
        return 0;
    }
    case WM_KEYDOWN:
        if (OnKey(static_cast<UINT>(wParam)))
            return 0;
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_MOUSEWHEEL:
        // One wheel notch is 120 and moves three rows, upwards when positive. The cast to short
        // restores the sign: a high word of 0xFF88 is -120 and adds 3 to the first row. Less than
        // a full notch divides to 0.
        SetScrollRow(m_firstRow - static_cast<short>(HIWORD(wParam)) / 120 * 3);
        return 0;
    case WM_VSCROLL:
        ScrollByCode(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_SIZE:
        // A taller window shows more rows, which can leave the first row beyond its new limit.
        ClampScroll();
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CTreeCtrl::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    gui::ControlLook look(dc, *this);
    look.Frame(client, 0xFFFFFFFF);
    const auto& rows = VisibleRows();
    // Drawing starts at the first row in view and stops at the first one below the window, so its
    // cost depends on the window's height and not on the size of the tree.
    for (size_t i = static_cast<size_t>(m_firstRow); i < rows.size(); ++i) {
        RECT text;
        if (!GetItemRect(Handle(rows[i]), &text, TRUE) || text.top >= client.bottom)
            break;
        if (rows[i] == m_selected)
            if (auto canvas = dc.Canvas())
                canvas->FillReplace(text, 0xFF1F5FAF); // deep enough for white text (6:1)
        if (!rows[i]->children.empty())
            look.Text((rows[i]->state & TVIS_EXPANDED) ? L"-" : L"+",
                      RECT{text.left - static_cast<LONG>(m_indent), text.top, text.left, text.bottom},
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        look.Text(rows[i]->text, RECT{text.left + 2, text.top, text.right, text.bottom},
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, rows[i] == m_selected ? 0xFFFFFFFF : 0);
    }
    // Drawn last, because a long text isn't cut at RowsWidth and could otherwise cover the bar.
    if (auto canvas = dc.Canvas())
        VerticalBar().Draw(*canvas, 0xFFFFFFFF, 0xFF000000);
}
