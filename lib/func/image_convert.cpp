// image_convert.cpp - CImage::Convert: the fast converter table for 8-bit
// layouts, the generic per-channel routine, and DXT1 block decoding.
// Depends on: image, image_convert_ycc.h, memorymanager, error, log, sys.
#include <vorn/func/image.h>

#include "image_convert_ycc.h"

#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>

#include <cmath>

namespace NVorn {

namespace {

typedef CImage::CFormat CFormat;

// Colour models of the fast routines.
enum { M_RGB, M_YCC, M_LUM };

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Fixed-point transforms on a 2047 scale with 11-bit fractions; results of
// the forward transform are stored as bytes without clamping.
inline void ForwardYCC(int r, int g, int b, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const int R = r * 2047, G = g * 2047, B = b * 2047;
    y = uint8_t(((R * 612 >> 11) + (G * 1201 >> 11) + (B * 233 >> 11)) >> 11);
    cb = uint8_t(((G * -679 >> 11) + (B * 1023 >> 11) + (R * -345 >> 11) + 262016) >> 11);
    cr = uint8_t(((R * 1023 >> 11) + (G * -857 >> 11) + (B * -166 >> 11) + 262016) >> 11);
}

// The inverse transform's chroma terms depend on one byte each, and its
// results before clamping stay within -256..511: both come from tables.
// Term by term the sums are those of the formula
//   y = Y * 2047, u = Cb * 2047 - 262016, v = Cr * 2047 - 262016,
//   R = (y + (v * 2881 >> 11)) >> 11, G = (y - (v * 1467 >> 11) - (u * 707 >> 11)) >> 11,
//   B = (y + (u * 3641 >> 11)) >> 11, each clamped to 0..255.
struct CInverseTables {
    int32_t redCr[256], greenCr[256], greenCb[256], blueCb[256];
    // Results from -256 to 511 land at indices 0 to 767: -5 reads index 251 and gives 0, and 300
    // reads index 556 and gives 255.
    uint8_t clamp[768]; // index + 256
    CInverseTables() {
        for (int c = 0; c < 256; ++c) {
            // Each chroma byte's term is computed once here, so each pixel needs only table
            // lookups, one multiply and shifts.
            const int centred = c * 2047 - 262016;
            redCr[c] = centred * 2881 >> 11;
            greenCr[c] = centred * 1467 >> 11;
            greenCb[c] = centred * 707 >> 11;
            blueCb[c] = centred * 3641 >> 11;
        }
        for (int i = 0; i < 768; ++i) clamp[i] = Clamp255(i - 256);
    }
};
const CInverseTables& Inverse() {
    // A function-local static is built once on first use, and C++ makes that first construction
    // thread-safe.
    static const CInverseTables tables;
    return tables;
}

// Inputs arrive by value, so callers may pass the same variables as inputs and outputs, as Run
// does.
inline void InverseYCC(const CInverseTables& t, int Y, int Cb, int Cr, uint8_t& r, uint8_t& g, uint8_t& b) {
    const int y = Y * 2047;
    r = t.clamp[((y + t.redCr[Cr]) >> 11) + 256];
    g = t.clamp[((y - t.greenCr[Cr] - t.greenCb[Cb]) >> 11) + 256];
    b = t.clamp[((y + t.blueCb[Cb]) >> 11) + 256];
}

// One converter, fully specialised: source and destination byte counts,
// byte offsets of the three colour components (R,G,B or Y,Cb,Cr; luminance
// uses offset 0 only) and of alpha (-1: none), and the models.
template <int SN, int S0, int S1, int S2, int SA, int SM, int DN, int D0, int D1, int D2, int DA, int DM>
void Run(const uint8_t* in, uint8_t* out, int pixels) {
    const CInverseTables& inverse = Inverse();
    for (int i = 0; i < pixels; ++i, in += SN, out += DN) {
        uint8_t c0 = in[S0], c1 = in[S1], c2 = in[S2];
        // When SA is negative nothing is read, and the inner guard keeps the index in the dead
        // branch non-negative; a missing alpha becomes 255.
        uint8_t a = SA >= 0 ? in[SA < 0 ? 0 : SA] : 255;
        if (DM == M_LUM) {
            // Luminance is the truncated mean, so (255, 0, 0) gives 85; for a luminance source all
            // three offsets are 0, so c0, c1 and c2 are the same byte.
            out[0] = uint8_t((int(c0) + c1 + c2) / 3);
        } else {
            // Only RGB to YCbCr and YCbCr to RGB transform; any other pair only moves components,
            // so L8 to RGBA8 copies the grey byte into all three colours.
            if (SM == M_RGB && DM == M_YCC) {
                ForwardYCC(c0, c1, c2, c0, c1, c2);
            } else if (SM == M_YCC && DM == M_RGB) {
                InverseYCC(inverse, c0, c1, c2, c0, c1, c2);
            }
            out[D0] = c0;
            out[D1] = c1;
            out[D2] = c2;
        }
        // Same guard as for SA: a negative DA writes nothing.
        if (DA >= 0) out[DA < 0 ? 0 : DA] = a;
    }
}

// Source and destination layouts are identical, so a straight copy of 4 bytes per pixel.
void CopyBGRA(const uint8_t* in, uint8_t* out, int pixels) { MemCopy(out, in, size_t(pixels) * 4); }

// The texture upload's conversion of JPEG pixels: vector groups first, the
// plain routine for what is left.
void YCCToRGBA(const uint8_t* in, uint8_t* out, int pixels) {
    // Pixels the vector routine reports as done are skipped, and the scalar routine finishes the
    // rest from that point.
    const int done = YCbCrToRGBAVector(in, out, pixels);
    Run<3, 0, 1, 2, -1, M_YCC, 4, 0, 1, 2, 3, M_RGB>(in + size_t(done) * 3, out + size_t(done) * 4, pixels - done);
}

typedef void (*Routine)(const uint8_t*, uint8_t*, int);

struct Converter {
    CFormat source;
    CFormat destination;
    Routine routine;
};

// Must equal the number of add calls in Table; the assertion there checks it.
const int kConverters = 40;

// Layout descriptions of the eight named formats.
CFormat Named(int which) {
    switch (which) {
    case 0: return CFormat::MakeFormat(CFormat::MODEL_RGB, 0x08080800, 0x000102FF);   // RGB8
    case 1: return CFormat::MakeFormat(CFormat::MODEL_RGB, 0x08080800, 0x020100FF);   // BGR8
    case 2: return CFormat::MakeFormat(CFormat::MODEL_RGB, 0x08080808, 0x00010203);   // RGBA8
    case 3: return CFormat::MakeFormat(CFormat::MODEL_RGB, 0x08080808, 0x02010003);   // BGRA8
    case 4: return CFormat::MakeFormat(CFormat::MODEL_YCBCR, 0x08080800, 0x000102FF); // YCC
    case 5: return CFormat::MakeFormat(CFormat::MODEL_YCBCR, 0x08080808, 0x00010203); // YCCA
    case 6: return CFormat::MakeFormat(CFormat::MODEL_LUMINANCE, 0x08000000, 0x00FFFFFF); // L8
    default: return CFormat::MakeFormat(CFormat::MODEL_LUMINANCE, 0x08080000, 0x0003FFFF); // LA8
    }
}
enum { RGB8, BGR8, RGBA8, BGRA8, YCC, YCCA, L8, LA8 };

// The table, built on first use.
const Converter* Table() {
    // Filled once, and later calls return the same array; ConvertFast scans it in insertion order,
    // so the first matching pair wins.
    static Converter table[kConverters];
    static bool built = false;
    if (built) return table;
    int n = 0;
    auto add = [&](int s, int d, Routine r) {
        table[n].source = Named(s);
        table[n].destination = Named(d);
        table[n].routine = r;
        ++n;
    };
    // RGB8 source.
    add(RGB8, BGR8, Run<3, 0, 1, 2, -1, M_RGB, 3, 2, 1, 0, -1, M_RGB>);
    add(RGB8, RGBA8, Run<3, 0, 1, 2, -1, M_RGB, 4, 0, 1, 2, 3, M_RGB>);
    add(RGB8, BGRA8, Run<3, 0, 1, 2, -1, M_RGB, 4, 2, 1, 0, 3, M_RGB>);
    add(RGB8, YCC, Run<3, 0, 1, 2, -1, M_RGB, 3, 0, 1, 2, -1, M_YCC>);
    add(RGB8, YCCA, Run<3, 0, 1, 2, -1, M_RGB, 4, 0, 1, 2, 3, M_YCC>);
    add(RGB8, L8, Run<3, 0, 1, 2, -1, M_RGB, 1, 0, 0, 0, -1, M_LUM>);
    add(RGB8, LA8, Run<3, 0, 1, 2, -1, M_RGB, 2, 0, 0, 0, 1, M_LUM>);
    // BGR8 source: components read as (byte 2, byte 1, byte 0).
    add(BGR8, RGB8, Run<3, 2, 1, 0, -1, M_RGB, 3, 0, 1, 2, -1, M_RGB>);
    add(BGR8, RGBA8, Run<3, 2, 1, 0, -1, M_RGB, 4, 0, 1, 2, 3, M_RGB>);
    add(BGR8, BGRA8, Run<3, 2, 1, 0, -1, M_RGB, 4, 2, 1, 0, 3, M_RGB>);
    add(BGR8, YCC, Run<3, 2, 1, 0, -1, M_RGB, 3, 0, 1, 2, -1, M_YCC>);
    add(BGR8, YCCA, Run<3, 2, 1, 0, -1, M_RGB, 4, 0, 1, 2, 3, M_YCC>);
    add(BGR8, L8, Run<3, 2, 1, 0, -1, M_RGB, 1, 0, 0, 0, -1, M_LUM>);
    add(BGR8, LA8, Run<3, 2, 1, 0, -1, M_RGB, 2, 0, 0, 0, 1, M_LUM>);
    // RGBA8 source.
    add(RGBA8, RGB8, Run<4, 0, 1, 2, 3, M_RGB, 3, 0, 1, 2, -1, M_RGB>);
    add(RGBA8, BGR8, Run<4, 0, 1, 2, 3, M_RGB, 3, 2, 1, 0, -1, M_RGB>);
    add(RGBA8, BGRA8, Run<4, 0, 1, 2, 3, M_RGB, 4, 2, 1, 0, 3, M_RGB>);
    add(RGBA8, YCC, Run<4, 0, 1, 2, 3, M_RGB, 3, 0, 1, 2, -1, M_YCC>);
    add(RGBA8, YCCA, Run<4, 0, 1, 2, 3, M_RGB, 4, 0, 1, 2, 3, M_YCC>);
    add(RGBA8, L8, Run<4, 0, 1, 2, 3, M_RGB, 1, 0, 0, 0, -1, M_LUM>);
    add(RGBA8, LA8, Run<4, 0, 1, 2, 3, M_RGB, 2, 0, 0, 0, 1, M_LUM>);
    // BGRA8 source.
    add(BGRA8, RGB8, Run<4, 2, 1, 0, 3, M_RGB, 3, 0, 1, 2, -1, M_RGB>);
    add(BGRA8, BGR8, Run<4, 2, 1, 0, 3, M_RGB, 3, 2, 1, 0, -1, M_RGB>);
    add(BGRA8, RGBA8, Run<4, 2, 1, 0, 3, M_RGB, 4, 0, 1, 2, 3, M_RGB>);
    // The only identical pair in the table; other same-layout pairs fall through to the plain copy
    // in Convert.
    add(BGRA8, BGRA8, CopyBGRA);
    add(BGRA8, YCC, Run<4, 2, 1, 0, 3, M_RGB, 3, 0, 1, 2, -1, M_YCC>);
    add(BGRA8, YCCA, Run<4, 2, 1, 0, 3, M_RGB, 4, 0, 1, 2, 3, M_YCC>);
    add(BGRA8, L8, Run<4, 2, 1, 0, 3, M_RGB, 1, 0, 0, 0, -1, M_LUM>);
    add(BGRA8, LA8, Run<4, 2, 1, 0, 3, M_RGB, 2, 0, 0, 0, 1, M_LUM>);
    // YCC source.
    add(YCC, RGB8, Run<3, 0, 1, 2, -1, M_YCC, 3, 0, 1, 2, -1, M_RGB>);
    add(YCC, BGR8, Run<3, 0, 1, 2, -1, M_YCC, 3, 2, 1, 0, -1, M_RGB>);
    // The only entry that uses the vector path.
    add(YCC, RGBA8, YCCToRGBA);
    add(YCC, BGRA8, Run<3, 0, 1, 2, -1, M_YCC, 4, 2, 1, 0, 3, M_RGB>);
    add(YCC, YCCA, Run<3, 0, 1, 2, -1, M_YCC, 4, 0, 1, 2, 3, M_YCC>);
    // YCCA source.
    add(YCCA, RGB8, Run<4, 0, 1, 2, 3, M_YCC, 3, 0, 1, 2, -1, M_RGB>);
    add(YCCA, BGR8, Run<4, 0, 1, 2, 3, M_YCC, 3, 2, 1, 0, -1, M_RGB>);
    add(YCCA, RGBA8, Run<4, 0, 1, 2, 3, M_YCC, 4, 0, 1, 2, 3, M_RGB>);
    add(YCCA, BGRA8, Run<4, 0, 1, 2, 3, M_YCC, 4, 2, 1, 0, 3, M_RGB>);
    add(YCCA, YCC, Run<4, 0, 1, 2, 3, M_YCC, 3, 0, 1, 2, -1, M_YCC>);
    // L8 source: greyscale JPEGs on their way to a texture.
    add(L8, RGBA8, Run<1, 0, 0, 0, -1, M_LUM, 4, 0, 1, 2, 3, M_RGB>);
    VORN_ASSERT(n == kConverters);
    built = true;
    return table;
}

// Reads bits least significant first from a byte buffer.
struct BitIn {
    const uint8_t* p;
    uint64_t pos = 0;
    uint64_t Get(int n) {
        if (n == 8 && !(pos & 7)) { // whole aligned bytes: the common case
            uint64_t v = p[pos >> 3];
            pos += 8;
            return v;
        }
        // A read of 0 bits returns 0 and leaves pos where it was.
        uint64_t v = 0;
        for (int i = 0; i < n; ++i, ++pos)
            if (p[pos >> 3] >> (pos & 7) & 1) v |= uint64_t(1) << (i < 64 ? i : 63);
        return v;
    }
};

// Writes bits least significant first; whole bytes as they fill.
struct BitOut {
    uint8_t* p;
    uint64_t byte = 0;
    uint32_t acc = 0;
    int count = 0;
    void Put(uint64_t v, int n) {
        // The fast path needs no partial byte pending, so an 8-bit value after a 5-bit one goes
        // through the loop.
        if (n == 8 && count == 0) {
            p[byte++] = uint8_t(v);
            return;
        }
        // Bit i of v goes into the next free bit of acc, so 5 bits followed by 3 bits fill exactly
        // one byte.
        for (int i = 0; i < n; ++i) {
            if (i < 64 && (v >> i & 1)) acc |= 1u << count;
            if (++count == 8) {
                p[byte++] = uint8_t(acc);
                acc = 0;
                count = 0;
            }
        }
    }
    // A pending partial byte is written with its high bits zero; ConvertGeneric calls this after
    // every row, so rows never share a byte.
    void Finish() {
        if (count) p[byte++] = uint8_t(acc);
        acc = 0;
        count = 0;
    }
};

// Two to the depth, minus one: depth 5 gives 31, depth 8 gives 255, and depth 0 gives 0.
double MaxValue(int depth) { return std::ldexp(1.0, depth > 64 ? 64 : depth) - 1.0; }

} // namespace

// True means the pair is handled even when a buffer is null or pixels is zero, so Convert does not
// fall back then; image sizes play no part in the match.
bool ConvertFast(const CFormat& source, const CFormat& destination, const uint8_t* in, uint8_t* out,
                 int pixels) {
    const Converter* table = Table();
    for (int i = 0; i < kConverters; ++i) {
        if (table[i].source == source && table[i].destination == destination) {
            if (in && out && pixels > 0) table[i].routine(in, out, pixels);
            return true;
        }
    }
    return false;
}

int FastConverterCount() { return kConverters; }

// Each pixel passes through floats on a 0..255 scale: channels are read at their depths, placed
// into components by slot, converted between models, then written back at the destination depths.
void ConvertGeneric(const CImage& source, CImage& destination) {
    const CFormat& sf = source.m_format;
    const CFormat& df = destination.m_format;
    uint64_t start = GetCounter();
    const uint8_t* in = source.m_pixels;
    uint8_t* out = destination.m_pixels;
    double sourceMax[4], destinationMax[4];
    for (int i = 0; i < 4; ++i) {
        sourceMax[i] = MaxValue(sf.depth[i]);
        destinationMax[i] = MaxValue(df.depth[i]);
    }
    // The scaled value of every 8-bit code, computed as for any depth.
    float byteValue[256];
    // For 8-bit channels this table replaces the division done per pixel for other depths.
    for (int v = 0; v < 256; ++v) byteValue[v] = float(double(v) / MaxValue(8) * 255.0);
    if (in && out) {
        for (int y = 0; y < sf.height; ++y) {
            // Every row starts on its own byte: rowBytes rounds each row up.
            BitIn reader{in + int64_t(y) * sf.rowBytes};
            BitOut writer{out + int64_t(y) * df.rowBytes};
            for (int x = 0; x < sf.width; ++x) {
                // Components default to black with full alpha, so a source without alpha writes
                // 255 into an alpha channel.
                float c[4] = {0.0f, 0.0f, 0.0f, 255.0f};
                float stored[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int i = 0; i < sf.channels; ++i) {
                    uint64_t v = reader.Get(sf.depth[i]);
                    float value = sf.depth[i] == 8 ? byteValue[v]
                                  : sf.depth[i] ? float(double(v) / sourceMax[i] * 255.0) : 0.0f;
                    stored[i] = value;
                    // A slot of 4 or more places nothing into a component; the value stays only in
                    // stored.
                    if (sf.slot[i] < 4) c[sf.slot[i]] = value;
                }
                if (sf.model == CFormat::MODEL_LUMINANCE) {
                    // With two luminance channels the second is alpha whatever its slot, and grey
                    // is copied into green and blue.
                    if (sf.channels == 2) c[3] = stored[1];
                    c[1] = c[2] = c[0];
                } else if (sf.model == CFormat::MODEL_YCBCR) {
                    // The YCbCr inverse works in floats and truncates each component to int before
                    // clamping.
                    int Y = int(c[0]), Cb = int(c[1]) - 128, Cr = int(c[2]) - 128;
                    c[0] = Clamp255(int(Y + 1.4075f * Cr));
                    c[1] = Clamp255(int(Y - 0.3455f * Cb - 0.7169f * Cr));
                    c[2] = Clamp255(int(Y + 1.779f * Cb));
                }
                if (df.model == CFormat::MODEL_LUMINANCE) {
                    c[0] = (c[0] + c[1] + c[2]) * 0.33333334f;
                } else if (df.model == CFormat::MODEL_YCBCR) {
                    float r = c[0], g = c[1], b = c[2];
                    c[0] = uint8_t(int(0.299f * r + 0.587f * g + 0.114f * b));
                    c[1] = uint8_t(int(0.5f * b - 0.332f * g - 0.169f * r + 128.0f));
                    c[2] = uint8_t(int(0.5f * r - 0.419f * g - 0.0813f * b + 128.0f));
                }
                for (int j = 0; j < df.channels; ++j) {
                    float component = df.slot[j] < 4 ? c[df.slot[j]] : 0.0f;
                    // Scales from 0..255 to the channel's maximum and truncates: 128 into a 5-bit
                    // channel gives 15.56, written as 15.
                    double v = double(component) * destinationMax[j] * 0.003921569;
                    if (v < 0.0) v = 0.0;
                    writer.Put(uint64_t(v), df.depth[j]);
                }
            }
            writer.Finish();
        }
    }
    double seconds = CounterSeconds(start, GetCounter());
    // Logs how long the generic pass took, every time it runs.
    LogF("Performace Warning: CImage::Convert used generic rutine for convertion. Lost %.5fs\n", seconds);
}

void DecodeDXT1(const uint8_t* blocks, int width, int height, uint8_t* rgba) {
    // available covers every block, so none are zero-filled.
    DecodeDXT1Sized(blocks, int64_t(((width + 3) / 4)) * ((height + 3) / 4) * 8, width, height, rgba);
}

// Blocks are 8 bytes each, in rows of blocks from the top left, each covering 4 by 4 pixels; width
// 10 gives 3 blocks across, and the breaks below cut off the pixels past the right and bottom
// edges.
void DecodeDXT1Sized(const uint8_t* blocks, int64_t available, int width, int height, uint8_t* rgba) {
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            int64_t offset = (int64_t(by) * across + bx) * 8;
            uint8_t block[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            // A buffer too short for its last blocks decodes them as zero.
            if (offset + 8 <= available) MemCopy(block, blocks + offset, 8);
            // Both end colours are 16-bit little-endian 5:6:5 values, with red in the top bits.
            int c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
            int colours[4][4];
            // Expansion is by shifting only: red 31 becomes 248 and green 63 becomes 252, so pure
            // white decodes as 248, 252, 248.
            colours[0][0] = (c0 >> 11 & 31) << 3;
            colours[0][1] = (c0 >> 5 & 63) << 2;
            colours[0][2] = (c0 & 31) << 3;
            colours[1][0] = (c1 >> 11 & 31) << 3;
            colours[1][1] = (c1 >> 5 & 63) << 2;
            colours[1][2] = (c1 & 31) << 3;
            for (int k = 0; k < 3; ++k) {
                // Integer division truncates towards zero: reds 248 and 0 give 166 for colour 2
                // and 83 for colour 3.
                colours[2][k] = colours[0][k] + (colours[1][k] - colours[0][k]) * 1 / 3;
                colours[3][k] = colours[0][k] + (colours[1][k] - colours[0][k]) * 2 / 3;
            }
            uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                               uint32_t(block[7]) << 24;
            for (int j = 0; j < 4; ++j) {
                int y = by * 4 + j;
                if (y >= height) break;
                for (int i = 0; i < 4; ++i) {
                    int x = bx * 4 + i;
                    if (x >= width) break;
                    // Two bits per pixel, row by row, with pixel (0,0) in the lowest bits of byte
                    // 4.
                    int index = indices >> (2 * (4 * j + i)) & 3;
                    uint8_t* p = rgba + (int64_t(y) * width + x) * 4;
                    p[0] = uint8_t(colours[index][0]);
                    p[1] = uint8_t(colours[index][1]);
                    p[2] = uint8_t(colours[index][2]);
                    p[3] = 0;
                }
            }
        }
    }
}

// The destination takes the target layout at the source's size; the fast table, an
// identical-layout copy and the generic routine are then tried in that order.
void CImage::Convert(const CFormat& target, CImage& destination) const {
    CFormat format = target;
    format.SetSize(m_format.width, m_format.height);
    destination.Create(format);

    const CImage* source = this;
    CImage decoded;
    // Compressed images with 4 channels are treated as DXT1 and decoded to RGBA8 first; the
    // decoded copy is freed on return.
    if (m_format.formatClass == CFormat::CLASS_COMPRESSED && m_format.channels == 4) {
        CFormat rgba;
        rgba.Set(CFormat::PRESET_RGBA8, m_format.width, m_format.height);
        decoded.Create(rgba);
        // m_format.size bounds how many block bytes the decoder may read.
        if (decoded.m_pixels && m_pixels)
            DecodeDXT1Sized(m_pixels, m_format.size, m_format.width, m_format.height, decoded.m_pixels);
        source = &decoded;
    }
    const CFormat& sf = source->m_format;
    // Mixing classes raises here; a compressed source and destination pass this check and raise
    // below instead.
    if (sf.formatClass != destination.m_format.formatClass)
        Raise("CImage::Convert: Type convertion isn't implementeded");
    const int pixels = sf.width * sf.height;
    if (ConvertFast(sf, destination.m_format, source->m_pixels, destination.m_pixels, pixels)) return;
    // Identical layouts that are not in the table are a plain copy of the whole buffer.
    if (sf == destination.m_format) {
        if (source->m_pixels && destination.m_pixels) MemCopy(destination.m_pixels, source->m_pixels, size_t(sf.size));
        return;
    }
    if (sf.formatClass != CFormat::CLASS_CHANNELS) Raise("CImage::Convert: Type convertion isn't implementeded");
    ConvertGeneric(*source, destination);
}

} // namespace NVorn
