#pragma once
// A small borderless pop-up that shows one generated web page beside the main window (the favourites, or the
// recent servers). It draws its skin background, hosts the web view, lets itself be dragged anywhere, hides
// with its close button and hands a fixed set of the main window's private messages on to its owner.
#include "platform/gui/window/Dialog.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipButton.h"
#include "ui/MiniWeb.h"
#include "ui/PreparedBackground.h"

#include <cstdint>
#include <memory>

class CShowRecentDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 716;
    static constexpr int kSkinWindow = 11;
    static constexpr UINT kWebShow = 1129;
    static constexpr UINT kBtnClose = 1132;

    // backgroundImageId: the skin image drawn as the pop-up's background (its size becomes the pop-up's).
    explicit CShowRecentDlg(uint32_t backgroundImageId);
    ~CShowRecentDlg() override;

    // Creates the pop-up hidden, owned by `owner`, centred over it.
    BOOL CreatePopup(CWnd* owner);

    // Whether a message posted to the pop-up (or a window in it) is also posted to the owner: only the owner's
    // private messages that carry no heap payload and end nothing (0x4FC start an update pass, 0x4FD next
    // introduction page). Anything else, a page's own message with a pointer in it or the quit message 0x52C,
    // stays with the pop-up.
    static bool ForwardsToOwner(UINT message);

    CGdipMiniWeb m_WebShow;
    CGdipButton m_BtnClose;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    // Draws the background image at the client size into m_BgDC; nothing without an image.
    void PrepareBackground();
    LRESULT OnEraseBkgnd(WPARAM hdc);
    LRESULT OnNcHitTest();

    uint32_t m_BgImageId;
    PreparedBackground m_BgDC;
    std::unique_ptr<CGdiPlusBmp> m_pBgImage;
};

// Registers the pop-up's template (CreatePopup does it too; registering again changes nothing).
void RegisterShowRecentDlgTemplate();
