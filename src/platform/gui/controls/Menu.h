#pragma once
// The pop-up menu model: items with ids, texts and check/grey states. TrackPopupMenu asks the installed
// chooser (the presenter, or a test) which item the player picks; without one the menu is dismissed.
#include "platform/gui/window/Wnd.h"

#include <functional>
#include <vector>

struct HMENU__;
using HMENU = HMENU__*;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
public:
    struct Item {
        UINT flags = 0;
        UINT_PTR id = 0;
        std::wstring text;
    };
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const std::wstring& text = L"");
    UINT GetMenuItemCount() const { return static_cast<UINT>(m_items.size()); }
    UINT GetMenuItemID(int position) const;
    UINT CheckMenuItem(UINT item, UINT check);
    UINT EnableMenuItem(UINT item, UINT enable);
    const std::vector<Item>& Items() const { return m_items; }
    // Shows the menu at a screen point for `owner`. With TPM_RETURNCMD returns the chosen id (0 when
    // dismissed); otherwise posts WM_COMMAND with the id to the owner and returns TRUE when one was chosen.
    // A greyed item or a separator can not be chosen.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* = nullptr);

private:
    Item* Locate(UINT item, UINT byPosition);
    std::vector<Item> m_items;
};

namespace gui {
// Picks the id of a shown menu (0 dismisses it); installed by presenters and tests. Returns the one before.
using MenuChooser = std::function<UINT_PTR(const CMenu& menu, POINT screen)>;
MenuChooser SetMenuChooser(MenuChooser chooser);
} // namespace gui
