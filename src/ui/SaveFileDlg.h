#pragma once
// The toolkit's save-file chooser: a plain modal dialog with the folder (typed, or reached by double clicks in
// the list of its sub-folders and files), the file name and the file types of a filter. Saving asks before it
// replaces an existing file; a name without an extension gets the default one.
#include "platform/gui/controls/ComboBox.h"
#include "platform/gui/controls/Edit.h"
#include "platform/gui/controls/TreeCtrl.h"
#include "platform/gui/window/Dialog.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class CSaveFileDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 7301;
    static constexpr UINT kEditFolder = 7302;
    static constexpr UINT kListEntries = 7303;
    static constexpr UINT kEditName = 7304;
    static constexpr UINT kComboTypes = 7305;

    // `filter` in the form "name|patterns|name|patterns||" (patterns separated by ';'); `folder` is where the
    // chooser opens (the home folder when empty or missing).
    CSaveFileDlg(std::wstring defaultExt, std::wstring fileName, const std::wstring& filter, CWnd* parent = nullptr,
                 std::wstring folder = {});
    ~CSaveFileDlg() override;

    // The chosen file's full path once DoModal returned IDOK.
    const std::wstring& GetPathName() const { return m_pathName; }
    // The folder the list shows.
    const std::wstring& Folder() const { return m_folder; }

    CEdit m_EditFolder;
    CTreeCtrl m_ListEntries;
    CEdit m_EditName;
    CComboBox m_ComboTypes;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Enter and the save button.
    void OnOK() override;

private:
    enum EntryKind : DWORD_PTR { kUp = 1, kFolder = 2, kFile = 3 };
    void ShowFolder(const std::wstring& folder);
    void OnEntryChosen(bool open);
    bool MatchesType(const std::wstring& name) const;

    std::wstring m_defaultExt;
    std::wstring m_fileName;
    std::vector<std::pair<std::wstring, std::wstring>> m_types; // name, ';'-separated patterns
    std::wstring m_folder;
    std::wstring m_pathName;
};

// Registers the chooser's template (done by the constructor too; registering again changes nothing).
void RegisterSaveFileDlgTemplate();
