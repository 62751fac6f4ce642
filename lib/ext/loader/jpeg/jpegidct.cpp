// jpegidct.cpp - the separable inverse DCT of ITU T.81 in float.
//
// out(x, y) = sum over u, v of C(u) C(v) / 4 cos((2x+1)u pi/16)
// cos((2y+1)v pi/16) F(u, v), evaluated as a row pass and a column pass with
// one 8 x 8 cosine matrix (1,024 multiply-adds at most instead of 4,096; rows
// of zero coefficients are skipped). The DC term is added exactly (F / 8) so
// that flat blocks land on the exact integers the direct sum gives.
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
    // Row pass: T[v][x] = sum_u F[v][u] M[x][u], DC left out.
    float T[8][8];
    bool rowUsed[8];
    for (int v = 0; v < 8; ++v) {
        const float* f = F + v * 8;
        float f0 = v == 0 ? 0.0f : f[0];
        rowUsed[v] = f0 != 0.0f || f[1] != 0.0f || f[2] != 0.0f || f[3] != 0.0f || f[4] != 0.0f ||
                     f[5] != 0.0f || f[6] != 0.0f || f[7] != 0.0f;
        if (!rowUsed[v]) continue;
        for (int x = 0; x < 8; ++x) {
            const float* m = M[x];
            T[v][x] = f0 * m[0] + f[1] * m[1] + f[2] * m[2] + f[3] * m[3] + f[4] * m[4] + f[5] * m[5] +
                      f[6] * m[6] + f[7] * m[7];
        }
    }
    // Column pass: out[y][x] = sum_v M[y][v] T[v][x].
    for (int y = 0; y < 8; ++y) {
        float acc[8];
        for (int x = 0; x < 8; ++x) acc[x] = dc + kBias;
        for (int v = 0; v < 8; ++v) {
            if (!rowUsed[v]) continue;
            const float c = M[y][v];
            for (int x = 0; x < 8; ++x) acc[x] += c * T[v][x];
        }
        uint8_t* o = out + y * stride;
        for (int x = 0; x < 8; ++x) {
            float s = acc[x];
            s = s < 0.0f ? 0.0f : s > 255.0f ? 255.0f : s;
            o[x] = uint8_t(int(s));
        }
    }
}

} // namespace NVorn
