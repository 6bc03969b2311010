#include "platform/gui/canvas/Canvas.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace gui;

namespace {

// Counts pixels of a rectangle whose colour differs from `background`.
int InkPixels(const Bitmap& bitmap, const RECT& r, Argb background) {
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            ink += bitmap.Pixel(x, y) != background;
    return ink;
}

// Writes a picture for a person to look at when LAUNCHER_GUI_SNAPSHOTS names a folder.
void Snapshot(const Bitmap& bitmap, const char* name) {
    if (const char* folder = std::getenv("LAUNCHER_GUI_SNAPSHOTS"))
        bitmap.SavePng(std::filesystem::path(folder) / name);
}

} // namespace

TEST(ColorMatrix, PixelsMatchHandComputedValues) {
    // Grey-scale with half alpha and a red offset: r' = g' = b' = 0.3r + 0.59g + 0.11b (+0.1 on red),
    // a' = 0.5a.
    ColorMatrix m{};
    for (int out = 0; out < 3; ++out) {
        m.m[0][out] = 0.3f;
        m.m[1][out] = 0.59f;
        m.m[2][out] = 0.11f;
    }
    m.m[3][3] = 0.5f;
    m.m[4][0] = 0.1f;

    struct Case {
        Argb in;
        Argb expected; // straight colour, computed by hand
    } cases[] = {
        {0xFFFF0000, MakeArgb(128, 102, 77, 77)},   // red: 0.3*255=76.5 -> 77 (+25.5 on red -> 102)
        {0xFF00FF00, MakeArgb(128, 176, 150, 150)}, // green: 0.59*255=150.45
        {0xFFFFFFFF, MakeArgb(128, 255, 255, 255)}, // white, red clamped at 1
        {0x80FF0000, MakeArgb(64, 102, 77, 77)},    // half-transparent red: same colour, alpha 0.5*128
        {0x00000000, MakeArgb(0, 0, 0, 0)},         // transparent stays transparent (alpha 0 hides the offset)
    };
    Bitmap bitmap(static_cast<int>(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        bitmap.Row(0)[i] = Premultiply(cases[i].in);
    bitmap.MarkDirty();
    ApplyColorMatrix(bitmap, m);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Argb got = bitmap.Pixel(static_cast<int>(i), 0);
        SCOPED_TRACE(i);
        EXPECT_EQ(AlphaOf(got), AlphaOf(cases[i].expected));
        // Premultiplied storage at half alpha loses a little precision on the way back.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR((got >> shift) & 0xFF, (cases[i].expected >> shift) & 0xFF, 2) << "shift " << shift;
        if (AlphaOf(cases[i].expected) != 0) { // the reference keeps colour at alpha 0; a pixel cannot
            EXPECT_NEAR((TransformColor(cases[i].in, m) >> 16) & 0xFF, (cases[i].expected >> 16) & 0xFF, 1);
        }
    }
}

TEST(ColorMatrix, RowsOfManyPixelsMatchPixelsTransformedAlone) {
    // Wide rows go through the four-at-a-time loop, a one-pixel image through the single-pixel one: both must
    // give the same bytes, for every alpha (0 included), runs of one colour and a row end that is not a
    // multiple of four.
    ColorMatrix m{};
    const float numbers[5][5] = {{0.3f, -0.2f, 0.9f, 0.1f, 0}, {0.59f, 1.1f, 0.05f, 0, 0}, {0.11f, 0.2f, -0.4f, 0.3f, 0},
                                 {0.2f, 0.1f, 0.3f, 0.8f, 0}, {0.05f, -0.1f, 0.2f, 0.1f, 1}};
    std::memcpy(m.m, numbers, sizeof numbers);
    const int width = 259;
    Bitmap wide(width, 3);
    uint32_t seed = 99;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const Argb colour = y == 1 && x % 9 < 6 ? 0x80336699u : (seed & 0x00FFFFFFu) | ((x & 0xFFu) << 24);
            wide.Row(y)[x] = Premultiply(colour);
        }
    wide.MarkDirty();
    const auto before = wide.Clone();
    ApplyColorMatrix(wide, m);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
            Bitmap one(1, 1);
            one.Row(0)[0] = before->RawPixel(x, y);
            one.MarkDirty();
            ApplyColorMatrix(one, m);
            ASSERT_EQ(wide.RawPixel(x, y), one.RawPixel(0, 0)) << "x " << x << " y " << y;
        }
}

TEST(ColorMatrix, DrawImageTransformsOnlyTheDrawnPart) {
    Bitmap image(4, 1);
    Canvas(image).FillReplace(MakeRect(0, 0, 4, 1), 0xFF204060);
    ColorMatrix invert = ColorMatrix::Identity();
    for (int c = 0; c < 3; ++c) {
        invert.m[c][c] = -1;
        invert.m[4][c] = 1;
    }
    Bitmap target(4, 1);
    Canvas canvas(target);
    canvas.DrawImage(image, MakeRect(1, 0, 2, 1), MakeRect(0, 0, 2, 1), Sampling::Nearest, &invert);
    EXPECT_EQ(target.Pixel(0, 0), 0u);
    EXPECT_EQ(target.Pixel(1, 0), 0xFFDFBF9Fu);
    EXPECT_EQ(target.Pixel(2, 0), 0xFFDFBF9Fu);
    EXPECT_EQ(target.Pixel(3, 0), 0u);
    EXPECT_EQ(image.Pixel(0, 0), 0xFF204060u); // the source image is untouched
}

TEST(Canvas, DrawImageMapsSourceToTargetRectangles) {
    // A 2x2 image of four colours, its right column drawn 3x enlarged at (1, 1) without smoothing.
    Bitmap image(2, 2);
    const Argb colours[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            image.Row(y)[x] = colours[y][x];
    image.MarkDirty();
    Bitmap target(8, 8);
    Canvas canvas(target);
    canvas.DrawImage(image, MakeRect(1, 1, 3, 6), MakeRect(1, 0, 1, 2), Sampling::Nearest);
    EXPECT_EQ(target.Pixel(0, 0), 0u);
    EXPECT_EQ(target.Pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(target.Pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(target.Pixel(3, 4), 0xFFFFFFFFu);
    EXPECT_EQ(target.Pixel(1, 6), 0xFFFFFFFFu);
    EXPECT_EQ(target.Pixel(4, 4), 0u);
    EXPECT_EQ(target.Pixel(1, 7), 0u);

    // Smooth sampling blends at the seam instead of a hard step.
    Bitmap smooth(8, 8);
    Canvas(smooth).DrawImage(image, MakeRect(0, 0, 8, 8), MakeRect(0, 0, 2, 2), Sampling::Smooth);
    const Argb seam = smooth.Pixel(4, 0);
    EXPECT_NE(seam, 0xFFFF0000u);
    EXPECT_NE(seam, 0xFF00FF00u);
}

TEST(Canvas, PngRoundTripKeepsAlphaAndRejectsGarbage) {
    Bitmap bitmap(3, 2);
    Canvas canvas(bitmap);
    canvas.SetPixel(0, 0, 0xFF050505);
    canvas.SetPixel(2, 1, 0x80FF8000);
    const std::string png = bitmap.EncodePng();
    auto decoded = Bitmap::DecodePng({reinterpret_cast<const unsigned char*>(png.data()), png.size()});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width(), 3);
    EXPECT_EQ(decoded->Pixel(0, 0), 0xFF050505u);
    EXPECT_EQ(decoded->Pixel(1, 0), 0u);
    EXPECT_EQ(decoded->RawPixel(2, 1), bitmap.RawPixel(2, 1));

    const std::string truncated = png.substr(0, png.size() / 2);
    EXPECT_FALSE(Bitmap::DecodePng({reinterpret_cast<const unsigned char*>(truncated.data()), truncated.size()}));
    const std::string text = "not a png at all";
    EXPECT_FALSE(Bitmap::DecodePng({reinterpret_cast<const unsigned char*>(text.data()), text.size()}));
    EXPECT_FALSE(Bitmap::LoadPngFile("/nonexistent/1904800000.PNG"));
    // A size no image can have gives an empty image, which draws and encodes as nothing.
    Bitmap huge(40000, 10);
    EXPECT_EQ(huge.Width(), 0);
    EXPECT_EQ(huge.EncodePng(), "");
    Canvas(huge).FillReplace(MakeRect(0, 0, 10, 10), 0xFFFFFFFF);
}

TEST(Canvas, PensBrushesAndOrigin) {
    Bitmap bitmap(10, 10);
    Canvas canvas(bitmap);
    // The alternate pen sets every other pixel of a line.
    canvas.DrawLine({0, 0}, {10, 0}, Pen{0xFFFF0000, 1, PenStyle::Alternate});
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(bitmap.Pixel(x, 0), x % 2 == 0 ? 0xFFFF0000u : 0u) << x;
    // A rectangle outline stays inside its bounds.
    canvas.DrawRectangle(MakeRect(2, 2, 4, 4), Pen{0xFF00FF00});
    EXPECT_EQ(bitmap.Pixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(bitmap.Pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(bitmap.Pixel(6, 6), 0u);
    EXPECT_EQ(bitmap.Pixel(3, 3), 0u);
    // A texture brush tiles from its anchor.
    Bitmap tile(2, 1);
    Canvas(tile).SetPixel(0, 0, 0xFF0000FF);
    canvas.FillTexture(MakeRect(0, 8, 10, 1), tile, {1, 0});
    EXPECT_EQ(bitmap.Pixel(0, 8), 0u);
    EXPECT_EQ(bitmap.Pixel(1, 8), 0xFF0000FFu);
    EXPECT_EQ(bitmap.Pixel(3, 8), 0xFF0000FFu);
    // With an origin, logical (100, 100) is the bitmap's (0, 0); the clip limits fills.
    canvas.SetOrigin({100, 100});
    canvas.IntersectClip(MakeRect(100, 109, 3, 1));
    canvas.FillReplace(MakeRect(100, 100, 10, 10), 0xFFFFFF00);
    EXPECT_EQ(bitmap.Pixel(0, 9), 0xFFFFFF00u);
    EXPECT_EQ(bitmap.Pixel(3, 9), 0u);
    EXPECT_EQ(canvas.GetPixel(102, 109), 0xFFFFFF00u);
}

TEST(CanvasText, ChineseFacesMapToTheCjkFontAndCoverTheText) {
    const std::wstring text = L"图片资源加载失败: ID=0 错误";
    for (const wchar_t* face : {L"宋体", L"@system"}) {
        Font font(face, -12);
        EXPECT_EQ(font.Family(), "WenQuanYi Micro Hei") << face;
        EXPECT_TRUE(font.Covers(text)) << face;
    }
    // A Latin face draws Chinese characters with the CJK font instead of boxes.
    EXPECT_TRUE(Font(L"Tahoma", -12).Covers(text));
    EXPECT_FALSE(Font(L"宋体", -12).Covers(std::wstring(1, wchar_t(0xE000)))); // private use: no glyph
}

TEST(CanvasText, ChineseGlyphsDrawDistinctInk) {
    // Every glyph is drawn with ink, and two different characters never give the same picture (as missing-glyph
    // boxes would).
    Font font(L"宋体", -16);
    Bitmap bitmap(120, 24);
    Canvas canvas(bitmap);
    canvas.FillReplace(MakeRect(0, 0, 120, 24), 0xFFFFFFFF);
    RECT rect = MakeRect(0, 0, 120, 24);
    canvas.DrawText(L"登录注册", rect, font, 0xFF000000, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    Snapshot(bitmap, "text_chinese.png");
    const SIZE extent = canvas.TextExtent(L"登", font);
    std::vector<std::string> cells;
    for (int i = 0; i < 4; ++i) {
        const RECT cell = MakeRect(i * extent.cx, 0, extent.cx, 24);
        EXPECT_GT(InkPixels(bitmap, cell, 0xFFFFFFFF), 20) << i;
        std::string picture;
        for (int y = 0; y < 24; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                picture += bitmap.Pixel(x, y) == 0xFFFFFFFF ? '.' : '#';
        cells.push_back(picture);
    }
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(cells[i], cells[j]) << i << " " << j;
}

TEST(CanvasText, LayoutFlags) {
    Font font(L"宋体", -12);
    Bitmap bitmap(200, 100);
    Canvas canvas(bitmap);
    const int line = static_cast<int>(font.LineHeight());
    const LONG wordWidth = canvas.TextExtent(L"abc", font).cx;

    // CALCRECT measures without drawing; word breaks wrap at spaces and between Chinese characters.
    RECT calc = MakeRect(10, 10, 200, 0);
    EXPECT_EQ(canvas.DrawText(L"abc def", calc, font, 0xFF000000, DT_CALCRECT), line);
    EXPECT_EQ(calc.right, 10 + canvas.TextExtent(L"abc def", font).cx);
    EXPECT_EQ(InkPixels(bitmap, MakeRect(0, 0, 200, 100), 0), 0);
    RECT narrow = MakeRect(0, 0, wordWidth + 2, 0);
    EXPECT_EQ(canvas.DrawText(L"abc def", narrow, font, 0xFF000000, DT_CALCRECT | DT_WORDBREAK), 2 * line);
    RECT cjk = MakeRect(0, 0, canvas.TextExtent(L"中文", font).cx + 1, 0);
    EXPECT_EQ(canvas.DrawText(L"中文中文中", cjk, font, 0xFF000000, DT_CALCRECT | DT_WORDBREAK), 3 * line);
    RECT lines = MakeRect(0, 0, 200, 0);
    EXPECT_EQ(canvas.DrawText(L"a\nb", lines, font, 0xFF000000, DT_CALCRECT), 2 * line);
    EXPECT_EQ(canvas.DrawText(L"a\nb", lines, font, 0xFF000000, DT_CALCRECT | DT_SINGLELINE), line);
    // Prefix characters are hidden unless DT_NOPREFIX.
    RECT prefixed = MakeRect(0, 0, 200, 0), plain = prefixed, raw = prefixed;
    canvas.DrawText(L"&abc", prefixed, font, 0xFF000000, DT_CALCRECT);
    canvas.DrawText(L"abc", plain, font, 0xFF000000, DT_CALCRECT);
    canvas.DrawText(L"&abc", raw, font, 0xFF000000, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(prefixed.right, plain.right);
    EXPECT_GT(raw.right, plain.right);
    // An end ellipsis keeps the text inside its rectangle.
    RECT clipped = MakeRect(0, 0, wordWidth * 2, 0);
    canvas.DrawText(L"abcabcabcabcabc", clipped, font, 0xFF000000, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(clipped.right, wordWidth * 2);

    // Centred and right-aligned text lands in the middle and at the right edge; VCENTER centres the line.
    RECT box = MakeRect(0, 0, 200, 40);
    canvas.DrawText(L"abc", box, font, 0xFF000000, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EXPECT_EQ(InkPixels(bitmap, MakeRect(0, 0, 80, 40), 0), 0);
    EXPECT_GT(InkPixels(bitmap, MakeRect(80, 10, 40, 20), 0), 0);
    EXPECT_EQ(InkPixels(bitmap, MakeRect(0, 0, 200, 8), 0), 0);
    RECT right = MakeRect(0, 50, 200, 20);
    canvas.DrawText(L"abc", right, font, 0xFF000000, DT_SINGLELINE | DT_RIGHT);
    EXPECT_EQ(InkPixels(bitmap, MakeRect(0, 50, 200 - wordWidth - 1, 20), 0), 0);
    EXPECT_GT(InkPixels(bitmap, MakeRect(200 - wordWidth, 50, wordWidth, 20), 0), 0);
}
