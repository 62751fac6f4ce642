// imageformats.cpp - registration of the engine's three image formats.
// Depends on: classregistry, jpegformat, pngformat, tgaformat.
#include <vorn/ext/loader/jpeg/jpegformat.h>
#include <vorn/ext/loader/png/pngformat.h>
#include <vorn/ext/loader/tga/tgaformat.h>
#include <vorn/func/imageformat.h>

namespace NVorn {

void RegisterImageFormats() {
    static bool done = false;
    if (done) return;
    done = true;
    // Registered JPEG, PNG, TGA: the format list (latest first) asks TGA,
    // then PNG, then JPEG.
    Register("CJPEGFormat", "imageformat", VORN_CLASS_FACTORY(CJPEGFormat));
    Register("CPNGFormat", "imageformat", VORN_CLASS_FACTORY(CPNGFormat));
    Register("CTGAFormat", "imageformat", VORN_CLASS_FACTORY(CTGAFormat));
}

} // namespace NVorn
