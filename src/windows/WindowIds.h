#pragma once
// Dialog templates, control ids, skin window numbers and private messages of the launcher's own windows. The
// messages the update engine sends are in update/UpdateMessages.h; the ones here are the windows' own.
#include "platform/msg/Win32Types.h"

namespace wnd {

// Dialog templates.
constexpr UINT kTemplateMainDlg = 102;
constexpr UINT kTemplateBgWnd = 103;
constexpr UINT kTemplateUpdatingDlg = 104;

// Skin windows.
constexpr int kSkinMain = 0;
constexpr int kSkinUpdating = 1;

// Main dialog controls.
constexpr UINT kBtnWebSite = 1025;
constexpr UINT kBtnRepair = 1026;
constexpr UINT kBtnPayMoney = 1027;
constexpr UINT kBtnFindPassword = 1028;
constexpr UINT kBtnRegister = 1029;
constexpr UINT kBtnChangePassword = 1030;
constexpr UINT kBtnStartGame = 1031;
constexpr UINT kBtnMainWndClose = 1032;
constexpr UINT kBtnMainWndMini = 1033;
constexpr UINT kBtnContactUs = 1034;
constexpr UINT kBtnBBS = 1035;
constexpr UINT kBtnRecent = 1127;
constexpr UINT kBtnFavorite = 1128;
constexpr UINT kCkbWindowMode = 1018;
constexpr UINT kCbxWndSizeList = 1019;
constexpr UINT kTreeSvrList = 1020;
constexpr UINT kWebIntro = 1024;
constexpr UINT kWebFavorite = 1090;
constexpr UINT kWebRecent = 1091;
constexpr UINT kStcCurVersion = 1133;
constexpr UINT kCbxSvrList = 1134;

// Progress dialog controls (the bars and lines the engine names are in UpdateMessages.h).
constexpr UINT kStcCurFilePct = 1038;
constexpr UINT kStcAllFilePct = 1039;
constexpr UINT kStcAllPrg = 1043;
constexpr UINT kStcSkipUpdateNotice = 1044;

// Private messages.
constexpr UINT kMsgIntroPage = 0x4FD;   // main dialog: show the next introduction page
constexpr UINT kMsgWebViews = 0x4F7;    // main dialog: start the web engine, once the dialog is shown
constexpr UINT kMsgWebEngineUp = 0x4F6; // main dialog: the web engine has started; make the views
constexpr UINT kMsgTrayNotify = 0x52C;  // background window: the tray icon's mouse message in lParam
constexpr UINT kMsgProgressIgnored = 0x512;
constexpr UINT kMsgQuitLauncher = 0x52C; // main dialog: end the launcher (sent by nothing outside the process)
// kMsgIntroPage's wParam: show the list's page (a list came, or the loading page is ready), or move on to the next
// address because the page shown failed.
constexpr WPARAM kIntroPageShow = 0;
constexpr WPARAM kIntroPageNext = 1;

// Hot keys of the main dialog (Ctrl+Alt+Shift with T, Z, I).
constexpr int kHotKeySwitchList = 150;
constexpr int kHotKeyServerAddress = 151;
constexpr int kHotKeyVersionBox = 152;

// The progress dialog's owner-following timer.
constexpr UINT_PTR kFollowTimer = 1;
constexpr UINT kFollowTimerMs = 300;

// Window properties by which another start finds the running launcher.
inline const HANDLE kInstancePropValue = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(556677));
constexpr const wchar_t* kMarkerProp = L"VKRVudazezore";
inline const HANDLE kMarkerPropValue = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1212));

} // namespace wnd
