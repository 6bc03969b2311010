#pragma once
// The clipboard, the tray icons, the hot keys and the system metrics as models inside the process, with the
// messages windows expect: WM_CLIPBOARDUPDATE to listeners, the tray icon's callback message, WM_HOTKEY. When a
// desktop is installed (Desktop.h) each call is also carried out there: the X11 tray, key grabs, CLIPBOARD and
// PRIMARY.
#include "platform/gui/window/Wnd.h"

#include <optional>
#include <string>
#include <vector>

// Clipboard (text only). SetClipboardText and EmptyClipboard need the clipboard open (OpenClipboard). With a
// desktop the text set also goes onto its clipboard (X11: the CLIPBOARD selection, owned while the process runs).
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL SetClipboardText(const std::wstring& text);
// The text on the clipboard; nothing when it holds none. With a desktop, its clipboard's (X11: CLIPBOARD, which
// another program may own).
std::optional<std::wstring> GetClipboardText();
BOOL AddClipboardFormatListener(HWND hwnd);
BOOL RemoveClipboardFormatListener(HWND hwnd);

// The primary selection: the text the player selected last in a field, which a middle click pastes, here or in
// another program. With a desktop it is the desktop's (X11: the PRIMARY selection, which another program may own).
void SetPrimarySelectionText(const std::wstring& text);
// Its text; nothing when it holds none.
std::optional<std::wstring> GetPrimarySelectionText();

// Tray icons.
constexpr DWORD NIM_ADD = 0x0;
constexpr DWORD NIM_MODIFY = 0x1;
constexpr DWORD NIM_DELETE = 0x2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;
constexpr UINT NIF_INFO = 0x10;
constexpr DWORD NIIF_NONE = 0x0;
constexpr DWORD NIIF_INFO = 0x1;
struct NOTIFYICONDATAW {
    DWORD cbSize = sizeof(NOTIFYICONDATAW);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HANDLE hIcon = nullptr; // an HBITMAP (gui::AddBitmap) with the icon's pixels; null: the program's icon
    wchar_t szTip[128] = {};
    wchar_t szInfo[256] = {};
    wchar_t szInfoTitle[64] = {};
    UINT uTimeout = 0;     // NIF_INFO: how long the balloon shows, in ms; held between 10 and 30 seconds
    DWORD dwInfoFlags = 0; // NIF_INFO: the balloon's icon (NIIF_*); the X11 tray's balloons show none
};
// Adds, changes or removes the icon (window, id). FALSE for adding one that exists or changing/removing one that
// does not, and for adding one when the desktop has no tray host (gui::TrayHostAvailable). NIF_INFO shows
// szInfoTitle and szInfo as a balloon at the icon; where no host shows balloons one log line says so.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// Hot keys: modifier bits and a virtual key.
constexpr UINT MOD_ALT = 0x1;
constexpr UINT MOD_CONTROL = 0x2;
constexpr UINT MOD_SHIFT = 0x4;
// FALSE when the combination is taken (by any window of this process, or on the desktop by another program:
// then one log line names the key) or the window does not exist. A press posts WM_HOTKEY (wParam the id,
// lParam the modifiers and the key) to the window.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT key);
BOOL UnregisterHotKey(HWND hwnd, int id);

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
// 0 for an unknown index.
int GetSystemMetrics(int index);
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
// SPI_GETWORKAREA fills a RECT (the desktop work area of WorkArea.h); SPI_GETWHEELSCROLLLINES a UINT (3);
// other actions are refused (FALSE).
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);

namespace gui {

struct TrayIcon {
    HWND window = nullptr;
    UINT id = 0;
    UINT callbackMessage = 0;
    std::wstring tip;
    std::wstring info;
};
std::vector<TrayIcon> TrayIcons();
// What a click on the tray icon does: posts its callback message (wParam the id, lParam the mouse message).
// FALSE when there is no such icon.
BOOL ClickTrayIcon(HWND window, UINT id, UINT mouseMessage);
// The tray went (its panel ended) and took the icon with it: the model forgets it and its window gets
// WM_GUI_TRAYGONE (wParam the id). FALSE when there is no such icon.
BOOL LoseTrayIcon(HWND window, UINT id);
// What pressing the keys does: WM_HOTKEY to the window that registered them, behind the input queued before the
// press (it goes through the input queue, WM_GUI_INPUT). FALSE when no window registered them.
BOOL PressHotKey(UINT modifiers, UINT key);
// The input queue's last step of a press: WM_HOTKEY to the window that registered the keys, now. FALSE when none
// did (any more).
BOOL PostHotKey(UINT modifiers, UINT key);

} // namespace gui
