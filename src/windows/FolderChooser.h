#pragma once
// The folder chooser: the player picks a folder, and the choice can be remembered per purpose in the per-user
// registry store. How the picker is shown is a presenter: the launcher's own toolkit dialog by default (it needs
// no desktop, only the window layer's presenter), a scripted one in tests.
#include <memory>
#include <string>

// Where the remembered folders live (per user) and the value names in use.
inline constexpr wchar_t kRememberedFoldersKey[] = L"Software\\DUzuRezare";
inline constexpr wchar_t kSelectGameDirValue[] = L"Vudazezore_ALL_SelectGameDir";
// The program folder of the group (written by every normal run, read by the installer).
std::wstring ChooseGameDirValueName(const std::wstring& groupId);

// Shows a folder picker.
class FolderPresenter {
public:
    virtual ~FolderPresenter() = default;
    // Runs the picker modally, opening at `initialFolder` (its default place when empty or unusable); true with
    // the chosen folder's absolute path in `folder`, false when the player cancelled or it could not be shown.
    virtual bool PickFolder(const std::wstring& title, const std::wstring& initialFolder, std::wstring& folder) = 0;
};

// The presenter CDirDialog uses. Setting null restores the toolkit dialog; returns the one replaced.
std::shared_ptr<FolderPresenter> SetFolderPresenter(std::shared_ptr<FolderPresenter> presenter);
std::shared_ptr<FolderPresenter> GetFolderPresenter();

// Remembers the folder under the value name (per user). A failed write is logged and otherwise ignored.
void SaveDirDialogFolder(const std::wstring& valueName, const std::wstring& folder);
// The remembered folder of the value name; empty when none is stored.
std::wstring LoadDirDialogFolder(const std::wstring& valueName);

// The folder without one trailing '/' or '\'; the root folder "/" stays as it is.
std::wstring DropOneTrailingSeparator(const std::wstring& folder);

class CDirDialog {
public:
    std::wstring m_strValueName; // when not empty, the chosen folder is remembered under this name
    std::wstring m_strInitDir;   // where the picker opens; ignored when 260 characters or longer
    std::wstring m_strTitle;     // the picker's title when not empty
    std::wstring m_strResultDir; // the chosen folder after a successful run, without a trailing separator

    // Runs the picker; true when a folder was chosen (then in m_strResultDir and remembered). On false the result
    // folder is as it was and nothing is written. The picker has no owner window: `owner` is not used.
    bool DoModal(void* owner = nullptr);
};
