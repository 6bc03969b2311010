// The main dialog's window-size list and window-mode check box, over the settings files of WindowSizeSetting.
#include "core/files/FileUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/settings/TextTable.h"
#include "core/settings/UpdateSetting.h"
#include "update/GameStart.h"
#include "windows/OrvanceDlg.h"
#include "windows/WindowSizeSetting.h"

namespace {

// The desktop size's entry: text-table entry 0, empty when the table has none.
std::wstring DesktopSizeText() {
    return GetTextTable()[0];
}

// Shared by FillWindowSizeList, which tests the marker, and OnWndSizeListDropDown, which writes
// it, so both look at the same file. Without update settings the address passed on is empty.
std::optional<std::wstring> WindowSizeMarkerPath() {
    const CUpdateSetting* settings = GetUpdateSetting();
    return StartMarkerPath(GetProgramFolder(), settings ? settings->m_strOemSvrlstUrl : std::string());
}

} // namespace

void COrvanceDlg::InitWindowSizeList() {
    // The list sits on the dark skin: a dark field with light text, like the skin's panels, not a white one.
    m_CbxWndSizeList.SetFieldColours({0xFF0E1119, 0xFFDEE4F0, 0xFF4E5874});
    for (int size = 0; size <= kDesktopSizeIndex; ++size)
        m_CbxWndSizeList.AddString(WindowSizeEntryText(size, DesktopSizeText()));
    m_CbxWndSizeList.SetCurSel(0);
    LoadStartSetting();
    // No reload here: the values just loaded, with a size index out of range already set back to
    // 0, go to the files as they stand in memory.
    SaveStartSetting(false);
}

void COrvanceDlg::LoadStartSetting() {
    LoadStartSettingFiles(StartSettingFilesIn(GetProgramFolder()), m_StartSetting);
    // The entry is looked up by its text, because after FillWindowSizeList a position in the list
    // no longer equals a size index.
    m_CbxWndSizeList.SetCurSel(
        m_CbxWndSizeList.FindStringExact(-1, WindowSizeEntryText(m_StartSetting.m_ScreenSizeIndex, DesktopSizeText())));
    // The box means window mode while the setting stores full screen, hence the negation here and
    // again in SaveStartSetting.
    m_CkbWindowMode.m_bChecked = !m_StartSetting.m_IsFullScreen;
    m_CkbWindowMode.Invalidate();
}

int COrvanceDlg::SaveStartSetting(bool reload) {
    SaveStartSettingFiles(StartSettingFilesIn(GetProgramFolder()), m_StartSetting, reload,
                          [this](GameStartSetting& setting) {
                              const int selected = m_CbxWndSizeList.GetCurSel();
                              std::wstring text;
                              if (selected >= 0)
                                  m_CbxWndSizeList.GetLBText(selected, text);
                              const std::optional<int> size = WindowSizeOfEntryText(text, DesktopSizeText());
                              // With nothing selected the text stays empty and would match the
                              // desktop entry if the text table has none, so the selection is
                              // tested too. An unknown text leaves the stored size alone.
                              if (selected >= 0 && size)
                                  setting.m_ScreenSizeIndex = *size;
                              setting.m_IsFullScreen = !m_CkbWindowMode.m_bChecked;
                          });
    return 0;
}

// Narrows the list to the sizes the server list offers. Without a server list, or when it names no
// sizes, the present entries stay.
void COrvanceDlg::FillWindowSizeList() {
    if (!m_List)
        return;
    const std::optional<std::wstring> marker = WindowSizeMarkerPath();
    const std::optional<WindowSizeChoices> choices =
        ChooseWindowSizes(m_List->m_LauncherConfig.availablescreensize, m_List->m_LauncherConfig.screensize,
                          m_StartSetting.m_ScreenSizeIndex, marker && PathExists(*marker));
    if (!choices)
        return;
    m_CbxWndSizeList.ResetContent();
    for (const int size : choices->sizes)
        m_CbxWndSizeList.AddString(WindowSizeEntryText(size, DesktopSizeText()));
    // `selected` is a position among the entries just added, not a size index. It must be set
    // before SaveStartSetting, which reads the choice back from the control.
    m_CbxWndSizeList.SetCurSel(choices->selected);
    SaveStartSetting(true);
}

void COrvanceDlg::OnWindowModeChanged() {
    SaveStartSetting(true);
}

// Opening the list is what leaves the marker; from then on FillWindowSizeList prefers the saved
// size to the server list's default.
int COrvanceDlg::OnWndSizeListDropDown() {
    if (const std::optional<std::wstring> marker = WindowSizeMarkerPath())
        WriteMarkerOnce(*marker);
    return 0;
}
