// jpegformat.h - CJPEGFormat: sequential Huffman-coded JPEG (JFIF) images.
//
// Decodes baseline (SOF0) and extended sequential 8-bit Huffman (SOF1)
// frames of one component (as L8) or three (as YCbCr8; the texture upload
// converts with the fast YCbCr converters). Components may be interleaved in
// one scan or sent in separate scans; any integer sampling factors 1-4 are
// upsampled by replication; restart intervals are honoured. Read logs
// "Err: not a jpeg\n" and returns false without an SOI marker, and
// "Err: not a segment, %d\n" when a marker is missing where one must be.
// Raised errors (texts are the system's own):
//   "HT Error!"                    a bad Huffman table segment
//   "Invalid number of scans"      a scan or frame that is not 1 or 3 components
//   "Coudn't find huffman entry"   a bit pattern no code has
//   "JPEG: progressive frames are not supported" (likewise "lossless",
//       "hierarchical", "arithmetic-coded" and "JPEG-LS" frames)
//   "JPEG: unsupported sample precision"   not 8 bits
//   "JPEG: bad image size"         0 (height sent later in DNL) or too large
//   "JPEG: bad frame" / "JPEG: bad scan" / "JPEG: bad segment length"
//   "JPEG: scan before frame"      SOS before any SOF
//   "JPEG: scan component not in frame"
//   "JPEG: missing quantisation table" / "JPEG: missing Huffman table"
//   "JPEG: bad restart marker"     a restart interval not closed by RSTn
//   "JPEG: corrupt block data"     coefficients past the end of a block
//   "JPEG: unexpected end of data" the file ends inside the image
//   "JPEG: component missing from scans"   EOI before every component was sent
//
// Depends on: func/imageformat, func/image, base (log, error, memorymanager).
#pragma once

#include <vorn/func/imageformat.h>

#include <cstdint>

namespace NVorn {

class CJPEGFormat : public CImageFormat {
public:
    // "image/jpeg".
    static const CMimeType& Type();
    bool Matches(const CMimeType& type) override;
    bool Read(CStream& source, CImage& image) override;
    bool Write(CWriteStream& target, const CImage& image) override;
};

// The inverse DCT of one block: coefficients in natural (row-major) order,
// already dequantised; writes 64 samples (+128, clamped to 0..255 and
// truncated) at out with the given row stride. Separable, in float.
void JPEGInverseDCT(const float* coefficients, uint8_t* out, int stride);

} // namespace NVorn
