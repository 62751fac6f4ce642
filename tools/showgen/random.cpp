// random.cpp - lattice hashing and value noise.
#include "random.h"

#include <cmath>

namespace NShowGen {

// The coordinates and seed are mixed by multiplies and xor-shifts. The top 24 bits of h, scaled by
// 2^−24, give a value in [0, 1) whose largest value is 16777215 / 16777216.
float LatticeValue(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return float(h >> 8) * (1.0f / 16777216.0f);
}

// A period ≤ 0 means no wrap; otherwise negatives are folded into [0, period), e.g. Wrap(−1, 8) =
// 7.
static int Wrap(int v, int period) {
    if (period <= 0) return v;
    v %= period;
    return v < 0 ? v + period : v;
}

// Bilinear interpolation of lattice values with a quintic fade, which keeps
// the first and second derivatives continuous across cells.
float ValueNoise(float x, float y, uint32_t seed, int periodX, int periodY) {
    if (periodY < 0) periodY = periodX;
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // 6t⁵ − 15t⁴ + 10t³ maps 0 → 0, 0.5 → 0.5 and 1 → 1.
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    // Wrapping here makes the lattice point at ix + 1 == period hash like 0, which joins the seam.
    int x0 = Wrap(ix, periodX), x1 = Wrap(ix + 1, periodX);
    int y0 = Wrap(iy, periodY), y1 = Wrap(iy + 1, periodY);
    float a = LatticeValue(x0, y0, seed), b = LatticeValue(x1, y0, seed);
    float c = LatticeValue(x0, y1, seed), d = LatticeValue(x1, y1, seed);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float FractalNoise(float x, float y, int octaves, uint32_t seed, int periodX, int periodY) {
    if (periodY < 0) periodY = periodX;
    float sum = 0, amplitude = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed offset, so the octaves are not scaled copies of one field.
        sum += ValueNoise(x, y, seed + uint32_t(i) * 131u, periodX, periodY) * amplitude;
        norm += amplitude;
        amplitude *= 0.5f;
        x *= 2;
        y *= 2;
        // The periods double with the coordinates, so every octave wraps at the same place in the
        // caller's coordinates. A period of 0 stays 0, meaning no wrap.
        periodX *= 2;
        periodY *= 2;
    }
    // norm is the sum of the amplitudes (1 + 0.5 + …), so the weighted sum stays in [0, 1).
    return sum / norm;
}

} // namespace NShowGen
