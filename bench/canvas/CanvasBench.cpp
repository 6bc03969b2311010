// Frame cost of the window layer's drawing against cairo's own plain blit of the same images, in one run:
//  1. a 900x600 layered window with a background image and 30 image controls, fully repainted and composed
//     onto the screen picture (colour key applied), per frame;
//  2. the 5x5 colour matrix over a 900x600 image (a skin-like gradient, and noise as the worst case);
//  3. cairo painting the same background and 30 images straight onto a 900x600 surface, in turn with 1.
// Usage: bench_canvas [frames, default 200]. Prints milliseconds per frame for each (1 and 3 as medians).
#include "platform/gui/present/Screen.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 600;
constexpr int kControls = 30;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::unique_ptr<gui::Bitmap> Gradient(int width, int height, uint8_t alpha) {
    auto bitmap = std::make_unique<gui::Bitmap>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->Row(y)[x] = gui::Premultiply(gui::MakeArgb(alpha, static_cast<BYTE>(x * 255 / width),
                                                               static_cast<BYTE>(y * 255 / height), 128));
    bitmap->MarkDirty();
    return bitmap;
}

class ImageWindow : public CWnd {
public:
    explicit ImageWindow(const gui::Bitmap& image) : m_image(image) {
        m_map.On(WM_PAINT, [this](WPARAM wParam, LPARAM) {
            if (auto canvas = CDC::FromHandle(reinterpret_cast<HDC>(wParam))->Canvas())
                canvas->DrawImage(m_image, 0, 0);
            return 0;
        });
    }
    ~ImageWindow() override { DestroyWindow(); }

private:
    const gui::Bitmap& m_image;
};

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const auto background = Gradient(kWidth, kHeight, 255);
    const auto button = Gradient(120, 60, 200);
    gui::SetScreenSize({kWidth, kHeight});

    ImageWindow window(*background);
    window.CreateEx(WS_EX_LAYERED, L"bench", L"", WS_POPUP | WS_VISIBLE, MakeRect(0, 0, kWidth, kHeight), nullptr, 0);
    window.SetLayeredWindowAttributes(RGB(5, 5, 5), 0, LWA_COLORKEY);
    std::vector<std::unique_ptr<ImageWindow>> controls;
    for (int i = 0; i < kControls; ++i) {
        controls.push_back(std::make_unique<ImageWindow>(*button));
        controls.back()->CreateEx(0, L"image", L"", WS_CHILD | WS_VISIBLE,
                                  MakeRect(10 + (i % 6) * 145, 20 + (i / 6) * 115, 120, 60), &window,
                                  static_cast<UINT>(1000 + i));
    }

    // The window layer's frame and cairo's plain blit in turn, frame by frame, so that both meet the same
    // moments of a shared machine; the medians are compared.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    const auto cairoFrame = [&] {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, background->Surface(), 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (int c = 0; c < kControls; ++c) {
            cairo_set_source_surface(cr, button->Surface(), 10 + (c % 6) * 145, 20 + (c / 6) * 115);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    };
    std::unique_ptr<gui::Bitmap> screen;
    gui::ComposeScreenInto(screen); // the first frame also allocates the frames; not counted
    cairoFrame();
    std::vector<double> windowTimes, cairoTimes;
    for (int i = 0; i < frames; ++i) {
        auto start = std::chrono::steady_clock::now();
        gui::ComposeScreenInto(screen);
        windowTimes.push_back(Milliseconds(start));
        start = std::chrono::steady_clock::now();
        cairoFrame();
        cairoTimes.push_back(Milliseconds(start));
    }
    cairo_surface_destroy(surface);
    const double windowMs = Median(windowTimes);
    const double cairoMs = Median(cairoTimes);

    // A matrix that turns the colour channels round (r -> g -> b -> r) and keeps alpha: applied again and again
    // it never settles, so every frame does the full work. Once over the skin-like gradient, once over noise
    // with partial alpha, where no two neighbouring pixels are alike.
    gui::ColorMatrix turn{};
    turn.m[0][1] = turn.m[1][2] = turn.m[2][0] = turn.m[3][3] = 1.0f;
    gui::Bitmap matrixTarget(kWidth, kHeight);
    gui::Canvas(matrixTarget).DrawImage(*background, 0, 0);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        gui::ApplyColorMatrix(matrixTarget, turn);
    const double matrixMs = Milliseconds(start) / frames;
    gui::Bitmap noise(kWidth, kHeight);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.Row(y)[x] = gui::Premultiply((seed >> 8) | 0xC8000000u);
        }
    noise.MarkDirty();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        gui::ApplyColorMatrix(noise, turn);
    const double noiseMs = Milliseconds(start) / frames;

    std::printf("frames: %d\n", frames);
    std::printf("layered window 900x600, 30 image controls, repaint + composition: %.3f ms/frame (median)\n",
                windowMs);
    std::printf("5x5 colour matrix over 900x600 (gradient skin image):           %.3f ms\n", matrixMs);
    std::printf("5x5 colour matrix over 900x600 (noise, partial alpha):          %.3f ms\n", noiseMs);
    std::printf("cairo plain blit of the same background and 30 images:          %.3f ms/frame (median)\n",
                cairoMs);
    std::printf("window layer / cairo blit: %.2f (goal: under 3)\n", windowMs / cairoMs);
    return 0;
}
