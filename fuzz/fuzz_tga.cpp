// fuzz_tga.cpp - libFuzzer harness for the TGA reader, its writer on what
// was read, and the conversion to RGBA8.
#include <vorn/base/error.h>
#include <vorn/ext/loader/tga/tgaformat.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NVorn::CMemoryReader reader(data, int(size));
    NVorn::CTGAFormat tga;
    NVorn::CImage image;
    try {
        if (tga.Read(reader, image) && image.GetPixels()) {
            NVorn::CImage rgba;
            NVorn::CImage::CFormat target;
            target.Set(NVorn::CImage::CFormat::PRESET_RGBA8, 0, 0);
            image.Convert(target, rgba);
            NVorn::CGrowingMemoryWriter out;
            tga.Write(out, image);
        }
    } catch (const NVorn::CError&) {
    }
    return 0;
}
