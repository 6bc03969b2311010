#pragma once
// The launcher's own folder picker, built from the window toolkit so that it works on any X server (and
// headless in tests) without a desktop's file chooser: the folder path in an edit box, the sub-folders of the
// folder shown in a list (a click picks one, a double click opens it), a button to the parent folder, OK and
// Cancel. OK takes the folder in the edit box when it exists. It is a dark dialog like the launcher's others.
#include "platform/gui/controls/Edit.h"
#include "platform/gui/controls/ListBox.h"
#include "platform/gui/window/Dialog.h"
#include "windows/DarkDialog.h"

#include <string>
#include <vector>

class CFolderChooserDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 109;
    static constexpr UINT kStcTitle = 1201;
    static constexpr UINT kEdtFolder = 1202;
    static constexpr UINT kLstFolders = 1203;
    static constexpr UINT kBtnUp = 1204;

    CFolderChooserDlg(std::wstring title, std::wstring initialFolder);

    // The folder chosen with OK (absolute, without a trailing '/' but for the root).
    std::wstring m_strChosen;
    // The folder whose sub-folders the list shows.
    const std::wstring& ShownFolder() const { return m_strShown; }
    // Shows the sub-folders of `folder` (made absolute); false, nothing changed, when it is not a readable folder.
    bool Open(const std::wstring& folder);

    CEdit m_EdtFolder;
    CListBox m_LstFolders;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::wstring m_strTitle;
    std::wstring m_strShown;
    std::vector<std::wstring> m_SubFolders; // indexed by the list items' data
    DarkDialogColours m_Colours;
};

// Registers the dialog's template (done by RunFolderChooserDialog too; registering again changes nothing).
void RegisterFolderChooserTemplate();

// Runs the picker modally without an owner; true with the chosen folder when the player pressed OK on a folder
// that exists. The picker opens at `initialFolder`, or at the home folder when that is empty or not a folder.
bool RunFolderChooserDialog(const std::wstring& title, const std::wstring& initialFolder, std::wstring& folder);
