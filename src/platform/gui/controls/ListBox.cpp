/*
 * Keeps a list of texts with data, a selected index and a first shown row, and answers list box
 * messages from them. The public methods are thin wrappers that send messages, and DefWindowProc
 * does the work on the items. Mouse and arrow keys go through PickByUser, which selects, scrolls
 * and notifies, while LB_SETCURSEL sets the index directly. Painting, hit testing and scrolling
 * share RowHeight, so they agree on where each row lies.
 */
#include "platform/gui/controls/ListBox.h"

#include <algorithm>
#include <cstring>

// The pointer is needed only during the call, as the LB_ADDSTRING handler copies the text into the
// new item.
int CListBox::AddString(const std::wstring& text) {
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}
void CListBox::ResetContent() {
    SendMessage(LB_RESETCONTENT);
}
int CListBox::GetCount() const {
    return static_cast<int>(SendMessage(LB_GETCOUNT));
}
int CListBox::GetCurSel() const {
    return static_cast<int>(SendMessage(LB_GETCURSEL));
}
int CListBox::SetCurSel(int index) {
    return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)));
}
std::wstring CListBox::GetText(int index) const {
    const auto length = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    // LB_ERR is negative, so a bad index gives an empty string, the same result as an item without
    // text.
    if (length < 0)
        return {};
    // One extra character makes room for the terminator that LB_GETTEXT copies; the resize
    // afterwards removes it from the result.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}
DWORD_PTR CListBox::GetItemData(int index) const {
    // A bad index comes back as LB_ERR cast to unsigned, all bits set, which cannot be told from
    // an item holding that value.
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
int CListBox::GetTopIndex() const {
    return static_cast<int>(SendMessage(LB_GETTOPINDEX));
}
int CListBox::SetTopIndex(int index) {
    return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index)));
}
int CListBox::GetItemHeight() const {
    return static_cast<int>(SendMessage(LB_GETITEMHEIGHT));
}

int CListBox::RowHeight() const {
    // Built once and shared by all list boxes; it serves only while the window has no font of its
    // own.
    static const gui::Font standard(L"宋体", -12);
    const gui::Font* font = gui::FontFromHandle(GetFont());
    return static_cast<int>((font ? *font : standard).LineHeight()) + 4;
}

int CListBox::VisibleRows() const {
    RECT client;
    GetClientRect(&client);
    // Counts whole rows between the one-pixel frame lines: a height of 102 with rows of 16 gives
    // 100 / 16 = 6. The minimum of 1 keeps the scrolling sums sensible in a tiny window.
    return std::max(1, (client.Height() - 2) / RowHeight());
}

int CListBox::ItemAt(POINT client) const {
    // Without this test a point just above the rows would divide to 0 and hit the first shown
    // item.
    if (client.y < 1)
        return -1;
    // With top row 3, rows of 16 and y 40, this is 3 + 39 / 16 = 5.
    const int index = m_top + (client.y - 1) / RowHeight();
    return index < static_cast<int>(m_items.size()) ? index : -1;
}

void CListBox::ScrollTo(int top) {
    // The last allowed top leaves the final page full: 10 items with 6 visible rows allow tops 0
    // to 4. A list that fits entirely stays at 0.
    const int last = std::max(0, static_cast<int>(m_items.size()) - VisibleRows());
    m_top = std::clamp(top, 0, last);
    Invalidate();
}

void CListBox::PickByUser(int index) {
    // Callers rely on this to drop -1 from ItemAt and the step past the last item from the Down
    // key.
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    const bool changed = index != m_curSel;
    m_curSel = index;
    // The picked row is scrolled into view.
    if (index < m_top)
        ScrollTo(index);
    else if (index >= m_top + VisibleRows())
        ScrollTo(index - VisibleRows() + 1);
    Invalidate();
    // Sent last, when the new selection is already stored, so a parent asking for LB_GETCURSEL in
    // its handler gets the new index. Picking the same row again sends nothing.
    if (changed && (m_style & LBS_NOTIFY))
        NotifyParent(LBN_SELCHANGE);
}

LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Signed, so that an index of -1 passed through WPARAM is seen as negative and fails the range
    // check. Both values have meaning only for messages whose wParam is an index.
    const auto index = static_cast<intptr_t>(wParam);
    const bool inList = index >= 0 && index < static_cast<intptr_t>(m_items.size());
    switch (message) {
    case LB_ADDSTRING:
        // Items go at the end in the order added, with data 0; a null pointer adds an empty text.
        m_items.push_back({lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"", 0});
        Invalidate();
        return static_cast<LRESULT>(m_items.size() - 1);
    case LB_RESETCONTENT:
        m_items.clear();
        m_curSel = -1;
        m_top = 0;
        Invalidate();
        return 0;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(m_items.size());
    case LB_GETCURSEL:
        return m_curSel;
    case LB_SETCURSEL:
        // An index outside the list clears the selection, and the answer is then LB_ERR. The list
        // does not scroll to the new selection.
        m_curSel = inList ? static_cast<int>(index) : -1;
        Invalidate();
        return inList ? m_curSel : LB_ERR;
    case LB_GETTEXTLEN:
        return inList ? static_cast<LRESULT>(m_items[static_cast<size_t>(index)].text.size()) : LB_ERR;
    case LB_GETTEXT: {
        if (!inList || !lParam)
            return LB_ERR;
        const std::wstring& text = m_items[static_cast<size_t>(index)].text;
        // Copies the terminator too, so the caller's buffer must hold the length from
        // LB_GETTEXTLEN plus one.
        std::wmemcpy(reinterpret_cast<wchar_t*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case LB_GETITEMDATA:
        return inList ? static_cast<LRESULT>(m_items[static_cast<size_t>(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!inList)
            return LB_ERR;
        m_items[static_cast<size_t>(index)].data = static_cast<DWORD_PTR>(lParam);
        return 0;
    case LB_GETTOPINDEX:
        return m_top;
    case LB_SETTOPINDEX:
        if (!inList)
            return LB_ERR;
        ScrollTo(static_cast<int>(index));
        return 0;
    case LB_GETITEMHEIGHT:
        return RowHeight();
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus();
        const int item = ItemAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // The pick comes before the double-click notice, so the parent hears of a changed
        // selection first and finds the clicked item selected.
        PickByUser(item);
        if (message == WM_LBUTTONDBLCLK && item >= 0 && (m_style & LBS_NOTIFY))
            NotifyParent(LBN_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN:
        // With nothing selected (-1), Up gives max(0, -2) = 0 and Down gives 0, so either key
        // starts at the first item.
        if (wParam == VK_UP)
            PickByUser(std::max(0, m_curSel - 1));
        else if (wParam == VK_DOWN)
            PickByUser(m_curSel + 1);
        return 0;
    case WM_MOUSEWHEEL:
        // The high word is signed: 120 moves the top up three rows, -240 moves it down six.
        // ScrollTo holds the result within the list.
        ScrollTo(m_top - static_cast<short>(HIWORD(wParam)) / 120 * 3);
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// The device context is not needed for the theme's colours; it is there for an override that
// chooses its own.
gui::FieldColours CListBox::RowColours(CDC&) const {
    return gui::ThemeOf(*this).field;
}

void CListBox::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    gui::ControlLook look(dc, *this);
    const gui::ControlTheme& theme = look.Theme();
    const gui::FieldColours colours = RowColours(dc);
    look.Field(client, colours, GetFocus() == this);
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    const int row = RowHeight();
    const RECT oldClip = canvas->ClipBox();
    // Leaves out the one-pixel frame, so row fills and long texts cannot paint over it.
    canvas->IntersectClip(RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1});
    // Runs until a row would start below the client area, so a partly visible last row is drawn
    // although VisibleRows does not count it.
    for (int i = m_top, y = client.top + 1; i < static_cast<int>(m_items.size()) && y < client.bottom; ++i, y += row) {
        const RECT band{client.left + 1, y, client.right - 1, y + row};
        const bool selected = i == m_curSel;
        if (selected)
            canvas->FillReplace(band, theme.selectionFill);
        look.Text(m_items[static_cast<size_t>(i)].text, RECT{band.left + gui::kFieldPaddingX, band.top, band.right, band.bottom},
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS,
                  selected ? theme.selectionText : colours.text);
    }
    // Intersecting can only shrink a clip, so it is reset first and then narrowed to the area
    // saved before the rows were drawn.
    canvas->ResetClip();
    canvas->IntersectClip(oldClip);
}
