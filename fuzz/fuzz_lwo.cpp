// fuzz_lwo.cpp - any buffer parses and processes without reading outside
// it; the accessors stay inside the arrays they describe.
#include <vorn/ext/loader/lwo/lwo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The header must state the buffer's size: patch it so that the fuzzer
    // reaches the chunks instead of stopping at the header.
    uint8_t* copy = new uint8_t[size + 12];
    memcpy(copy, "FORM\0\0\0\0LWO2", 12);
    memcpy(copy + 12, data, size);
    uint32_t n = static_cast<uint32_t>(size + 4);
    copy[4] = uint8_t(n >> 24);
    copy[5] = uint8_t(n >> 16);
    copy[6] = uint8_t(n >> 8);
    copy[7] = uint8_t(n);
    NVorn::CLWObject o;
    o.Parse(copy, static_cast<int>(size + 12), "fuzz.lwo");
    o.Process();
    volatile float sink = 0;
    for (int li = 0; li < o.GetLayerCount(); ++li) {
        const NVorn::CLWLayer& l = o.GetLayer(li);
        for (int i = 0; i < l.GetPolygonCount(); ++i)
            for (int k = 0; k < l.GetPolygon(i).cornerCount; ++k) {
                int p = l.GetCornerPoint(i, k);
                if (p >= l.GetPointCount()) __builtin_trap();
                sink = sink + l.GetPosition(i, k).x + l.GetUV(i, k).x + l.GetNormal(i, k).z;
            }
        for (int p = 0; p < l.GetPointCount(); ++p)
            for (int k = 0; k < l.GetPointUseCount(p); ++k) sink = sink + static_cast<float>(l.GetPointUse(p, k).corner);
    }
    for (int i = 0; i < o.GetTagCount(); ++i) sink = sink + static_cast<float>(strlen(o.GetTag(i)));
    o.Clear();
    delete[] copy;
    return 0;
}
