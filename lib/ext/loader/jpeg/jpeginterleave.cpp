// jpeginterleave.cpp - byte shuffles that weave three component rows into
// YCbCr triples; chosen at run time, plain code elsewhere.
// Depends on: jpeginterleave.h.
#include "jpeginterleave.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only for x86 compilers; elsewhere the #if below sees an undefined name, evaluates it as
// 0 and keeps the stub that returns 0.
#define VORN_JPEG_VECTOR 1
#endif

namespace NVorn {

#if VORN_JPEG_VECTOR
namespace {

// mask[o][c]: for output vector o (bytes 16 o .. 16 o + 15 of 48), which
// byte of component c's sixteen lands at each position (-128: none).
struct CWeave {
    // A -128 byte has its high bit set, so _mm_shuffle_epi8 writes zero there and the three
    // shuffled vectors can simply be ORed together. Example: o = 1, t = 0 gives j = 16 and 16 % 3
    // = 1, so Cb byte 5 lands at output byte 16, the Cb slot of pixel 5.
    __m128i mask[3][3];
    CWeave() {
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 3; ++c) {
                alignas(16) int8_t m[16];
                for (int t = 0; t < 16; ++t) {
                    const int j = 16 * o + t;
                    m[t] = int8_t(j % 3 == c ? j / 3 : -128);
                }
                mask[o][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
            }
    }
};

// The target attribute lets SSSE3 instructions compile in this function alone, so it may only run
// after the CPU check in JPEGInterleaveRow.
__attribute__((target("ssse3"))) int Weave(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                                           int width, bool halfChroma) {
    // The masks are built once, on the first call.
    static const CWeave weave;
    // Pixels past the last whole group of sixteen (width % 16) are left to the caller.
    const int groups = width / 16;
    for (int g = 0; g < groups; ++g, out += 48) {
        const int x = g * 16;
        __m128i c[3];
        c[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        // With halfChroma, eight chroma bytes are loaded and unpacked with themselves, giving b0
        // b0 b1 b1 ..., so pixel x takes chroma byte x / 2.
        if (halfChroma) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2));
            const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2));
            c[1] = _mm_unpacklo_epi8(b, b);
            c[2] = _mm_unpacklo_epi8(r, r);
        } else {
            c[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
            c[2] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
        }
        for (int o = 0; o < 3; ++o) {
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c[0], weave.mask[o][0]),
                                                        _mm_shuffle_epi8(c[1], weave.mask[o][1])),
                                           _mm_shuffle_epi8(c[2], weave.mask[o][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * o), v);
        }
    }
    return groups * 16;
}

} // namespace

int JPEGInterleaveRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width,
                      bool halfChroma) {
    // Queried once, on the first call, and reused after that.
    static const bool available = __builtin_cpu_supports("ssse3");
    if (!available) return 0;
    return Weave(y, cb, cr, out, width, halfChroma);
}
#else
int JPEGInterleaveRow(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int, bool) { return 0; }
#endif

} // namespace NVorn
