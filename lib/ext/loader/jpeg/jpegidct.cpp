// jpegidct.cpp - the separable inverse DCT of ITU T.81 in float.
//
// out(x, y) = sum over u, v of C(u) C(v) / 4 cos((2x+1)u pi/16)
// cos((2y+1)v pi/16) F(u, v), evaluated as a row pass and a column pass with
// one 8 x 8 cosine matrix M. Row 7 - x of M is row x with the odd columns
// negated, so each pass forms even and odd partial sums once for two outputs
// (256 multiply-adds per pass instead of 2,048 for the direct sum); rows of
// zero coefficients are skipped. The DC term is added exactly (F / 8) so that
// flat blocks land on the exact integers the direct sum gives.
//
// With SSE2 the passes run four and eight columns at a time. Every lane does
// the scalar code's multiplies and adds in the scalar code's order, so both
// paths give the same samples bit for bit (results never depend on the path).
// Depends on: jpegformat.h, jpegidct.h.
#include <vorn/ext/loader/jpeg/jpegformat.h>

#include "jpegidct.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NVorn {

namespace {
// M[x][u] = C(u) / 2 cos((2x+1) u pi / 16), C(0) = 1/sqrt(2), else 1.
struct CCosineMatrix {
    float m[8][8];
    CCosineMatrix() {
        const double pi = 3.14159265358979323846;
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u)
                m[x][u] = float((u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * x + 1) * u * pi / 16.0));
    }
};
const CCosineMatrix g_cosine;

// Samples that should be exact integers must not truncate one below them
// through rounding in the passes.
const float kBias = 128.0f + 1.0f / 1024.0f;

inline uint8_t ClampSample(float a) {
    a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
    return uint8_t(int(a));
}

// A block with no AC term: every sample is the DC level.
void FlatBlock(float dc, uint8_t* out, int stride) {
    const uint8_t level = ClampSample(dc + kBias);
    for (int y = 0; y < 8; ++y) std::memset(out + y * stride, level, 8);
}

#if !defined(__SSE2__)
void Transform(const float* F, unsigned rows, uint8_t* out, int stride) {
    const float (*M)[8] = g_cosine.m;
    const float dc = F[0] * 0.125f;
    // Row pass: T[v][x] = sum_u F[v][u] M[x][u], the DC term left out.
    float T[8][8];
    int used[8];
    int usedCount = 0;
    for (int v = 0; v < 8; ++v) {
        if (!(rows >> v & 1)) continue;
        const float* f = F + v * 8;
        const float f0 = v == 0 ? 0.0f : f[0];
        used[usedCount++] = v;
        for (int x = 0; x < 4; ++x) {
            const float* m = M[x];
            const float even = f0 * m[0] + f[2] * m[2] + f[4] * m[4] + f[6] * m[6];
            const float odd = f[1] * m[1] + f[3] * m[3] + f[5] * m[5] + f[7] * m[7];
            T[v][x] = even + odd;
            T[v][7 - x] = even - odd;
        }
    }
    // Column pass: out[y][x] = sum_v M[y][v] T[v][x].
    for (int y = 0; y < 4; ++y) {
        float even[8], odd[8];
        for (int x = 0; x < 8; ++x) {
            even[x] = dc + kBias;
            odd[x] = 0.0f;
        }
        for (int i = 0; i < usedCount; ++i) {
            const int v = used[i];
            const float c = M[y][v];
            float* acc = (v & 1) ? odd : even;
            for (int x = 0; x < 8; ++x) acc[x] += c * T[v][x];
        }
        uint8_t* top = out + y * stride;
        uint8_t* bottom = out + (7 - y) * stride;
        for (int x = 0; x < 8; ++x) {
            top[x] = ClampSample(even[x] + odd[x]);
            bottom[x] = ClampSample(even[x] - odd[x]);
        }
    }
}
#else
// Column u of M's first four rows, (M[0][u], M[1][u], M[2][u], M[3][u]).
struct CCosineColumns {
    __m128 c[8];
    CCosineColumns() {
        for (int u = 0; u < 8; ++u)
            c[u] = _mm_setr_ps(g_cosine.m[0][u], g_cosine.m[1][u], g_cosine.m[2][u], g_cosine.m[3][u]);
    }
};
const CCosineColumns g_columns; // after g_cosine, which it reads

// Clamps to 0..255 and truncates: max/min then a truncating conversion, as
// the scalar clamp does (no sample is ever NaN).
inline __m128i ToInt(__m128 a) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(a, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

void Transform(const float* F, unsigned rows, uint8_t* out, int stride) {
    const __m128* C = g_columns.c;
    const float dc = F[0] * 0.125f;
    // Row pass, columns x = 0..3 in one vector: T[v][x] = even + odd,
    // T[v][7 - x] = even - odd.
    __m128 T[8][2];
    int used[8];
    int usedCount = 0;
    for (int v = 0; v < 8; ++v) {
        if (!(rows >> v & 1)) continue;
        const float* f = F + v * 8;
        used[usedCount++] = v;
        __m128 even = _mm_mul_ps(_mm_set1_ps(v == 0 ? 0.0f : f[0]), C[0]);
        even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(f[2]), C[2]));
        even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(f[4]), C[4]));
        even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(f[6]), C[6]));
        __m128 odd = _mm_mul_ps(_mm_set1_ps(f[1]), C[1]);
        odd = _mm_add_ps(odd, _mm_mul_ps(_mm_set1_ps(f[3]), C[3]));
        odd = _mm_add_ps(odd, _mm_mul_ps(_mm_set1_ps(f[5]), C[5]));
        odd = _mm_add_ps(odd, _mm_mul_ps(_mm_set1_ps(f[7]), C[7]));
        const __m128 difference = _mm_sub_ps(even, odd);
        T[v][0] = _mm_add_ps(even, odd);
        T[v][1] = _mm_shuffle_ps(difference, difference, _MM_SHUFFLE(0, 1, 2, 3));
    }
    // Column pass, a whole row of eight samples in two vectors.
    const __m128 start = _mm_set1_ps(dc + kBias);
    for (int y = 0; y < 4; ++y) {
        __m128 evenLo = start, evenHi = start;
        __m128 oddLo = _mm_setzero_ps(), oddHi = _mm_setzero_ps();
        for (int i = 0; i < usedCount; ++i) {
            const int v = used[i];
            const __m128 c = _mm_set1_ps(g_cosine.m[y][v]);
            if (v & 1) {
                oddLo = _mm_add_ps(oddLo, _mm_mul_ps(c, T[v][0]));
                oddHi = _mm_add_ps(oddHi, _mm_mul_ps(c, T[v][1]));
            } else {
                evenLo = _mm_add_ps(evenLo, _mm_mul_ps(c, T[v][0]));
                evenHi = _mm_add_ps(evenHi, _mm_mul_ps(c, T[v][1]));
            }
        }
        const __m128i top = _mm_packs_epi32(ToInt(_mm_add_ps(evenLo, oddLo)), ToInt(_mm_add_ps(evenHi, oddHi)));
        const __m128i bottom = _mm_packs_epi32(ToInt(_mm_sub_ps(evenLo, oddLo)), ToInt(_mm_sub_ps(evenHi, oddHi)));
        const __m128i bytes = _mm_packus_epi16(top, bottom);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (7 - y) * stride), _mm_unpackhi_epi64(bytes, bytes));
    }
}
#endif

} // namespace

void JPEGInverseDCTRows(const float* F, unsigned rows, uint8_t* out, int stride) {
    if (!(rows & 0xFF)) {
        FlatBlock(F[0] * 0.125f, out, stride);
        return;
    }
    Transform(F, rows & 0xFF, out, stride);
}

void JPEGInverseDCT(const float* F, uint8_t* out, int stride) {
    unsigned rows = 0;
    for (int v = 0; v < 8; ++v) {
        const float* f = F + v * 8;
        for (int u = v == 0 ? 1 : 0; u < 8; ++u)
            if (f[u] != 0.0f) rows |= 1u << v;
    }
    JPEGInverseDCTRows(F, rows, out, stride);
}

} // namespace NVorn
