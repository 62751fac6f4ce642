// fuzz_zlib.cpp - libFuzzer harness for the zlib and raw DEFLATE streams.
// The first byte picks the wrapper and the read size.
#include <vorn/base/error.h>
#include <vorn/ext/compr/deflate.h>
#include <vorn/func/stream.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int mode = data[0];
    NVorn::CMemoryReader reader(data + 1, int(size - 1));
    static uint8_t buffer[70000];
    const int piece = (mode & 0x80) ? 1 + (mode & 0x3F) * 1000 : 65536;
    try {
        if (mode & 1) {
            NVorn::CInflateStream inflate(reader, 32768);
            // Output is bounded: a tiny input can describe gigabytes.
            for (long total = 0; total < (8 << 20);) {
                int got = inflate.Read((mode & 2) ? nullptr : buffer, piece);
                if (got <= 0) break;
                total += got;
            }
        } else {
            NVorn::CZlibStream zlib(reader);
            for (long total = 0; zlib.IsOpen() && total < (8 << 20);) {
                int got = zlib.Read((mode & 2) ? nullptr : buffer, piece);
                if (got <= 0) break;
                total += got;
            }
        }
    } catch (const NVorn::CError&) {
    }
    return 0;
}
