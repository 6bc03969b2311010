#include "platform/gui/canvas/ColorMatrix.h"

#include <array>
#include <cmath>

#include <emmintrin.h>

namespace gui {

namespace {

// Pixels are worked on as four floats in memory order: lane 0 blue, 1 green, 2 red, 3 alpha.
// rows[in] holds what input channel `in` (same lane order) adds to each output lane.
struct MatrixRows {
    __m128 rows[4];
    __m128 offset;
};

MatrixRows BuildRows(const ColorMatrix& matrix) {
    // The matrix numbers its channels r, g, b, a; lane i of a pixel is channel kChannel[i].
    static const int kChannel[4] = {2, 1, 0, 3};
    MatrixRows t;
    for (int lane = 0; lane < 4; ++lane) {
        const int in = kChannel[lane];
        t.rows[lane] = _mm_set_ps(matrix.m[in][3], matrix.m[in][0], matrix.m[in][1], matrix.m[in][2]);
    }
    t.offset = _mm_set_ps(matrix.m[4][3] * 255.0f, matrix.m[4][0] * 255.0f, matrix.m[4][1] * 255.0f,
                          matrix.m[4][2] * 255.0f);
    return t;
}

// 255 / alpha, so the straight colour costs one multiplication per pixel.
const std::array<float, 256>& Reciprocals() {
    static const auto table = [] {
        std::array<float, 256> r{};
        for (int a = 1; a < 256; ++a)
            r[a] = 255.0f / static_cast<float>(a);
        return r;
    }();
    return table;
}

inline uint32_t TransformPixel(uint32_t pixel, const MatrixRows& t, const std::array<float, 256>& recip) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixel)), zero), zero);
    const float k = recip[pixel >> 24];
    const __m128 in = _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set_ps(1.0f, k, k, k));
    __m128 out = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(in, in, _MM_SHUFFLE(0, 0, 0, 0)), t.rows[0]),
                   _mm_mul_ps(_mm_shuffle_ps(in, in, _MM_SHUFFLE(1, 1, 1, 1)), t.rows[1])),
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(in, in, _MM_SHUFFLE(2, 2, 2, 2)), t.rows[2]),
                              _mm_mul_ps(_mm_shuffle_ps(in, in, _MM_SHUFFLE(3, 3, 3, 3)), t.rows[3])),
                   t.offset));
    out = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    // Rounded straight values, then the colour scaled by the new alpha (premultiplied), alpha itself kept.
    out = _mm_cvtepi32_ps(_mm_cvtps_epi32(out));
    const __m128 alpha = _mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 scale = _mm_mul_ps(alpha, _mm_set_ps(0.0f, 1.0f / 255, 1.0f / 255, 1.0f / 255));
    const __m128 keepAlpha = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    out = _mm_mul_ps(out, _mm_add_ps(scale, keepAlpha));
    const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(out), zero);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
}

} // namespace

ColorMatrix ColorMatrix::Identity() {
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

void ApplyColorMatrix(Bitmap& bitmap, const ColorMatrix& matrix) {
    const MatrixRows rows = BuildRows(matrix);
    const auto& recip = Reciprocals();
    bitmap.Flush();
    // Skin images are mostly runs of one colour: a pixel equal to the one before reuses its result.
    uint32_t lastIn = 0, lastOut = TransformPixel(0, rows, recip);
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const uint32_t in = row[x];
            if (in != lastIn) {
                lastIn = in;
                lastOut = TransformPixel(in, rows, recip);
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
