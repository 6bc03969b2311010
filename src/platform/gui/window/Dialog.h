#pragma once
// Dialogs: templates (the controls a dialog starts with), CDialog with a modal loop that is a nested message
// pump on the calling thread, data exchange between members and controls, Enter/Escape handling and the keyboard
// navigation of the system's dialogs: Tab and Shift+Tab move the focus over the controls with a tab stop.
#include "platform/gui/window/Wnd.h"
#include "platform/msg/MessageBox.h"

#include <string>
#include <vector>

using INT_PTR = intptr_t;

// One control of a dialog template; `rect` is in pixels within the dialog.
struct DialogItem {
    std::wstring className; // "Button", "Static", "Edit", "ComboBox", "RichEdit20W", "SysTreeView32", "ScrollBar"
    UINT id = 0;
    RECT rect{};
    DWORD style = WS_CHILD | WS_VISIBLE;
    std::wstring text;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    std::wstring caption;
    DWORD style = WS_POPUP;
    DWORD exStyle = 0;
    SIZE size{};
    std::wstring fontFace = L"宋体";
    int fontHeight = -12;
    std::vector<DialogItem> items;
};

// Dialog templates by resource id (the program registers its templates at start-up). Registering an id
// again replaces it. Find returns null for an unknown id.
void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

// The control object a template item of `className` starts as (a model of that native control; a plain window
// for an unknown class). Never null.
std::unique_ptr<CWnd> CreateTemplateItem(const std::wstring& className);

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    // Marks the exchange as failed (a value did not validate); UpdateData then returns FALSE.
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }

private:
    bool m_failed = false;
};

// Moves a value between a member and the control `id` (to the member when saving, else to the control).
void DDX_Text(CDataExchange* dx, int id, std::wstring& value);
// A number; saving text that is not a whole number fails the exchange.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// Binds a member control object to the dialog item `id` the first time (the member takes the item over).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the dialog from its template, disables its owner, runs a nested message loop on this thread until
    // EndDialog and returns the result given there. -1 when there is no template or creation failed.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless (shown when its template has WS_VISIBLE). FALSE on failure.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Ends the modal loop with `result` (the window is destroyed when DoModal returns); on a modeless dialog it
    // only hides the window. Callable from any thread.
    virtual void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    bool IsModal() const { return m_inModal; }
    // The cancel operation (IDCANCEL, Escape, the close box).
    void Cancel() { OnCancel(); }
    // The control Tab (or Shift+Tab, `previous`) moves the focus to from `control` (a control of the dialog or a
    // window inside one; null: from before the first): the next child with WS_TABSTOP that is visible, enabled
    // and not empty, in the children's order, wrapping around. Null when the dialog has none.
    CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;
    // Gives a control the focus as Tab does: an edit's whole text is selected.
    void GotoDlgCtrl(CWnd* control);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange*) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // `shownOver`: for a modal run, the window the dialog stands over (ModalOrder.h).
    BOOL CreateFromTemplate(CWnd* owner, bool forModal, CWnd* shownOver);
    bool m_endModal = false;
    bool m_inModal = false;
    int m_modalResult = -1;
    HFONT m_dialogFont = nullptr; // the template's font, freed with the dialog object or the next creation
};

namespace gui {

// Whether a window's focus mark shows: as on the system's desktop, not before the player has moved the focus by
// key in its top-level window (a click on a control shows no mark).
bool FocusCuesShown(const CWnd& window);

// The message loop of a window thread: takes a message, lets the windows from its target up to the top-level
// pre-translate it, else dispatches it. Returns when WM_QUIT arrives, with its exit code.
int RunMessageLoop();
// Runs the loop until `done()` holds after a dispatched message; a WM_QUIT ends it early and is posted again so
// the outer loop sees it. Returns false when it ended on WM_QUIT.
bool RunLoopUntil(const std::function<bool()>& done);
// Dispatches every message already queued (and timers due) without waiting; returns how many.
int PumpPending();

} // namespace gui
