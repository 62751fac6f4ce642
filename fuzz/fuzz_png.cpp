// fuzz_png.cpp - libFuzzer harness for the PNG reader (and the conversion
// of what it decodes to RGBA8).
#include <vorn/base/error.h>
#include <vorn/ext/loader/png/pngformat.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NVorn::CMemoryReader reader(data, int(size));
    NVorn::CPNGFormat png;
    NVorn::CImage image;
    try {
        if (png.Read(reader, image) && image.GetPixels()) {
            NVorn::CImage rgba;
            NVorn::CImage::CFormat target;
            target.Set(NVorn::CImage::CFormat::PRESET_RGBA8, 0, 0);
            image.Convert(target, rgba);
        }
    } catch (const NVorn::CError&) {
    }
    return 0;
}
