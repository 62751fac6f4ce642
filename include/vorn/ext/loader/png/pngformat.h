// pngformat.h - CPNGFormat: 8-bit, non-palette, non-interlaced PNG images.
//
// Colour types 0, 2, 4, 6 at bit depth 8 load without conversion as L8,
// RGB8, LA8 and RGBA8. Chunk CRCs and the zlib checksum are not verified;
// ancillary chunks are skipped, and so is a suggested palette (PLTE) in an
// RGB or RGBA image. Read returns false for a wrong signature or a source
// that ends before IEND; these conditions raise (texts are the system's own):
//   "Unable to load. Can't handle this colortype and bitdepth"
//       palette images, depths other than 8
//   "Unable to load. Can't handle interlaced images"   Adam7
//   "Unable to load. IDAT chunk before IHDR chunk"
//   "Unable to load. Unknown compression method" / "... Unknown filter method"
//   "Unable to load. Found a critical chunk that I don't understand."
//   "Invalid PNG file. IDAT chunks must"  image data ran into another chunk
//   "Unable to load. Bad image size"      0 or over CImage::kMaxImageBytes
//   "Unable to load. Bad chunk length"    a length over 2^31 - 1
//   "Unable to load. Missing IDAT chunk"  IEND before any image data
//   "Unable to load. Not enough image data"  the zlib stream ended early
//   "Unable to load. zlib header check failed" (and the other zlib header
//       messages of deflate.h), and the inflate errors of deflate.h.
//
// Depends on: func/imageformat, func/image, ext/compr/deflate.
#pragma once

#include <vorn/func/imageformat.h>

#include <cstdint>

namespace NVorn {

class CPNGFormat : public CImageFormat {
public:
    // "image/png".
    static const CMimeType& Type();
    bool Matches(const CMimeType& type) override;
    bool Read(CStream& source, CImage& image) override;
};

// Undoes the PNG filter of one row in place (types 0-4; other types leave the
// row as read). above is the previous unfiltered row (all zero for the first).
void UnfilterPNGRow(int filter, uint8_t* row, const uint8_t* above, int rowBytes, int bytesPerPixel);

} // namespace NVorn
