#include "platform/gui/window/Shell.h"

#include "platform/gui/window/Desktop.h"
#include "platform/gui/window/Input.h"
#include "platform/msg/Payload.h"
#include "platform/os/DebugOutput.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

// Within the list both the pair of window and id and the pair of modifiers and key are unique;
// RegisterHotKey refuses a clash on either.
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
    // No value means nothing is stored, which differs from a stored empty string.
    std::optional<std::wstring> clipboardText;
    std::vector<HWND> clipboardListeners;
    std::optional<std::wstring> primaryText;
    std::vector<gui::TrayIcon> trayIcons;
    std::vector<HotKey> hotKeys;
    std::shared_ptr<gui::Desktop> desktop;
    // This flag and the next count only while no desktop is installed; otherwise the desktop is
    // asked.
    bool modelTrayHost = true;
    bool modelWindowManager = true;
};

// Allocated once and never freed, so code that still runs during static destruction finds a live
// mutex and live lists.
ShellState& State() {
    static auto* state = new ShellState;
    return *state;
}

} // namespace

// A second open fails until CloseClipboard, even for the same owner.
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
    // The exchange hands back the old flag, so closing a clipboard that is not open returns FALSE.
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

// Works only between OpenClipboard and CloseClipboard. The listeners are copied under the lock so
// that the posts can go out after it is released.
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
    // The desktop hears of the text before the listeners do, so one that reads the clipboard on
    // WM_CLIPBOARDUPDATE asks a desktop that has already been told.
    if (auto desktop = gui::GetDesktop())
        desktop->OwnSelection(gui::Selection::Clipboard, text);
    for (HWND hwnd : listeners)
        ::PostMessageW(hwnd, WM_CLIPBOARDUPDATE, 0, 0);
    return TRUE;
}

// An installed desktop has the last word: when it has no text the result is empty, with no fall
// back to the model's copy.
std::optional<std::wstring> GetClipboardText() {
    if (auto desktop = gui::GetDesktop())
        return desktop->SelectionText(gui::Selection::Clipboard);
    auto& s = State();
    std::lock_guard guard(s.lock);
    return s.clipboardText;
}

// Unlike the clipboard, this selection needs no open and sends no notice to the listeners.
void SetPrimarySelectionText(const std::wstring& text) {
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        s.primaryText = text;
    }
    if (auto desktop = gui::GetDesktop())
        desktop->OwnSelection(gui::Selection::Primary, text);
}

std::optional<std::wstring> GetPrimarySelectionText() {
    if (auto desktop = gui::GetDesktop())
        return desktop->SelectionText(gui::Selection::Primary);
    auto& s = State();
    std::lock_guard guard(s.lock);
    return s.primaryText;
}

BOOL AddClipboardFormatListener(HWND hwnd) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    // A window added twice gets two notices for each change; RemoveClipboardFormatListener takes
    // out both entries at once.
    s.clipboardListeners.push_back(hwnd);
    return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND hwnd) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    return std::erase(s.clipboardListeners, hwnd) ? TRUE : FALSE;
}

namespace {

// The result is borrowed from the bitmap behind the handle, so it must not be freed or kept beyond
// it. Null stands for no icon, or a handle with no bitmap or pixels.
const gui::Bitmap* IconPixels(HANDLE icon) {
    const gui::GdiBitmap* bitmap = icon ? gui::BitmapFromHandle(static_cast<HBITMAP>(icon)) : nullptr;
    return bitmap ? bitmap->pixels.get() : nullptr;
}

// A balloon shows at least 10 and at most 30 seconds, whatever time the record asks for.
unsigned BalloonTimeoutMs(UINT asked) {
    // For example, 5000 becomes 10000, 15000 stays and 60000 becomes 30000.
    return std::clamp<unsigned>(asked, 10000, 30000);
}

// Carries a tray change out on the desktop (outside the model's lock: the desktop talks to the X server).
BOOL TrayOnDesktop(gui::Desktop& desktop, DWORD message, const NOTIFYICONDATAW& data) {
    switch (message) {
    case NIM_ADD:
        // A refused add is reported before any balloon is tried, and the caller then takes the
        // icon out of the model again.
        if (!desktop.AddTrayIcon(data.hWnd, data.uID, IconPixels(data.hIcon)))
            return FALSE;
        break;
    case NIM_MODIFY:
        if (data.uFlags & NIF_ICON)
            desktop.SetTrayIconImage(data.hWnd, data.uID, IconPixels(data.hIcon));
        break;
    case NIM_DELETE:
        desktop.RemoveTrayIcon(data.hWnd, data.uID);
        // Returns here so that a balloon is not asked for on an icon just removed.
        return TRUE;
    default:
        return FALSE;
    }
    // A balloon that cannot be shown is only logged: the icon change itself has succeeded, so the
    // result stays TRUE.
    if ((data.uFlags & NIF_INFO) && data.szInfo[0] &&
        !desktop.ShowTrayBalloon(data.hWnd, data.uID, data.szInfoTitle, data.szInfo, BalloonTimeoutMs(data.uTimeout)))
        OutputDebugStringW(L"tray: no tray host shows the message \"" + std::wstring(data.szInfo) + L"\"\n");
    return TRUE;
}

} // namespace

// The model changes first and the desktop follows, outside the lock. A change the model refuses
// never reaches the desktop.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (!data)
        return FALSE;
    auto& s = State();
    std::shared_ptr<gui::Desktop> desktop;
    {
        std::lock_guard guard(s.lock);
        // The copied pointer keeps this desktop alive should SetDesktop replace it after the lock
        // is released.
        desktop = s.desktop;
        auto it = std::find_if(s.trayIcons.begin(), s.trayIcons.end(),
                               [&](const gui::TrayIcon& i) { return i.window == data->hWnd && i.id == data->uID; });
        switch (message) {
        case NIM_ADD:
            if (it != s.trayIcons.end() || (!desktop && !s.modelTrayHost))
                return FALSE;
            s.trayIcons.push_back(gui::TrayIcon{data->hWnd, data->uID, 0, L"", L""});
            // Growing the vector may move its storage, so the iterator is taken anew for the field
            // updates below.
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
            break;
        default:
            return FALSE;
        }
        // After a delete the iterator is no longer valid and must not be touched. Fields without
        // their flag keep their old value.
        if (message != NIM_DELETE) {
            if (data->uFlags & NIF_MESSAGE)
                it->callbackMessage = data->uCallbackMessage;
            if (data->uFlags & NIF_TIP)
                it->tip = data->szTip;
            if (data->uFlags & NIF_INFO)
                it->info = data->szInfo;
        }
    }
    if (!desktop || TrayOnDesktop(*desktop, message, *data))
        return TRUE;
    if (message == NIM_ADD) {
        // Not docked: the model must not keep an icon nobody can click.
        std::lock_guard guard(s.lock);
        // Found again by window and id, since the list may have changed while the lock was
        // released.
        std::erase_if(s.trayIcons, [&](const gui::TrayIcon& i) { return i.window == data->hWnd && i.id == data->uID; });
    }
    return FALSE;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT key) {
    if (!IsWindow(hwnd))
        return FALSE;
    auto& s = State();
    std::shared_ptr<gui::Desktop> desktop;
    std::vector<HotKey> dropped;
    {
        std::lock_guard guard(s.lock);
        // Keys of windows that are gone went with their windows.
        std::erase_if(s.hotKeys, [&](const HotKey& k) {
            if (IsWindow(k.window))
                return false;
            // Collected here so that the desktop can be asked to let go of them after the lock is
            // released.
            dropped.push_back(k);
            return true;
        });
        desktop = s.desktop;
    }
    // A dropped combination equal to the one being registered keeps its grab, as the same keys are
    // asked for again below.
    for (const HotKey& k : dropped)
        if (desktop && !(k.modifiers == modifiers && k.key == key))
            desktop->UngrabHotKey(k.modifiers, k.key);
    {
        std::lock_guard guard(s.lock);
        // If a window holds Ctrl+K as id 1, another window cannot take Ctrl+K, and the first
        // cannot reuse id 1 for Ctrl+L before unregistering it.
        for (const HotKey& k : s.hotKeys)
            if ((k.modifiers == modifiers && k.key == key) || (k.window == hwnd && k.id == id))
                return FALSE;
        // Entered before the grab, so another thread asking for the same keys meanwhile is
        // refused; a failed grab takes the entry out again.
        s.hotKeys.push_back(HotKey{hwnd, id, modifiers, key});
        // Read again because the desktop may have been replaced while the lock was released.
        desktop = s.desktop;
    }
    if (!desktop || desktop->GrabHotKey(modifiers, key))
        return TRUE;
    std::lock_guard guard(s.lock);
    std::erase_if(s.hotKeys, [&](const HotKey& k) { return k.window == hwnd && k.id == id; });
    return FALSE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    auto& s = State();
    std::optional<HotKey> removed;
    std::shared_ptr<gui::Desktop> desktop;
    {
        std::lock_guard guard(s.lock);
        auto it = std::find_if(s.hotKeys.begin(), s.hotKeys.end(),
                               [&](const HotKey& k) { return k.window == hwnd && k.id == id; });
        if (it == s.hotKeys.end())
            return FALSE;
        // Copied before the erase, because the ungrab below needs the combination once the entry
        // is gone.
        removed = *it;
        s.hotKeys.erase(it);
        desktop = s.desktop;
    }
    if (desktop)
        desktop->UngrabHotKey(removed->modifiers, removed->key);
    return TRUE;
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
        // The screen height less the caption height given for SM_CYCAPTION: 1080 gives 1057.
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

// The action decides what `data` must point to: a UINT for the wheel lines, a RECT for the work
// area. Null and other actions give FALSE.
BOOL SystemParametersInfoW(UINT action, UINT, void* data, UINT) {
    if (action == SPI_GETWHEELSCROLLLINES && data) {
        *static_cast<UINT*>(data) = 3;
        return TRUE;
    }
    if (action != SPI_GETWORKAREA || !data)
        return FALSE;
    *static_cast<RECT*>(data) = gui::DesktopWorkArea(gui::CurrentDesktopLayout());
    return TRUE;
}

namespace gui {

// Returns the previous desktop instead of dropping it here, so that if this was the last reference
// its destructor runs outside the lock.
std::shared_ptr<Desktop> SetDesktop(std::shared_ptr<Desktop> desktop) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    return std::exchange(s.desktop, std::move(desktop));
}

std::shared_ptr<Desktop> GetDesktop() {
    auto& s = State();
    std::lock_guard guard(s.lock);
    return s.desktop;
}

namespace {

// What the installed desktop answers; without one, the model's stand-in answer.
bool DesktopSays(bool (Desktop::*ask)(), bool ShellState::*modelAnswer) {
    auto& s = State();
    std::shared_ptr<Desktop> desktop;
    {
        std::lock_guard guard(s.lock);
        if (!s.desktop)
            return s.*modelAnswer;
        desktop = s.desktop;
    }
    // Asked without the lock, so the desktop may call back into this state while it answers.
    return ((*desktop).*ask)();
}

void SetModelAnswer(bool ShellState::*modelAnswer, bool value) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.*modelAnswer = value;
}

} // namespace

bool TrayHostAvailable() {
    return DesktopSays(&Desktop::HasTrayHost, &ShellState::modelTrayHost);
}

void SetModelTrayHost(bool present) {
    SetModelAnswer(&ShellState::modelTrayHost, present);
}

bool MinimisedWindowsReachable() {
    return DesktopSays(&Desktop::HasWindowManager, &ShellState::modelWindowManager);
}

void SetModelWindowManager(bool present) {
    SetModelAnswer(&ShellState::modelWindowManager, present);
}

// A copy, so later tray changes do not show in it.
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
    // The window gets its own callback message with the icon's id in wParam and the mouse message
    // in lParam.
    return ::PostMessageW(window, callback, id, static_cast<LPARAM>(mouseMessage));
}

// Models an icon that goes without its window asking: the entry is removed first, so by the time
// the window handles WM_GUI_TRAYGONE it can add the icon again.
BOOL LoseTrayIcon(HWND window, UINT id) {
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        if (std::erase_if(s.trayIcons, [&](const TrayIcon& i) { return i.window == window && i.id == id; }) == 0)
            return FALSE;
    }
    return ::PostMessageW(window, WM_GUI_TRAYGONE, id, 0);
}

namespace {

// Returns a copy that stays usable after the lock is released; at most one entry can match.
std::optional<HotKey> FindHotKey(UINT modifiers, UINT key) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    auto it = std::find_if(s.hotKeys.begin(), s.hotKeys.end(),
                           [&](const HotKey& k) { return k.modifiers == modifiers && k.key == key; });
    return it == s.hotKeys.end() ? std::nullopt : std::optional<HotKey>(*it);
}

} // namespace

BOOL PressHotKey(UINT modifiers, UINT key) {
    const std::optional<HotKey> found = FindHotKey(modifiers, key);
    if (!found)
        return FALSE;
    // Keys typed before the press reach their window in two steps (the input event, then the key message to the
    // window with the focus); the press takes the same two, so it never overtakes them.
    InputEvent press;
    press.kind = InputEvent::Kind::HotKey;
    press.key = key;
    press.modifiers = modifiers;
    // The event travels as an owned payload of the message, addressed to the window that
    // registered the key.
    return platform::PostWithPayload(found->window, WM_GUI_INPUT, 0, std::make_unique<InputEvent>(press));
}

BOOL PostHotKey(UINT modifiers, UINT key) {
    // Looked up anew, so a key unregistered since its press was queued posts nothing.
    const std::optional<HotKey> found = FindHotKey(modifiers, key);
    if (!found)
        return FALSE;
    // The modifiers go in the low word and the key in the high word: modifiers 2 with key 0x46
    // make 0x00460002.
    return ::PostMessageW(found->window, WM_HOTKEY, static_cast<WPARAM>(found->id),
                          MAKELPARAM(static_cast<WORD>(modifiers), static_cast<WORD>(key)));
}

} // namespace gui
