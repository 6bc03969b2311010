/*
 * Shows the progress of an update in a layered pop-up that stays with the main window. The update
 * messages arrive through the message map and end in OnText, OnRange, OnPos and OnShow. The true
 * 64-bit bounds and position of both bars live in m_FileBar and m_AllBar, and PushBar copies them,
 * scaled, into the 32-bit bar controls. OnShow also switches the main window's controls off and
 * on, and records the wanted visibility that the follow timer restores after the main window was
 * minimised or hidden.
 */
#include "windows/UpdatingDlg.h"

#include "core/text/Logger.h"
#include "platform/msg/Payload.h"
#include "platform/os/DebugOutput.h"
#include "ui/LayeredWindow.h"
#include "ui/LayoutFile.h"
#include "ui/SkinImage.h"
#include "ui/SkinTables.h"
#include "update/UpdateMessages.h"
#include "windows/BackgroundWnd.h"
#include "windows/ProgressText.h"
#include "windows/WindowIds.h"

#include <algorithm>
#include <climits>

namespace {

// A COLORREF holds its bytes as blue, green, red from the top, so 0x50C832 is red 50, green 200,
// blue 80, and 0x00A2FF is an orange, not a blue.
constexpr COLORREF kBarTextColour = 0x50C832;
constexpr COLORREF kLineColour = 0xABCEFF;
constexpr COLORREF kPercentColour = 0x00A2FF;
constexpr COLORREF kNoticeColour = 0x0300B2;
constexpr UINT kPercentFormat = 0x26; // single line, centred vertically, right-aligned

bool StartsWithHttpIgnoringCase(const std::wstring& text) {
    if (text.size() < 5)
        return false;
    std::wstring head = text.substr(0, 5);
    std::transform(head.begin(), head.end(), head.begin(), [](wchar_t c) { return std::towlower(c); });
    return head == L"http:";
}

} // namespace

CUpdatingDlg::CUpdatingDlg() : CDialog(wnd::kTemplateUpdatingDlg) {
    // The text travels as a heap string in lParam. TakePayload hands it over as a unique_ptr, so
    // it is freed here even when OnText ignores it.
    m_map.On(kMsgProgressText, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnText(static_cast<int>(wParam), platform::TakePayload<std::wstring>(lParam));
        return 0;
    });
    m_map.On(kMsgBarRange, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnRange(static_cast<int>(wParam), static_cast<int64_t>(lParam));
        return 0;
    });
    m_map.On(kMsgBarPos, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnPos(static_cast<int>(wParam), static_cast<int64_t>(lParam));
        return 0;
    });
    m_map.On(wnd::kMsgProgressIgnored, [](WPARAM, LPARAM) -> LRESULT { return 0; });
    m_map.On(kMsgShowProgress, [this](WPARAM wParam, LPARAM) -> LRESULT {
        OnShow(static_cast<int>(wParam));
        return 0;
    });
    // The flag affects only the per-file percentage text, and only from the next position message
    // on.
    m_map.On(kMsgSizeDisplay, [this](WPARAM, LPARAM lParam) -> LRESULT {
        m_bShowSizes = lParam != 0;
        return 0;
    });
    // The shared hit test gets the default answer as its starting point. The point is in screen
    // coordinates, which are negative on a monitor left of or above the primary one; the GET_X and
    // GET_Y macros keep the sign.
    m_map.On(WM_NCHITTEST, [this](WPARAM wParam, LPARAM lParam) {
        return BgWndOnNcHitTest(*this, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                                CDialog::DefWindowProc(WM_NCHITTEST, wParam, lParam));
    });
    m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) { return OnEraseBkgnd(wParam); });
    // A click on the progress raises the background first and the main window second, so that the
    // main window ends up in front of its background.
    m_map.On(WM_LBUTTONUP, [this](WPARAM, LPARAM) -> LRESULT {
        if (m_pOwner && m_pOwner->m_hWnd) {
            if (CWnd* background = m_pOwner->GetOwner())
                background->SetForegroundWindow();
            m_pOwner->SetForegroundWindow();
        }
        return 0;
    });
    m_map.On(WM_TIMER, [this](WPARAM wParam, LPARAM) -> LRESULT {
        if (wParam == wnd::kFollowTimer)
            OnFollowTimer();
        return 0;
    });
    m_map.On(WM_DESTROY, [this](WPARAM wParam, LPARAM lParam) {
        // The skin table keeps no pointers to controls whose windows are gone.
        for (const char* uiid : {"PrgCurFile", "PrgAllFile", "StcDLStatus", "StcDLCurFileName", "StcUpStage",
                                 "StcCurFilePct", "StcAllFilePct", "StcAllPrg", "StcSkipUpdateNotice"})
            RegisterSkinControl(wnd::kSkinUpdating, uiid, nullptr);
        const LRESULT result = CDialog::DefWindowProc(WM_DESTROY, wParam, lParam);
        m_pBgImage.reset();
        return result;
    });
}

// The window must go while the members still exist: the WM_DESTROY handler captures `this` and
// uses the background image.
CUpdatingDlg::~CUpdatingDlg() {
    DestroyWindow();
}

void CUpdatingDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Control(dx, kBarFile, m_PrgCurFile);
    DDX_Control(dx, kBarOverall, m_PrgAllFile);
    DDX_Control(dx, kLineStatus, m_StcDLStatus);
    DDX_Control(dx, kLineFile, m_StcDLCurFileName);
    DDX_Control(dx, kLineStage, m_StcUpStage);
    DDX_Control(dx, wnd::kStcCurFilePct, m_StcCurFilePct);
    DDX_Control(dx, wnd::kStcAllFilePct, m_StcAllFilePct);
    DDX_Control(dx, wnd::kStcAllPrg, m_StcAllPrg);
    DDX_Control(dx, wnd::kStcSkipUpdateNotice, m_StcSkipUpdateNotice);
}

BOOL CUpdatingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pOwner = m_pParentWnd;
    // The main window and its background come back first when they were hidden, so the progress shows over them.
    if (m_pOwner && m_pOwner->m_hWnd) {
        CWnd* background = m_pOwner->GetOwner();
        if (!m_pOwner->IsWindowVisible() || (background && !background->IsWindowVisible())) {
            if (background) {
                background->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
                RepaintBackgroundWindow(*background);
                background->CenterWindow();
                background->ShowWindow(SW_SHOW);
            }
            MakeWindowLayered(m_pOwner);
            m_pOwner->CenterWindow(background);
            m_pOwner->ShowWindow(SW_SHOW);
        }
        // The order background, main window, progress leaves the progress in front of both.
        if (background)
            background->SetForegroundWindow();
        m_pOwner->SetForegroundWindow();
    }
    SetForegroundWindow();
    MakeWindowLayered(this);

    m_pBgImage = std::make_unique<CGdiPlusBmp>();
    const WindowLayout* layout = LoadedSkinLayout(wnd::kSkinUpdating);
    const CUIProperty* background = layout ? layout->Find("ImgBackGround") : nullptr;
    // An image id of 0 counts as no image. The dialog then keeps its template size, and the owner
    // offset is not taken from the layout.
    if (background && background->ImageID != 0) {
        m_BgImageId = background->ImageID;
        if (LoadSkinImage(m_pBgImage.get(), static_cast<uint32_t>(m_BgImageId))) {
            // The size comes first, because FollowOwner places the window by its current size and
            // the background is prepared for the window as sized.
            SetWindowPos(static_cast<HWND>(nullptr), 0, 0, m_pBgImage->Width(), m_pBgImage->Height(),
                         SWP_NOMOVE | SWP_NOZORDER);
            m_OffsetX = layout->PosX;
            m_OffsetY = layout->PosY;
            FollowOwner();
            m_BgDC.Prepare(*this, *m_pBgImage);
        }
    }
    InitLayout();
    UpdateWindow();
    return TRUE;
}

LRESULT CUpdatingDlg::OnEraseBkgnd(WPARAM hdc) {
    return m_BgDC.Erase(*this, hdc);
}

void CUpdatingDlg::RepaintBackgroundWindow(CWnd& background) {
    // A window that comes back from the tray shows its image again at full opacity.
    if (auto* window = dynamic_cast<CBackgroundWnd*>(&background); window && window->m_pBgImage)
        UpdateLayeredBackground(window, window->m_pBgImage.get(), 1.0f);
}

void CUpdatingDlg::InitLayout() {
    // The controls are registered before the layout is applied, because the skin table is how the
    // layout calls below reach them.
    RegisterSkinControl(wnd::kSkinUpdating, "PrgCurFile", &m_PrgCurFile);
    RegisterSkinControl(wnd::kSkinUpdating, "PrgAllFile", &m_PrgAllFile);
    RegisterSkinControl(wnd::kSkinUpdating, "StcDLStatus", &m_StcDLStatus);
    RegisterSkinControl(wnd::kSkinUpdating, "StcDLCurFileName", &m_StcDLCurFileName);
    RegisterSkinControl(wnd::kSkinUpdating, "StcUpStage", &m_StcUpStage);
    RegisterSkinControl(wnd::kSkinUpdating, "StcCurFilePct", &m_StcCurFilePct);
    RegisterSkinControl(wnd::kSkinUpdating, "StcAllFilePct", &m_StcAllFilePct);
    RegisterSkinControl(wnd::kSkinUpdating, "StcAllPrg", &m_StcAllPrg);
    RegisterSkinControl(wnd::kSkinUpdating, "StcSkipUpdateNotice", &m_StcSkipUpdateNotice);
    for (CGdipProgress* bar : {&m_PrgCurFile, &m_PrgAllFile}) {
        bar->m_Lower = bar->m_Upper = bar->m_Pos = 0;
        bar->ShowWindow(SW_SHOW);
    }
    ApplySkinLayout(wnd::kSkinUpdating);
    MoveSkinControls(wnd::kSkinUpdating);

    const WindowLayout* layout = LoadedSkinLayout(wnd::kSkinUpdating);
    for (CGdipProgress* bar : {&m_PrgCurFile, &m_PrgAllFile}) {
        bar->m_bShowNumbers = false;
        bar->m_TextColor = kBarTextColour;
        const CUIProperty* image = layout ? layout->Find("ImgBackGround") : nullptr;
        // A bar takes the background image only when the layout lists both the bar and the image.
        if (layout && layout->Find(bar->m_UIID) && image)
            bar->SetBgImageId(image->ImageID);
    }
    m_PrgCurFile.m_bShowText = true;
    for (CGdipStatic* line : {&m_StcDLStatus, &m_StcDLCurFileName, &m_StcUpStage, &m_StcAllPrg})
        line->m_TextColor = kLineColour;
    // The engine's texts can be longer than their field (a failure's reason, a path over 260 characters): they
    // end in "..." inside it rather than run on, and show '&' as it is.
    for (CGdipStatic* line : {&m_StcDLStatus, &m_StcDLCurFileName, &m_StcUpStage, &m_StcSkipUpdateNotice})
        line->m_Format |= DT_END_ELLIPSIS | DT_NOPREFIX;
    for (CGdipStatic* percent : {&m_StcCurFilePct, &m_StcAllFilePct}) {
        percent->m_TextColor = kPercentColour;
        // The percentages replace the whole format, while the text lines above only add flags to
        // theirs.
        percent->m_Format = kPercentFormat;
    }
    m_StcSkipUpdateNotice.m_TextColor = kNoticeColour;
    for (CGdipStatic* stat : {&m_StcDLStatus, &m_StcDLCurFileName, &m_StcUpStage, &m_StcCurFilePct, &m_StcAllFilePct,
                              &m_StcAllPrg, &m_StcSkipUpdateNotice})
        stat->SetBgImageId(m_BgImageId);
    m_StcAllPrg.m_strText = L"进度";
    Invalidate();
}

// The layout's offset is measured from the owner's top left corner: an owner at x 300 with an
// offset of 20 puts the dialog at 320. An offset of 0 in both directions means centred over the
// owner, not placed at its corner.
void CUpdatingDlg::FollowOwner() {
    if (!m_pOwner || !m_pOwner->m_hWnd || !m_hWnd)
        return;
    if (m_OffsetX != 0 || m_OffsetY != 0) {
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        RECT owner, self;
        m_pOwner->GetWindowRect(&owner);
        GetWindowRect(&self);
        MoveWindow(owner.left + m_OffsetX, owner.top + m_OffsetY, self.Width(), self.Height(), TRUE);
    } else {
        CenterWindow(m_pOwner);
    }
}

// Gives the width in pixels in the dialog's font. The memory DC serves only for measuring; nothing
// is drawn.
int CUpdatingDlg::MeasureText(const std::wstring& text) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(GetFont());
    return dc.GetTextExtent(text).cx;
}

void CUpdatingDlg::OnText(int controlId, std::unique_ptr<std::wstring> text) {
    if (!text)
        return;
    std::wstring line = StripUrlHost(*text);
    CWnd* control = GetDlgItem(controlId);
    if (control) {
        if (controlId == kLineFile) {
            // Only names of up to 260 characters are shortened in the middle to fit the field. A
            // longer one is passed on whole, and the control's end ellipsis cuts it when it is
            // drawn.
            if (line.size() <= 260) {
                RECT r;
                m_StcDLCurFileName.GetClientRect(&r);
                line = CompactPathMiddle(line, r.Width(), [this](const std::wstring& t) { return MeasureText(t); });
                // A web address gets forward slashes throughout once it has been shortened; a file
                // path keeps its backslashes.
                if (StartsWithHttpIgnoringCase(line))
                    std::replace(line.begin(), line.end(), L'\\', L'/');
            }
            m_StcDLCurFileName.m_strText = line;
            m_StcDLCurFileName.Invalidate();
        } else if (auto* stat = dynamic_cast<CGdipStatic*>(control)) {
            stat->m_strText = line;
            stat->Invalidate();
        }
    }
    UpdateWindow();
}

void CUpdatingDlg::PushBar(CGdipProgress& bar, const BarBounds& bounds) {
    // The bar control counts in 32 bits: larger ranges are scaled down by a common factor.
    const int64_t span = std::max<int64_t>(std::abs(bounds.lower), std::abs(bounds.upper));
    // The added 1 makes up for the division rounding down. For an upper bound of 5,000,000,000 the
    // quotient is 2, which would still leave 2,500,000,000, too much for 32 bits; a scale of 3
    // gives 1,666,666,666. All three values share the scale, so the bar keeps its proportion.
    const int64_t scale = span > INT32_MAX ? span / INT32_MAX + 1 : 1;
    bar.m_Lower = static_cast<int32_t>(bounds.lower / scale);
    bar.m_Upper = static_cast<int32_t>(bounds.upper / scale);
    bar.m_Pos = static_cast<int32_t>(bounds.pos / scale);
}

void CUpdatingDlg::OnRange(int barId, int64_t range) {
    if (barId != kBarFile && barId != kBarOverall)
        return;
    BarBounds& bounds = barId == kBarFile ? m_FileBar : m_AllBar;
    // A positive range runs from 0 up to it, a negative one from it up to 0: -50 gives the bounds
    // -50 and 0. Zero gives an empty range.
    if (range <= 0) {
        bounds.lower = range;
        bounds.upper = 0;
    } else {
        bounds.lower = 0;
        bounds.upper = range;
    }
    PushBar(barId == kBarFile ? m_PrgCurFile : m_PrgAllFile, bounds);
    UpdateWindow();
}

void CUpdatingDlg::OnPos(int barId, int64_t pos) {
    if (barId != kBarFile && barId != kBarOverall)
        return;
    const bool fileBar = barId == kBarFile;
    BarBounds& bounds = fileBar ? m_FileBar : m_AllBar;
    CGdipProgress& bar = fileBar ? m_PrgCurFile : m_PrgAllFile;
    CGdipStatic& percent = fileBar ? m_StcCurFilePct : m_StcAllFilePct;
    const int64_t range = bounds.upper - bounds.lower;
    // A position past a positive end counts as the end: 120 of 100 becomes 100. With an upper
    // bound of 0 nothing is clamped.
    if (pos > bounds.upper && bounds.upper > 0)
        pos = bounds.upper;
    if (percent.GetWindowTextLength() != 0 && pos == bounds.pos)
        return;
    // The bar falls back to its lower bound unless the position lies within the bounds, and only a
    // position within them makes the bar visible. The percentage text is still made from the
    // position itself, and its range can be 0.
    bounds.pos = bounds.lower;
    if (bounds.lower <= pos && pos <= bounds.upper) {
        bar.ShowWindow(SW_SHOW);
        bounds.pos = pos;
    }
    PushBar(bar, bounds);
    bar.Invalidate();
    percent.m_strText = fileBar ? FilePercentText(pos, range, m_bShowSizes) : AllFilesPercentText(pos, range);
    percent.Invalidate();
}

// `show` is a ShowWindow command, where 0 hides. Any other value disables the main window's
// controls, and 0 enables them again. Only controls that the loaded layout lists and that have a
// window are touched; self-loaded ones are left alone.
void CUpdatingDlg::OnShow(int show) {
    if (m_pOwner && m_pOwner->m_hWnd) {
        const SkinWindowEntry* window = FindSkinWindow(wnd::kSkinMain);
        const WindowLayout* layout = LoadedSkinLayout(wnd::kSkinMain);
        for (int32_t i = 0; window && layout && i < window->ctrlCount; ++i) {
            const SkinCtrlEntry& row = window->firstCtrl[i];
            if (row.uiid.empty() || !layout->Find(row.uiid) || !row.ctrl || !row.ctrl->GetHwnd() ||
                row.kind == kSkinSelfLoaded)
                continue;
            // While the progress shows, the player can still minimise and close the launcher.
            if (show != 0 && (row.uiid == "BtnMainWndMini" || row.uiid == "BtnMainWndClose"))
                continue;
            if (auto* control = dynamic_cast<CGdipCtrlBase*>(row.ctrl))
                control->SetEnabled(show == 0);
        }
        // The dialog is placed before it is shown, so it does not appear at an old position first.
        if (show != 0)
            FollowOwner();
    }
    m_bWantVisible = show == kSwShow;
    ShowWindow(show);
    // The main window's controls are off while the progress shows: the debug output tells when they are on again.
    OutputDebugStringW(show != 0 ? L"update: the progress shows; the main window's controls are off\n"
                                 : L"update: the progress is put away; the main window's controls are on\n");
}

// While the main window is minimised or hidden, the progress is hidden too, but m_bWantVisible
// stays as OnShow left it. A progress that was showing therefore returns on the first tick after
// the main window is back, and one that was put away stays hidden. The visibility is compared
// first, so an unchanged state causes no ShowWindow call.
void CUpdatingDlg::OnFollowTimer() {
    if (!m_pOwner || !m_pOwner->m_hWnd || (!m_pOwner->IsIconic() && m_pOwner->IsWindowVisible())) {
        if ((IsWindowVisible() != FALSE) != m_bWantVisible)
            ShowWindow(m_bWantVisible ? SW_SHOW : SW_HIDE);
        return;
    }
    if (IsWindowVisible())
        ShowWindow(SW_HIDE);
}
