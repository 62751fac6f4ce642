// fuzz_jpeg.cpp - libFuzzer harness for the JPEG reader (and the YCbCr or
// luminance conversion of what it decodes to RGBA8).
#include <vorn/base/error.h>
#include <vorn/ext/loader/jpeg/jpegformat.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NVorn::CMemoryReader reader(data, int(size));
    NVorn::CJPEGFormat jpeg;
    NVorn::CImage image;
    try {
        if (jpeg.Read(reader, image) && image.GetPixels()) {
            NVorn::CImage rgba;
            NVorn::CImage::CFormat target;
            target.Set(NVorn::CImage::CFormat::PRESET_RGBA8, 0, 0);
            image.Convert(target, rgba);
        }
    } catch (const NVorn::CError&) {
    }
    return 0;
}
