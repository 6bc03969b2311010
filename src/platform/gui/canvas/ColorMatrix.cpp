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

// The same arithmetic as TransformPixel, in the same order (so with the same rounding), for four pixels at
// once: each vector holds one channel of four pixels instead of four channels of one pixel.
struct MatrixColumns {
    __m128 m[4][4]; // m[in][out]: what input channel `in` adds to output channel `out`, both b g r a
    __m128 offset[4];
};

MatrixColumns BuildColumns(const ColorMatrix& matrix) {
    static const int kChannel[4] = {2, 1, 0, 3}; // b g r a as the matrix numbers them
    MatrixColumns t;
    for (int in = 0; in < 4; ++in)
        for (int out = 0; out < 4; ++out)
            t.m[in][out] = _mm_set1_ps(matrix.m[kChannel[in]][kChannel[out]]);
    for (int out = 0; out < 4; ++out)
        t.offset[out] = _mm_set1_ps(matrix.m[4][kChannel[out]] * 255.0f);
    return t;
}

inline __m128i TransformFourPixels(__m128i pixels, const MatrixColumns& t) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128 alphaIn = _mm_cvtepi32_ps(_mm_srli_epi32(pixels, 24));
    // 255 / alpha as the table holds it (IEEE division rounds the same way), 0 where alpha is 0.
    const __m128 k = _mm_and_ps(_mm_div_ps(_mm_set1_ps(255.0f), alphaIn),
                                _mm_cmpneq_ps(alphaIn, _mm_setzero_ps()));
    const __m128 in[4] = {
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(pixels, low)), k),
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 8), low)), k),
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 16), low)), k),
        alphaIn,
    };
    __m128 out[4];
    for (int o = 0; o < 4; ++o) {
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(in[0], t.m[0][o]), _mm_mul_ps(in[1], t.m[1][o])),
                                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(in[2], t.m[2][o]), _mm_mul_ps(in[3], t.m[3][o])),
                                               t.offset[o]));
        out[o] = _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f))));
    }
    // Premultiplied by the new alpha; alpha itself kept.
    const __m128 scale = _mm_mul_ps(out[3], _mm_set1_ps(1.0f / 255));
    const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(out[0], scale));
    const __m128i g = _mm_cvtps_epi32(_mm_mul_ps(out[1], scale));
    const __m128i r = _mm_cvtps_epi32(_mm_mul_ps(out[2], scale));
    const __m128i a = _mm_cvtps_epi32(out[3]);
    return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(a, 24)));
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
    const MatrixColumns columns = BuildColumns(matrix);
    const auto& recip = Reciprocals();
    bitmap.Flush();
    // Skin images are mostly runs of one colour: a pixel equal to the one before reuses its result. Groups of
    // four that need at most two new results go pixel by pixel; busier ones go through the four-pixel path.
    uint32_t lastIn = 0, lastOut = TransformPixel(0, rows, recip);
    const auto onePixel = [&](uint32_t& pixel) {
        if (pixel != lastIn) {
            lastIn = pixel;
            lastOut = TransformPixel(pixel, rows, recip);
        }
        pixel = lastOut;
    };
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = bitmap.Row(y);
        int x = 0;
        for (; x + 4 <= bitmap.Width(); x += 4) {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i before = _mm_or_si128(_mm_slli_si128(in, 4), _mm_cvtsi32_si128(static_cast<int>(lastIn)));
            const int repeats = __builtin_popcount(
                static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(in, before)))));
            if (repeats >= 2) {
                for (int i = 0; i < 4; ++i)
                    onePixel(row[x + i]);
                continue;
            }
            const __m128i out = TransformFourPixels(in, columns);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), out);
            lastIn = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(in, _MM_SHUFFLE(3, 3, 3, 3))));
            lastOut = row[x + 3];
        }
        for (; x < bitmap.Width(); ++x)
            onePixel(row[x]);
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
