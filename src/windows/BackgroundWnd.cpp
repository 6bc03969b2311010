/*
 * Wires a background window's messages so that the dialog it carries follows its moves, sizes,
 * minimising and restoring. The constructor only binds the hosted dialog's reference. The handlers
 * ask Hosted() anew at each message, since that dialog gets its window later and may lose it
 * earlier. Destroying the window runs the derived class's OnDestroy before the image goes.
 */
#include "windows/BackgroundWnd.h"

#include "ui/LayeredWindow.h"
#include "ui/LayoutFile.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"

CBackgroundWnd::CBackgroundWnd(UINT templateId, CWnd& hosted, CWnd* parent)
    : CDialog(templateId, parent), m_hosted(hosted) {
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // OnDestroy runs first so that an override still finds the image in place.
        OnDestroy();
        m_pBgImage.reset();
        return CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
    });
    m_map.On(WM_ERASEBKGND, [](WPARAM, LPARAM) -> LRESULT { return 1; });
    m_map.On(WM_NCHITTEST, [this](WPARAM wParam, LPARAM lParam) {
        return BgWndOnNcHitTest(*this, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                                CDialog::DefWindowProc(WM_NCHITTEST, wParam, lParam));
    });
    m_map.On(WM_MOVE, [this](WPARAM, LPARAM lParam) -> LRESULT {
        BgWndOnMove(Hosted(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    });
    m_map.On(WM_SIZE, [this](WPARAM, LPARAM lParam) -> LRESULT {
        BgWndOnSize(Hosted(), LOWORD(lParam), HIWORD(lParam));
        return 0;
    });
    m_map.On(WM_SYSCOMMAND, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Windows uses the low four bits of the command itself, so they are masked off before
        // comparing: 0xF012 becomes SC_MOVE, 0xF010.
        OnSysCommand(static_cast<UINT>(wParam & 0xFFF0), lParam);
        return 0;
    });
}

bool CBackgroundWnd::LoadBackgroundImage(int skinWindow) {
    // The holder is replaced before the lookup, so after a false return m_pBgImage is an empty
    // holder and not null.
    m_pBgImage = std::make_unique<CGdiPlusBmp>();
    const WindowLayout* layout = LoadedSkinLayout(skinWindow);
    const CUIProperty* background = layout ? layout->Find("ImgBackGround") : nullptr;
    return background && background->ImageID != 0 &&
           LoadSkinImage(m_pBgImage.get(), static_cast<uint32_t>(background->ImageID));
}

void CBackgroundWnd::OnSysCommand(UINT command, LPARAM lParam) {
    if (command == SC_MINIMIZE) {
        MinimiseWithHosted();
        return;
    }
    if (command == SC_RESTORE) {
        RestoreWithHosted();
        return;
    }
    BgWndOnSysCommand(*this, Hosted(), command, lParam,
                      [&] { CDialog::DefWindowProc(WM_SYSCOMMAND, command, lParam); });
}

// The hosted dialog goes first, then this window; without a hosted window only this one is
// minimised.
void CBackgroundWnd::MinimiseWithHosted() {
    if (CWnd* hosted = Hosted()) {
        hosted->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        hosted->ShowWindow(SW_MINIMIZE);
    }
    ShowWindow(SW_MINIMIZE);
}

void CBackgroundWnd::RestoreWithHosted() {
    if (CWnd* hosted = Hosted()) {
        hosted->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        hosted->ShowWindow(SW_RESTORE);
    }
    ShowWindow(SW_RESTORE);
}
