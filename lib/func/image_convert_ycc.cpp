// image_convert_ycc.cpp - YCbCr8 -> RGBA8 with SSSE3, chosen at run time.
// Per lane the integer steps are those of the scalar inverse transform
//   y = Y * 2047, u = Cb * 2047 - 262016, v = Cr * 2047 - 262016,
//   R = (y + (v * 2881 >> 11)) >> 11, G = (y - (v * 1467 >> 11) - (u * 707 >> 11)) >> 11,
//   B = (y + (u * 3641 >> 11)) >> 11,
// in 32 bits without overflow; the saturating packs are the clamp to 0..255.
// Since 262016 = 2047 * 128, v * 2881 = (Cr - 128) * (2047 * 2881): each
// chroma product is one 16-bit multiply-add of ((Cr - 128) * 256, Cr - 128)
// with the constant split into its high and low bytes, exact in 32 bits.
// Depends on: image_convert_ycc.h.
#include "image_convert_ycc.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORN_YCC_VECTOR 1
#endif

namespace NVorn {

#if VORN_YCC_VECTOR
namespace {

// The multiply-add constant for a centred chroma times 2047 * k.
constexpr int Split(int k) { return ((2047 * k) & 255) << 16 | (2047 * k) >> 8; }
static_assert((2047 * 3641) >> 8 < 32768, "high byte part must fit 16 bits");

// Four pixels' centred chroma, c, as (c * 256, c) pairs from eight centred
// 16-bit values: the low or high four.
__attribute__((target("ssse3"))) inline __m128i Pairs(__m128i c16, bool high) {
    const __m128i scaled = _mm_slli_epi16(c16, 8);
    return high ? _mm_unpackhi_epi16(scaled, c16) : _mm_unpacklo_epi16(scaled, c16);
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

__attribute__((target("ssse3"))) int Convert16s(const uint8_t* in, uint8_t* out, int pixels) {
    static const CShuffles shuffles;
    const int groups = pixels / 16;
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i kRed = _mm_set1_epi32(Split(2881)), kGreenV = _mm_set1_epi32(Split(1467));
    const __m128i kGreenU = _mm_set1_epi32(Split(707)), kBlue = _mm_set1_epi32(Split(3641));
    for (int g = 0; g < groups; ++g, in += 48, out += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        __m128i channel[3];
        for (int k = 0; k < 3; ++k)
            channel[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, shuffles.pick[k][0]),
                                                   _mm_shuffle_epi8(b, shuffles.pick[k][1])),
                                      _mm_shuffle_epi8(c, shuffles.pick[k][2]));
        __m128i red16[2], green16[2], blue16[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i y16 = half ? _mm_unpackhi_epi8(channel[0], zero) : _mm_unpacklo_epi8(channel[0], zero);
            const __m128i cb16 = _mm_sub_epi16(
                half ? _mm_unpackhi_epi8(channel[1], zero) : _mm_unpacklo_epi8(channel[1], zero), centre);
            const __m128i cr16 = _mm_sub_epi16(
                half ? _mm_unpackhi_epi8(channel[2], zero) : _mm_unpacklo_epi8(channel[2], zero), centre);
            __m128i r[2], gr[2], bl[2];
            for (int quarter = 0; quarter < 2; ++quarter) {
                const __m128i y32 = quarter ? _mm_unpackhi_epi16(y16, zero) : _mm_unpacklo_epi16(y16, zero);
                const __m128i ys = _mm_sub_epi32(_mm_slli_epi32(y32, 11), y32);
                const __m128i u = Pairs(cb16, quarter), v = Pairs(cr16, quarter);
                const __m128i fromVRed = _mm_srai_epi32(_mm_madd_epi16(v, kRed), 11);
                const __m128i fromVGreen = _mm_srai_epi32(_mm_madd_epi16(v, kGreenV), 11);
                const __m128i fromUGreen = _mm_srai_epi32(_mm_madd_epi16(u, kGreenU), 11);
                const __m128i fromUBlue = _mm_srai_epi32(_mm_madd_epi16(u, kBlue), 11);
                r[quarter] = _mm_srai_epi32(_mm_add_epi32(ys, fromVRed), 11);
                gr[quarter] = _mm_srai_epi32(_mm_sub_epi32(_mm_sub_epi32(ys, fromVGreen), fromUGreen), 11);
                bl[quarter] = _mm_srai_epi32(_mm_add_epi32(ys, fromUBlue), 11);
            }
            red16[half] = _mm_packs_epi32(r[0], r[1]);
            green16[half] = _mm_packs_epi32(gr[0], gr[1]);
            blue16[half] = _mm_packs_epi32(bl[0], bl[1]);
        }
        const __m128i red = _mm_packus_epi16(red16[0], red16[1]);
        const __m128i green = _mm_packus_epi16(green16[0], green16[1]);
        const __m128i blue = _mm_packus_epi16(blue16[0], blue16[1]);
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
    static const bool available = __builtin_cpu_supports("ssse3");
    if (!available || pixels < 16) return 0;
    return Convert16s(in, out, pixels);
}
#else
int YCbCrToRGBAVector(const uint8_t*, uint8_t*, int) { return 0; }
#endif

} // namespace NVorn
