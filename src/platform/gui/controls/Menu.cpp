/*
 * Keeps a pop-up menu as a plain list of items and leaves showing it to an installed callback, the
 * chooser. A menu takes items only between CreatePopupMenu and DestroyMenu. TrackPopupMenu asks
 * the chooser for an id, checks it against the items, then returns it or posts it to the owner.
 * The chooser is shared by all menus and guarded by a lock.
 */
#include "platform/gui/controls/Menu.h"

#include <mutex>

namespace {
std::mutex g_chooserLock;
gui::MenuChooser g_chooser;
} // namespace

gui::MenuChooser gui::SetMenuChooser(MenuChooser chooser) {
    std::lock_guard guard(g_chooserLock);
    return std::exchange(g_chooser, std::move(chooser));
}

BOOL CMenu::CreatePopupMenu() {
    if (m_hMenu)
        return FALSE;
    // The handle is the object's own address: it marks the menu as created and points to no
    // separate resource.
    m_hMenu = reinterpret_cast<HMENU>(this);
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    m_hMenu = nullptr;
    m_items.clear();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const std::wstring& text) {
    if (!m_hMenu)
        return FALSE;
    m_items.push_back(Item{flags, id, text});
    return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= static_cast<int>(m_items.size()))
        return static_cast<UINT>(-1);
    const Item& item = m_items[static_cast<size_t>(position)];
    return (item.flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(item.id);
}

// The second argument is the caller's whole flag word, of which only MF_BYPOSITION counts here. By
// id, separators are passed over and the first match wins.
CMenu::Item* CMenu::Locate(UINT item, UINT byPosition) {
    if (byPosition & MF_BYPOSITION)
        return item < m_items.size() ? &m_items[item] : nullptr;
    for (Item& i : m_items)
        if (i.id == item && !(i.flags & MF_SEPARATOR))
            return &i;
    return nullptr;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
    Item* i = Locate(item, check);
    if (!i)
        return static_cast<UINT>(-1);
    const UINT old = i->flags & MF_CHECKED;
    i->flags = (i->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    Item* i = Locate(item, enable);
    if (!i)
        return static_cast<UINT>(-1);
    const UINT old = i->flags & (MF_GRAYED | MF_DISABLED);
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
    gui::MenuChooser chooser;
    {
        // The chooser is copied under the lock and called after its release, so it may itself call
        // SetMenuChooser without a deadlock.
        std::lock_guard guard(g_chooserLock);
        chooser = g_chooser;
    }
    UINT_PTR chosen = chooser ? chooser(*this, POINT{x, y}) : 0;
    // The answer is checked against the items as they are after the call. Id 0 means dismissed, so
    // an item with id 0 can not be chosen.
    const bool valid = std::any_of(m_items.begin(), m_items.end(), [&](const Item& i) {
        return chosen != 0 && i.id == chosen && !(i.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP));
    });
    if (!valid)
        chosen = 0;
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen && owner)
        owner->PostMessage(WM_COMMAND, chosen, 0);
    return chosen ? TRUE : FALSE;
}
