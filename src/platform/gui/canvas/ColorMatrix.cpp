#include "platform/gui/canvas/ColorMatrix.h"

#include <array>
#include <cmath>

namespace gui {

namespace {

// Fixed point with 8 fraction bits over the 0..255 channel scale: contribution[out][in][v] is v * m[in][out].
struct MatrixTables {
    std::array<std::array<std::array<int32_t, 256>, 4>, 4> contribution;
    std::array<int32_t, 4> offset;
};

MatrixTables BuildTables(const ColorMatrix& matrix) {
    MatrixTables t{};
    for (int out = 0; out < 4; ++out) {
        for (int in = 0; in < 4; ++in)
            for (int v = 0; v < 256; ++v)
                t.contribution[out][in][v] = static_cast<int32_t>(std::lround(v * matrix.m[in][out] * 256.0));
        t.offset[out] = static_cast<int32_t>(std::lround(matrix.m[4][out] * 255.0 * 256.0));
    }
    return t;
}

// Reciprocals for turning premultiplied channels back into straight ones without a division per pixel.
const std::array<uint32_t, 256>& Reciprocals() {
    static const auto table = [] {
        std::array<uint32_t, 256> r{};
        for (uint32_t a = 1; a < 256; ++a)
            r[a] = (255u << 16) / a + 1;
        return r;
    }();
    return table;
}

inline int32_t Clamp255(int32_t fixed) {
    const int32_t v = (fixed + 128) >> 8;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Order of channels in the tables: r, g, b, a.
inline uint32_t TransformPixel(uint32_t pixel, const MatrixTables& t, const std::array<uint32_t, 256>& recip) {
    const uint32_t a = pixel >> 24;
    uint32_t in[4] = {(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF, a};
    if (a != 255) {
        for (int c = 0; c < 3; ++c)
            in[c] = a == 0 ? 0 : std::min<uint32_t>(255, (in[c] * recip[a]) >> 16);
    }
    int32_t out[4];
    for (int o = 0; o < 4; ++o)
        out[o] = Clamp255(t.contribution[o][0][in[0]] + t.contribution[o][1][in[1]] + t.contribution[o][2][in[2]] +
                          t.contribution[o][3][in[3]] + t.offset[o]);
    const uint32_t na = static_cast<uint32_t>(out[3]);
    if (na == 255)
        return 0xFF000000u | (out[0] << 16) | (out[1] << 8) | out[2];
    auto pre = [na](int32_t c) { return (static_cast<uint32_t>(c) * na + 127) / 255; };
    return (na << 24) | (pre(out[0]) << 16) | (pre(out[1]) << 8) | pre(out[2]);
}

} // namespace

ColorMatrix ColorMatrix::Identity() {
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

void ApplyColorMatrix(Bitmap& bitmap, const ColorMatrix& matrix) {
    const MatrixTables tables = BuildTables(matrix);
    const auto& recip = Reciprocals();
    bitmap.Flush();
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x)
            row[x] = TransformPixel(row[x], tables, recip);
    }
    bitmap.MarkDirty();
}

Argb TransformColor(Argb colour, const ColorMatrix& matrix) {
    const float in[5] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                         (colour >> 24) / 255.0f, 1.0f};
    uint32_t out[4];
    for (int o = 0; o < 4; ++o) {
        float v = 0;
        for (int i = 0; i < 5; ++i)
            v += in[i] * matrix.m[i][o];
        out[o] = static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    return (out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}

} // namespace gui
