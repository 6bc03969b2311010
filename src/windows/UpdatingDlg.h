#pragma once
// The progress dialog: a colour-keyed layered dialog over the main dialog that shows what the update engine
// does (stage, status, current file with its bar and sizes, overall bar). The engine drives it only through
// posted messages 0x50F to 0x514; it never calls the engine. A 300 ms timer keeps it hidden while the main
// window is minimised or in the tray, and shown again afterwards when the engine wants it shown.
#include "platform/gui/window/Dialog.h"
#include "ui/GdiPlusBmp.h"
#include "ui/GdipProgress.h"
#include "ui/GdipStatic.h"
#include "ui/PreparedBackground.h"

#include <cstdint>
#include <memory>

class CUpdatingDlg : public CDialog {
public:
    CUpdatingDlg();
    ~CUpdatingDlg() override;

    // Moves the dialog to its offset from the owner's top-left corner (raised to the top), or centres it on
    // the owner when the layout gives no offset. Nothing without an owner.
    void FollowOwner();

    CGdipProgress m_PrgCurFile;
    CGdipProgress m_PrgAllFile;
    CGdipStatic m_StcDLStatus;
    CGdipStatic m_StcDLCurFileName;
    CGdipStatic m_StcUpStage;
    CGdipStatic m_StcCurFilePct;
    CGdipStatic m_StcAllFilePct;
    CGdipStatic m_StcAllPrg;
    CGdipStatic m_StcSkipUpdateNotice;

    CWnd* m_pOwner = nullptr;
    std::unique_ptr<CGdiPlusBmp> m_pBgImage;
    int32_t m_BgImageId = 0;
    // The background image drawn once at the client size; erasing copies it.
    PreparedBackground m_BgDC;
    bool m_bWantVisible = true;
    bool m_bShowSizes = true;
    int32_t m_OffsetX = 0;
    int32_t m_OffsetY = 0;

    // A bar's bounds and position as the engine gave them: 64-bit, so files above 4 GiB show right. The bar
    // control gets them scaled down to its own range.
    struct BarBounds {
        int64_t lower = 0;
        int64_t upper = 0;
        int64_t pos = 0;
    };
    const BarBounds& Bounds(int barId) const { return barId == 1037 ? m_FileBar : m_AllBar; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

private:
    void OnText(int controlId, std::unique_ptr<std::wstring> text);
    void OnRange(int barId, int64_t range);
    void OnPos(int barId, int64_t pos);
    void OnShow(int show);
    void OnFollowTimer();
    void PushBar(CGdipProgress& bar, const BarBounds& bounds);
    void InitLayout();
    LRESULT OnEraseBkgnd(WPARAM hdc);
    // Shows the background window's image again at full opacity when it is restored for this dialog.
    static void RepaintBackgroundWindow(CWnd& background);
    // The width of a text in the dialog's font, in pixels.
    int MeasureText(const std::wstring& text);

    BarBounds m_FileBar;
    BarBounds m_AllBar;
};
