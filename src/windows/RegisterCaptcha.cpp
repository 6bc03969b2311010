#include "windows/RegisterCaptcha.h"

#include "platform/gui/canvas/Canvas.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kCodeLength = 4;
constexpr int kNoisePixels = 50;
constexpr gui::Argb kBoxFill = 0xFFFFFFFF;
constexpr gui::Argb kBoxFrame = 0xFF000000;
constexpr int kLargestFont = 28;
constexpr int kSmallestFont = 10;

uint32_t InitialSeed() {
    if (const char* fixed = std::getenv("LAUNCHER_CAPTCHA_SEED"); fixed && *fixed)
        return static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10));
    return std::random_device{}();
}

} // namespace

CaptchaGenerator::CaptchaGenerator() : m_random(InitialSeed()) {}

std::wstring CaptchaGenerator::MakeCode() {
    std::wstring code;
    for (int i = 0; i < kCodeLength; ++i)
        code += static_cast<wchar_t>(L'0' + Next() % 10);
    return code;
}

std::unique_ptr<gui::Bitmap> CaptchaGenerator::Draw(const std::wstring& code, int width, int height) {
    auto picture = std::make_unique<gui::Bitmap>(std::max(width, 0), std::max(height, 0));
    gui::Canvas canvas(*picture);
    // The code fills its field: the box is the whole picture, so that no part of the field is see-through, and
    // the digits are drawn as large as the box allows (a fixed large font would run past a small field).
    int fontHeight = kLargestFont;
    gui::Font font(L"@system", fontHeight, false, true);
    SIZE extent = canvas.TextExtent(code, font);
    while (fontHeight > kSmallestFont && (extent.cx + 12 > width || extent.cy > height)) {
        font = gui::Font(L"@system", --fontHeight, false, true);
        extent = canvas.TextExtent(code, font);
    }
    const RECT box = MakeRect(0, 0, std::max(width, 1), std::max(height, 1));
    canvas.FillReplace(box, kBoxFill);
    canvas.DrawRectangle(box, gui::Pen{kBoxFrame});
    RECT text{1, 1, box.right - 1, box.bottom - 1};
    canvas.DrawText(code, text, font, gui::FromColorref(RGB(255, 0, 90)), DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    for (int i = 0; i < kNoisePixels; ++i) {
        const int x = static_cast<int>(Next() % static_cast<uint32_t>(box.Width()));
        const int y = static_cast<int>(Next() % static_cast<uint32_t>(box.Height()));
        const uint32_t red = Next() % 255, green = Next() % 255, blue = Next() % 255;
        canvas.SetPixel(x, y, 0xFF000000u | (red << 16) | (green << 8) | blue);
    }
    return picture;
}
