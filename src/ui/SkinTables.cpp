/*
 * Keeps a table of windows and a table of their controls, and uses them to put a loaded layout
 * onto live controls. Windows register their controls by UIID, which stores a pointer in the
 * matching row. ApplySkinLayout then loads images and sets sizes, and MoveSkinControls sets
 * positions; both walk the rows through ForEachPlacedControl. Controls and layouts are borrowed,
 * not owned, so their owners must withdraw them before they are destroyed.
 */
#include "ui/SkinTables.h"

#include "ui/LayoutFile.h"

#include <array>

namespace {

// The number of the closing rows in both tables. In the window table that row stands at index 13,
// so index and number agree only for windows 0 to 12.
constexpr int32_t kEndWindow = 14;

// The control pointer starts null and is filled in by RegisterSkinControl.
SkinCtrlEntry Row(int32_t window, const char* uiid, SkinCtrlKind kind) {
    return SkinCtrlEntry{window, uiid, kind, nullptr};
}

// Builds the rows in window order. What later code depends on is that all rows of one window are
// adjacent, because FindSkinWindow describes a window as a first row and a count.
std::array<SkinCtrlEntry, kSkinCtrlCount> BuildCtrlTable() {
    // The two registration forms (windows 8 and 9) share their UIIDs; only the two sample fields change kind.
    auto registration = [](int32_t window, SkinCtrlKind sampleKind) {
        return std::array<SkinCtrlEntry, 20>{
            Row(window, "ImgBackGround", kSkinBackground), Row(window, "btnRegist", kSkinButton),
            Row(window, "btnClose", kSkinButton), Row(window, "editAccount", kSkinEdit),
            Row(window, "editPwd", kSkinEdit), Row(window, "editPwdCheck", kSkinEdit),
            Row(window, "comboQuest", kSkinComboBox), Row(window, "editUserName", kSkinEdit),
            Row(window, "editIDNO", kSkinEdit), Row(window, "editAnswer", kSkinEdit),
            Row(window, "editMail", kSkinEdit), Row(window, "editPhone", kSkinEdit),
            Row(window, "editValidateNumber", kSkinEdit), Row(window, "StcValidateNumber", kSkinStatic),
            Row(window, "btnCheck", kSkinButton), Row(window, "stcLink", kSkinStatic),
            Row(window, "stcUserName", sampleKind), Row(window, "stcIDNO", sampleKind),
            Row(window, "stcCopyUser", kSkinStatic), Row(window, "stcCopyIDNO", kSkinStatic)};
    };
    const auto form8 = registration(8, kSkinStatic);
    const auto form9 = registration(9, kSkinEdit);

    std::array<SkinCtrlEntry, kSkinCtrlCount> rows{};
    size_t n = 0;
    // at() throws when there are more rows than kSkinCtrlCount, so adding a row means raising that
    // constant too.
    auto add = [&](const SkinCtrlEntry& row) { rows.at(n++) = row; };
    for (const SkinCtrlEntry& row : {
             // window 0: main dialog and its background
             Row(0, "ImgBackGround", kSkinBackground), Row(0, "CkbWindowMode", kSkinButton),
             Row(0, "CbxWndSizeList", kSkinComboBox), Row(0, "TreeSvrList", kSkinTree),
             Row(0, "CbxSvrList", kSkinComboBox), Row(0, "BtnWebSite", kSkinButton),
             Row(0, "BtnRegister", kSkinButton), Row(0, "BtnPayMoney", kSkinButton),
             Row(0, "BtnFindPassword", kSkinButton), Row(0, "BtnRepair", kSkinButton),
             Row(0, "BtnContactUs", kSkinButton), Row(0, "BtnChangePassword", kSkinButton),
             Row(0, "BtnStartGame", kSkinButton), Row(0, "WebIntrGameWeb", kSkinWebView),
             Row(0, "BtnMainWndClose", kSkinButton), Row(0, "BtnMainWndMini", kSkinButton),
             Row(0, "RecentPosition", kSkinPosition), Row(0, "ImgServerListMarkNew", kSkinSelfLoaded),
             Row(0, "WebRecent", kSkinWebView), Row(0, "WebFavorite", kSkinWebView),
             Row(0, "BtnRecent", kSkinButton), Row(0, "BtnFavorite", kSkinButton), Row(0, "BtnBBS", kSkinButton),
             Row(0, "stcCurVersion", kSkinStatic),
             // window 1: update progress dialog
             Row(1, "ImgBackGround", kSkinBackground), Row(1, "PrgCurFile", kSkinProgress),
             Row(1, "PrgAllFile", kSkinProgress), Row(1, "BtnSkipUpdate", kSkinButton),
             Row(1, "StcDLStatus", kSkinStatic), Row(1, "StcDLCurFileName", kSkinStatic),
             Row(1, "StcUpStage", kSkinStatic), Row(1, "StcCurFilePct", kSkinStatic),
             Row(1, "StcAllFilePct", kSkinStatic), Row(1, "StcAllPrg", kSkinStatic),
             Row(1, "StcSkipUpdateNotice", kSkinStatic),
             // window 2: repair choice
             Row(2, "ImgBackGround", kSkinBackground), Row(2, "BtnRepairWndClose", kSkinButton),
             Row(2, "BtnQuickRepair", kSkinButton), Row(2, "BtnFullRepair", kSkinButton),
             Row(2, "BtnErrorCheck", kSkinButton), Row(2, "StcQuickRepair", kSkinStatic),
             Row(2, "StcFullRepair", kSkinStatic), Row(2, "StcErrorCheck", kSkinStatic),
             // window 3: installer, first page
             Row(3, "ImgBackGround", kSkinBackground), Row(3, "LineImg", kSkinStatic),
             Row(3, "BtnInstallWndMini", kSkinButton), Row(3, "BtnInstallWndClose", kSkinButton),
             Row(3, "BtnOnekeyInstall", kSkinButton), Row(3, "BtnCustomInstall", kSkinButton),
             Row(3, "StcOneKeyInstall", kSkinStatic), Row(3, "StcCustomInstall", kSkinStatic),
             // window 4: installer, folder page
             Row(4, "ImgBackGround", kSkinBackground), Row(4, "LineImg", kSkinStatic),
             Row(4, "BtnInstallWndMini", kSkinButton), Row(4, "BtnInstallWndClose", kSkinButton),
             Row(4, "EdtSelSaveDir", kSkinStatic), Row(4, "StcSelSaveDir", kSkinStatic),
             Row(4, "BtnSelSaveDir", kSkinButton), Row(4, "BtnNext", kSkinButton),
             // window 5: installer, progress page
             Row(5, "ImgBackGround", kSkinBackground), Row(5, "LineImg", kSkinStatic),
             Row(5, "BtnInstallWndMini", kSkinButton), Row(5, "BtnInstallWndClose", kSkinButton),
             Row(5, "StcLoading", kSkinStatic), Row(5, "PrgLoading", kSkinProgress), Row(5, "BtnCancel", kSkinButton),
             // window 6: message box
             Row(6, "ImgBackGround", kSkinBackground), Row(6, "BtnOK", kSkinButton), Row(6, "BtnCancel", kSkinButton),
             Row(6, "StcMsg", kSkinStatic),
             // window 7: pop-up web dialog with its nine frame pieces
             Row(7, "ImgBackGround", kSkinBackground), Row(7, "LT", kSkinStatic), Row(7, "RT", kSkinStatic),
             Row(7, "LB", kSkinStatic), Row(7, "RB", kSkinStatic), Row(7, "T", kSkinStatic), Row(7, "C", kSkinStatic),
             Row(7, "B", kSkinStatic), Row(7, "L", kSkinStatic), Row(7, "R", kSkinStatic),
             Row(7, "ImgTitle", kSkinStatic), Row(7, "BtnRegisterWndClose", kSkinButton),
             Row(7, "WebRegisterWeb", kSkinWebView)})
        add(row);
    // Each form goes in as a whole block. Mixing rows of windows 8 and 9 would cut both runs
    // short, since a run ends at the first row of another window.
    for (const SkinCtrlEntry& row : form8)
        add(row);
    for (const SkinCtrlEntry& row : form9)
        add(row);
    for (const SkinCtrlEntry& row : {
             // window 10: favourite name window (layout loaded, no window registers with it)
             Row(10, "ImgBackGround", kSkinBackground), Row(10, "BtnSetName", kSkinButton),
             Row(10, "BtnCancel", kSkinButton), Row(10, "StcName", kSkinEdit), Row(10, "Edit", kSkinEdit),
             // window 11: recent and favourite pop-up
             Row(11, "ImgBackGround", kSkinBackground), Row(11, "WebShow", kSkinWebView),
             Row(11, "BtnClose", kSkinButton),
             // window 12: login window (layout loaded, no window registers with it)
             Row(12, "ImgBackGround", kSkinBackground), Row(12, "CkbRememberName", kSkinButton),
             Row(12, "BtnRegister", kSkinButton), Row(12, "BtnLogin", kSkinButton),
             Row(12, "BtnLoginClose", kSkinButton), Row(12, "EditUserName", kSkinEdit),
             Row(12, "EditPassword", kSkinEdit),
             // end row
             Row(kEndWindow, "DUMMY", kSkinSelfLoaded)})
        add(row);
    return rows;
}

// Built on first use and never moved afterwards, so the row pointers cached in the window table
// stay valid for the rest of the program.
std::array<SkinCtrlEntry, kSkinCtrlCount>& CtrlTable() {
    static std::array<SkinCtrlEntry, kSkinCtrlCount> table = BuildCtrlTable();
    return table;
}

// FindSkinWindow uses the window number as an index into this table, so the entries for 0 to 12
// must stay in this order. A new window needs its entry at the index equal to its number.
std::array<SkinWindowEntry, kSkinWindowCount>& WindowTable() {
    static std::array<SkinWindowEntry, kSkinWindowCount> table{{
        {0, L"OrvanceUI_Main.xml"},
        {1, L"OrvanceUI_Uping.xml"},
        {2, L"OrvanceUI_Repair.xml"},
        {3, L"OrvanceUI_Install1.xml"},
        {4, L"OrvanceUI_Install2.xml"},
        {5, L"OrvanceUI_Install3.xml"},
        {6, L"OrvanceUI_MsgBox.xml"},
        {7, L"OrvanceUI_Register.xml"},
        {8, L"OrvanceUI_RegisterWnd.xml"},
        {9, L"OrvanceUI_RegisterWndWithoutIDNO.xml"},
        {10, L"OrvanceUI_Favorite.xml"},
        {11, L"OrvanceUI_RecentWeb.xml"},
        {12, L"OrvanceUI_Login.xml"},
        {kEndWindow, L""},  // no layout and no control rows; its number is 14, not 13
    }};
    return table;
}

// Points at the caller's array without copying it; null while no layouts are installed.
const WindowLayout* g_InstalledLayouts = nullptr;

// The window's rows with a registered control that has a window and a record in the layout, in table order.
template <typename Visit>
void ForEachPlacedControl(int window, const WindowLayout& layout, Visit visit) {
    // A negative window number turns into a very large unsigned one (-1 becomes 4294967295), which
    // FindSkinWindow refuses.
    SkinWindowEntry* entry = FindSkinWindow(static_cast<uint32_t>(window));
    if (!entry)
        return;
    for (int32_t i = 0; i < entry->ctrlCount; ++i) {
        SkinCtrlEntry& row = entry->firstCtrl[i];
        if (row.uiid.empty())
            continue;
        // Rows are matched to layout records by UIID, so a control the layout does not mention
        // keeps its present size and place. A control whose window does not exist yet is skipped
        // as well, and needs another call once it has been created.
        const CUIProperty* prop = layout.Find(row.uiid);
        if (!prop || !row.ctrl || !row.ctrl->GetHwnd())
            continue;
        visit(row, *prop);
    }
}

} // namespace

std::span<SkinWindowEntry, kSkinWindowCount> SkinWindowTable() {
    return WindowTable();
}

std::span<SkinCtrlEntry, kSkinCtrlCount> SkinCtrlTable() {
    return CtrlTable();
}

// Finds the window's run of rows by scanning the control table, then keeps the result in the entry
// so that later calls return at once. Window 1, for example, starts at row 24 after the 24 rows of
// window 0, and row 35 is the first of window 2, which gives a count of 11. A number in range
// without rows, such as 13, still returns its entry, but with no run, so callers must look at
// ctrlCount.
SkinWindowEntry* FindSkinWindow(uint32_t window) {
    if (window >= static_cast<uint32_t>(kSkinWindowCount))
        return nullptr;
    SkinWindowEntry& entry = WindowTable()[window];
    if (entry.firstCtrl && entry.ctrlCount != 0)
        return &entry;
    // The rows of one window stand together: the run starts at the first matching row and ends at the first
    // row of another window (or at the table's end).
    auto& rows = CtrlTable();
    int start = -1;
    for (int i = 0; i < kSkinCtrlCount; ++i) {
        const bool match = rows[i].window == static_cast<int32_t>(window);
        if (start < 0 && match) {
            start = i;
        } else if (start >= 0 && !match) {
            entry.firstCtrl = &rows[start];
            entry.ctrlCount = i - start;
            return &entry;
        }
    }
    if (start >= 0) {
        entry.firstCtrl = &rows[start];
        entry.ctrlCount = kSkinCtrlCount - start;
    }
    return &entry;
}

// Stores the raw pointer in the row with exactly this UIID. Passing null empties the row again,
// which has to happen before a registered control is destroyed, because the layout functions call
// through the pointer. A UIID that the window does not have changes no row, though a non-null
// control still receives its id.
void RegisterSkinControl(int window, const std::string& uiid, SkinControl* ctrl) {
    if (ctrl)
        ctrl->SetUIID(uiid);
    // The id is set before this lookup, so the control gets it even when the window is unknown.
    SkinWindowEntry* entry = FindSkinWindow(static_cast<uint32_t>(window));
    if (!entry || entry->ctrlCount < 1)
        return;
    for (int32_t i = 0; i < entry->ctrlCount; ++i) {
        SkinCtrlEntry& row = entry->firstCtrl[i];
        if (row.uiid == uiid) {
            row.ctrl = ctrl;
            return;
        }
    }
}

// Gives each placed control its caption style, images and size, but not its position. Controls
// created later are not remembered, so the call belongs after registration and window creation.
void ApplySkinLayout(int window, const WindowLayout& layout) {
    ForEachPlacedControl(window, layout, [](SkinCtrlEntry& row, const CUIProperty& prop) {
        // These kinds get neither images nor a size from here; MoveSkinControls still positions
        // the scroll bars.
        if (row.kind == kSkinScrollBarH || row.kind == kSkinScrollBarV || row.kind == kSkinSelfLoaded)
            return;
        SkinControl& ctrl = *row.ctrl;
        // The style has to be set before LoadImages, as SkinControl requires.
        ctrl.SetCaptionStyle(prop.Caption);
        if (prop.ImageID != 0)
            ctrl.LoadImages(prop.ImageID);
        // The layout's size counts when there is no image to measure or when the control insists
        // on it. With ImageID 0 and a size of 90 by 26 the control becomes 90 by 26; with an image
        // and UseLayoutSize false those two numbers are ignored and the image decides.
        if (prop.ImageID == 0 || ctrl.UseLayoutSize()) {
            ctrl.SetWidth(prop.SizeX);
            ctrl.SetHeight(prop.SizeY);
            // SetWidth and SetHeight only store their values; this call passes both to the window
            // in one step.
            ctrl.ApplySize();
        } else {
            ctrl.SizeToImage();
        }
    });
}

// Positions come straight from the layout, as points in the parent's client area. No images are
// loaded and no sizes change, so this can be repeated on its own, for instance after the parent
// has been rearranged. Only self-loaded controls are left where they are.
void MoveSkinControls(int window, const WindowLayout& layout) {
    ForEachPlacedControl(window, layout, [](SkinCtrlEntry& row, const CUIProperty& prop) {
        if (row.kind != kSkinSelfLoaded)
            row.ctrl->MoveWindowTo(prop.PosX, prop.PosY);
    });
}

// Uses the installed layouts; does nothing while none are installed or when the number is out of
// range.
void ApplySkinLayout(int window) {
    if (const WindowLayout* layout = LoadedSkinLayout(window))
        ApplySkinLayout(window, *layout);
}

void MoveSkinControls(int window) {
    if (const WindowLayout* layout = LoadedSkinLayout(window))
        MoveSkinControls(window, *layout);
}

// Only the address is kept, so the array must stay alive and in place until ClearSkinLayouts or
// the next call. The fixed extent of the span guarantees one layout per table index, which the
// range check in LoadedSkinLayout relies on.
void SetSkinLayouts(std::span<const WindowLayout, kSkinWindowCount> layouts) {
    g_InstalledLayouts = layouts.data();
}

// To be called before the installed array is destroyed; from then on the overloads that take only
// a window number do nothing.
void ClearSkinLayouts() {
    g_InstalledLayouts = nullptr;
}

// The window number is the index into the installed array, in the same order as the window table.
// The result points into that array and is valid only as long as the array is.
const WindowLayout* LoadedSkinLayout(int window) {
    if (!g_InstalledLayouts || window < 0 || window >= kSkinWindowCount)
        return nullptr;
    return &g_InstalledLayouts[window];
}
