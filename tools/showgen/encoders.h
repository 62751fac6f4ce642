// encoders.h - the three image encoders: TGA (our own code), PNG (libpng) and
// baseline JPEG (libjpeg-turbo). Each returns the complete file as bytes and
// throws std::runtime_error when it cannot encode the picture as asked.
#pragma once

#include "pixmap.h"

#include <cstdint>
#include <vector>

namespace NShowGen {

// TGA layouts the player reads: grey (type 3 / 11), BGR24 and BGRA32
// (type 2 / 10). Run-length packets never cross a row, as the format asks.
struct CTgaOptions {
    bool runLength = false;
    bool topDown = true; // false: bottom row stored first (descriptor bit 5 clear)
};
std::vector<uint8_t> EncodeTga(const CPixmap& image, const CTgaOptions& options);

// 8-bit PNG, non-interlaced; the channel count selects the colour type
// (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA). A small compression buffer makes
// libpng split the image data over several IDAT chunks.
std::vector<uint8_t> EncodePng(const CPixmap& image, int idatBytes = 8192);

enum class EChroma { k444, k422, k420, kGrey };
// Baseline sequential JPEG with standard Huffman tables and no restart
// interval. 3-channel images take the given chroma subsampling; 1-channel
// images must use kGrey.
std::vector<uint8_t> EncodeJpeg(const CPixmap& image, EChroma chroma, int quality);

// Horizontal and vertical luma sampling factors of a chroma mode.
void ChromaFactors(EChroma chroma, int& h, int& v);

} // namespace NShowGen
