/*
 * Builds the templates of the launcher's three windows in code and puts them into the dialog
 * registry under their window ids. Each builder fills a DialogTemplate with style, size and, for
 * two of them, a font and a table of child controls, whose positions are first converted from
 * dialog units to pixels. The registration at the end asks the registry before each builder runs,
 * so it can be called more than once, and it has to run before a window is created from one of
 * these ids.
 */
#include "windows/WindowTemplates.h"

#include "platform/gui/controls/ComboBox.h"
#include "platform/gui/controls/TreeCtrl.h"
#include "platform/gui/window/Dialog.h"
#include "windows/WindowIds.h"

namespace {

// Template sizes are in dialog units of the template font; the skin layout resizes and moves everything, so a
// fixed conversion for the 9 pt font is enough.
RECT Units(int x, int y, int width, int height) {
    // The product is taken before the division, so only the final pixel value is cut down to a
    // whole number: a 70 by 14 button becomes 105 by 22 pixels, since 14 * 13 / 8 is 22.75.
    // Dividing first would turn 13 / 8 into 1.
    return MakeRect(x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8);
}

SIZE UnitSize(int width, int height) {
    return {width * 3 / 2, height * 13 / 8};
}

// The class of the web placeholders: the embedded browser control only parents the web view.
const wchar_t* const kWebPlaceholderClass = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

// The kind of control comes from the class name and its look from the style, so a new control
// needs just one more row in the table. The order of the rows is also the Tab order of the
// controls that have WS_TABSTOP.
DialogTemplate MainDialogTemplate() {
    DialogTemplate main;
    main.style = WS_POPUP | WS_VISIBLE;
    main.size = UnitSize(496, 183);
    main.fontFace = L"宋体";
    main.fontHeight = -12;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    constexpr DWORD kTreeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | 0x8000;
    const struct {
        const wchar_t* cls;
        UINT id;
        const wchar_t* text;
        DWORD style;
    } items[] = {
        {L"Button", wnd::kBtnStartGame, L"开始游戏", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnWebSite, L"官方网站", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnPayMoney, L"元宝充值", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnRepair, L"资源修复", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnRegister, L"注册账户", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnFindPassword, L"找回密码", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnChangePassword, L"修改密码", kChild | WS_TABSTOP},
        // The window's own close and minimise buttons are its title bar's: Tab passes them by.
        {L"Button", wnd::kBtnMainWndClose, L"×", kChild},
        {L"Button", wnd::kBtnMainWndMini, L"－", kChild},
        {L"Button", wnd::kBtnContactUs, L"联系客服", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnRecent, L"最近玩过", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnFavorite, L"收藏夹", kChild | WS_TABSTOP},
        {L"Button", wnd::kBtnBBS, L"论坛", kChild | WS_TABSTOP},
        {L"Button", wnd::kCkbWindowMode, L"窗口模式", kChild | WS_TABSTOP},
        {L"SysTreeView32", wnd::kTreeSvrList, L"", kChild | WS_TABSTOP | kTreeStyle},
        {L"ComboBox", wnd::kCbxSvrList, L"", kChild | WS_TABSTOP | CBS_DROPDOWNLIST},
        {L"ComboBox", wnd::kCbxWndSizeList, L"", kChild | WS_TABSTOP | CBS_DROPDOWNLIST},
        {kWebPlaceholderClass, wnd::kWebIntro, L"", kChild},
        {kWebPlaceholderClass, wnd::kWebRecent, L"", kChild},
        {kWebPlaceholderClass, wnd::kWebFavorite, L"", kChild},
        {L"Static", wnd::kStcCurVersion, L"当前版本", kChild},
    };
    int row = 0;
    for (const auto& item : items) {
        // Controls go into a provisional grid of six columns, 80 units apart, with rows 30 units
        // apart. The close button, at index 7, lands in column 1 of row 1, at x 84 and y 34.
        main.items.push_back({item.cls, item.id, Units(4 + (row % 6) * 80, 4 + (row / 6) * 30, 70, 14), item.style,
                              item.text});
        ++row;
    }
    return main;
}

// This window has no child controls. WS_EX_APPWINDOW gives it the taskbar button.
DialogTemplate BackgroundTemplate() {
    DialogTemplate background;
    background.caption = L"登录器";
    background.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    background.exStyle = WS_EX_APPWINDOW | WS_EX_LAYERED;
    background.size = UnitSize(186, 90);
    return background;
}

// WS_VISIBLE is left out here, unlike in the main dialog, so the window stays hidden after
// creation until it is shown.
DialogTemplate UpdatingTemplate() {
    DialogTemplate updating;
    updating.style = WS_POPUP;
    updating.size = UnitSize(336, 130);
    updating.fontFace = L"MS Shell Dlg";
    updating.fontHeight = -11;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    const struct {
        UINT id;
        const wchar_t* text;
        RECT rect;
    } items[] = {
        {1036, L"", Units(7, 88, 322, 10)},
        {1037, L"", Units(7, 44, 322, 10)},
        {1042, L"正在下载", Units(7, 28, 60, 12)},
        {1040, L"test.txt", Units(70, 28, 259, 12)},
        {wnd::kStcCurFilePct, L"100%", Units(170, 56, 159, 12)},
        {wnd::kStcAllFilePct, L"100%", Units(250, 70, 79, 12)},
        {wnd::kStcAllPrg, L"进度", Units(7, 70, 40, 12)},
        {1041, L"更新阶段:官方资料", Units(7, 6, 200, 14)},
        {wnd::kStcSkipUpdateNotice, L"注意:跳过更新不保证能顺利进入游戏!", Units(7, 104, 322, 12)},
    };
    // All entries are static texts with the same style, which is why the table holds just id, text
    // and rectangle.
    for (const auto& item : items)
        updating.items.push_back({L"Static", item.id, item.rect, kChild, item.text});
    return updating;
}

} // namespace

// Each id is checked on its own, so a template that is already registered is kept while the others
// are still added.
void RegisterLauncherWindowTemplates() {
    if (!FindDialogTemplate(wnd::kTemplateMainDlg))
        RegisterDialogTemplate(wnd::kTemplateMainDlg, MainDialogTemplate());
    if (!FindDialogTemplate(wnd::kTemplateBgWnd))
        RegisterDialogTemplate(wnd::kTemplateBgWnd, BackgroundTemplate());
    if (!FindDialogTemplate(wnd::kTemplateUpdatingDlg))
        RegisterDialogTemplate(wnd::kTemplateUpdatingDlg, UpdatingTemplate());
}
