#pragma once
// The editing model of a one-line text field, shared by the edit control and the combo box's edit part: the caret
// and the selection over the field's text (which its window holds), what the editing keys do to them, and where
// the caret places lie on the drawn line. The selection runs from an anchor to the caret, either way round; the
// owner may change the text directly, so every index is clamped to the text when it is used.
#include "platform/gui/controls/ControlLook.h"

#include <string>
#include <string_view>

namespace gui {

// What an editing key asks of the control beyond moving the caret and the selection, which the model does itself.
enum class EditCommand {
    Nothing,      // not an editing key, or nothing to do (Backspace at the start); not "None", which Xlib defines
    Moved,        // the caret or the selection moved
    Erase,        // erase the selection (Backspace and Delete select what they erase)
    Copy,         // put the selection on the clipboard
    Cut,          // put the selection on the clipboard and erase it
    Paste,        // replace the selection by the clipboard's text
    PastePrimary, // insert the primary selection's text at the caret (a middle click placed it)
};

// The command a clipboard message asks of an edit (WM_COPY, WM_CUT, WM_PASTE, WM_CLEAR); Nothing for any other.
EditCommand CommandOfClipboardMessage(UINT message);

class EditModel {
public:
    explicit EditModel(std::wstring& text) : m_text(text) {}

    size_t Caret() const;
    size_t SelStart() const;
    size_t SelEnd() const;
    bool HasSelection() const { return SelStart() != SelEnd(); }
    std::wstring SelectedText() const;
    // Selects from `anchor` to `caret`, each clamped to the text.
    void Select(size_t anchor, size_t caret);
    // Moves the caret; with `extend` (Shift held) the anchor stays, so the selection grows or shrinks, else the
    // selection goes.
    void MoveCaret(size_t caret, bool extend);
    // Replaces the selection by as much of `text` as `limit` (the field's most characters) leaves room for; the
    // caret follows the new text. False when part of `text` was left out.
    bool Replace(std::wstring_view text, size_t limit);
    // Carries out an editing key, a virtual key with Shift and Ctrl held or not: Left, Right, Home, End (with
    // Shift they select), Ctrl+A, Backspace, Delete, Ctrl+C, Ctrl+X, Ctrl+V and Shift+Insert. A field that is
    // not `editable` (read-only) moves, selects and copies, and erases nothing.
    EditCommand Key(UINT key, bool shift, bool ctrl, bool editable);

    // The mouse: a press places the caret at `index` and starts a drag; while the drag lasts (the left button
    // held since), moving on selects up to the place under the pointer (MoveCaret with extend).
    void Press(size_t index);
    // Whether a move with the button `held` or not goes on selecting; a move without it ends the drag.
    bool Dragging(bool held);
    void EndDrag() { m_dragging = false; }
    // A double click on character `index` (the last one past the end): selects the word it is part of (a run of
    // letters and digits, of blanks or of other signs), or the whole text of a `secret` field, whose words must
    // not show.
    void SelectWordAt(size_t index, bool secret);

private:
    std::wstring& m_text;
    bool m_dragging = false;
    size_t m_anchor = 0;
    size_t m_caret = 0;
};

// Clipboard text as a one-line field takes it: line breaks and other control characters left out.
std::wstring OneLineText(std::wstring_view text);

// What a field holds until its owner sets a limit (EM_SETLIMITTEXT), as a desktop's field does.
constexpr size_t kDefaultFieldLimit = 32767;

// What a field allows.
struct FieldRules {
    bool editable = true;  // false: read-only
    bool secret = false;   // a password: nothing of it goes to the clipboard or the primary selection
    bool multiLine = false; // pasted line breaks stay
    size_t limit = kDefaultFieldLimit; // the most characters it holds
};
struct EditOutcome {
    bool changed = false;   // the text changed
    bool truncated = false; // a paste did not fit and was cut to the limit
};
// Carries out a command on a field's model: erasing, and copying, cutting and pasting through the clipboard
// (opened for `owner`) or the primary selection. A selection the player moved to is offered as the primary
// selection, as desktop fields offer theirs (Shell.h), except a password's. A command the rules forbid does
// nothing.
EditOutcome CarryOut(EditModel& model, EditCommand command, const FieldRules& rules, HWND owner);

// One line of a field as it is drawn: `shown` (the text, or its password characters) in `font` inside `inner`
// with the alignment `align` (DT_LEFT, DT_CENTER or DT_RIGHT), moved `scroll` pixels to the left where the field
// scrolled sideways to keep its caret in view.
class EditLine {
public:
    EditLine(std::wstring_view shown, const Font& font, const RECT& inner, UINT align, int scroll = 0);
    // The x of the caret place before character `index` (the end for an index past it).
    int XOf(size_t index) const;
    // The caret place nearest to `x`.
    size_t IndexAt(int x) const;
    // The character drawn where `x` lies (the first before the line, the last after it).
    size_t CharacterAt(int x) const;
    // The selected characters drawn again over the selection colour, then the caret, over the drawn line, both
    // kept inside `inner`; where the caret is (one pixel wide, the line's height).
    RECT DrawSelectionAndCaret(CDC& dc, const ControlTheme& theme, size_t selStart, size_t selEnd,
                               size_t caret) const;

private:
    std::wstring_view m_shown;
    const Font& m_font;
    RECT m_inner;
    int m_left = 0;
};

} // namespace gui
