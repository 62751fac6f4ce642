// refdecode.h - reference decoders for the image tests: libpng and
// libjpeg-turbo (test-only oracles), plus small helpers for files and TGA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RefImage {
    int width = 0;
    int height = 0;
    int channels = 0; // bytes per pixel
    std::vector<uint8_t> pixels; // top row first, no padding
};

// Whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data);
// TEST_DATA_DIR + "/" + relative (the macro exists in test sources only).
#ifdef TEST_DATA_DIR
inline std::string DataPath(const std::string& relative) { return std::string(TEST_DATA_DIR) + "/" + relative; }
#endif

// libpng without transforms: samples exactly as stored (1-4 channels,
// 8-bit only). False on any libpng error or a bit depth other than 8.
bool RefDecodePNG(const std::vector<uint8_t>& file, RefImage& out);
// libjpeg-turbo into the given colour space (JCS_* value; JCS_UNKNOWN for the
// file's own space, no conversion); fancy upsampling
// and the DCT method as given. False on any libjpeg error.
bool RefDecodeJPEG(const std::vector<uint8_t>& file, int colourSpace, bool fancyUpsampling, bool floatDCT,
                   RefImage& out);
// A deliberately plain TGA decoder (types 2, 3, 10, 11), top row first,
// channels as stored (BGR/BGRA/L). False for anything else.
bool RefDecodeTGA(const std::vector<uint8_t>& file, RefImage& out);

// zlib's compress2 / deflate with a strategy (Z_DEFAULT_STRATEGY, Z_FIXED,
// Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED); raw true gives bare DEFLATE data.
std::vector<uint8_t> RefCompress(const std::vector<uint8_t>& data, int level, int strategy, bool raw);
// libpng encoder: 8-bit image of colour type 0, 2, 4 or 6 with one filter for
// every row (-1: libpng's choice) at the given zlib level.
std::vector<uint8_t> RefEncodePNG(const RefImage& image, int filter, int level);
