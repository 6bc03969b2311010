#pragma once
// The combo box model: a list of texts with item data and a current selection; a drop-down list shows the
// selected text as its window text, a drop-down combo has its own edit text. SelectByUser (the driver's pick)
// sends CBN_SELCHANGE as a player's choice does; CB_SETCURSEL does not. The edit part of a drop-down combo edits
// as the edit control does (EditModel.h): characters, the editing keys, the clipboard, a click placing the caret and
// a drag selecting, the primary selection offered and pasted by a middle click; the player's changes send
// CBN_EDITCHANGE and select the item equal to the text (none when no item is).
//
// Its list drops down (ComboDropList.h) on a click (on the drop button only where the combo box has an edit),
// F4 or Alt+Down, with CBN_DROPDOWN sent before it opens. While it is open the arrow keys, Page Up/Down and
// Home/End move its highlight, and a click on an entry, Enter, F4 or Alt+Up/Down choose the highlighted entry:
// CBN_SELCHANGE (when the selection changes), then CBN_CLOSEUP. Escape, a click outside it, the focus leaving
// the combo box or a change of its entries close it without a choice (CBN_CLOSEUP alone). While it is closed
// the arrow keys and Page Up/Down (and Home/End without an edit) choose an entry directly.
#include "platform/gui/controls/ControlLook.h"
#include "platform/gui/controls/EditModel.h"

#include <memory>
#include <optional>
#include <vector>

class CComboDropList;


constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;

constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr LRESULT CB_ERR = -1;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;

class CComboBox : public CWnd {
public:
    CComboBox();
    ~CComboBox() override;
    int AddString(const std::wstring& text);
    int InsertString(int index, const std::wstring& text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void GetLBText(int index, std::wstring& text) const;
    int GetLBTextLen(int index) const;
    int FindStringExact(int startAfter, const std::wstring& text) const;
    int SelectString(int startAfter, const std::wstring& text);
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;
    // Selects an item as the player does: CBN_SELCHANGE follows. FALSE for an index outside the list.
    BOOL SelectByUser(int index);
    // The field's own colours in place of its theme's, used where the parent gives none.
    void SetFieldColours(const gui::FieldColours& colours);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDefaultPaint(CDC& dc) override;
    // While the list is open its keys (Enter and Escape among them) go to the combo box before any dialog
    // takes them.
    BOOL PreTranslateMessage(MSG* msg) override;

    struct Item {
        std::wstring text;
        DWORD_PTR data = 0;
    };
    std::vector<Item> m_items;
    int m_curSel = -1;
    bool m_dropped = false;
    int m_itemHeight = 16;
    std::optional<gui::FieldColours> m_ownColours;

private:
    friend class CComboDropList;
    bool IsList() const { return (m_style & 0x3) == CBS_DROPDOWNLIST; }
    // The edit part's own messages (ComboBoxEdit.cpp): the result of one it handled, nothing for the others.
    std::optional<LRESULT> EditPartMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The edit part: the field left of the drop button.
    RECT EditPartRect() const;
    void ApplyEdit(gui::EditCommand command);
    // After the player changed the edit part's text: the list's selection follows it, CBN_EDITCHANGE goes out.
    void EditedByPlayer();
    gui::EditModel m_editing{m_text};
    UINT m_editLimit = 30000;
    // The drop-down list's part of the messages (ComboDropList.cpp); none for those it leaves to the rest.
    std::optional<LRESULT> DropDownMessage(UINT message, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> DropDownKey(UINT key, bool alt);
    void OpenList();
    // Closes the open list; with `choose` its highlighted entry becomes the selection first.
    void CloseList(bool choose);
    // Makes `index` the selection as the player's choice: CBN_SELCHANGE when the selection or the text changes.
    void ChooseEntry(int index);
    // The colours of the list's field and texts, as the list part asks for them (WM_CTLCOLORLISTBOX).
    gui::FieldColours ListColours(CDC& dc);

    std::unique_ptr<CComboDropList> m_list;
};
