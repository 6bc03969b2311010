/*
 * Paints an optional picture behind the text and replaces the wheel handling with steps of whole
 * lines. The erase handler and SizeToImage both depend on the holder that LoadImages leaves, which
 * is null after a failed load.
 */
#include "ui/GdipRichEdit.h"

#include "platform/gui/controls/ScrollBar.h"
#include "platform/gui/window/Shell.h"
#include "ui/SkinImage.h"

#include <algorithm>

CGdipRichEdit::CGdipRichEdit() {
    // If the query fails, m_WheelLines keeps its initial 3.
    UINT lines = 3;
    if (SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
        m_WheelLines = static_cast<int>(lines);
    m_map.On(WM_ERASEBKGND, [this](WPARAM wParam, LPARAM) {
        if (m_pImage && m_pImage->HasBitmap())
            if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
                if (auto canvas = dc->Canvas())
                    canvas->DrawImage(*m_pImage->m_pBitmap, MakeRect(0, 0, m_Width, m_Height),
                                      MakeRect(0, 0, m_pImage->Width(), m_pImage->Height()), gui::Sampling::Smooth);
        // Reports the background as erased even without a picture, so no default erasing follows.
        return 1;
    });
    m_map.On(WM_MOUSEWHEEL, [this](WPARAM wParam, LPARAM) {
        const int first = GetFirstVisibleLine();
        const int distance = static_cast<short>(HIWORD(wParam));
        // Towards the player (a negative distance) shows later lines.
        const int target = std::clamp(distance < 0 ? first + m_WheelLines : first - m_WheelLines, 0, GetLineCount());
        // The edit's own wheel handling is not run as well: it would scroll a second time.
        LineScroll(target - first);
        return 0;
    });
}

CGdipRichEdit::~CGdipRichEdit() {
    DestroyWindow();
}

void CGdipRichEdit::PreSubclassWindow() {
    AttachHwnd(m_hWnd);
    m_bMultiLine = (GetStyle() & ES_MULTILINE) != 0;
}

bool CGdipRichEdit::LoadImages(int imageId) {
    m_pImage = std::make_unique<CGdiPlusBmp>();
    if (LoadSkinImage(m_pImage.get(), static_cast<uint32_t>(imageId)))
        return true;
    m_pImage.reset();
    return false;
}

void CGdipRichEdit::SizeToImage() {
    if (!m_pImage)
        return;
    m_Width = m_pImage->Width();
    m_Height = m_pImage->Height();
    ApplySize();
}

void CGdipRichEdit::AppendLine(const std::wstring& text) {
    if (!m_hWnd)
        return;
    SetSel(-1, -1);
    // FALSE keeps the added line out of the undo buffer.
    ReplaceSel(text + L"\r\n", FALSE);
    if (m_bAutoScroll)
        SendMessage(WM_VSCROLL, SB_BOTTOM);
}
