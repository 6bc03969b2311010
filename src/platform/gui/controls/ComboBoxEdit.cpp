// The edit part of a drop-down combo box: the same editing as the edit control, on the combo box's own text.
#include "platform/gui/controls/ComboBox.h"

#include "platform/gui/window/Input.h"

RECT CComboBox::EditPartRect() const {
    const RECT client{0, 0, m_rect.Width(), m_rect.Height()};
    return RECT{0, 0, client.Width() - gui::DropButtonRect(client).Width(), client.Height()};
}

void CComboBox::EditedByPlayer() {
    // A text of the player's own is no item of the list; one that equals an item is that item.
    m_curSel = static_cast<int>(DefWindowProc(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(m_text.c_str())));
    Invalidate();
    NotifyParent(CBN_EDITCHANGE);
}

void CComboBox::ApplyEdit(gui::EditCommand command) {
    if (command == gui::EditCommand::Nothing)
        return;
    Invalidate(); // the caret or the selection moves
    const gui::FieldRules rules{.limit = m_editLimit};
    if (gui::CarryOut(m_editing, command, rules, m_hWnd).changed)
        EditedByPlayer();
}

std::optional<LRESULT> CComboBox::EditPartMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The caret place under the point, or the character there.
    const auto indexAt = [&](bool character = false) {
        const gui::Font font = gui::ControlFont(*this);
        const gui::EditLine line(m_text, font, gui::FieldTextRect(EditPartRect()), DT_LEFT);
        return character ? line.CharacterAt(client.x) : line.IndexAt(client.x);
    };
    switch (message) {
    case CB_GETEDITSEL:
        return static_cast<LRESULT>(
            MAKELONG(static_cast<WORD>(m_editing.SelStart()), static_cast<WORD>(m_editing.SelEnd())));
    case WM_CHAR: {
        // Control codes are keys (WM_KEYDOWN), never text.
        const auto ch = static_cast<wchar_t>(wParam);
        if (ch >= 0x20 && ch != 0x7F) {
            m_editing.Replace(std::wstring(1, ch), m_editLimit);
            EditedByPlayer();
        }
        return 0;
    }
    case WM_KEYDOWN: {
        // Keys that are not editing keys (Up, Down, F4 ...) are the list's.
        const gui::EditCommand command =
            m_editing.Key(static_cast<UINT>(wParam), GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, true);
        ApplyEdit(command);
        return command == gui::EditCommand::Nothing ? std::nullopt : std::optional<LRESULT>(0);
    }
    case WM_COPY:
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
        ApplyEdit(gui::CommandOfClipboardMessage(message));
        return 0;
    case WM_LBUTTONDOWN:
        // A click in the edit part places the caret and moving on with the button held selects, as in the edit
        // control; the drop button is the list's.
        if (!EditPartRect().Contains(client))
            return std::nullopt;
        SetFocus();
        m_editing.Press(indexAt());
        Invalidate();
        return 0;
    case WM_LBUTTONDBLCLK:
        if (!EditPartRect().Contains(client))
            return std::nullopt;
        SetFocus();
        m_editing.SelectWordAt(indexAt(true), false);
        ApplyEdit(gui::EditCommand::Moved);
        return 0;
    case WM_MOUSEMOVE: {
        if (!m_editing.Dragging((wParam & MK_LBUTTON) != 0))
            return std::nullopt;
        const size_t before = m_editing.Caret();
        m_editing.MoveCaret(indexAt(), true);
        if (m_editing.Caret() != before)
            ApplyEdit(gui::EditCommand::Moved);
        return 0;
    }
    case WM_LBUTTONUP:
        m_editing.EndDrag();
        return std::nullopt;
    case WM_MBUTTONDOWN:
        // A middle click in the edit part pastes the primary selection where it points, as X text fields do.
        if (!EditPartRect().Contains(client))
            return std::nullopt;
        SetFocus();
        m_editing.MoveCaret(indexAt(), false);
        ApplyEdit(gui::EditCommand::PastePrimary);
        return 0;
    default:
        return std::nullopt;
    }
}
