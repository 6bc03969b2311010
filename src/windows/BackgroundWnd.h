#pragma once
// What the launcher's background windows share: a layered window that shows a skin image with its per-pixel alpha
// and carries a hosted dialog exactly over itself. It drags from anywhere, moves and sizes the hosted dialog with
// itself, reports its background as erased without painting, and minimises and restores the hosted dialog
// together with itself (the window layer does not take owned windows along).
#include "platform/gui/window/Dialog.h"
#include "ui/GdiPlusBmp.h"

#include <memory>

class CBackgroundWnd : public CDialog {
public:
    std::unique_ptr<CGdiPlusBmp> m_pBgImage;

    CWnd* HostedWindow() const override { return Hosted(); }

protected:
    // `hosted` is the dialog the window carries: a member of the derived window, whose window is made later.
    CBackgroundWnd(UINT templateId, CWnd& hosted, CWnd* parent = nullptr);

    // Makes the image holder and loads the "ImgBackGround" image of skin window `skinWindow` into it; false when
    // the layout has no such image or it does not load (the window is then not to be created).
    bool LoadBackgroundImage(int skinWindow);
    // System commands: minimising and restoring take the hosted dialog along; the rest go to BgWndOnSysCommand.
    virtual void OnSysCommand(UINT command, LPARAM lParam);
    void MinimiseWithHosted();
    void RestoreWithHosted();
    // Runs on WM_DESTROY; the image is released afterwards.
    virtual void OnDestroy() {}
    // The hosted dialog while it has a window, else null.
    CWnd* Hosted() const { return m_hosted.m_hWnd ? &m_hosted : nullptr; }

private:
    CWnd& m_hosted;
};
