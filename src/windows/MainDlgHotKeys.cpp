// The main dialog's three desktop-wide hot keys (Ctrl+Alt+Shift with T, Z and I), the quit message and the
// version box. A hot key that another program holds stays off with a log line; the others still work.
#include "core/files/FileUtil.h"
#include "core/files/ProgramFolder.h"
#include "core/text/Logger.h"
#include "core/text/MaskedTexts.h"
#include "platform/gui/window/Shell.h"
#include "platform/msg/MessageBox.h"
#include "update/LauncherAppState.h"
#include "update/UpdateMessages.h"
#include "windows/OrvanceDlg.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"

#include <cstdlib>
#include <string>

namespace {

constexpr UINT kHotKeyModifiers = MOD_CONTROL | MOD_ALT | MOD_SHIFT;

struct HotKeyEntry {
    int id;
    UINT key;
};
constexpr HotKeyEntry kHotKeys[] = {
    {wnd::kHotKeySwitchList, 'T'},
    {wnd::kHotKeyServerAddress, 'Z'},
    {wnd::kHotKeyVersionBox, 'I'},
};

} // namespace

void COrvanceDlg::RegisterHotKeys() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        LogLine(L"Wayland 桌面不提供全局热键: Ctrl+Alt+Shift+T/Z/I 只在登录器窗口有键盘焦点时可用");
    for (const HotKeyEntry& entry : kHotKeys)
        if (!RegisterHotKey(m_hWnd, entry.id, kHotKeyModifiers, entry.key))
            LogLine(L"热键 Ctrl+Alt+Shift+" + std::wstring(1, static_cast<wchar_t>(entry.key)) +
                    L" 注册失败(可能已被其他程序占用), 其他热键不受影响");
}

void COrvanceDlg::OnHotKey(WPARAM id) {
    switch (id) {
    case wnd::kHotKeySwitchList:
        // Only a list file with test servers has a second list to switch to.
        if (!m_List || m_List->m_ServerLists[1].empty())
            return;
        ReleaseInstanceAndStop();
        m_ListIndex = (m_ListIndex + 1) % 2;
        LogLine(L"热键切换服务器列表: " + std::to_wstring(m_ListIndex));
        PostMessage(kMsgStartUpdate);
        return;
    case wnd::kHotKeyServerAddress: {
        std::string address;
        GetWindowSeams().runServerAddress(this, address);
        return;
    }
    case wnd::kHotKeyVersionBox:
        ShowVersionInfo();
        return;
    default:
        return;
    }
}

void COrvanceDlg::ReleaseInstanceAndStop() {
    if (const auto& closeInstanceMutex = GetLauncherAppState().closeInstanceMutex)
        closeInstanceMutex();
    m_UpdateMgr.Stop();
}

void COrvanceDlg::ShowVersionInfo() {
    if (m_bVersionBoxShown)
        return;
    m_bVersionBoxShown = true;
    GetWindowSeams().showVersionBox(this);
    m_bVersionBoxShown = false;
}

void COrvanceDlg::OnQuitLauncher() {
    LogLine(L"收到退出登录器消息");
    ReleaseInstanceAndStop();
    if (m_bStartRequested) {
        // The next run updates these again. Each goes as a file or folder of the program folder itself: a
        // symbolic link in their place is removed as a link, never followed.
        const std::wstring folder = GetProgramFolder();
        CFilePathMgr::RemoveDirOrFile(folder + L"/vkr_ver.dat", true, {});
        for (const wchar_t* name : {L"DB", L"Font", L"extra"})
            CFilePathMgr::RemoveDirOrFile(folder + L"/" + name, false, {});
        LogLine(L"已删除版本列表与 DB、Font、extra 文件夹");
    } else {
        MessageBox(m_hWnd, UnmaskWide(kMaskedQuitNotice), L"登录器", MB_OK);
    }
    // The log lines before the exit still reach the file: the tests' own end of the process reads them here.
    FlushLog();
    GetWindowSeams().endProcess(-1);
}
