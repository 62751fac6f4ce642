// random.h - deterministic pseudo-random numbers and value noise. Every
// generator seeds its own CRandom with a fixed number, so the same files come
// out on every machine and no asset's pattern depends on another's.
#pragma once

#include <cstdint>

namespace NShowGen {

// xorshift64*: small, fast, and identical on every platform.
class CRandom {
public:
    explicit CRandom(uint64_t seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint32_t Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return uint32_t((m_state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // Uniform in [0, 1).
    float Float() { return float(Next() >> 8) * (1.0f / 16777216.0f); }
    // Uniform in [-1, 1).
    float Signed() { return Float() * 2.0f - 1.0f; }

private:
    uint64_t m_state;
};

// Hash of an integer lattice point to [0, 1); the seed selects a field.
float LatticeValue(int x, int y, uint32_t seed);

// Smooth value noise in [0, 1) with unit lattice spacing; wraps with the given
// lattice periods (0 = no wrap; periodY < 0 takes periodX), so tiled
// textures have no seams.
float ValueNoise(float x, float y, uint32_t seed, int periodX = 0, int periodY = -1);

// Fractal sum of octaves of ValueNoise, normalised to [0, 1); the periods
// double with each octave along with the frequency.
float FractalNoise(float x, float y, int octaves, uint32_t seed, int periodX = 0, int periodY = -1);

} // namespace NShowGen
