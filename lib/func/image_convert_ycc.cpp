// image_convert_ycc.cpp - YCbCr8 -> RGBA8 with SSE4.1, chosen at run time.
// Per lane the integer steps are those of the scalar inverse transform
//   y = Y * 2047, u = Cb * 2047 - 262016, v = Cr * 2047 - 262016,
//   R = (y + (v * 2881 >> 11)) >> 11, G = (y - (v * 1467 >> 11) - (u * 707 >> 11)) >> 11,
//   B = (y + (u * 3641 >> 11)) >> 11,
// in 32 bits without overflow; the saturating packs are the clamp to 0..255.
// Depends on: image_convert_ycc.h.
#include "image_convert_ycc.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORN_YCC_VECTOR 1
#endif

namespace NVorn {

#if VORN_YCC_VECTOR
namespace {

__attribute__((target("sse4.1"))) inline __m128i Channel32(__m128i y, __m128i cb, __m128i cr, int which) {
    const __m128i centre = _mm_set1_epi32(262016);
    // Y * 2047 and the centred chroma, as the scalar code forms them.
    const __m128i ys = _mm_sub_epi32(_mm_slli_epi32(y, 11), y);
    if (which == 0) {
        const __m128i v = _mm_sub_epi32(_mm_sub_epi32(_mm_slli_epi32(cr, 11), cr), centre);
        return _mm_srai_epi32(_mm_add_epi32(ys, _mm_srai_epi32(_mm_mullo_epi32(v, _mm_set1_epi32(2881)), 11)), 11);
    }
    const __m128i u = _mm_sub_epi32(_mm_sub_epi32(_mm_slli_epi32(cb, 11), cb), centre);
    if (which == 2)
        return _mm_srai_epi32(_mm_add_epi32(ys, _mm_srai_epi32(_mm_mullo_epi32(u, _mm_set1_epi32(3641)), 11)), 11);
    const __m128i v = _mm_sub_epi32(_mm_sub_epi32(_mm_slli_epi32(cr, 11), cr), centre);
    const __m128i fromV = _mm_srai_epi32(_mm_mullo_epi32(v, _mm_set1_epi32(1467)), 11);
    const __m128i fromU = _mm_srai_epi32(_mm_mullo_epi32(u, _mm_set1_epi32(707)), 11);
    return _mm_srai_epi32(_mm_sub_epi32(_mm_sub_epi32(ys, fromV), fromU), 11);
}

// Sixteen pixels' bytes widened to 32-bit lanes, four vectors a channel.
struct CWide {
    __m128i y[4], cb[4], cr[4];
};

__attribute__((target("sse4.1"))) inline __m128i Widen(__m128i bytes, int quarter) {
    switch (quarter) {
    case 0: return _mm_cvtepu8_epi32(bytes);
    case 1: return _mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4));
    case 2: return _mm_cvtepu8_epi32(_mm_srli_si128(bytes, 8));
    default: return _mm_cvtepu8_epi32(_mm_srli_si128(bytes, 12));
    }
}

// One output channel of the sixteen pixels, clamped to bytes.
__attribute__((target("sse4.1"))) inline __m128i Channel(const CWide& w, int which) {
    __m128i r[4];
    for (int i = 0; i < 4; ++i) r[i] = Channel32(w.y[i], w.cb[i], w.cr[i], which);
    return _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
}

struct CShuffles {
    __m128i pick[3][3]; // [channel][source vector]
    CShuffles() {
        for (int channel = 0; channel < 3; ++channel)
            for (int source = 0; source < 3; ++source) {
                alignas(16) int8_t m[16];
                for (int i = 0; i < 16; ++i) {
                    const int at = 3 * i + channel - 16 * source;
                    m[i] = int8_t(at >= 0 && at < 16 ? at : -128);
                }
                pick[channel][source] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
            }
    }
};

__attribute__((target("sse4.1"))) int Convert16s(const uint8_t* in, uint8_t* out, int pixels) {
    static const CShuffles shuffles;
    const int groups = pixels / 16;
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    for (int g = 0; g < groups; ++g, in += 48, out += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        __m128i channel[3];
        for (int k = 0; k < 3; ++k)
            channel[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, shuffles.pick[k][0]),
                                                   _mm_shuffle_epi8(b, shuffles.pick[k][1])),
                                      _mm_shuffle_epi8(c, shuffles.pick[k][2]));
        CWide w;
        for (int i = 0; i < 4; ++i) {
            w.y[i] = Widen(channel[0], i);
            w.cb[i] = Widen(channel[1], i);
            w.cr[i] = Widen(channel[2], i);
        }
        const __m128i red = Channel(w, 0);
        const __m128i green = Channel(w, 1);
        const __m128i blue = Channel(w, 2);
        const __m128i rgLo = _mm_unpacklo_epi8(red, green), rgHi = _mm_unpackhi_epi8(red, green);
        const __m128i baLo = _mm_unpacklo_epi8(blue, opaque), baHi = _mm_unpackhi_epi8(blue, opaque);
        __m128i* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(rgLo, baLo));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rgLo, baLo));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(rgHi, baHi));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(rgHi, baHi));
    }
    return groups * 16;
}

} // namespace

int YCbCrToRGBAVector(const uint8_t* in, uint8_t* out, int pixels) {
    static const bool available = __builtin_cpu_supports("sse4.1");
    if (!available || pixels < 16) return 0;
    return Convert16s(in, out, pixels);
}
#else
int YCbCrToRGBAVector(const uint8_t*, uint8_t*, int) { return 0; }
#endif

} // namespace NVorn
