#pragma once
// The edit control model: typed characters (WM_CHAR) go in at the caret, replacing the selection; the editing
// keys (WM_KEYDOWN: arrows, Home and End, with Shift selecting, Backspace, Delete, Ctrl+A, Ctrl+C, Ctrl+X,
// Ctrl+V, Shift+Insert) and the mouse (a click places the caret, a drag selects) work as in any desktop field
// (EditModel.h); a limit, read-only, digits-only and password styles apply. Text changes send EN_CHANGE to the
// parent; focus changes EN_SETFOCUS/EN_KILLFOCUS. WM_COPY, WM_CUT and WM_PASTE go through the clipboard; a
// password edit gives nothing to it, a read-only one copies. A selection the player makes is offered as the
// primary selection (a password's never), and a middle click pastes that where it points (not into a read-only
// edit). A multi-line edit shows its lines from a first visible line that EM_LINESCROLL, WM_VSCROLL and the mouse
// wheel (three lines a notch) move. It is drawn in its window's control theme: the frame in the focus colour while it has the
// focus, a single-line edit with its caret and its selection.
#include "platform/gui/controls/ControlLook.h"
#include "platform/gui/controls/EditModel.h"

#include <optional>

constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_SETLIMITTEXT = 0x00C5;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_MAXTEXT = 0x0501;

class CEdit : public CWnd {
public:
    void SetLimitText(UINT limit);
    UINT GetLimitText() const;
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const std::wstring& text, BOOL canUndo = FALSE);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void SetPasswordChar(wchar_t ch);
    wchar_t GetPasswordChar() const;
    // Lines of a multi-line edit (at least 1), the first one shown, and scrolling by lines.
    int GetLineCount() const;
    int GetFirstVisibleLine() const;
    void LineScroll(int lines, int chars = 0);
    // The field's own colours in place of its theme's, used where the parent gives none.
    void SetFieldColours(const gui::FieldColours& colours);

    // A password field takes keys without the input method.
    bool ComposesText() const override;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;
    // The text as shown (password characters in place of the text).
    std::wstring ShownText() const;
    // The field's colours: its own when set, else its theme's.
    gui::FieldColours FieldColours() const;
    // Asks the parent for the field's colours (WM_CTLCOLOREDIT) with the field's own text colour preset;
    // returns the fill: the parent's brush, else the field's own.
    gui::Argb AskFieldColours(CDC& dc);

    // Carries out an editing command and tells the parent what changed.
    void Apply(gui::EditCommand command);
    // The caret place, and the character, under a client point of a single-line edit, as the edit draws its line;
    // the mouse places nothing in a multi-line edit (its caret place stays).
    virtual size_t IndexAt(POINT client);
    virtual size_t CharacterAt(POINT client);

    std::optional<gui::FieldColours> m_ownColours;
    gui::EditModel m_editing{m_text};

private:
    void Replace(const std::wstring& text);
    gui::FieldRules Rules() const;
    // Lines the client area shows at once (from the font's line height).
    int VisibleLines() const;
    void ScrollToLine(int line);
    UINT Alignment() const;
    int m_firstLine = 0;
    UINT m_limit = gui::kDefaultFieldLimit;
    wchar_t m_password = 0;
};
