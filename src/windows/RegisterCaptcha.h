#pragma once
// The registration form's picture code: four random digits and their picture with coloured noise, drawn with the
// canvas. The digits and the noise come from a generator of the form's own, so a test can fix its seed and other
// code's random numbers are left alone.
#include "platform/gui/canvas/Bitmap.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>

class CaptchaGenerator {
public:
    // Seeded from the system's random source, or from the number in LAUNCHER_CAPTCHA_SEED when that is set (end-to-
    // end tests type the code; it is only ever checked inside the form, never by the servers).
    CaptchaGenerator();
    explicit CaptchaGenerator(uint32_t seed) : m_random(seed) {}

    // Four ASCII digits.
    std::wstring MakeCode();
    // The code's picture on a `width` x `height` bitmap: a white box with a black frame filling the bitmap, the
    // code centred in it in italics in RGB(255, 0, 90), as large as fits, then 50 pixels of random colour.
    std::unique_ptr<gui::Bitmap> Draw(const std::wstring& code, int width, int height);

private:
    uint32_t Next() { return m_random(); }
    std::minstd_rand m_random;
};
