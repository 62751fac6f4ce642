// jpegidct.cpp - the separable inverse DCT of ITU T.81 in float.
//
// out(x, y) = sum over u, v of C(u) C(v) / 4 cos((2x+1)u pi/16)
// cos((2y+1)v pi/16) F(u, v), evaluated as a row pass and a column pass with
// one 8 x 8 cosine matrix M. Row 7 - x of M is row x with the odd columns
// negated, so each pass forms even and odd partial sums once for two outputs
// (256 multiply-adds per pass instead of 2,048 for the direct sum); rows of
// zero coefficients are skipped. The DC term is added exactly (F / 8) so that
// flat blocks land on the exact integers the direct sum gives.
// Depends on: jpegformat.h.
#include <vorn/ext/loader/jpeg/jpegformat.h>

#include <cmath>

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
} // namespace

void JPEGInverseDCT(const float* F, uint8_t* out, int stride) {
    const float (*M)[8] = g_cosine.m;
    const float dc = F[0] * 0.125f;
    // Row pass: T[v][x] = sum_u F[v][u] M[x][u], the DC term left out.
    float T[8][8];
    int used[8];
    int usedCount = 0;
    for (int v = 0; v < 8; ++v) {
        const float* f = F + v * 8;
        const float f0 = v == 0 ? 0.0f : f[0];
        if (f0 == 0.0f && f[1] == 0.0f && f[2] == 0.0f && f[3] == 0.0f && f[4] == 0.0f && f[5] == 0.0f &&
            f[6] == 0.0f && f[7] == 0.0f)
            continue;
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
            float a = even[x] + odd[x];
            float b = even[x] - odd[x];
            a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
            b = b < 0.0f ? 0.0f : b > 255.0f ? 255.0f : b;
            top[x] = uint8_t(int(a));
            bottom[x] = uint8_t(int(b));
        }
    }
}

} // namespace NVorn
