/*
 * Runs a modal save dialog on top of std::filesystem. The constructor registers the template,
 * splits the filter and wires the notifications; OnInitDialog then fills the controls and lists
 * the first folder. Every later change of folder goes through ShowFolder, which updates m_folder,
 * the folder box and the list together. OnOK relies on that: a folder box that differs from
 * m_folder means the user typed there. m_pathName is written only at the end of OnOK, just before
 * the dialog closes.
 */
#include "ui/SaveFileDlg.h"

#include "core/text/Logger.h"
#include "core/text/StringUtil.h"
#include "core/text/TextConv.h"
#include "platform/gui/controls/Button.h"
#include "platform/gui/controls/Static.h"
#include "platform/os/Folders.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Controls hold wide text while the file system calls here take UTF-8 bytes; this function and
// WidePath are the two directions of that crossing.
fs::path NativePath(const std::wstring& path) {
    return fs::path(WideToUtf8(path));
}

std::wstring WidePath(const fs::path& path) {
    return Utf8ToWide(path.string());
}

std::wstring Trimmed(std::wstring text) {
    return WStrTrim(text, L" \t");
}

// The error_code overload makes a missing or unreadable path count as "no folder" instead of
// throwing.
bool IsFolder(const std::wstring& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(NativePath(path), error);
}

} // namespace

void RegisterSaveFileDlgTemplate() {
    if (FindDialogTemplate(CSaveFileDlg::kTemplateId))
        return;
    DialogTemplate chooser;
    chooser.caption = L"另存为";
    chooser.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    chooser.size = {460, 322};
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    // The labels carry id 0 because no handler or DDX line addresses them; the other control ids
    // must match those in DoDataExchange.
    chooser.items = {
        {L"Static", 0, MakeRect(10, 13, 70, 20), kChild, L"保存在:"},
        {L"Edit", CSaveFileDlg::kEditFolder, MakeRect(85, 8, 365, 24), kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
        {L"SysTreeView32", CSaveFileDlg::kListEntries, MakeRect(10, 40, 440, 200),
         kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | TVS_SHOWSELALWAYS | TVS_FULLROWSELECT, L""},
        {L"Static", 0, MakeRect(10, 255, 70, 20), kChild, L"文件名:"},
        {L"Edit", CSaveFileDlg::kEditName, MakeRect(85, 250, 260, 24), kChild | WS_TABSTOP | ES_AUTOHSCROLL, L""},
        {L"Static", 0, MakeRect(10, 287, 70, 20), kChild, L"保存类型:"},
        {L"ComboBox", CSaveFileDlg::kComboTypes, MakeRect(85, 282, 260, 24), kChild | WS_TABSTOP | CBS_DROPDOWNLIST,
         L""},
        {L"Button", IDOK, MakeRect(360, 250, 90, 26), kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, L"保存"},
        {L"Button", IDCANCEL, MakeRect(360, 282, 90, 26), kChild | WS_TABSTOP, L"取消"},
    };
    RegisterDialogTemplate(CSaveFileDlg::kTemplateId, std::move(chooser));
}

CSaveFileDlg::CSaveFileDlg(std::wstring defaultExt, std::wstring fileName, const std::wstring& filter, CWnd* parent,
                           std::wstring folder)
    : CDialog(kTemplateId, parent), m_defaultExt(std::move(defaultExt)), m_fileName(std::move(fileName)),
      m_folder(std::move(folder)) {
    RegisterSaveFileDlgTemplate();
    std::vector<std::wstring> parts;
    WStrSplit(parts, L'|', false, filter);
    // Parts are taken in pairs up to the first empty name, so the closing "||" adds no type. A
    // last name without patterns is dropped: "A|*.a|B" gives only the type A.
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        m_types.emplace_back(parts[i], parts[i + 1]);
    // MatchesType computes m_types.size() - 1, so the list must never be empty.
    if (m_types.empty())
        m_types.emplace_back(L"*.*", L"*.*");

    m_map.OnNotify(kListEntries, TVN_SELCHANGED, [this](NMHDR*) -> LRESULT {
        OnEntryChosen(false);
        return 0;
    });
    m_map.OnNotify(kListEntries, NM_DBLCLK, [this](NMHDR*) -> LRESULT {
        OnEntryChosen(true);
        return 0;
    });
    // Listing the same folder again is enough to refilter, because MatchesType reads the new
    // selection from the box.
    m_map.OnCommand(kComboTypes, CBN_SELCHANGE, [this] { ShowFolder(m_folder); });
}

// The window is destroyed here, while the control members and the handlers that capture this still
// exist.
CSaveFileDlg::~CSaveFileDlg() {
    DestroyWindow();
}

void CSaveFileDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kEditFolder, m_EditFolder);
    DDX_Control(dx, kListEntries, m_ListEntries);
    DDX_Control(dx, kEditName, m_EditName);
    DDX_Control(dx, kComboTypes, m_ComboTypes);
}

BOOL CSaveFileDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const auto& [name, patterns] : m_types)
        m_ComboTypes.AddString(name);
    // A type has to be selected before ShowFolder below, which filters the files by it.
    m_ComboTypes.SetCurSel(0);
    // The start folder falls back in steps: the one asked for, then the home folder, then "/".
    if (!IsFolder(m_folder))
        m_folder = Utf8ToWide(platform::HomeDir());
    if (!IsFolder(m_folder))
        m_folder = L"/";
    ShowFolder(m_folder);
    m_EditName.SetWindowText(m_fileName);
    // The proposed name is selected, so typing replaces it.
    m_EditName.SetFocus();
    m_EditName.SetSel(0, -1);
    // FALSE tells the dialog manager that the focus has been set here, so it does not move it to
    // the first control.
    return FALSE;
}

bool CSaveFileDlg::MatchesType(const std::wstring& name) const {
    // No selection (-1) becomes 0, and the min below keeps the index inside m_types. With two
    // types, -1 selects the first and 1 the second.
    const int index = std::max(0, m_ComboTypes.GetCurSel());
    std::vector<std::wstring> patterns;
    WStrSplit(patterns, L';', true, m_types[static_cast<size_t>(std::min<size_t>(index, m_types.size() - 1))].second);
    const std::string narrow = WideToUtf8(name);
    for (const std::wstring& pattern : patterns) {
        // "*.*" means every file, also those without a dot.
        if (pattern == L"*.*" || fnmatch(WideToUtf8(pattern).c_str(), narrow.c_str(), FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

// Callers may pass m_folder itself: the path is computed from the argument before m_folder is
// overwritten.
void CSaveFileDlg::ShowFolder(const std::wstring& folder) {
    std::error_code error;
    const fs::path path = fs::absolute(NativePath(folder), error).lexically_normal();
    std::vector<std::wstring> folders, files;
    // A read error ends the loop but keeps the entries gathered so far; the folder is still shown
    // and the error logged.
    for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::wstring name = Utf8ToWide(it->path().filename().string());
        // A separate error code, so that one entry whose kind cannot be read does not end the
        // whole listing.
        std::error_code kindError;
        if (it->is_directory(kindError))
            folders.push_back(name);
        else if (MatchesType(name))
            files.push_back(name);
    }
    if (error)
        LogLine(L"文件夹不能读取: " + WidePath(path));
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());

    std::wstring shown = WidePath(path);
    // "/home/u/" is stored as "/home/u", while the root "/" keeps its only character.
    if (shown.size() > 1 && shown.back() == L'/')
        shown.pop_back();
    m_folder = shown;
    m_EditFolder.SetWindowText(m_folder);
    m_ListEntries.DeleteAllItems();
    if (path.has_parent_path() && path != path.root_path())
        m_ListEntries.SetItemData(m_ListEntries.InsertItem(L".."), kUp);
    for (const std::wstring& name : folders)
        m_ListEntries.SetItemData(m_ListEntries.InsertItem(name + L"/"), kFolder);
    for (const std::wstring& name : files)
        m_ListEntries.SetItemData(m_ListEntries.InsertItem(name), kFile);
}

// A single click only copies a file's name to the name box; a double click also saves, or enters a
// folder. The text is copied out first because ShowFolder empties the list.
void CSaveFileDlg::OnEntryChosen(bool open) {
    const HTREEITEM item = m_ListEntries.GetSelectedItem();
    if (!item)
        return;
    const DWORD_PTR kind = m_ListEntries.GetItemData(item);
    std::wstring name = m_ListEntries.GetItemText(item);
    if (kind == kFile) {
        m_EditName.SetWindowText(name);
        if (open)
            OnOK();
    } else if (open && kind == kFolder) {
        name.pop_back(); // the '/' that marks a folder
        ShowFolder(WidePath(NativePath(m_folder) / NativePath(name)));
    } else if (open && kind == kUp) {
        ShowFolder(WidePath(NativePath(m_folder).parent_path()));
    }
}

void CSaveFileDlg::OnOK() {
    const std::wstring typedFolder = Trimmed(m_EditFolder.GetWindowText());
    // A changed folder box uses up this press: the folder is opened or refused, and saving takes
    // another press. The comparison is textual, so "/tmp/" differs from the shown "/tmp" and
    // merely lists it again.
    if (typedFolder != m_folder) {
        // A folder typed into the folder box is opened first.
        if (IsFolder(typedFolder))
            ShowFolder(typedFolder);
        else
            MessageBox(m_hWnd, L"文件夹不存在: " + typedFolder, L"另存为", MB_OK | MB_ICONWARNING);
        return;
    }
    const std::wstring name = Trimmed(m_EditName.GetWindowText());
    if (name.empty())
        return;
    fs::path path = NativePath(name);
    // An absolute path in the name box overrides the shown folder. A relative one is joined to it:
    // "../a.txt" in "/home/u" becomes "/home/a.txt".
    if (path.is_relative())
        path = NativePath(m_folder) / path;
    path = path.lexically_normal();
    // Tested before the default extension is added; otherwise the folder "docs" would be taken for
    // a new file such as "docs.txt".
    if (IsFolder(WidePath(path))) {
        // A folder name opens the folder, as a double click would.
        ShowFolder(WidePath(path));
        m_EditName.SetWindowText(m_fileName);
        return;
    }
    // With the default "txt", "report" becomes "report.txt", but "v1.2" already counts as having
    // the extension ".2" and stays as it is.
    if (!path.has_extension() && !m_defaultExt.empty())
        path += "." + WideToUtf8(m_defaultExt);
    // The name may itself contain folders, so the final parent is checked, not m_folder.
    if (!IsFolder(WidePath(path.parent_path()))) {
        MessageBox(m_hWnd, L"文件夹不存在: " + WidePath(path.parent_path()), L"另存为", MB_OK | MB_ICONWARNING);
        return;
    }
    // Declining the replacement leaves the chooser open and m_pathName untouched.
    std::error_code error;
    if (fs::exists(path, error) &&
        MessageBox(m_hWnd, WidePath(path.filename()) + L" 已存在。\n要替换它吗？", L"确认另存为",
                   MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    m_pathName = WidePath(path);
    EndDialog(IDOK);
}
