#include "ui/GdipProgress.h"

#include "ui/SkinImage.h"

#include <cstdio>

namespace {

constexpr gui::Argb kOpaqueColourKey = 0xFF050505;

bool HasImage(const std::unique_ptr<CGdiPlusBmp>& holder) {
    return holder && holder->HasBitmap();
}

} // namespace

CGdipProgress::CGdipProgress() {
    m_map.On(WM_PAINT, [this](WPARAM wParam, LPARAM) {
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            PaintBar(*dc);
        return 0;
    });
    m_map.On(WM_ERASEBKGND, [](WPARAM, LPARAM) { return 1; });
    m_map.On(WM_TIMER, [](WPARAM, LPARAM) { return 0; });
}

CGdipProgress::~CGdipProgress() {
    DestroyWindow();
}

void CGdipProgress::PreSubclassWindow() {
    AttachHwnd(m_hWnd);
    ModifyStyle(0, 0x000B, SWP_FRAMECHANGED);
}

bool CGdipProgress::LoadImages(int imageId) {
    m_pFillImage = std::make_unique<CGdiPlusBmp>();
    if (m_bNoBackImage)
        return LoadSkinImage(m_pFillImage.get(), static_cast<uint32_t>(imageId));
    m_pBackImage = std::make_unique<CGdiPlusBmp>();
    const bool back = LoadSkinImage(m_pBackImage.get(), static_cast<uint32_t>(imageId));
    const bool fill = LoadSkinImage(m_pFillImage.get(), static_cast<uint32_t>(imageId) + 1);
    return back && fill;
}

void CGdipProgress::SizeToImage() {
    const CGdiPlusBmp* image = m_pBackImage ? m_pBackImage.get() : m_pFillImage.get();
    if (!image)
        return;
    m_Width = image->Width();
    m_Height = image->Height();
    ApplySize();
}

std::wstring CGdipProgress::BarText() const {
    const double range = static_cast<double>(m_Upper) - m_Lower;
    std::wstring text;
    wchar_t buffer[64];
    if (m_bShowNumbers) {
        if (m_bPercent)
            std::swprintf(buffer, 64, L"%.0f%%", range == 0 ? 0.0 : (m_Pos - static_cast<double>(m_Lower)) / range * 100);
        else
            std::swprintf(buffer, 64, L"%d/%d", m_Pos, static_cast<int>(m_Upper - m_Lower));
        text = buffer;
    }
    if (m_bShowText)
        text = m_strText;
    return text;
}

void CGdipProgress::PaintBar(CDC& dc) {
    if (!m_bVisible)
        return;
    const int W = m_Width;
    const int H = m_Height;
    gui::Bitmap buffer(W, H);
    gui::Canvas canvas(buffer);
    const RECT whole = MakeRect(0, 0, W, H);
    const double range = static_cast<double>(m_Upper) - m_Lower;
    const double fraction = range == 0 ? 0.0 : m_Pos / range;
    // Not clamped: a position past the range gives a fill wider than the bar, which the copy clips.
    const double fillWidth = W * fraction;
    if (m_bKeyFill)
        canvas.FillReplace(whole, kOpaqueColourKey);
    if (m_BgImageId != 0) {
        CDC sliceDc;
        sliceDc.AttachTarget(&buffer, {0, 0}, std::nullopt);
        m_pBgSlice.Paint(sliceDc, m_BgImageId, *this, 3);
    }
    if (HasImage(m_pBackImage))
        canvas.DrawImage(*m_pBackImage->m_pBitmap, whole, MakeRect(0, 0, m_pBackImage->Width(), m_pBackImage->Height()));
    if (HasImage(m_pFillImage)) {
        const gui::Bitmap& fill = *m_pFillImage->m_pBitmap;
        const int shown = fillWidth <= 0 ? 0 : fillWidth >= W ? W : static_cast<int>(fillWidth);
        // The fill is drawn on a copy of the bar as it is so far (key fill, background slice, back image) and
        // its left part copied back: where the rounded ends of the pictures are see-through, what lies behind
        // stays instead of empty pixels.
        auto compose = [&](auto drawFill) {
            const auto second = buffer.Clone();
            gui::Canvas secondCanvas(*second);
            drawFill(secondCanvas);
            canvas.CopyFrom(*second, 0, 0, shown, H, 0, 0);
        };
        if (fill.Width() < W / 4) {
            compose([&](gui::Canvas& c) { c.FillTexture(whole, fill); });
        } else if (fill.Width() == W && fill.Height() == H) {
            const RECT part = MakeRect(0, 0, shown, H);
            canvas.DrawImage(fill, part, part);
        } else {
            compose([&](gui::Canvas& c) { c.DrawImage(fill, whole, MakeRect(0, 0, fill.Width(), fill.Height())); });
        }
    }
    if (m_bShowNumbers || m_bShowText) {
        static const gui::Font font(L"宋体", -13); // 10 points at 96 dpi
        RECT textRect = whole;
        canvas.DrawText(BarText(), textRect, font, gui::FromColorref(m_TextColor) | 0xFF000000,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // Blended over what the parent painted, so that the see-through corners of the bar show it.
    if (auto target = dc.Canvas())
        target->DrawImage(buffer, 0, 0);
}
