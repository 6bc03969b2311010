/*
 * Keeps a combo box's entries, selection and window text, and paints its field. Most public
 * methods only pack their arguments into a CB_ message; DefWindowProc does the work on m_items,
 * m_curSel and m_text, so a call and a message sent directly behave alike. DefWindowProc offers a
 * message to the drop-down list first, then, where the combo box has an edit, to the edit part,
 * and handles what they leave. These parts share the same state, so code that changes m_items must
 * keep m_curSel a valid index or -1.
 */
#include "platform/gui/controls/ComboBox.h"

#include "platform/gui/controls/ComboDropList.h"
#include "platform/gui/window/CaretPlace.h"

#include <cstring>

// Constructor and destructor are defined here, not in the header, because m_list is a unique_ptr
// to a class the header only declares; destroying it needs the full type from ComboDropList.h.
CComboBox::CComboBox() = default;

CComboBox::~CComboBox() {
    // The list is gone before the combo box's handlers could reach it.
    m_list.reset();
}

// The message carries a bare pointer to the caller's characters; the handler copies them into the
// new item.
int CComboBox::AddString(const std::wstring& text) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}
int CComboBox::InsertString(int index, const std::wstring& text) {
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
}
int CComboBox::DeleteString(UINT index) {
    return static_cast<int>(SendMessage(CB_DELETESTRING, index));
}
void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT);
}
int CComboBox::GetCount() const {
    return static_cast<int>(SendMessage(CB_GETCOUNT));
}
int CComboBox::GetCurSel() const {
    return static_cast<int>(SendMessage(CB_GETCURSEL));
}
int CComboBox::SetCurSel(int index) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}
int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}
void CComboBox::GetLBText(int index, std::wstring& text) const {
    const int length = GetLBTextLen(index);
    if (length < 0) {
        text.clear();
        return;
    }
    // CB_GETLBTEXT also writes the terminating null, so the buffer has one character more than the
    // text until the resize drops it.
    text.assign(static_cast<size_t>(length) + 1, L'\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
}
int CComboBox::FindStringExact(int startAfter, const std::wstring& text) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text.c_str())));
}
int CComboBox::SelectString(int startAfter, const std::wstring& text) {
    return static_cast<int>(
        SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text.c_str())));
}
DWORD_PTR CComboBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
void CComboBox::ShowDropDown(BOOL show) {
    SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show));
}
BOOL CComboBox::GetDroppedState() const {
    return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE));
}
// The work runs through OnOwnerThread, with the range check inside it, next to the use of the
// index. ChooseEntry has already made the choice, so the list is closed without choosing its
// highlighted entry.
BOOL CComboBox::SelectByUser(int index) {
    return OnOwnerThread([&]() -> BOOL {
        if (index < 0 || index >= static_cast<int>(m_items.size()))
            return FALSE;
        ChooseEntry(index);
        CloseList(false);
        return TRUE;
    });
}

void CComboBox::SetFieldColours(const gui::FieldColours& colours) {
    m_ownColours = colours;
    Invalidate();
}

LRESULT CComboBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The drop-down list takes its keys and its button first; the edit part the rest of its own.
    if (const std::optional<LRESULT> result = DropDownMessage(message, wParam, lParam))
        return *result;
    if (!IsList())
        if (const std::optional<LRESULT> result = EditPartMessage(message, wParam, lParam))
            return *result;
    // Read as signed, so that a -1 passed through WPARAM comes back as -1 and fails the inList
    // test instead of being a huge index.
    const auto index = static_cast<intptr_t>(wParam);
    const bool inList = index >= 0 && index < static_cast<intptr_t>(m_items.size());
    auto textArg = [&] { return std::wstring(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L""); };
    switch (message) {
    case CB_ADDSTRING:
        m_items.push_back({textArg(), 0});
        return static_cast<LRESULT>(m_items.size() - 1);
    case CB_INSERTSTRING: {
        // A negative index, or one past the end, appends.
        const size_t at = index < 0 || index > static_cast<intptr_t>(m_items.size()) ? m_items.size()
                                                                                      : static_cast<size_t>(index);
        m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(at), Item{textArg(), 0});
        // The selection stays on the same entry: with entry 2 selected, inserting at 1 makes it 3.
        // No selection (-1) is below every position and stays as it is.
        if (m_curSel >= static_cast<int>(at))
            ++m_curSel;
        return static_cast<LRESULT>(at);
    }
    case CB_DELETESTRING:
        if (!inList)
            return CB_ERR;
        m_items.erase(m_items.begin() + index);
        // Deleting the selected entry leaves no selection; deleting one before it moves the index
        // down, so 3 becomes 2 when entry 1 goes.
        if (m_curSel == static_cast<int>(index))
            m_curSel = -1;
        else if (m_curSel > static_cast<int>(index))
            --m_curSel;
        Invalidate();
        return static_cast<LRESULT>(m_items.size());
    case CB_RESETCONTENT:
        m_items.clear();
        m_curSel = -1;
        // Only a drop-down list takes its text from its entries; the text of an edit part survives
        // the reset.
        if (IsList())
            m_text.clear();
        Invalidate();
        return 0;
    case CB_GETCOUNT:
        return static_cast<LRESULT>(m_items.size());
    case CB_GETCURSEL:
        return m_curSel;
    case CB_SETCURSEL:
        // An index outside the list clears the selection, and CB_ERR is returned even when -1 was
        // passed to do just that. A drop-down list then loses its text, while a combo box with an
        // edit keeps what it holds.
        m_curSel = inList ? static_cast<int>(index) : -1;
        m_text = inList ? m_items[static_cast<size_t>(index)].text : (IsList() ? L"" : m_text);
        Invalidate();
        return inList ? m_curSel : CB_ERR;
    case CB_GETLBTEXTLEN:
        return inList ? static_cast<LRESULT>(m_items[static_cast<size_t>(index)].text.size()) : CB_ERR;
    case CB_GETLBTEXT: {
        if (!inList || !lParam)
            return CB_ERR;
        const std::wstring& text = m_items[static_cast<size_t>(index)].text;
        // Copies the terminating null too, so the caller's buffer needs room for CB_GETLBTEXTLEN
        // plus one characters.
        std::wmemcpy(reinterpret_cast<wchar_t*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case CB_FINDSTRINGEXACT:
    case CB_FINDSTRING:
    case CB_SELECTSTRING: {
        const std::wstring wanted = textArg();
        const size_t count = m_items.size();
        for (size_t n = 0; n < count; ++n) {
            // The search starts after the given entry and wraps, trying that entry last: with 4
            // entries and index 2 the order is 3, 0, 1, 2. An index of -1 starts at entry 0. An
            // empty list never enters the loop, so the remainder never divides by zero.
            const size_t i = (static_cast<size_t>(index + 1) + n) % count;
            const std::wstring& text = m_items[i].text;
            // CB_FINDSTRINGEXACT wants the whole text; the other two accept an entry that begins
            // with it. Both comparisons respect case.
            const bool match = message == CB_FINDSTRINGEXACT ? text == wanted : text.rfind(wanted, 0) == 0;
            if (match) {
                if (message == CB_SELECTSTRING)
                    DefWindowProc(CB_SETCURSEL, i, 0);
                return static_cast<LRESULT>(i);
            }
        }
        return CB_ERR;
    }
    case CB_GETITEMDATA:
        // Item data equal to -1 cannot be told from CB_ERR.
        return inList ? static_cast<LRESULT>(m_items[static_cast<size_t>(index)].data) : CB_ERR;
    case CB_SETITEMDATA:
        if (!inList)
            return CB_ERR;
        m_items[static_cast<size_t>(index)].data = static_cast<DWORD_PTR>(lParam);
        return 0;
    case CB_SETITEMHEIGHT:
        m_itemHeight = static_cast<int>(lParam);
        return 0;
    case CB_GETITEMHEIGHT:
        return m_itemHeight;
    case CB_GETDROPPEDSTATE:
        return m_dropped;
    case CB_LIMITTEXT:
        // Zero lifts the limit to the largest value used here. The limit governs the player's
        // edits; WM_SETTEXT below does not check it.
        m_editLimit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
        return TRUE;
    case WM_SETTEXT:
        // A drop-down list shows its selected entry, so its text cannot be set separately.
        if (IsList())
            return CB_ERR;
        m_text = textArg();
        Invalidate();
        return TRUE;
    case WM_LBUTTONDOWN:
        SetFocus();
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        // As the native combo box does, its parts' colour question goes on to the parent.
        if (CWnd* parent = GetParent())
            return parent->SendMessage(message, wParam, reinterpret_cast<LPARAM>(m_hWnd));
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CComboBox::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    // The edit part asks the combo box itself for its colours, as the native control's parts do; the combo
    // box hands the question on to its parent.
    gui::ControlLook look(dc, *this);
    gui::FieldColours colours = m_ownColours ? *m_ownColours : look.Theme().field;
    // The text colour must be in the DC before the question goes out: the parent may replace it
    // there, and it is read back below. A brush in the answer replaces only the fill; the frame
    // and the drop button keep the colours chosen above.
    dc.SetTextColor(gui::ToColorref(colours.text));
    const auto brush = reinterpret_cast<HBRUSH>(
        WindowProc(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.m_hDC), reinterpret_cast<LPARAM>(m_hWnd)));
    if (const auto fill = gui::BrushColour(brush))
        colours.fill = gui::FromColorref(*fill);
    look.Field(client, colours, GetFocus() == this);
    const gui::Argb text = gui::FromColorref(dc.GetTextColor());
    const RECT field = look.DropButton(client, colours.text, colours.frame);
    // The text stops short of the drop button; a text too long for the field ends in an ellipsis.
    look.Text(m_text, gui::FieldTextRect(field), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS,
              text);
    // The selection and caret are drawn over the text just painted. EditLine gets DT_LEFT and a
    // FieldTextRect, as in EditPartMessage, so that clicks and the caret refer to the same
    // character positions.
    if (!IsList() && GetFocus() == this && IsWindowEnabled())
        gui::ShowCaretAt(*this, gui::EditLine(m_text, look.TextFont(), gui::FieldTextRect(field), DT_LEFT)
                                    .DrawSelectionAndCaret(dc, look.Theme(), m_editing.SelStart(),
                                                           m_editing.SelEnd(), m_editing.Caret()));
}
