#include "platform/gui/window/Shell.h"

#include <algorithm>
#include <mutex>

namespace {

struct HotKey {
    HWND window;
    int id;
    UINT modifiers;
    UINT key;
};

struct ShellState {
    std::mutex lock;
    HWND clipboardOwner = nullptr;
    bool clipboardOpen = false;
    std::optional<std::wstring> clipboardText;
    std::vector<HWND> clipboardListeners;
    std::vector<gui::TrayIcon> trayIcons;
    std::vector<HotKey> hotKeys;
};

ShellState& State() {
    static auto* state = new ShellState;
    return *state;
}

} // namespace

BOOL OpenClipboard(HWND owner) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    if (s.clipboardOpen)
        return FALSE;
    s.clipboardOpen = true;
    s.clipboardOwner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    auto& s = State();
    std::lock_guard guard(s.lock);
    return std::exchange(s.clipboardOpen, false) ? TRUE : FALSE;
}

BOOL EmptyClipboard() {
    auto& s = State();
    std::lock_guard guard(s.lock);
    if (!s.clipboardOpen)
        return FALSE;
    s.clipboardText.reset();
    return TRUE;
}

BOOL SetClipboardText(const std::wstring& text) {
    std::vector<HWND> listeners;
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        if (!s.clipboardOpen)
            return FALSE;
        s.clipboardText = text;
        listeners = s.clipboardListeners;
    }
    for (HWND hwnd : listeners)
        ::PostMessageW(hwnd, WM_CLIPBOARDUPDATE, 0, 0);
    return TRUE;
}

std::optional<std::wstring> GetClipboardText() {
    auto& s = State();
    std::lock_guard guard(s.lock);
    return s.clipboardText;
}

BOOL AddClipboardFormatListener(HWND hwnd) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.clipboardListeners.push_back(hwnd);
    return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND hwnd) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    return std::erase(s.clipboardListeners, hwnd) ? TRUE : FALSE;
}

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (!data)
        return FALSE;
    auto& s = State();
    std::lock_guard guard(s.lock);
    auto it = std::find_if(s.trayIcons.begin(), s.trayIcons.end(),
                           [&](const gui::TrayIcon& i) { return i.window == data->hWnd && i.id == data->uID; });
    switch (message) {
    case NIM_ADD:
        if (it != s.trayIcons.end())
            return FALSE;
        s.trayIcons.push_back(gui::TrayIcon{data->hWnd, data->uID, 0, L"", L""});
        it = s.trayIcons.end() - 1;
        break;
    case NIM_MODIFY:
        if (it == s.trayIcons.end())
            return FALSE;
        break;
    case NIM_DELETE:
        if (it == s.trayIcons.end())
            return FALSE;
        s.trayIcons.erase(it);
        return TRUE;
    default:
        return FALSE;
    }
    if (data->uFlags & NIF_MESSAGE)
        it->callbackMessage = data->uCallbackMessage;
    if (data->uFlags & NIF_TIP)
        it->tip = data->szTip;
    if (data->uFlags & NIF_INFO)
        it->info = data->szInfo;
    return TRUE;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT key) {
    if (!IsWindow(hwnd))
        return FALSE;
    auto& s = State();
    std::lock_guard guard(s.lock);
    for (const HotKey& k : s.hotKeys)
        if ((k.modifiers == modifiers && k.key == key) || (k.window == hwnd && k.id == id))
            return FALSE;
    s.hotKeys.push_back(HotKey{hwnd, id, modifiers, key});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    return std::erase_if(s.hotKeys, [&](const HotKey& k) { return k.window == hwnd && k.id == id; }) ? TRUE : FALSE;
}

int GetSystemMetrics(int index) {
    const SIZE screen = gui::ScreenSize();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return screen.cx;
    case SM_CYSCREEN:
        return screen.cy;
    case SM_CYFULLSCREEN:
        return screen.cy - 23;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* data, UINT) {
    if (action == SPI_GETWHEELSCROLLLINES && data) {
        *static_cast<UINT*>(data) = 3;
        return TRUE;
    }
    if (action != SPI_GETWORKAREA || !data)
        return FALSE;
    const SIZE screen = gui::ScreenSize();
    *static_cast<RECT*>(data) = RECT{0, 0, screen.cx, screen.cy};
    return TRUE;
}

namespace gui {

std::vector<TrayIcon> TrayIcons() {
    auto& s = State();
    std::lock_guard guard(s.lock);
    return s.trayIcons;
}

BOOL ClickTrayIcon(HWND window, UINT id, UINT mouseMessage) {
    UINT callback = 0;
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        auto it = std::find_if(s.trayIcons.begin(), s.trayIcons.end(),
                               [&](const TrayIcon& i) { return i.window == window && i.id == id; });
        if (it == s.trayIcons.end())
            return FALSE;
        callback = it->callbackMessage;
    }
    return ::PostMessageW(window, callback, id, static_cast<LPARAM>(mouseMessage));
}

BOOL PressHotKey(UINT modifiers, UINT key) {
    HotKey found{};
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        auto it = std::find_if(s.hotKeys.begin(), s.hotKeys.end(),
                               [&](const HotKey& k) { return k.modifiers == modifiers && k.key == key; });
        if (it == s.hotKeys.end())
            return FALSE;
        found = *it;
    }
    return ::PostMessageW(found.window, WM_HOTKEY, static_cast<WPARAM>(found.id),
                          MAKELPARAM(static_cast<WORD>(modifiers), static_cast<WORD>(key)));
}

} // namespace gui
