/*
 * Runs a folder picker through a replaceable presenter and stores the picked folder in the
 * registry store. CDirDialog::DoModal fetches the shared presenter, tidies the path it returns and
 * saves it when a value name is set. The presenter is the only shared state, and both of its
 * accessors take the same lock.
 */
#include "windows/FolderChooser.h"

#include "core/system/RegistryValues.h"
#include "core/text/Logger.h"
#include "windows/FolderChooserDlg.h"

#include <mutex>
#include <utility>

namespace {

// Longer initial folders are not handed to the picker (the picker opens at its default place).
constexpr size_t kMaxInitialFolder = 260;

class ToolkitFolderPresenter : public FolderPresenter {
public:
    bool PickFolder(const std::wstring& title, const std::wstring& initialFolder, std::wstring& folder) override {
        return RunFolderChooserDialog(title, initialFolder, folder);
    }
};

std::mutex g_presenterLock; // guards g_presenter
std::shared_ptr<FolderPresenter> g_presenter;

} // namespace

std::wstring ChooseGameDirValueName(const std::wstring& groupId) {
    return L"Vudazezore_ALL_ChooseGameDir3D_" + groupId;
}

std::shared_ptr<FolderPresenter> SetFolderPresenter(std::shared_ptr<FolderPresenter> presenter) {
    std::lock_guard lock(g_presenterLock);
    // Returns null when no presenter was set or created before; the toolkit one is made only on
    // the first GetFolderPresenter.
    return std::exchange(g_presenter, std::move(presenter));
}

std::shared_ptr<FolderPresenter> GetFolderPresenter() {
    std::lock_guard lock(g_presenterLock);
    if (!g_presenter)
        g_presenter = std::make_shared<ToolkitFolderPresenter>();
    // The caller gets shared ownership, so a presenter replaced during a picker run lives until
    // that run ends.
    return g_presenter;
}

void SaveDirDialogFolder(const std::wstring& valueName, const std::wstring& folder) {
    if (!DUzuRezareSetRegistryKey(kRememberedFoldersKey, valueName, folder))
        LogLine(L"记住目录失败: " + valueName);
}

std::wstring LoadDirDialogFolder(const std::wstring& valueName) {
    std::wstring folder;
    DUzuRezareGetRegistryKey(kRememberedFoldersKey, valueName, folder);
    return folder;
}

std::wstring DropOneTrailingSeparator(const std::wstring& folder) {
    // "/" alone is the root: stripping it would leave a text that means "the program folder" to later steps.
    if (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\'))
        return folder.substr(0, folder.size() - 1);
    return folder;
}

bool CDirDialog::DoModal(void*) {
    const std::wstring initial = m_strInitDir.size() < kMaxInitialFolder ? m_strInitDir : std::wstring();
    std::wstring chosen;
    // The picker writes to a local, which keeps m_strResultDir intact on failure. An empty path
    // counts as a cancel.
    if (!GetFolderPresenter()->PickFolder(m_strTitle, initial, chosen) || chosen.empty())
        return false;
    // Trimmed before it is saved, so the result and the remembered folder are the same text:
    // "/games/" becomes "/games" in both.
    m_strResultDir = DropOneTrailingSeparator(chosen);
    if (!m_strValueName.empty())
        SaveDirDialogFolder(m_strValueName, m_strResultDir);
    return true;
}
