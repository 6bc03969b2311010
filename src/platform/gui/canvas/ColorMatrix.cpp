#include "platform/gui/canvas/ColorMatrix.h"

#include <array>
#include <cmath>
#include <memory>

namespace gui {

namespace {

// Four output channels (r, g, b, a) side by side, so one lookup per input channel adds to all four at once.
struct alignas(16) Quad {
    int32_t c[4];
};

// Fixed point with 8 fraction bits over the 0..255 channel scale: rows[in][v].c[out] is v * m[in][out].
struct MatrixTables {
    Quad rows[4][256];
    Quad offset;
};

void BuildTables(const ColorMatrix& matrix, MatrixTables& t) {
    for (int in = 0; in < 4; ++in)
        for (int v = 0; v < 256; ++v)
            for (int out = 0; out < 4; ++out)
                t.rows[in][v].c[out] = static_cast<int32_t>(std::lround(v * matrix.m[in][out] * 256.0));
    for (int out = 0; out < 4; ++out)
        t.offset.c[out] = static_cast<int32_t>(std::lround(matrix.m[4][out] * 255.0 * 256.0)) + 128;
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

// The fixed-point sum (rounding already added) as a channel value 0..255.
inline uint32_t Clamp255(int32_t fixed) {
    const int32_t v = fixed >> 8;
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// c * a / 255, rounded, without a division.
inline uint32_t MulDiv255(uint32_t c, uint32_t a) {
    const uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t TransformPixel(uint32_t pixel, const MatrixTables& t, const std::array<uint32_t, 256>& recip) {
    const uint32_t a = pixel >> 24;
    uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (a != 255) {
        const uint32_t k = recip[a];
        r = std::min<uint32_t>(255, (r * k) >> 16);
        g = std::min<uint32_t>(255, (g * k) >> 16);
        b = std::min<uint32_t>(255, (b * k) >> 16);
    }
    const Quad& qr = t.rows[0][r];
    const Quad& qg = t.rows[1][g];
    const Quad& qb = t.rows[2][b];
    const Quad& qa = t.rows[3][a];
    int32_t sum[4];
    for (int o = 0; o < 4; ++o)
        sum[o] = qr.c[o] + qg.c[o] + qb.c[o] + qa.c[o] + t.offset.c[o];
    const uint32_t na = Clamp255(sum[3]);
    const uint32_t nr = Clamp255(sum[0]), ng = Clamp255(sum[1]), nb = Clamp255(sum[2]);
    if (na == 255)
        return 0xFF000000u | (nr << 16) | (ng << 8) | nb;
    return (na << 24) | (MulDiv255(nr, na) << 16) | (MulDiv255(ng, na) << 8) | MulDiv255(nb, na);
}

} // namespace

ColorMatrix ColorMatrix::Identity() {
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

void ApplyColorMatrix(Bitmap& bitmap, const ColorMatrix& matrix) {
    auto tables = std::make_unique<MatrixTables>();
    BuildTables(matrix, *tables);
    const auto& recip = Reciprocals();
    bitmap.Flush();
    // Skin images are mostly runs of one colour: a pixel equal to the one before reuses its result.
    uint32_t lastIn = 0, lastOut = TransformPixel(0, *tables, recip);
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const uint32_t in = row[x];
            if (in != lastIn) {
                lastIn = in;
                lastOut = TransformPixel(in, *tables, recip);
            }
            row[x] = lastOut;
        }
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
