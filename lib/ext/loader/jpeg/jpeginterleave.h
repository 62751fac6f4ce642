// jpeginterleave.h - the decoder's row assembly in vectors: three component
// rows into one row of Y, Cb, Cr byte triples, chroma at full or half
// horizontal resolution (repeated over two pixels), sixteen pixels at a time
// where the processor has SSSE3.
// Depends on: nothing.
#pragma once

#include <cstdint>

namespace NVorn {

// Writes the leading pixels of the row in whole groups of sixteen and
// returns how many it wrote (0 without SSSE3); the caller writes the rest.
// Reads y[0 .. n), and cb, cr [0 .. n) or [0 .. n / 2) when halfChroma, for
// the n it returns.
int JPEGInterleaveRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width,
                      bool halfChroma);

} // namespace NVorn
