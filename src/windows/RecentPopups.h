#pragma once
// The main window's two pop-ups beside it, the recent servers and the favourites, with the two buttons that
// toggle them. At most one of them shows at a time. When the skin gives "RecentPosition" a size, a pop-up
// opens at the main window's right edge and follows the main window when it moves.
#include "windows/ShowRecentDlg.h"

class COrvanceDlg;

class RecentPopups {
public:
    static constexpr uint32_t kRecentBackground = 1904800322;
    static constexpr uint32_t kFavoriteBackground = 1904800321;

    explicit RecentPopups(COrvanceDlg& dialog);
    // Deletes the generated pages of the program folder.
    ~RecentPopups();
    RecentPopups(const RecentPopups&) = delete;
    RecentPopups& operator=(const RecentPopups&) = delete;

    // Binds the two buttons in the dialog's message map.
    void InstallHandlers();
    // Creates both pop-ups hidden, owned by the dialog.
    void CreatePopups();
    // Keeps the visible pop-ups at the main window's edge; the dialog calls it when it moves.
    void FollowMainWindow();

    void OnBtnRecent();
    void OnBtnFavorite();
    void ShowRecentOrFavorite(CShowRecentDlg& popup);
    // Moves the pop-up (size and z-order kept) so that its top left corner is at the main window's top right
    // corner, when the skin's "RecentPosition" has a size; otherwise leaves it where it is.
    void PlaceRecentPopup(CShowRecentDlg& popup);

    CShowRecentDlg m_RecentPopup{kRecentBackground};
    CShowRecentDlg m_FavoritePopup{kFavoriteBackground};

private:
    COrvanceDlg& m_dlg;
};
