#include "platform/gui/controls/Edit.h"

#include "platform/gui/controls/ControlLook.h"
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/window/Shell.h"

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
    SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines);
}

int CEdit::VisibleLines() const {
    const gui::Font* font = gui::FontFromHandle(GetFont());
    static const gui::Font standard(L"宋体", -12);
    const int line = static_cast<int>((font ? *font : standard).LineHeight());
    return std::max(1, m_rect.Height() / std::max(1, line));
}

void CEdit::ScrollToLine(int line) {
    const int count = static_cast<int>(std::count(m_text.begin(), m_text.end(), L'\n')) + 1;
    m_firstLine = std::clamp(line, 0, count - 1);
    Invalidate();
}

std::wstring CEdit::ShownText() const {
    const wchar_t mask = m_password ? m_password : ((m_style & ES_PASSWORD) ? L'*' : 0);
    if (mask)
        return std::wstring(m_text.size(), mask);
    // A multi-line edit shows its text from the first visible line on.
    size_t start = 0;
    for (int line = 0; line < m_firstLine && start != std::wstring::npos; ++line) {
        start = m_text.find(L'\n', start);
        if (start != std::wstring::npos)
            ++start;
    }
    return start == std::wstring::npos ? std::wstring() : m_text.substr(start);
}

void CEdit::Replace(const std::wstring& text) {
    const size_t start = std::min({m_selStart, m_selEnd, m_text.size()});
    const size_t end = std::min(std::max(m_selStart, m_selEnd), m_text.size());
    std::wstring inserted = text;
    const size_t room = m_limit - std::min<size_t>(m_limit, m_text.size() - (end - start));
    if (inserted.size() > room) {
        inserted.resize(room);
        NotifyParent(EN_MAXTEXT);
    }
    m_text.replace(start, end - start, inserted);
    m_selStart = m_selEnd = start + inserted.size();
    Invalidate();
    NotifyParent(EN_CHANGE);
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        m_text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        m_selStart = m_selEnd = 0;
        Invalidate();
        NotifyParent(EN_CHANGE);
        return TRUE;
    case WM_CHAR: {
        if (m_style & ES_READONLY)
            return 0;
        const auto ch = static_cast<wchar_t>(wParam);
        if (ch == VK_BACK) {
            if (m_selStart == m_selEnd && m_selStart > 0)
                --m_selStart;
            if (m_selStart != m_selEnd)
                Replace(L"");
            return 0;
        }
        if (ch == L'\r' && !((m_style & ES_MULTILINE) && (m_style & ES_WANTRETURN)))
            return 0;
        if (ch < 0x20 && ch != L'\r')
            return 0;
        if ((m_style & ES_NUMBER) && (ch < L'0' || ch > L'9'))
            return 0;
        Replace(ch == L'\r' ? std::wstring(L"\r\n") : std::wstring(1, ch));
        return 0;
    }
    case WM_KEYDOWN:
        Invalidate(); // the caret moves
        if (wParam == VK_LEFT && m_selEnd > 0)
            m_selStart = m_selEnd = m_selEnd - 1;
        else if (wParam == VK_RIGHT && m_selEnd < m_text.size())
            m_selStart = m_selEnd = m_selEnd + 1;
        else if (wParam == VK_DELETE && !(m_style & ES_READONLY)) {
            if (m_selStart == m_selEnd && m_selEnd < m_text.size())
                ++m_selEnd;
            if (m_selStart != m_selEnd)
                Replace(L"");
        }
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus();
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
        if (m_style & ES_MULTILINE)
            ScrollToLine(m_firstLine - static_cast<short>(HIWORD(wParam)) / 120 * 3);
        return 0;
    case EM_GETSEL:
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(m_selStart), static_cast<WORD>(m_selEnd)));
    case EM_SETSEL: {
        const auto clampIndex = [&](intptr_t v) {
            return v < 0 || static_cast<size_t>(v) > m_text.size() ? m_text.size() : static_cast<size_t>(v);
        };
        m_selStart = clampIndex(static_cast<intptr_t>(wParam));
        m_selEnd = clampIndex(lParam);
        if (static_cast<intptr_t>(wParam) == -1)
            m_selStart = m_selEnd;
        Invalidate();
        return 0;
    }
    case EM_REPLACESEL:
        Replace(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
        return 0;
    case WM_COPY: {
        // The selected text goes to the clipboard; a password edit gives nothing away.
        const size_t from = std::min(m_selStart, m_selEnd), to = std::max(m_selStart, m_selEnd);
        if (from == to || (m_style & ES_PASSWORD) || m_password != 0 || !OpenClipboard(m_hWnd))
            return 0;
        EmptyClipboard();
        SetClipboardText(m_text.substr(from, to - from));
        CloseClipboard();
        return 0;
    }
    case EM_SETLIMITTEXT:
        m_limit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return m_limit;
    case EM_SETREADONLY:
        m_style = wParam ? (m_style | ES_READONLY) : (m_style & ~ES_READONLY);
        Invalidate();
        return TRUE;
    case EM_SETPASSWORDCHAR:
        m_password = static_cast<wchar_t>(wParam);
        Invalidate();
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
    colours.fill = AskFieldColours(dc);
    gui::ControlLook look(dc, *this);
    const bool focused = GetFocus() == this;
    look.Field(client, colours, focused);
    const RECT inner = gui::FieldTextRect(client);
    const UINT align = (m_style & ES_CENTER) ? DT_CENTER : (m_style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
    const std::wstring shown = ShownText();
    const gui::Argb text = gui::FromColorref(dc.GetTextColor());
    look.Text(shown, inner,
              align | DT_NOPREFIX | ((m_style & ES_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER)), text);
    if (focused && !(m_style & ES_MULTILINE) && IsWindowEnabled())
        DrawSelectionAndCaret(look, dc, shown, inner, align);
}

void CEdit::DrawSelectionAndCaret(gui::ControlLook& look, CDC& dc, const std::wstring& shown, const RECT& inner,
                                  UINT align) {
    auto canvas = dc.Canvas();
    if (!canvas)
        return;
    const gui::ControlTheme& theme = look.Theme();
    const gui::Font& font = look.TextFont();
    const int width = static_cast<int>(gui::TextExtent(shown, font).cx);
    const int left = align == DT_CENTER ? inner.left + (inner.Width() - width) / 2
                     : align == DT_RIGHT ? inner.right - width
                                         : inner.left;
    auto xAt = [&](size_t index) {
        return left + static_cast<int>(gui::TextExtent(std::wstring_view(shown).substr(0, index), font).cx);
    };
    const int lineHeight = static_cast<int>(font.LineHeight());
    const int top = inner.top + std::max(0, (inner.Height() - lineHeight) / 2);
    const int bottom = std::min<int>(inner.bottom, top + lineHeight);
    const size_t from = std::min({m_selStart, m_selEnd, shown.size()});
    const size_t to = std::min(std::max(m_selStart, m_selEnd), shown.size());
    if (from < to) {
        // The selected part is drawn again over the selection colour.
        const RECT band{xAt(from), top, std::min<int>(xAt(to), inner.right), bottom};
        canvas->FillReplace(band, theme.selectionFill);
        RECT part{band.left, inner.top, inner.right, inner.bottom};
        canvas->DrawText(std::wstring_view(shown).substr(from, to - from), part, font, theme.selectionText,
                         DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    }
    const int caret = std::clamp(xAt(std::min(m_selEnd, shown.size())), static_cast<int>(inner.left),
                                 static_cast<int>(inner.right) - 1);
    canvas->DrawLine({caret, top}, {caret, bottom - 1}, gui::Pen{theme.caret});
}
