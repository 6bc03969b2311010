/*
 * Turns editing keys, mouse places and clipboard messages into changes of a caret, a selection and
 * the text under them, and draws the selection and caret over a line. EditModel::Key moves the
 * caret or selection at once, but for erasing and clipboard work it only returns a command. That
 * command has to be passed to CarryOut, which applies the field's rules and changes the text
 * through EditModel::Replace. CommandOfClipboardMessage yields the same commands, so keys and
 * messages meet the same checks. EditLine stands apart from the model: it converts between x
 * positions and text indices by measuring the shown text.
 */
#include "platform/gui/controls/EditModel.h"

#include "platform/gui/window/Dc.h"
#include "platform/gui/window/Shell.h"

#include <algorithm>
#include <cwctype>

namespace gui {

size_t EditModel::Caret() const {
    return std::min(m_caret, m_text.size());
}

size_t EditModel::SelStart() const {
    // With anchor 5, caret 2 and a text cut to 3 characters, the start is 2 and SelEnd gives 3; if
    // both places lie past the text, both give its size and the selection is empty.
    return std::min({m_anchor, m_caret, m_text.size()});
}

size_t EditModel::SelEnd() const {
    return std::min(std::max(m_anchor, m_caret), m_text.size());
}

std::wstring EditModel::SelectedText() const {
    return m_text.substr(SelStart(), SelEnd() - SelStart());
}

void EditModel::Select(size_t anchor, size_t caret) {
    m_anchor = std::min(anchor, m_text.size());
    m_caret = std::min(caret, m_text.size());
}

void EditModel::MoveCaret(size_t caret, bool extend) {
    Select(extend ? std::min(m_anchor, m_text.size()) : caret, caret);
}

// For "hello" with "el" selected and a limit of 6, three characters are kept and three fit, so
// "WXYZ" goes in as "WXY": the text becomes "hWXYlo", the caret stands at 4 and the result is
// false.
bool EditModel::Replace(std::wstring_view text, size_t limit) {
    const size_t start = SelStart(), end = SelEnd();
    const size_t kept = m_text.size() - (end - start);
    // The comparison guards the unsigned subtraction, which would wrap to a huge room when the
    // kept text already exceeds the limit. With no room nothing is inserted, yet the selection is
    // still removed.
    const size_t room = limit > kept ? limit - kept : 0;
    const std::wstring_view inserted = text.substr(0, room);
    m_text.replace(start, end - start, inserted);
    m_anchor = m_caret = start + inserted.size();
    return inserted.size() == text.size();
}

EditCommand EditModel::Key(UINT key, bool shift, bool ctrl, bool editable) {
    // Taken before any case moves the caret, and already clamped, so the steps of one below stay
    // inside the text.
    const size_t caret = Caret();
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        // Without Shift an arrow first takes the caret to that end of the selection, as desktop fields do.
        if (HasSelection() && !shift)
            MoveCaret(key == VK_LEFT ? SelStart() : SelEnd(), false);
        else if (key == VK_LEFT)
            MoveCaret(caret > 0 ? caret - 1 : 0, shift);
        else
            MoveCaret(std::min(caret + 1, m_text.size()), shift);
        return EditCommand::Moved;
    case VK_HOME:
        MoveCaret(0, shift);
        return EditCommand::Moved;
    case VK_END:
        MoveCaret(m_text.size(), shift);
        return EditCommand::Moved;
    case VK_BACK:
    case VK_DELETE:
        if (!editable)
            return EditCommand::Nothing;
        if (!HasSelection()) {
            if (key == VK_BACK ? caret == 0 : caret == m_text.size())
                return EditCommand::Nothing;
            // Erasing one character is turned into erasing a selection: with the caret at 3,
            // Backspace selects 3 to 2 and Delete 3 to 4. The text itself changes only when
            // CarryOut receives the Erase.
            Select(caret, key == VK_BACK ? caret - 1 : caret + 1);
        }
        return EditCommand::Erase;
    case VK_INSERT:
        return shift && !ctrl && editable ? EditCommand::Paste : EditCommand::Nothing;
    default:
        break;
    }
    // The letter commands need Ctrl without Shift. The keys handled above never get here, as each
    // of their cases returns.
    if (!ctrl || shift)
        return EditCommand::Nothing;
    switch (key) {
    case 'A':
        Select(0, m_text.size());
        return EditCommand::Moved;
    case 'C':
        // Copy does not depend on `editable`, so a read-only field can still be copied from.
        return HasSelection() ? EditCommand::Copy : EditCommand::Nothing;
    case 'X':
        return HasSelection() && editable ? EditCommand::Cut : EditCommand::Nothing;
    case 'V':
        return editable ? EditCommand::Paste : EditCommand::Nothing;
    default:
        return EditCommand::Nothing;
    }
}

void EditModel::Press(size_t index) {
    MoveCaret(index, false);
    m_dragging = true;
}

namespace {

// The kind of character a word is a run of: blanks, letters and digits (any script), other signs.
int WordKind(wchar_t c) {
    if (std::iswspace(static_cast<wint_t>(c)))
        return 0;
    // Everything from 0x80 up that is not a blank counts as a letter, so Chinese text forms words
    // even where the C locale's iswalnum does not know it.
    if (std::iswalnum(static_cast<wint_t>(c)) || c == L'_' || c >= 0x80)
        return 1;
    return 2;
}

} // namespace

void EditModel::SelectWordAt(size_t index, bool secret) {
    // Ends the drag that a preceding press began; otherwise the next pointer move with the button
    // held would replace the word by a selection up to the pointer.
    m_dragging = false;
    if (secret) {
        Select(0, m_text.size());
        return;
    }
    if (m_text.empty())
        return;
    // An index past the end falls on the last character; the subtraction relies on the empty text
    // having returned above.
    const size_t at = std::min(index, m_text.size() - 1);
    const int kind = WordKind(m_text[at]);
    size_t start = at, end = at + 1;
    // The run grows both ways while the kind stays the same. In "foo bar-1" index 5 gives start 4
    // and end 7, which is "bar". Line breaks count as blanks, so they are tested separately to
    // keep a run from spreading to neighbouring lines.
    while (start > 0 && m_text[start - 1] != L'\n' && WordKind(m_text[start - 1]) == kind)
        --start;
    while (end < m_text.size() && m_text[end] != L'\n' && WordKind(m_text[end]) == kind)
        ++end;
    Select(start, end);
}

bool EditModel::Dragging(bool held) {
    // The flag is only ever cleared here: once a move arrives without the button, pressing it
    // again elsewhere does not resume selecting until Press is called.
    m_dragging = m_dragging && held;
    return m_dragging;
}

// Characters are dropped, not replaced by blanks, so "a\tb" becomes "ab".
std::wstring OneLineText(std::wstring_view text) {
    std::wstring line;
    for (const wchar_t c : text)
        if (c >= 0x20 && c != 0x7F)
            line += c;
    return line;
}

EditOutcome CarryOut(EditModel& model, EditCommand command, const FieldRules& rules, HWND owner) {
    EditOutcome outcome;
    if (command == EditCommand::Moved && model.HasSelection() && !rules.secret)
        SetPrimarySelectionText(model.SelectedText());
    // A secret field leaves here for Cut as well, so its text is neither copied nor erased.
    if ((command == EditCommand::Copy || command == EditCommand::Cut) && (rules.secret || !model.HasSelection()))
        return outcome;
    if (command == EditCommand::Copy || command == EditCommand::Cut) {
        // When the clipboard cannot be opened, a Cut stops before the erasing step, so the
        // selected text is not lost.
        if (!OpenClipboard(owner))
            return outcome;
        EmptyClipboard();
        SetClipboardText(model.SelectedText());
        CloseClipboard();
    }
    // Tested after the copying, so a Cut on a read-only field still copies its selection and then
    // leaves the text alone.
    if (!rules.editable)
        return outcome;
    if ((command == EditCommand::Erase || command == EditCommand::Cut) && model.HasSelection()) {
        model.Replace(L"", rules.limit);
        outcome.changed = true;
    } else if (command == EditCommand::Paste || command == EditCommand::PastePrimary) {
        const std::optional<std::wstring> text =
            command == EditCommand::Paste ? GetClipboardText() : GetPrimarySelectionText();
        if (!text)
            return outcome;
        // Replace returns true when everything fitted, hence the negation. `changed` is set for
        // any paste that found text, even if the limit left no room for it.
        outcome.truncated = !model.Replace(rules.multiLine ? *text : OneLineText(*text), rules.limit);
        outcome.changed = true;
    }
    return outcome;
}

// The view and the font are held without copying, so both must outlive the EditLine. With `inner`
// from 0 to 100 and a text 40 wide, the line starts at 30 centred or 60 right-aligned; a scroll of
// 10 makes these 20 and 50.
EditLine::EditLine(std::wstring_view shown, const Font& font, const RECT& inner, UINT align, int scroll)
    : m_shown(shown), m_font(font), m_inner(inner) {
    const int width = static_cast<int>(TextExtent(shown, font).cx);
    m_left = (align == DT_CENTER ? inner.left + (inner.Width() - width) / 2
              : align == DT_RIGHT ? inner.right - width
                                  : inner.left) -
             scroll;
}

int EditLine::XOf(size_t index) const {
    // Measures the whole prefix instead of adding up single widths, so the place agrees with how
    // the font sets the characters together.
    return m_left + static_cast<int>(TextExtent(m_shown.substr(0, std::min(index, m_shown.size())), m_font).cx);
}

size_t EditLine::IndexAt(int x) const {
    // The place whose x lies nearest: past the middle of a character the caret goes after it.
    size_t best = 0;
    int bestDistance = std::abs(x - XOf(0));
    for (size_t index = 1; index <= m_shown.size(); ++index) {
        const int distance = std::abs(x - XOf(index));
        // The strict comparison leaves a tie with the earlier place: with characters 10 wide
        // starting at 0, x 5 gives index 0 and x 6 gives 1.
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

size_t EditLine::CharacterAt(int x) const {
    size_t character = 0;
    // Compares with the left edge of the next character, not its middle: with the same widths, x 9
    // is still character 0 and x 10 is character 1. Empty text gives 0.
    while (character + 1 < m_shown.size() && XOf(character + 1) <= x)
        ++character;
    return character;
}

RECT EditLine::DrawSelectionAndCaret(CDC& dc, const ControlTheme& theme, size_t selStart, size_t selEnd,
                                     size_t caret) const {
    const int lineHeight = static_cast<int>(m_font.LineHeight());
    // A font taller than the field starts at the top edge instead of above it, and the bottom is
    // cut to the field.
    const int top = m_inner.top + std::max(0, (m_inner.Height() - lineHeight) / 2);
    const int bottom = std::min<int>(m_inner.bottom, top + lineHeight);
    // A caret scrolled out on either side is held at the edge; the right bound is one less so that
    // its one pixel stays inside. std::clamp requires `inner` to be at least one pixel wide.
    const int x = std::clamp(XOf(caret), static_cast<int>(m_inner.left), static_cast<int>(m_inner.right) - 1);
    const RECT caretPlace{x, top, x + 1, bottom};
    auto canvas = dc.Canvas();
    if (!canvas)
        return caretPlace;
    // A scrolled line's selection may begin before the field's text area.
    canvas->IntersectClip(m_inner);
    const size_t from = std::min({selStart, selEnd, m_shown.size()});
    const size_t to = std::min(std::max(selStart, selEnd), m_shown.size());
    if (from < to) {
        // The selected part is drawn again over the selection colour.
        const RECT band{XOf(from), top, std::min<int>(XOf(to), m_inner.right), bottom};
        canvas->FillReplace(band, theme.selectionFill);
        // The part spans the full height of `inner`, so DT_VCENTER centres the text there just as
        // the band was centred.
        RECT part{band.left, m_inner.top, m_inner.right, m_inner.bottom};
        canvas->DrawText(m_shown.substr(from, to - from), part, m_font, theme.selectionText,
                         DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    }
    canvas->DrawLine({x, top}, {x, bottom - 1}, Pen{theme.caret});
    return caretPlace;
}

EditCommand CommandOfClipboardMessage(UINT message) {
    switch (message) {
    case WM_COPY:
        return EditCommand::Copy;
    case WM_CUT:
        return EditCommand::Cut;
    case WM_PASTE:
        return EditCommand::Paste;
    case WM_CLEAR:
        return EditCommand::Erase;
    default:
        return EditCommand::Nothing;
    }
}

} // namespace gui
