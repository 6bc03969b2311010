/*
 * An edit control whose public methods send it the standard edit messages, so that direct calls
 * and messages from elsewhere take one path through DefWindowProc(). Typed and inserted text goes
 * through Replace(), keys and clipboard commands through Apply(); both repaint and then notify the
 * parent. m_editing keeps the caret and the selection, while m_style, m_password and m_limit
 * decide what is allowed. Single-line painting and mouse lookup build the same line layout from
 * ShownText(), so a click lands on the character the user sees.
 */
#include "platform/gui/controls/Edit.h"

#include "platform/gui/controls/ControlLook.h"
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/window/CaretPlace.h"
#include "platform/gui/window/Input.h"

#include <algorithm>

void CEdit::SetLimitText(UINT limit) {
    SendMessage(EM_SETLIMITTEXT, limit);
}
UINT CEdit::GetLimitText() const {
    return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT));
}
void CEdit::SetSel(int start, int end, BOOL) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
}
void CEdit::GetSel(int& start, int& end) const {
    const auto packed = static_cast<uintptr_t>(SendMessage(EM_GETSEL));
    // Both ends come back as 16-bit halves of one value, so this holds for positions up to 65535.
    start = LOWORD(packed);
    end = HIWORD(packed);
}
void CEdit::ReplaceSel(const std::wstring& text, BOOL canUndo) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text.c_str()));
}
BOOL CEdit::SetReadOnly(BOOL readOnly) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)));
}
void CEdit::SetPasswordChar(wchar_t ch) {
    SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(ch));
}
wchar_t CEdit::GetPasswordChar() const {
    return static_cast<wchar_t>(SendMessage(EM_GETPASSWORDCHAR));
}

int CEdit::GetLineCount() const {
    return static_cast<int>(SendMessage(EM_GETLINECOUNT));
}
int CEdit::GetFirstVisibleLine() const {
    return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE));
}
void CEdit::LineScroll(int lines, int chars) {
    // The message carries the characters in wParam and the lines in lParam, the reverse of this
    // method's parameters.
    SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines);
}

int CEdit::VisibleLines() const {
    const gui::Font* font = gui::FontFromHandle(GetFont());
    static const gui::Font standard(L"宋体", -12);
    const int line = static_cast<int>((font ? *font : standard).LineHeight());
    // Whole lines only: a height of 100 with lines of 15 gives 6. Both guards matter, one against
    // dividing by zero and one so that a very low edit still counts one line.
    return std::max(1, m_rect.Height() / std::max(1, line));
}

void CEdit::ScrollToLine(int line) {
    // The count is at least 1 even for empty text, which keeps the clamp's bounds valid. The last
    // line may become the top one: 10 lines allow 0 to 9.
    const int count = static_cast<int>(std::count(m_text.begin(), m_text.end(), L'\n')) + 1;
    m_firstLine = std::clamp(line, 0, count - 1);
    Invalidate();
}

std::wstring CEdit::ShownText() const {
    // A character set by message wins over the style's asterisk. The mask is as long as the text,
    // so an index into what is shown is also an index into m_text.
    const wchar_t mask = m_password ? m_password : ((m_style & ES_PASSWORD) ? L'*' : 0);
    if (mask)
        return std::wstring(m_text.size(), mask);
    // A multi-line edit shows its text from the first visible line on.
    size_t start = 0;
    // Each round moves start just past the next line feed: in "a\nbc\nd" a first visible line of 1
    // starts at index 2. If the line feeds run out, nothing is shown.
    for (int line = 0; line < m_firstLine && start != std::wstring::npos; ++line) {
        start = m_text.find(L'\n', start);
        if (start != std::wstring::npos)
            ++start;
    }
    return start == std::wstring::npos ? std::wstring() : m_text.substr(start);
}

void CEdit::Replace(const std::wstring& text) {
    // False means the limit cut the text. The parent then gets EN_MAXTEXT first and EN_CHANGE as
    // well.
    if (!m_editing.Replace(text, m_limit))
        NotifyParent(EN_MAXTEXT);
    Invalidate();
    NotifyParent(EN_CHANGE);
}

bool CEdit::ComposesText() const {
    return !Rules().secret;
}

gui::FieldRules CEdit::Rules() const {
    // Built anew on every call, so a change of style, password character or limit applies from the
    // next command on.
    return {.editable = !(m_style & ES_READONLY),
            .secret = (m_style & ES_PASSWORD) || m_password != 0,
            .multiLine = (m_style & ES_MULTILINE) != 0,
            .limit = m_limit};
}

void CEdit::Apply(gui::EditCommand command) {
    if (command == gui::EditCommand::Nothing)
        return;
    Invalidate(); // the caret or the selection moves
    const gui::EditOutcome outcome = gui::CarryOut(m_editing, command, Rules(), m_hWnd);
    // The notices come last, so the parent's handler finds the edit finished and may read or
    // change its text.
    if (outcome.truncated)
        NotifyParent(EN_MAXTEXT);
    if (outcome.changed)
        NotifyParent(EN_CHANGE);
}

UINT CEdit::Alignment() const {
    // Centred wins if both bits are set. ES_LEFT is 0 and cannot be tested for, so left is what
    // remains.
    return (m_style & ES_CENTER) ? DT_CENTER : (m_style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
}

size_t CEdit::IndexAt(POINT client) {
    // The layout below is for a single line. A multi-line edit answers with the caret's present
    // place, so a press or drag leaves the caret where it is.
    if (m_style & ES_MULTILINE)
        return m_editing.Caret();
    const gui::Font font = gui::ControlFont(*this);
    const std::wstring shown = ShownText();
    const RECT inner = gui::FieldTextRect(RECT{0, 0, m_rect.Width(), m_rect.Height()});
    return gui::EditLine(shown, font, inner, Alignment()).IndexAt(client.x);
}

size_t CEdit::CharacterAt(POINT client) {
    // The double-click handler sends multi-line edits elsewhere before it asks this, so the
    // single-line layout fits.
    const gui::Font font = gui::ControlFont(*this);
    const std::wstring shown = ShownText();
    const RECT inner = gui::FieldTextRect(RECT{0, 0, m_rect.Width(), m_rect.Height()});
    return gui::EditLine(shown, font, inner, Alignment()).CharacterAt(client.x);
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        // Null text empties the edit. The limit is not applied here: it restrains what is typed or
        // inserted, not what the program sets.
        m_text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        // The old selection may point past the end of the new text.
        m_editing.Select(0, 0);
        Invalidate();
        NotifyParent(EN_CHANGE);
        return TRUE;
    case WM_CHAR: {
        if (m_style & ES_READONLY)
            return 0;
        const auto ch = static_cast<wchar_t>(wParam);
        // Enter is text only where the edit has several lines and asks for the key with
        // ES_WANTRETURN.
        if (ch == L'\r' && !((m_style & ES_MULTILINE) && (m_style & ES_WANTRETURN)))
            return 0;
        // Control codes are keys (WM_KEYDOWN), never text.
        if ((ch < 0x20 && ch != L'\r') || ch == 0x7F)
            return 0;
        if ((m_style & ES_NUMBER) && (ch < L'0' || ch > L'9'))
            return 0;
        // Enter adds two characters. The line feed is the one that counts for line numbers and
        // scrolling.
        Replace(ch == L'\r' ? std::wstring(L"\r\n") : std::wstring(1, ch));
        return 0;
    }
    case WM_KEYDOWN:
        // A negative GetKeyState() means that the key is down.
        Apply(m_editing.Key(static_cast<UINT>(wParam), GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                            !(m_style & ES_READONLY)));
        return 0;
    case WM_COPY:
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
        Apply(gui::CommandOfClipboardMessage(message));
        return 0;
    case WM_LBUTTONDOWN:
        // A click places the caret; moving on with the button held selects. No capture is taken: a click that
        // follows at once must reach the window under it, whatever is still queued.
        SetFocus();
        m_editing.Press(IndexAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        Invalidate();
        return 0;
    case WM_LBUTTONDBLCLK:
        // A multi-line view places nothing by the mouse: there the second press is a press.
        if (m_style & ES_MULTILINE)
            return DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
        SetFocus();
        m_editing.SelectWordAt(CharacterAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}),
                               (m_style & ES_PASSWORD) || m_password != 0);
        Apply(gui::EditCommand::Moved);
        return 0;
    case WM_MOUSEMOVE:
        // Without a capture, a release outside the window never arrives here, so the button state
        // in each move is what tells whether the drag still goes on.
        if (m_editing.Dragging((wParam & MK_LBUTTON) != 0)) {
            const size_t before = m_editing.Caret();
            m_editing.MoveCaret(IndexAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), true);
            // Most small moves stay on the same character and need no repaint.
            if (m_editing.Caret() != before)
                Apply(gui::EditCommand::Moved);
        }
        return 0;
    case WM_LBUTTONUP:
        m_editing.EndDrag();
        return 0;
    case WM_MBUTTONDOWN:
        // A middle click pastes the primary selection where it points, as X text fields do; a read-only field
        // takes nothing.
        if (m_style & ES_READONLY)
            return 0;
        SetFocus();
        // Moved without extending the selection, so the paste goes in at the click instead of
        // replacing what was selected.
        m_editing.MoveCaret(IndexAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), false);
        Apply(gui::EditCommand::PastePrimary);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        CWnd::DefWindowProc(message, wParam, lParam);
        NotifyParent(message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
        return 0;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(std::count(m_text.begin(), m_text.end(), L'\n')) + 1;
    case EM_GETFIRSTVISIBLELINE:
        return m_firstLine;
    case EM_LINESCROLL:
        if (m_style & ES_MULTILINE)
            ScrollToLine(m_firstLine + static_cast<int>(lParam));
        return TRUE;
    case WM_VSCROLL: {
        const int count = static_cast<int>(DefWindowProc(EM_GETLINECOUNT, 0, 0));
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            ScrollToLine(m_firstLine - 1);
            break;
        case SB_LINEDOWN:
            ScrollToLine(m_firstLine + 1);
            break;
        case SB_TOP:
            ScrollToLine(0);
            break;
        case SB_BOTTOM: // the last lines fill the view
            ScrollToLine(count - VisibleLines());
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Three lines for each full notch of 120, upwards when positive. The cast to short brings
        // back the sign: -240 becomes -2 notches and moves 6 lines down. The division comes first,
        // so less than a notch scrolls nothing.
        if (m_style & ES_MULTILINE)
            ScrollToLine(m_firstLine - static_cast<short>(HIWORD(wParam)) / 120 * 3);
        return 0;
    case EM_GETSEL:
        return static_cast<LRESULT>(
            MAKELONG(static_cast<WORD>(m_editing.SelStart()), static_cast<WORD>(m_editing.SelEnd())));
    case EM_SETSEL: {
        // A negative index means the end; a start of -1 leaves no selection.
        const auto clampIndex = [&](intptr_t v) {
            return v < 0 || static_cast<size_t>(v) > m_text.size() ? m_text.size() : static_cast<size_t>(v);
        };
        // The end is settled first because a start of -1 collapses onto it. In a text of 5
        // characters, 0 and -1 select everything from 0 to 5, while -1 and 3 just put the caret at
        // 3.
        const size_t end = clampIndex(lParam);
        m_editing.Select(static_cast<intptr_t>(wParam) == -1 ? end : clampIndex(static_cast<intptr_t>(wParam)), end);
        Invalidate();
        return 0;
    }
    case EM_REPLACESEL:
        // Shares the limit and the notices with typing but does not look at ES_READONLY: the
        // program may insert where the user may not type.
        Replace(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
        return 0;
    case EM_SETLIMITTEXT:
        // 0 asks for the largest limit. Text already in the edit is not shortened.
        m_limit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return m_limit;
    case EM_SETREADONLY:
        m_style = wParam ? (m_style | ES_READONLY) : (m_style & ~ES_READONLY);
        Invalidate();
        return TRUE;
    case EM_SETPASSWORDCHAR:
        // Setting 0 ends the masking only without ES_PASSWORD; with that style the asterisk takes
        // over.
        m_password = static_cast<wchar_t>(wParam);
        Invalidate();
        TellKeyboardMoved(); // a field that became a password field (or stopped being one) while it has the keys
        return 0;
    case EM_GETPASSWORDCHAR:
        return m_password ? m_password : ((m_style & ES_PASSWORD) ? L'*' : 0);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CEdit::SetFieldColours(const gui::FieldColours& colours) {
    m_ownColours = colours;
    Invalidate();
}

gui::FieldColours CEdit::FieldColours() const {
    return m_ownColours ? *m_ownColours : gui::ThemeOf(*this).field;
}

gui::Argb CEdit::AskFieldColours(CDC& dc) {
    const gui::FieldColours colours = FieldColours();
    // Offered as the default before the parent is asked. Its handler may set another text colour
    // in the device context, which is where the caller must read it afterwards; only the fill is
    // returned.
    dc.SetTextColor(gui::ToColorref(colours.text));
    HBRUSH brush = nullptr;
    if (CWnd* parent = GetParent())
        brush = reinterpret_cast<HBRUSH>(parent->SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.m_hDC),
                                                             reinterpret_cast<LPARAM>(m_hWnd)));
    const auto fill = gui::BrushColour(brush);
    return fill ? gui::FromColorref(*fill) : colours.fill;
}

void CEdit::OnDefaultPaint(CDC& dc) {
    RECT client;
    GetClientRect(&client);
    gui::FieldColours colours = FieldColours();
    // This has to come before GetTextColor() below, since it leaves the text colour in the device
    // context.
    colours.fill = AskFieldColours(dc);
    gui::ControlLook look(dc, *this);
    const bool focused = GetFocus() == this;
    // Drawn before the text, both to lie under it and to record the fill that disabled text is
    // dimmed towards.
    look.Field(client, colours, focused);
    const RECT inner = gui::FieldTextRect(client);
    const UINT align = Alignment();
    const std::wstring shown = ShownText();
    const gui::Argb text = gui::FromColorref(dc.GetTextColor());
    // DT_NOPREFIX shows an ampersand as typed instead of underlining the next character.
    look.Text(shown, inner,
              align | DT_NOPREFIX | ((m_style & ES_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER)), text);
    // The selection and caret are drawn over the text from the layout that IndexAt() uses, and the
    // caret's place is passed on to ShowCaretAt(). A multi-line edit shows neither.
    if (focused && !(m_style & ES_MULTILINE) && IsWindowEnabled())
        gui::ShowCaretAt(*this, gui::EditLine(shown, look.TextFont(), inner, align)
                                    .DrawSelectionAndCaret(dc, look.Theme(), m_editing.SelStart(),
                                                           m_editing.SelEnd(), m_editing.Caret()));
}

