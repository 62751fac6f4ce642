// tgaformat.h - CTGAFormat: TGA images, read and written.
//
// Reads uncompressed and run-length true-colour (types 2, 10: 24-bit as BGR8,
// 32-bit as BGRA8) and greyscale (types 3, 11: 8-bit as L8) images; the first
// row in memory is always the top row. Colour-mapped files (types 1, 9) and
// other types give false. Unsupported depths raise "tgaloader: bad format";
// a size of 0, or one over CImage::kMaxImageBytes, raises
// "tgaloader: bad image size"; pixel data shorter than the image raises
// "tgaloader: unexpected end of data".
//
// Write stores 8-bit images as type 3 and 24/32-bit images as type 2, with a
// top-left origin (descriptor 0x20, or 0x28 with 8 alpha bits for 32 bits),
// followed by the pixel bytes as they are in memory (no channel reordering:
// pass BGR8/BGRA8 for correct colours in other programs).
//
// Depends on: func/imageformat, func/image, func/stream, ext/compr/deflate.
#pragma once

#include <vorn/func/imageformat.h>

namespace NVorn {

class CTGAFormat : public CImageFormat {
public:
    // "image/targa".
    static const CMimeType& Type();
    bool Matches(const CMimeType& type) override;
    bool Read(CStream& source, CImage& image) override;
    bool Write(CWriteStream& target, const CImage& image) override;
};

} // namespace NVorn
