// vorntool image IN OUT.tga - loads an image the way the player does (format
// by the file name's extension), prints its source format, converts it to
// 8-bit BGRA and writes it as a top-left-origin TGA any viewer shows.
#include "command.h"

#include <vorn/ext/loader/tga/tgaformat.h>
#include <vorn/func/filestream.h>
#include <vorn/func/image.h>
#include <vorn/func/imageformat.h>

#include <cstdio>

namespace {

const char* ClassName(int c) {
    switch (c) {
    case NVorn::CImage::CFormat::CLASS_BITS: return "bits";
    case NVorn::CImage::CFormat::CLASS_CHANNELS: return "channels";
    case NVorn::CImage::CFormat::CLASS_COMPRESSED: return "compressed";
    default: return "none";
    }
}

const char* ModelName(int m) {
    switch (m) {
    case NVorn::CImage::CFormat::MODEL_LUMINANCE: return "luminance";
    case NVorn::CImage::CFormat::MODEL_RGB: return "rgb";
    case NVorn::CImage::CFormat::MODEL_YCBCR: return "ycbcr";
    default: return "none";
    }
}

int RunImage(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vorntool image IN OUT.tga\n");
        return 1;
    }
    NVorn::CImage image;
    NVorn::CFileReader in;
    if (!in.Open(argv[0])) {
        printf("error: cannot open '%s'\n", argv[0]);
        return 1;
    }
    // The engine logs the reason to standard error; the report repeats it.
    if (!image.Load(in)) {
        printf("error: cannot load '%s'\n", argv[0]);
        return 1;
    }
    const NVorn::CImage::CFormat& f = image.GetFormat();
    printf("file: %s\n", argv[0]);
    printf("class: %s\n", ClassName(int(f.formatClass)));
    printf("model: %s\n", ModelName(f.model));
    printf("depths: %d %d %d %d\n", f.depth[0], f.depth[1], f.depth[2], f.depth[3]);
    printf("slots: %d %d %d %d\n", f.slot[0], f.slot[1], f.slot[2], f.slot[3]);
    printf("width: %d\n", f.width);
    printf("height: %d\n", f.height);

    typedef NVorn::CImage::CFormat F;
    F bgra = F::MakeFormat(F::MODEL_RGB, 0x08080808, 0x02010003); // BGRA8
    NVorn::CImage converted;
    image.Convert(bgra, converted);
    NVorn::CFileWriter out;
    if (!out.Open(argv[1], 0)) {
        printf("error: cannot write '%s'\n", argv[1]);
        return 1;
    }
    NVorn::CTGAFormat tga;
    if (!tga.Write(out, converted)) {
        printf("error: cannot write '%s'\n", argv[1]);
        return 1;
    }
    out.Close();
    printf("written: %s\n", argv[1]);
    return 0;
}

} // namespace

static CToolCommand g_image("image", "image IN OUT.tga", "decode an image and write it as 32-bit BGRA TGA", RunImage);
