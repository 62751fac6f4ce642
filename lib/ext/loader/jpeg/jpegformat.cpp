// jpegformat.cpp - the sequential Huffman JPEG decoder: marker loop, tables,
// frame and scans, entropy decoding into per-component sample planes, and
// assembly of the planes into an L8 or YCbCr8 image.
// Depends on: jpegformat.h, jpegidct.h, jpeginterleave.h, image, stream, log, error, memorymanager, sys.
#include <vorn/ext/loader/jpeg/jpegformat.h>

#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include "jpegidct.h"
#include "jpeginterleave.h"

#include <cstring>

// The bit reader's steps must stay in registers inside the block loop.
#define JPEG_INLINE inline __attribute__((always_inline))

namespace NVorn {

namespace {

// Zig-zag position -> natural (row-major) index, with 16 spare entries so
// that a run overshooting index 63 stays in the table until it is rejected.
const uint8_t kNatural[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

const int kLookBits = 9;
const int kFastEnd = 1 << 9; // fastAC flag: the code is end of block

// One Huffman table: a 9-bit look-ahead for short codes, canonical limits
// for longer ones, and for AC tables a look-ahead that also decodes the
// coefficient when code and value bits fit in 9 bits together.
struct CHuffman {
    bool defined = false;
    uint8_t lookLength[1 << kLookBits];
    uint8_t lookSymbol[1 << kLookBits];
    int32_t fastAC[1 << kLookBits]; // value << 16 | end of block << 9 | run << 5 | bits, 0 = none
    int32_t maxCode[18];            // largest code of each length, -1 if none
    int32_t valueOffset[17];        // symbol index minus first code, per length
    uint8_t symbols[256];
};

struct CComponent {
    int id = 0, h = 1, v = 1, tq = 0;
    int td = 0, ta = 0;      // table selectors of the current scan
    int dcPredictor = 0;
    bool decoded = false;    // a scan carried this component
    int planeWidth = 0;      // samples per plane row (whole MCUs)
    int planeHeight = 0;     // rows held: the whole component, or one MCU row
    uint8_t* plane = nullptr;
};

// MSB-first bit reader over entropy-coded bytes: removes 0xFF 0x00
// stuffing, stops at a marker and then supplies zero bits, counting them.
struct CEntropyReader {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t bits = 0; // left-aligned
    int count = 0;
    int padBytes = 0;
    bool atMarker = false;

    JPEG_INLINE void Fill() {
        // Whole bytes up to 57..64 bits. Eight bytes ahead without 0xFF
        // (no stuffing, no marker) go in at once.
        if (count <= 56 && !atMarker && end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            const uint64_t inverted = ~word;
            if (!((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull)) {
                const int n = (64 - count) >> 3;
                word = __builtin_bswap64(word);
                if (n < 8) word &= ~uint64_t(0) << (64 - 8 * n);
                bits |= word >> count;
                p += n;
                count += 8 * n;
                return;
            }
        }
        while (count <= 56) {
            uint32_t b = 0;
            if (!atMarker && p < end) {
                b = *p;
                if (b == 0xFF) {
                    uint32_t next = p + 1 < end ? p[1] : 0xD9;
                    if (next == 0) {
                        p += 2;
                    } else {
                        atMarker = true; // p stays on the marker
                        b = 0;
                        ++padBytes;
                    }
                } else {
                    ++p;
                }
            } else {
                ++padBytes;
            }
            bits |= uint64_t(b) << (56 - count);
            count += 8;
        }
    }
    JPEG_INLINE uint32_t Peek(int n) const { return uint32_t(bits >> (64 - n)); }
    JPEG_INLINE void Drop(int n) {
        bits <<= n;
        count -= n;
    }
    // Bits consumed that the data never had.
    bool Overrun() const { return padBytes * 8 > count; }
    void Restart() {
        bits = 0;
        count = 0;
        padBytes = 0;
        atMarker = false;
    }
};

// Zero bits supplied past the data may decode as anything: a fault found
// after using them is the data ending early.
// (A code that matches nothing while the look-ahead already holds such bits
// counts too.)
[[noreturn]] void Corrupt(int padBytes, const char* text) {
    if (padBytes > 0) Raise("JPEG: unexpected end of data");
    Raise(text);
}

inline int Extend(uint32_t v, int s) { return int(v) < (1 << (s - 1)) ? int(v) - (1 << s) + 1 : int(v); }

struct CDecoder {
    const uint8_t* data;
    int size;
    int pos = 0;
    CHuffman huffman[8]; // class * 4 + id
    float quant[4][64];  // natural order
    float block[64] = {}; // coefficients of the block being decoded; zero between blocks
    bool quantDefined[4] = {false, false, false, false};
    bool frame = false;
    int width = 0, height = 0, componentCount = 0, maxH = 1, maxV = 1, mcusX = 0, mcusY = 0;
    CComponent components[3];
    int restartInterval = 0;

    ~CDecoder() {
        for (CComponent& c : components)
            if (c.plane) Free(c.plane);
    }

    int Byte() {
        if (pos >= size) Raise("JPEG: unexpected end of data");
        return data[pos++];
    }
    int Word() {
        int hi = Byte();
        return hi << 8 | Byte();
    }

    void ReadFrame(int marker, int length);
    void ReadHuffmanTables(int length);
    void ReadQuantTables(int length);
    void ReadScan(int length, CImage* image);
    void DecodeScan(CComponent** scan, int count);
    void DecodeBlock(CEntropyReader& r, CComponent& c, uint8_t* out, int stride);
    static int DecodeSymbol(CEntropyReader& r, const CHuffman& h);
    void AllocatePlanes(bool strip);
    void CreateImage(CImage& image);
    void Assemble(CImage& image, int y0, int y1, int mcuRow);
    void Finish(CImage& image);

    CImage* target = nullptr; // created at the first scan
    bool streamed = false;    // one interleaved scan wrote the image strip by strip
};

void CDecoder::ReadFrame(int marker, int length) {
    if (frame) Raise("JPEG: bad frame");
    switch (marker) {
    case 0xC0: case 0xC1: break;
    case 0xC2: Raise("JPEG: progressive frames are not supported");
    case 0xC3: Raise("JPEG: lossless frames are not supported");
    case 0xC5: case 0xC6: case 0xC7: case 0xCD: case 0xCE: case 0xCF:
        Raise("JPEG: hierarchical frames are not supported");
    default: Raise("JPEG: arithmetic-coded frames are not supported");
    }
    if (length < 6) Raise("JPEG: bad frame");
    int precision = Byte();
    height = Word();
    width = Word();
    componentCount = Byte();
    if (precision != 8) Raise("JPEG: unsupported sample precision");
    if (componentCount != 1 && componentCount != 3) Raise("Invalid number of scans");
    if (length != 6 + 3 * componentCount) Raise("JPEG: bad frame");
    // Height 0 means the height follows in a DNL segment, which this reader
    // does not read.
    if (!CImage::SizeAcceptable(width, height, componentCount)) Raise("JPEG: bad image size");
    maxH = maxV = 1;
    for (int i = 0; i < componentCount; ++i) {
        CComponent& c = components[i];
        c.id = Byte();
        int sampling = Byte();
        c.h = sampling >> 4;
        c.v = sampling & 15;
        c.tq = Byte();
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3) Raise("JPEG: bad frame");
        for (int j = 0; j < i; ++j)
            if (components[j].id == c.id) Raise("JPEG: bad frame");
        if (c.h > maxH) maxH = c.h;
        if (c.v > maxV) maxV = c.v;
    }
    // One component is never interleaved: its sampling factors mean nothing.
    if (componentCount == 1) components[0].h = components[0].v = maxH = maxV = 1;
    mcusX = (width + 8 * maxH - 1) / (8 * maxH);
    mcusY = (height + 8 * maxV - 1) / (8 * maxV);
    frame = true;
}

// Whole-component planes for separate scans; one MCU row each when a single
// interleaved scan carries every component (the image is then written row
// strip by row strip, and the planes stay small).
void CDecoder::AllocatePlanes(bool strip) {
    for (int i = 0; i < componentCount; ++i) {
        CComponent& c = components[i];
        if (c.plane) continue;
        c.planeWidth = mcusX * c.h * 8;
        c.planeHeight = (strip ? 1 : mcusY) * c.v * 8;
        size_t bytes = size_t(c.planeWidth) * size_t(c.planeHeight);
        c.plane = static_cast<uint8_t*>(Alloc(int(bytes), __FILE__, __LINE__));
        MemSet(c.plane, 0, bytes);
    }
}

void CDecoder::CreateImage(CImage& image) {
    CImage::CFormat format;
    format.Set(componentCount == 1 ? CImage::CFormat::PRESET_L8 : CImage::CFormat::PRESET_YCBCR8, width, height);
    image.Create(format);
    target = &image;
}

void CDecoder::ReadHuffmanTables(int length) {
    int end = pos + length;
    while (pos < end) {
        int b = Byte();
        int tc = b >> 4, th = b & 15;
        if (th > 3 || tc > 1) Raise("HT Error!");
        uint8_t counts[17];
        int total = 0;
        for (int l = 1; l <= 16; ++l) {
            counts[l] = uint8_t(Byte());
            total += counts[l];
        }
        if (total > 256 || pos + total > end) Raise("HT Error!");
        CHuffman& h = huffman[tc * 4 + th];
        for (int i = 0; i < total; ++i) h.symbols[i] = uint8_t(Byte());
        for (int i = 0; i < (1 << kLookBits); ++i) {
            h.lookLength[i] = 0;
            h.fastAC[i] = 0;
        }
        // Canonical codes: consecutive within a length, doubled after it.
        int code = 0, k = 0;
        for (int l = 1; l <= 16; ++l) {
            h.valueOffset[l] = k - code;
            for (int i = 0; i < counts[l]; ++i, ++k, ++code) {
                if (code >= (1 << l)) Raise("HT Error!");
                if (l <= kLookBits) {
                    int shift = kLookBits - l;
                    for (int j = 0; j < (1 << shift); ++j) {
                        h.lookLength[(code << shift) | j] = uint8_t(l);
                        h.lookSymbol[(code << shift) | j] = h.symbols[k];
                    }
                }
            }
            h.maxCode[l] = counts[l] ? code - 1 : -1;
            code <<= 1;
        }
        h.maxCode[17] = 0x7FFFFFFF;
        // Short AC codes whose value bits fit in the look-ahead too, and a
        // short end-of-block code.
        if (tc == 1) {
            for (int i = 0; i < (1 << kLookBits); ++i) {
                int l = h.lookLength[i];
                if (!l) continue;
                int rs = h.lookSymbol[i];
                int run = rs >> 4, s = rs & 15;
                if (rs == 0) {
                    h.fastAC[i] = kFastEnd | l;
                    continue;
                }
                if (s == 0 || l + s > kLookBits) continue;
                int v = (i << l) & ((1 << kLookBits) - 1);
                v >>= kLookBits - s;
                int value = Extend(uint32_t(v), s);
                h.fastAC[i] = int32_t(uint32_t(value) << 16) | run << 5 | (l + s);
            }
        }
        h.defined = true;
    }
    if (pos != end) Raise("HT Error!");
}

void CDecoder::ReadQuantTables(int length) {
    int end = pos + length;
    while (pos < end) {
        int b = Byte();
        int pq = b >> 4, tq = b & 15;
        if (pq > 1 || tq > 3) Raise("JPEG: bad quantisation table");
        for (int i = 0; i < 64; ++i) quant[tq][kNatural[i]] = float(pq ? Word() : Byte());
        quantDefined[tq] = true;
    }
    if (pos != end) Raise("JPEG: bad quantisation table");
}

JPEG_INLINE int CDecoder::DecodeSymbol(CEntropyReader& r, const CHuffman& h) {
    if (r.count < 16) r.Fill();
    uint32_t look = r.Peek(kLookBits);
    int l = h.lookLength[look];
    if (l) {
        r.Drop(l);
        return h.lookSymbol[look];
    }
    for (l = kLookBits + 1; l <= 16; ++l) {
        int32_t code = int32_t(r.Peek(l));
        if (code <= h.maxCode[l]) {
            r.Drop(l);
            return h.symbols[(h.valueOffset[l] + code) & 255];
        }
    }
    Corrupt(r.padBytes, "Coudn't find huffman entry");
}

// One 8 x 8 block: DC difference, AC run/size pairs, dequantisation, IDCT.
void CDecoder::DecodeBlock(CEntropyReader& reader, CComponent& c, uint8_t* out, int stride) {
    const CHuffman& dcTable = huffman[c.td];
    const CHuffman& acTable = huffman[4 + c.ta];
    const float* q = quant[c.tq];
    float* F = block;
    CEntropyReader r = reader; // a local copy the compiler keeps in registers

    int s = DecodeSymbol(r, dcTable);
    if (s > 11) Corrupt(r.padBytes, "JPEG: corrupt block data");
    int diff = 0;
    if (s) {
        if (r.count < s) r.Fill();
        diff = Extend(r.Peek(s), s);
        r.Drop(s);
    }
    c.dcPredictor += diff;
    F[0] = float(c.dcPredictor) * q[0];

    unsigned rows = 0; // coefficient rows holding AC terms, for the IDCT
    for (int k = 1; k < 64;) {
        if (r.count < 32) r.Fill();
        int fast = acTable.fastAC[r.Peek(kLookBits)];
        if (fast) {
            r.Drop(fast & 31);
            if (fast & kFastEnd) break;
            k += (fast >> 5) & 15;
            if (k > 63) Corrupt(r.padBytes, "JPEG: corrupt block data");
            int natural = kNatural[k++];
            F[natural] = float(fast >> 16) * q[natural];
            rows |= 1u << (natural >> 3);
            continue;
        }
        int rs = DecodeSymbol(r, acTable);
        int run = rs >> 4;
        s = rs & 15;
        if (s == 0) {
            if (run != 15) break; // end of block
            k += 16;
            continue;
        }
        k += run;
        if (k > 63) Corrupt(r.padBytes, "JPEG: corrupt block data");
        int value = Extend(r.Peek(s), s);
        r.Drop(s);
        int natural = kNatural[k++];
        F[natural] = float(value) * q[natural];
        rows |= 1u << (natural >> 3);
    }
    JPEGInverseDCTRows(F, rows, out, stride);
    // Back to all zeros for the next block: only what was written.
    F[0] = 0.0f;
    for (int v = 0; v < 8; ++v)
        if (rows >> v & 1) std::memset(F + v * 8, 0, 8 * sizeof(float));
    reader = r;
}

void CDecoder::ReadScan(int length, CImage* image) {
    if (!frame) Raise("JPEG: scan before frame");
    int count = Byte();
    if (count != 1 && count != 3) Raise("Invalid number of scans");
    if (length != 4 + 2 * count) Raise("JPEG: bad scan");
    CComponent* scan[3];
    for (int i = 0; i < count; ++i) {
        int id = Byte();
        int tables = Byte();
        CComponent* c = nullptr;
        for (int j = 0; j < componentCount; ++j)
            if (components[j].id == id) c = &components[j];
        if (!c) Raise("JPEG: scan component not in frame");
        if (c->decoded) Raise("JPEG: bad scan"); // each component has one scan in sequential mode
        for (int j = 0; j < i; ++j)
            if (scan[j] == c) Raise("JPEG: bad scan");
        c->td = tables >> 4;
        c->ta = tables & 15;
        if (c->td > 3 || c->ta > 3 || !huffman[c->td].defined || !huffman[4 + c->ta].defined)
            Raise("JPEG: missing Huffman table");
        if (!quantDefined[c->tq]) Raise("JPEG: missing quantisation table");
        c->dcPredictor = 0;
        scan[i] = c;
    }
    pos += 3; // spectral selection and successive approximation: fixed in sequential mode
    if (!target) {
        CreateImage(*image);
        streamed = count == componentCount;
        AllocatePlanes(streamed);
    }
    DecodeScan(scan, count);
}

// Decodes the entropy-coded data of one scan and leaves pos on the marker
// that follows it.
void CDecoder::DecodeScan(CComponent** scan, int count) {
    CEntropyReader r;
    r.p = data + pos;
    r.end = data + size;
    // A single-component scan codes the component's own blocks one by one
    // (only those covering the image); an interleaved scan whole MCUs.
    int unitsX, unitsY;
    if (count == 1) {
        CComponent& c = *scan[0];
        int samplesX = (width * c.h + maxH - 1) / maxH;
        int samplesY = (height * c.v + maxV - 1) / maxV;
        unitsX = (samplesX + 7) / 8;
        unitsY = (samplesY + 7) / 8;
    } else {
        unitsX = mcusX;
        unitsY = mcusY;
    }
    int untilRestart = restartInterval;
    const bool strip = streamed;
    for (int uy = 0; uy < unitsY; ++uy) {
        const int planeRow = strip ? 0 : uy;
        for (int ux = 0; ux < unitsX; ++ux) {
            if (restartInterval && untilRestart == 0) {
                // The interval ends at a byte boundary followed by RSTn.
                const uint8_t* q = r.p;
                if (r.Overrun()) Raise("JPEG: unexpected end of data");
                if (!(q + 1 < r.end && q[0] == 0xFF && q[1] >= 0xD0 && q[1] <= 0xD7))
                    Raise("JPEG: bad restart marker");
                r.p = q + 2;
                r.Restart();
                for (int i = 0; i < count; ++i) scan[i]->dcPredictor = 0;
                untilRestart = restartInterval;
            }
            if (count == 1) {
                CComponent& c = *scan[0];
                DecodeBlock(r, c, c.plane + (planeRow * 8) * c.planeWidth + ux * 8, c.planeWidth);
            } else {
                for (int i = 0; i < count; ++i) {
                    CComponent& c = *scan[i];
                    for (int by = 0; by < c.v; ++by)
                        for (int bx = 0; bx < c.h; ++bx) {
                            int x = (ux * c.h + bx) * 8, y = (planeRow * c.v + by) * 8;
                            DecodeBlock(r, c, c.plane + y * c.planeWidth + x, c.planeWidth);
                        }
                }
            }
            --untilRestart;
        }
        if (r.Overrun()) Raise("JPEG: unexpected end of data");
        if (strip) {
            int y0 = uy * maxV * 8, y1 = y0 + maxV * 8;
            Assemble(*target, y0, y1 < height ? y1 : height, uy);
        }
    }
    if (r.Overrun()) Raise("JPEG: unexpected end of data");
    for (int i = 0; i < count; ++i) scan[i]->decoded = true;
    // Skip to the marker after the scan (a clean scan ends right at it).
    const uint8_t* q = r.p;
    while (q < r.end && !(q[0] == 0xFF && q + 1 < r.end && q[1] != 0 && !(q[1] >= 0xD0 && q[1] <= 0xD7))) ++q;
    pos = int(q - data);
}

// Planes -> image rows y0..y1, replicating subsampled components over their
// pixels. mcuRow is the MCU row a strip plane holds (0 for whole planes).
void CDecoder::Assemble(CImage& image, int y0, int y1, int mcuRow) {
    uint8_t* pixels = image.m_pixels;
    if (componentCount == 1) {
        const CComponent& c = components[0];
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = c.plane + (y * c.v / maxV - mcuRow * c.v * 8) * c.planeWidth;
            uint8_t* out = pixels + int64_t(y) * width;
            if (c.h == maxH) {
                MemCopy(out, row, size_t(width));
            } else {
                for (int x = 0; x < width; ++x) out[x] = row[x * c.h / maxH];
            }
        }
        return;
    }
    const CComponent& a = components[0];
    const CComponent& b = components[1];
    const CComponent& c = components[2];
    for (int y = y0; y < y1; ++y) {
        const uint8_t* ra = a.plane + (y * a.v / maxV - mcuRow * a.v * 8) * a.planeWidth;
        const uint8_t* rb = b.plane + (y * b.v / maxV - mcuRow * b.v * 8) * b.planeWidth;
        const uint8_t* rc = c.plane + (y * c.v / maxV - mcuRow * c.v * 8) * c.planeWidth;
        uint8_t* out = pixels + int64_t(y) * width * 3;
        if (a.h == maxH && b.h == maxH && c.h == maxH) {
            const int done = JPEGInterleaveRow(ra, rb, rc, out, width, false);
            out += done * 3;
            for (int x = done; x < width; ++x, out += 3) {
                out[0] = ra[x];
                out[1] = rb[x];
                out[2] = rc[x];
            }
        } else if (a.h == maxH && b.h * 2 == maxH && c.h * 2 == maxH) {
            const int done = JPEGInterleaveRow(ra, rb, rc, out, width, true);
            out += done * 3;
            for (int x = done; x < width; ++x, out += 3) {
                out[0] = ra[x];
                out[1] = rb[x >> 1];
                out[2] = rc[x >> 1];
            }
        } else {
            for (int x = 0; x < width; ++x, out += 3) {
                out[0] = ra[x * a.h / maxH];
                out[1] = rb[x * b.h / maxH];
                out[2] = rc[x * c.h / maxH];
            }
        }
    }
}

// At EOI: every component must have been sent; separate scans are
// assembled from their whole planes now.
void CDecoder::Finish(CImage& image) {
    if (!frame) Raise("JPEG: scan before frame");
    for (int i = 0; i < componentCount; ++i)
        if (!components[i].decoded) Raise("JPEG: component missing from scans");
    if (!streamed) Assemble(image, 0, height, 0);
}

// The stream's remaining bytes in one tracked buffer.
uint8_t* ReadAll(CStream& source, int* size) {
    int position = source.GetPosition();
    int total = source.GetSize();
    int capacity = (position >= 0 && total >= position) ? total - position : 65536;
    if (capacity < 16) capacity = 16;
    uint8_t* buffer = static_cast<uint8_t*>(Alloc(capacity, __FILE__, __LINE__));
    int used = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity > (1 << 29)) break;
            uint8_t* bigger = static_cast<uint8_t*>(Alloc(capacity * 2, __FILE__, __LINE__));
            MemCopy(bigger, buffer, size_t(used));
            Free(buffer);
            buffer = bigger;
            capacity *= 2;
        }
        int got = source.Read(buffer + used, capacity - used);
        if (got <= 0) break;
        used += got;
    }
    *size = used;
    return buffer;
}

} // namespace

const CMimeType& CJPEGFormat::Type() {
    static const CMimeType type("image/jpeg");
    return type;
}

bool CJPEGFormat::Matches(const CMimeType& type) { return type == Type(); }

bool CJPEGFormat::Write(CWriteStream& target, const CImage& image) {
    (void)target;
    (void)image;
    return false;
}

bool CJPEGFormat::Read(CStream& source, CImage& image) {
    int start = source.GetPosition();
    int size = 0;
    uint8_t* data = ReadAll(source, &size);
    // Decoder state is large: it lives on the heap for one read.
    CDecoder* d = VORN_NEW(CDecoder);
    d->data = data;
    d->size = size;
    bool result = false;
    try {
        if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
            Log("Err: not a jpeg\n");
        } else {
            d->pos = 2;
            for (;;) {
                if (d->pos >= size) {
                    // A file cut after its last scan still holds the image.
                    if (d->frame) {
                        bool complete = true;
                        for (int i = 0; i < d->componentCount; ++i) complete &= d->components[i].decoded;
                        if (complete) {
                            d->Finish(image);
                            result = true;
                            break;
                        }
                    }
                    LogF("Err: not a segment, %d\n", (start >= 0 ? start : 0) + d->pos);
                    break;
                }
                if (data[d->pos] != 0xFF) {
                    LogF("Err: not a segment, %d\n", (start >= 0 ? start : 0) + d->pos);
                    break;
                }
                ++d->pos;
                int marker = d->Byte();
                while (marker == 0xFF) marker = d->Byte(); // fill bytes before a marker
                if (marker == 0xD9) {
                    d->Finish(image);
                    result = true;
                    break;
                }
                if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
                    continue; // markers without a length
                int length = d->Word();
                if (length < 2) Raise("JPEG: bad segment length");
                length -= 2;
                if (length > size - d->pos) Raise("JPEG: unexpected end of data");
                int segmentEnd = d->pos + length;
                switch (marker) {
                case 0xC4:
                    d->ReadHuffmanTables(length);
                    break;
                case 0xDB:
                    d->ReadQuantTables(length);
                    break;
                case 0xDD:
                    if (length != 2) Raise("JPEG: bad segment length");
                    d->restartInterval = d->Word();
                    break;
                case 0xDA:
                    d->ReadScan(length, &image);
                    segmentEnd = d->pos;
                    break;
                case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
                case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
                    d->ReadFrame(marker, length);
                    break;
                case 0xF7:
                    Raise("JPEG: JPEG-LS frames are not supported");
                default:
                    break; // APPn, COM and others: skipped
                }
                d->pos = segmentEnd;
            }
        }
    } catch (...) {
        VORN_DELETE(d);
        Free(data);
        throw;
    }
    VORN_DELETE(d);
    Free(data);
    return result;
}

} // namespace NVorn
