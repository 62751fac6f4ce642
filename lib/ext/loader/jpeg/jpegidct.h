// jpegidct.h - the decoder's entry to the inverse DCT: the same transform as
// JPEGInverseDCT, told which coefficient rows may hold AC terms so that it
// need not look for them.
// Depends on: nothing.
#pragma once

#include <cstdint>

namespace NVorn {

// rows: bit v set when row v (coefficients v * 8 .. v * 8 + 7, the DC term
// excepted) may hold a non-zero value. A set bit over a row of zeros costs
// time but never changes a sample; a clear bit over non-zero terms drops
// them.
void JPEGInverseDCTRows(const float* coefficients, unsigned rows, uint8_t* out, int stride);

} // namespace NVorn
