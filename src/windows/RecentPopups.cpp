/*
 * Runs the two pop-ups beside the main window and the buttons that toggle them. A button first
 * hides the other pop-up, then hides its own if that is visible or hands it to
 * ShowRecentOrFavorite. InstallHandlers binds the buttons, and until CreatePopups has made the
 * windows a click does nothing, because each path tests the window handle first.
 */
#include "windows/RecentPopups.h"

#include "core/files/FileUtil.h"
#include "core/files/ProgramFolder.h"
#include "ui/LayoutFile.h"
#include "ui/SkinTables.h"
#include "windows/FavoritePage.h"
#include "windows/OrvanceDlg.h"
#include "windows/WindowIds.h"

// Only a reference to the dialog is kept, and the button handlers capture this object, so neither
// may be used after the other is gone.
RecentPopups::RecentPopups(COrvanceDlg& dialog) : m_dlg(dialog) {}

RecentPopups::~RecentPopups() {
    const std::wstring folder = GetProgramFolder();
    for (const wchar_t* page : {L"data/favorite.html", L"data/recent.html"})
        RemoveBelowFolder(folder, page);
}

void RecentPopups::InstallHandlers() {
    m_dlg.m_map.OnCommand(wnd::kBtnRecent, BN_CLICKED, [this] { OnBtnRecent(); });
    m_dlg.m_map.OnCommand(wnd::kBtnFavorite, BN_CLICKED, [this] { OnBtnFavorite(); });
}

void RecentPopups::CreatePopups() {
    m_RecentPopup.CreatePopup(&m_dlg);
    m_FavoritePopup.CreatePopup(&m_dlg);
}

void RecentPopups::FollowMainWindow() {
    for (CShowRecentDlg* popup : {&m_FavoritePopup, &m_RecentPopup})
        if (popup->m_hWnd && popup->IsWindowVisible())
            PlaceRecentPopup(*popup);
}

void RecentPopups::OnBtnRecent() {
    if (m_FavoritePopup.m_hWnd)
        m_FavoritePopup.ShowWindow(SW_HIDE);
    if (!m_RecentPopup.m_hWnd)
        return;
    if (m_RecentPopup.IsWindowVisible())
        m_RecentPopup.ShowWindow(SW_HIDE);
    else
        ShowRecentOrFavorite(m_RecentPopup);
}

void RecentPopups::OnBtnFavorite() {
    if (m_RecentPopup.m_hWnd)
        m_RecentPopup.ShowWindow(SW_HIDE);
    if (!m_FavoritePopup.m_hWnd)
        return;
    if (m_FavoritePopup.IsWindowVisible())
        m_FavoritePopup.ShowWindow(SW_HIDE);
    else
        ShowRecentOrFavorite(m_FavoritePopup);
}

void RecentPopups::ShowRecentOrFavorite(CShowRecentDlg& popup) {
    PlaceRecentPopup(popup);
    // The recent-servers pop-up has no page of its own: it is only placed.
    if (&popup != &m_FavoritePopup)
        return;
    const std::wstring folder = GetProgramFolder();
    // The page is built again at each showing, so it is current when loaded. When no file results,
    // the pop-up still opens, without a new address.
    BuildFavoritePage(folder);
    if (PathExists(FavoritePagePath(folder)))
        popup.m_WebShow.LoadURL(FileUrlOfPath(FavoritePagePath(folder)));
    popup.ShowWindow(SW_SHOW);
}

void RecentPopups::PlaceRecentPopup(CShowRecentDlg& popup) {
    const WindowLayout* layout = LoadedSkinLayout(wnd::kSkinMain);
    const CUIProperty* position = layout ? layout->Find("RecentPosition") : nullptr;
    // Only the size of "RecentPosition" is read, as a switch: 0 by 0 turns the placing off, and
    // one non-zero side is enough to turn it on.
    if (!position || (position->SizeX == 0 && position->SizeY == 0) || !popup.m_hWnd)
        return;
    RECT main{}, own{};
    m_dlg.GetWindowRect(&main);
    popup.GetWindowRect(&own);
    popup.SetWindowPos(static_cast<HWND>(nullptr), main.right, main.top, own.Width(), own.Height(),
                       SWP_NOSIZE | SWP_NOZORDER);
}
