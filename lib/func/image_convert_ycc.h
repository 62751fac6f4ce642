// image_convert_ycc.h - the vector YCbCr8 -> RGBA8 routine behind the fast
// converter table: the table's integer inverse transform, sixteen pixels at a
// time where the processor has SSSE3, bit for bit the scalar results.
// Depends on: nothing.
#pragma once

#include <cstdint>

namespace NVorn {

// Converts the leading pixels of in (Y, Cb, Cr bytes) to out (R, G, B, 255)
// in whole groups of sixteen; returns how many it converted (0 without
// SSSE3). The caller converts the rest.
int YCbCrToRGBAVector(const uint8_t* in, uint8_t* out, int pixels);

} // namespace NVorn
