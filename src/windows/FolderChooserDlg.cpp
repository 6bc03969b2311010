/*
 * Shows a modal picker that walks the folder tree one level at a time. Open is the one place that
 * changes the shown folder: it reads the sub-folders, then replaces m_strShown, m_SubFolders, the
 * list and the edit text together. The parent button, a double click and the start-up code go
 * through it, while a single click changes only the edit text. OnOK judges that text and keeps the
 * result in m_strChosen, which RunFolderChooserDialog copies out after the modal run.
 */
#include "windows/FolderChooserDlg.h"

#include "core/files/PathUtil.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/gui/controls/Button.h"
#include "platform/os/Folders.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr SIZE kDialogSize{480, 400};

bool IsFolder(const std::wstring& path) {
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing.
    return !path.empty() && fs::is_directory(fs::path(WideToUtf8(path)), error);
}

// The path made absolute (a relative path is taken under the home folder) and without a trailing separator.
std::wstring Absolute(const std::wstring& path) {
    std::wstring full = path;
    GetFullPath(full, Utf8ToWide(platform::HomeDir()));
    if (full.size() > 1 && full.back() == L'/')
        full.pop_back();
    return full;
}

// "/a/b" gives "/a", while "/a" and "/" both give "/", so the parent button stops at the root.
std::wstring ParentOf(const std::wstring& folder) {
    const size_t slash = folder.find_last_of(L'/');
    if (slash == std::wstring::npos || slash == 0)
        return L"/";
    return folder.substr(0, slash);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    // The root already ends in a slash; joining it like other folders would give "//name".
    return folder == L"/" ? L"/" + name : folder + L"/" + name;
}

} // namespace

void RegisterFolderChooserTemplate() {
    if (FindDialogTemplate(CFolderChooserDlg::kTemplateId))
        return;
    DialogTemplate chooser;
    chooser.caption = L"选择文件夹";
    chooser.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    chooser.size = kDialogSize;
    chooser.fontFace = L"宋体";
    chooser.fontHeight = -12;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    chooser.items = {
        {L"Static", CFolderChooserDlg::kStcTitle, MakeRect(12, 10, 456, 20), kChild, L""},
        {L"Edit", CFolderChooserDlg::kEdtFolder, MakeRect(12, 36, 370, 24), kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, L""},
        {L"Button", CFolderChooserDlg::kBtnUp, MakeRect(390, 36, 78, 24), kChild | WS_TABSTOP, L"上一级"},
        {L"ListBox", CFolderChooserDlg::kLstFolders, MakeRect(12, 68, 456, 280), kChild | WS_TABSTOP | WS_BORDER | LBS_NOTIFY, L""},
        {L"Button", IDOK, MakeRect(296, 358, 80, 28), kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, L"确定"},
        {L"Button", IDCANCEL, MakeRect(388, 358, 80, 28), kChild | WS_TABSTOP, L"取消"},
    };
    RegisterDialogTemplate(CFolderChooserDlg::kTemplateId, std::move(chooser));
}

CFolderChooserDlg::CFolderChooserDlg(std::wstring title, std::wstring initialFolder)
    : CDialog(kTemplateId), m_strTitle(std::move(title)), m_strShown(std::move(initialFolder)) {
    m_Colours.AnswerIn(m_map);
    m_map.OnCommand(kBtnUp, BN_CLICKED, [this] { Open(ParentOf(m_strShown)); });
    // A click on a sub-folder picks it; a double click opens it.
    auto picked = [this]() -> std::optional<std::wstring> {
        const int selected = m_LstFolders.GetCurSel();
        // The item's data, not its row, is the index into m_SubFolders. No selection is turned
        // into the size of the vector, which the next check rejects.
        const size_t index = selected < 0 ? m_SubFolders.size() : m_LstFolders.GetItemData(selected);
        if (index >= m_SubFolders.size())
            return std::nullopt;
        return Join(m_strShown, m_SubFolders[index]);
    };
    m_map.OnCommand(kLstFolders, LBN_SELCHANGE, [this, picked] {
        // m_strShown stays the parent here; Join needs it unchanged for the next click.
        if (const auto folder = picked())
            m_EdtFolder.SetWindowText(*folder);
    });
    m_map.OnCommand(kLstFolders, LBN_DBLCLK, [this, picked] {
        if (const auto folder = picked())
            Open(*folder);
    });
}

void CFolderChooserDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kEdtFolder, m_EdtFolder);
    DDX_Control(dx, kLstFolders, m_LstFolders);
}

BOOL CFolderChooserDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_strTitle.empty()) {
        SetWindowText(m_strTitle);
        if (CWnd* title = GetDlgItem(kStcTitle))
            title->SetWindowText(m_strTitle);
    }
    // Until now m_strShown carried the wanted start folder. It is emptied before Open so that it
    // never names a folder that was not listed; if the home folder fails as well, it stays empty.
    const std::wstring start = m_strShown;
    m_strShown.clear();
    if (start.empty() || !Open(start))
        Open(Utf8ToWide(platform::HomeDir()));
    CenterWindow();
    return TRUE;
}

bool CFolderChooserDlg::Open(const std::wstring& folder) {
    const std::wstring target = Absolute(folder);
    std::error_code error;
    fs::directory_iterator it(fs::path(WideToUtf8(target)), fs::directory_options::skip_permission_denied, error);
    // No member or control has been touched yet, so a failed Open leaves the old list and path in
    // step.
    if (error)
        return false;
    std::vector<std::wstring> names;
    for (const fs::directory_entry& entry : it) {
        std::error_code entryError;
        const std::string name = entry.path().filename().string();
        // Hidden folders (settings and caches) are left out, as desktops' pickers do.
        if (name.empty() || name.front() == '.' || !entry.is_directory(entryError))
            continue;
        names.push_back(Utf8ToWide(name));
    }
    // Sorted by character code, so capitals come before small Latin letters. This has to precede
    // the loop below, which stores each position as item data.
    std::sort(names.begin(), names.end());
    m_strShown = target;
    m_SubFolders = std::move(names);
    m_LstFolders.ResetContent();
    for (size_t i = 0; i < m_SubFolders.size(); ++i)
        m_LstFolders.SetItemData(m_LstFolders.AddString(m_SubFolders[i]), i);
    m_EdtFolder.SetWindowText(m_strShown);
    return true;
}

void CFolderChooserDlg::OnOK() {
    const std::wstring typed = m_EdtFolder.GetWindowText();
    // An empty edit box stands for the folder shown; a relative text is resolved under the home
    // folder.
    const std::wstring folder = Absolute(typed.empty() ? m_strShown : typed);
    if (!IsFolder(folder)) {
        // A typed path that is not a folder yet: the list stays where it is and the text shows what was wrong.
        LogLine(L"选择的目录不存在: " + folder);
        m_EdtFolder.SetWindowText(m_strShown);
        // Returning without the base class's OnOK keeps the dialog open for another try.
        return;
    }
    // Stored before the base call ends the modal run, since the caller reads it right after.
    m_strChosen = folder;
    CDialog::OnOK();
}

bool RunFolderChooserDialog(const std::wstring& title, const std::wstring& initialFolder, std::wstring& folder) {
    RegisterFolderChooserTemplate();
    CFolderChooserDlg dialog(title, IsFolder(initialFolder) ? initialFolder : std::wstring());
    if (dialog.DoModal() != IDOK)
        return false;
    folder = dialog.m_strChosen;
    return true;
}
