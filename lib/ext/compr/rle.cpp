// rle.cpp - run-length pixel decoding for TGA image data.
// Depends on: deflate.h, error, sys.
#include <vorn/ext/compr/deflate.h>

#include <vorn/base/error.h>
#include <vorn/base/sys.h>

namespace NVorn {

RLEDecoder::RLEDecoder(CStream& source, int pixelBytes) : m_source(source), m_pixelBytes(pixelBytes) {}

int RLEDecoder::Read(void* buffer, int count) {
    // Zero or negative counts and pixel sizes outside 1..16 return 0; 16 is the size of the pixel
    // buffer below.
    if (count <= 0 || m_pixelBytes <= 0 || m_pixelBytes > 16) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const int n = m_pixelBytes;
    // Only whole pixels are decoded: with n = 3 and count = 10, three pixels fill 9 bytes and the
    // tenth is untouched.
    int pixels = count / n;
    const int total = pixels * n;
    uint8_t pixel[16];
    int offset = 0;
    while (pixels > 0) {
        uint8_t c;
        if (m_source.Read(&c, 1) != 1) Raise("RLEDecoder: Error, unexpected end of data");
        // The header's low seven bits are one less than the pixel count, so 0x83 gives 4; the high
        // bit selects one repeated pixel.
        int run = (c & 0x7F) + 1;
        pixels -= run;
        // A packet may not cross the requested pixel count.
        if (pixels < 0) Raise("RLEDecoder: Error, Out of bounds");
        if (c & 0x80) {
            if (m_source.Read(pixel, n) != n) Raise("RLEDecoder: Error, unexpected end of data");
            if (out) {
                for (int i = 0; i < run; ++i, offset += n) MemCopy(out + offset, pixel, size_t(n));
            } else {
                offset += run * n;
            }
        } else {
            int bytes = run * n;
            if (m_source.Read(out ? out + offset : nullptr, bytes) != bytes)
                Raise("RLEDecoder: Error, unexpected end of data");
            offset += bytes;
        }
    }
    return total;
}

} // namespace NVorn
