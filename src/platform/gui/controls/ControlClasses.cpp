// The control object each window class of a dialog template starts as.
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/ComboBox.h"
#include "platform/gui/controls/ListBox.h"
#include "platform/gui/controls/RichEdit.h"
#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/controls/Static.h"
#include "platform/gui/controls/TreeCtrl.h"
#include "platform/gui/window/Dialog.h"

#include <cwctype>

// Window class names ignore case, so "BUTTON" and "Button" both give a CButton. The result is
// never null: a name not listed here gets a plain CWnd. Only the object is made; creating its
// window is left to the caller.
std::unique_ptr<CWnd> CreateTemplateItem(const std::wstring& className) {
    std::wstring name;
    for (wchar_t c : className)
        name += static_cast<wchar_t>(std::towlower(c));
    if (name == L"button")
        return std::make_unique<CButton>();
    if (name == L"static")
        return std::make_unique<CStatic>();
    if (name == L"edit")
        return std::make_unique<CEdit>();
    if (name == L"combobox")
        return std::make_unique<CComboBox>();
    if (name == L"listbox")
        return std::make_unique<CListBox>();
    // A prefix match, since rfind from position 0 can match only at the start: "RichEdit20W" and
    // "RICHEDIT50W" both qualify.
    if (name.rfind(L"richedit", 0) == 0)
        return std::make_unique<CRichEditCtrl>();
    if (name == L"systreeview32")
        return std::make_unique<CTreeCtrl>();
    if (name == L"scrollbar")
        return std::make_unique<CScrollBar>();
    return std::make_unique<CWnd>();
}
