/*
 * Places, fills and paints the pop-up list, and holds the combo box's code that opens it, steers
 * it by keys and closes it. A click, a key or CB_SHOWDROPDOWN leads to OpenList(), which shows the
 * list, and CloseList() ends it with or without a choice. While the list is open the highlight is
 * only the list's own selection; it reaches the combo box through ChooseEntry(), which also tells
 * the parent. Both classes steer by m_dropped, which is set before the list is shown and cleared
 * before it is hidden.
 */
#include "platform/gui/controls/ComboDropList.h"

#include "platform/gui/window/Shell.h"
#include "platform/gui/window/WorkArea.h"

#include <algorithm>

RECT DropListRect(const RECT& combo, int rows, int rowHeight, const RECT& workArea) {
    // At least 1, because the height is divided by it below.
    rowHeight = std::max(1, rowHeight);
    // The 2 is the frame's top and bottom pixel: 5 rows of 16 want 82 pixels. An empty list still
    // gets the height of one row.
    const int wanted = std::max(1, rows) * rowHeight + 2;
    const int below = workArea.bottom - combo.bottom, above = combo.top - workArea.top;
    bool down = true;
    int height = wanted;
    if (wanted > below && wanted <= above) {
        down = false;
    } else if (wanted > below) {
        // Fits on neither side: the side with more room, with as many whole entries as fit there.
        down = below >= above;
        // With 100 pixels below, 60 above and rows of 16, the list goes below with (100 - 2) / 16
        // = 6 rows, 98 pixels high. One row is kept even where less than a row fits.
        height = std::max(1, ((down ? below : above) - 2) / rowHeight) * rowHeight + 2;
    }
    const int width = combo.Width();
    // A combo box 120 wide at 1850 in a work area from 0 to 1920 gets its list at 1800. The inner
    // max keeps the clamp's bounds in order when the combo box is wider than the work area; the
    // list then starts at the left edge.
    const int left = std::clamp(combo.left, workArea.left, std::max(workArea.left, workArea.right - width));
    return MakeRect(left, down ? combo.bottom : combo.top - height, width, height);
}

CComboDropList::CComboDropList(CComboBox& combo) : m_combo(combo) {}

CComboDropList::~CComboDropList() {
    // Done here rather than left to the base class, so that messages sent during the destruction
    // still meet this class's overrides.
    DestroyWindow();
}

void CComboDropList::Open(int highlight) {
    if (!m_hWnd && !CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"ComboLBox", L"", WS_POPUP, RECT{}, &m_combo, 0))
        return;
    SetFont(m_combo.GetFont(), FALSE);
    // The window outlives Close(), so the entries of the last opening have to go before the
    // current ones are added.
    ResetContent();
    for (const CComboBox::Item& item : m_combo.m_items)
        AddString(item.text);
    RECT combo;
    m_combo.GetWindowRect(&combo);
    // The list stays on the combo's own monitor, which need not be the primary one.
    const RECT workArea =
        gui::WorkAreaAt(gui::CurrentDesktopLayout(), POINT{(combo.left + combo.right) / 2, combo.bottom});
    const RECT place = DropListRect(combo, std::min(GetCount(), kDropListMaxRows), RowHeight(), workArea);
    // SWP_NOACTIVATE leaves the activation and the focus where they are; the combo box needs the
    // keys.
    SetWindowPos(HWND_TOPMOST, place.left, place.top, place.Width(), place.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ScrollTo(0);
    SetCurSel(-1);
    // With a highlight of -1 this does nothing, and the list opens at its top with no entry
    // marked.
    MoveHighlight(highlight);
    SetCapture();
}

void CComboDropList::Close() {
    if (!m_hWnd)
        return;
    ShowWindow(SW_HIDE);
    // When the list closes because another window took the capture, that window holds it now and
    // must keep it.
    if (GetCapture() == this)
        ReleaseCapture();
}

void CComboDropList::MoveHighlight(int index) {
    // A negative index is ignored rather than clamped, so callers that step upwards stop at 0
    // themselves. An index past the end goes to the last entry: 12 among 5 entries gives 4.
    if (GetCount() > 0 && index >= 0)
        PickByUser(std::min(index, GetCount() - 1));
}

LRESULT CComboDropList::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Mouse messages come with the capture from anywhere: only points over the entries count as in the list.
    const auto entryAt = [&]() -> int {
        RECT client;
        GetClientRect(&client);
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The rows start below the one-pixel frame: with 5 visible rows of 16, a point at y = 81
        // or lower on the screen is past the last row and gives -1.
        if (!client.Contains(point) || point.y >= 1 + VisibleRows() * RowHeight())
            return -1;
        return ItemAt(point);
    };
    switch (message) {
    case WM_MOUSEMOVE:
        // Off the entries the last highlight stays, so Enter can still choose it after the pointer
        // has left.
        if (const int entry = entryAt(); entry >= 0 && entry != GetCurSel())
            SetCurSel(entry);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        RECT client;
        GetClientRect(&client);
        // A press inside does nothing yet, since the choice is made on release: the user may
        // press, slide to another entry and let go there.
        if (!client.Contains(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            m_combo.CloseList(false);
        return 0;
    }
    case WM_LBUTTONUP:
        // The release of the press that opened the list lands outside it and chooses nothing.
        if (const int entry = entryAt(); entry >= 0) {
            // CloseList(true) takes the list's current selection as the choice, so the entry under
            // the release must be selected first.
            SetCurSel(entry);
            m_combo.CloseList(true);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse: the list can no longer see the click that would close it.
        if (m_combo.m_dropped)
            m_combo.CloseList(false);
        return 0;
    default:
        return CListBox::DefWindowProc(message, wParam, lParam);
    }
}

gui::FieldColours CComboDropList::RowColours(CDC& dc) const {
    return m_combo.ListColours(dc);
}

void CComboDropList::OnDefaultPaint(CDC& dc) {
    CListBox::OnDefaultPaint(dc);
    const int count = GetCount(), shown = VisibleRows();
    auto canvas = dc.Canvas();
    // This also covers an empty list, whose count would be the divisor below.
    if (count <= shown || !canvas)
        return;
    // A thumb along the right edge shows which part of a long list is in view.
    RECT client;
    GetClientRect(&client);
    const gui::FieldColours colours = RowColours(dc);
    const int track = client.Height() - 2;
    // For 100 entries, 30 of them shown, on a track of 480 pixels: top index 50 puts the thumb at
    // 1 + 240 = 241, and it is 480 * 30 / 100 = 144 high.
    const int top = 1 + track * GetTopIndex() / count;
    const int height = std::max(6, track * shown / count);
    // The minimum height of 6 can push a thumb past the end of the track in a very long list; the
    // min moves it up so that it stays inside the frame.
    canvas->FillReplace(RECT{client.right - 5, std::min(top, client.bottom - 1 - height), client.right - 1,
                             std::min(top + height, client.bottom - 1)},
                        gui::MixColours(colours.fill, colours.text, 45));
}

// ---- the combo box's side ----

std::optional<LRESULT> CComboBox::DropDownMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // An empty result means the message is not used up here. The content, focus and enable
    // messages close the list and still return empty, so that their ordinary handling can follow.
    switch (message) {
    case CB_SHOWDROPDOWN:
        if (wParam)
            OpenList();
        else
            CloseList(false);
        return TRUE;
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
    case CB_RESETCONTENT:
        // The open list shows the entries as they were: it closes rather than offer a choice that changed.
        CloseList(false);
        return std::nullopt;
    case WM_LBUTTONDOWN: {
        RECT client;
        GetClientRect(&client);
        // Where the combo box has an edit, a click opens the list on the drop button only.
        if (!IsList() && !gui::DropButtonRect(client).Contains(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            return std::nullopt;
        // The list never has the focus, so the combo box must have it for the keys to arrive.
        SetFocus();
        if (m_dropped)
            CloseList(false);
        else
            OpenList();
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Keys pressed together with Alt come as WM_SYSKEYDOWN, which is how Alt+Up and Alt+Down
        // are told from the plain arrows.
        return DropDownKey(static_cast<UINT>(wParam), message == WM_SYSKEYDOWN);
    case WM_KILLFOCUS:
        CloseList(false);
        return std::nullopt;
    case WM_ENABLE:
        if (!wParam)
            CloseList(false);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<LRESULT> CComboBox::DropDownKey(UINT key, bool alt) {
    const int count = static_cast<int>(m_items.size());
    // With the list open, the arrow and page keys move only the highlight, and the selection
    // changes on closing. With it closed, the same keys change the selection at once.
    if (m_dropped && m_list) {
        const int highlight = m_list->GetCurSel();
        // One row less than a page, so that an entry stays in view as a landmark: 30 rows move by
        // 29.
        const int page = std::max(1, m_list->PageRows() - 1);
        switch (key) {
        case VK_ESCAPE:
            CloseList(false);
            return 0;
        case VK_RETURN:
        case VK_F4:
            CloseList(true);
            return 0;
        case VK_UP:
        case VK_DOWN:
            // With nothing highlighted (-1), Down gives 0 and Up gives -2, raised to 0: both land
            // on the first entry.
            if (alt)
                CloseList(true);
            else
                m_list->MoveHighlight(std::max(0, highlight + (key == VK_UP ? -1 : 1)));
            return 0;
        case VK_PRIOR:
            m_list->MoveHighlight(std::max(0, highlight - page));
            return 0;
        case VK_NEXT:
            m_list->MoveHighlight(highlight + page);
            return 0;
        case VK_HOME:
            m_list->MoveHighlight(0);
            return 0;
        case VK_END:
            m_list->MoveHighlight(count - 1);
            return 0;
        default:
            return std::nullopt;
        }
    }
    // Tested before the check for an empty combo box, because the parent may fill it when told
    // that the list is about to open.
    if (key == VK_F4 || (alt && (key == VK_UP || key == VK_DOWN))) {
        OpenList();
        return 0;
    }
    // Without entries the clamp at the end would have an upper bound of -1, below its lower one.
    if (alt || count == 0)
        return std::nullopt;
    // Matches the step the open list would take: 100 entries move by 29, 8 entries by 7, a single
    // one by 1.
    const int page = std::max(1, std::min(count, kDropListMaxRows) - 1);
    int target = 0;
    switch (key) {
    case VK_UP:
        target = m_curSel - 1;
        break;
    case VK_DOWN:
        target = m_curSel + 1;
        break;
    case VK_PRIOR:
        target = m_curSel - page;
        break;
    case VK_NEXT:
        target = m_curSel + page;
        break;
    // With an edit, Home and End move its caret.
    case VK_HOME:
        if (!IsList())
            return std::nullopt;
        target = 0;
        break;
    case VK_END:
        if (!IsList())
            return std::nullopt;
        target = count - 1;
        break;
    default:
        return std::nullopt;
    }
    // At either end the clamp yields the current entry again, and ChooseEntry() sends no notice if
    // nothing changed.
    ChooseEntry(std::clamp(target, 0, count - 1));
    return 0;
}

BOOL CComboBox::PreTranslateMessage(MSG* msg) {
    // Takes the list's keys before the base class can treat Enter or Escape as dialog keys. The
    // test is whether the optional holds a value, so a result of 0 counts as handled. A key that
    // gives an empty result has changed nothing, so it can safely come through DropDownKey() again
    // when dispatched.
    if (m_dropped && msg->hwnd == m_hWnd && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
        DropDownKey(static_cast<UINT>(msg->wParam), msg->message == WM_SYSKEYDOWN))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

void CComboBox::OpenList() {
    if (m_dropped || !m_hWnd || !IsWindowVisible())
        return;
    // Sent before the entries are copied, so that the parent can fill the combo box in its
    // handler. m_dropped is still false then, so the CloseList() those changes call does nothing.
    NotifyParent(CBN_DROPDOWN);
    // The parent's handler may have hidden, disabled or destroyed the combo box meanwhile.
    if (!m_hWnd || !IsWindowVisible() || !IsWindowEnabled())
        return;
    if (!m_list)
        m_list = std::make_unique<CComboDropList>(*this);
    // Set before Open() so that a capture lost while the list is being shown already closes it.
    m_dropped = true;
    m_list->Open(m_curSel);
    Invalidate();
}

void CComboBox::CloseList(bool choose) {
    if (!m_dropped)
        return;
    // Cleared first: hiding the list releases the capture, and the WM_CAPTURECHANGED that follows
    // would otherwise close it a second time.
    m_dropped = false;
    const int highlight = choose && m_list ? m_list->GetCurSel() : -1;
    if (m_list)
        m_list->Close();
    // The list is hidden and the capture free by now, so the parent's handler may open windows of
    // its own. It hears of the choice before CBN_CLOSEUP.
    if (highlight >= 0)
        ChooseEntry(highlight);
    NotifyParent(CBN_CLOSEUP);
    Invalidate();
}

void CComboBox::ChooseEntry(int index) {
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    // The text counts as well: if entry 2 is selected but the edit holds something else, choosing
    // entry 2 again is a change. This is worked out before SetCurSel() replaces the old state.
    const bool changed = index != m_curSel || m_text != m_items[static_cast<size_t>(index)].text;
    SetCurSel(index);
    if (changed)
        NotifyParent(CBN_SELCHANGE);
}

gui::FieldColours CComboBox::ListColours(CDC& dc) {
    // As the native control's list part does: the parent may colour it through the combo box.
    gui::FieldColours colours = m_ownColours.value_or(gui::ThemeOf(*this).field);
    dc.SetTextColor(gui::ToColorref(colours.text));
    // The text colour travels in the device context: the default is set above, the handler may
    // replace it, and it is read back below. The answer itself is the brush for the fill; without
    // a colour from it the default fill stays.
    const auto brush = reinterpret_cast<HBRUSH>(
        WindowProc(WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(m_hWnd)));
    if (const auto fill = gui::BrushColour(brush))
        colours.fill = gui::FromColorref(*fill);
    colours.text = gui::FromColorref(dc.GetTextColor());
    return colours;
}
