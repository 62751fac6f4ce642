// encode_jpeg.cpp - baseline JPEG writer through libjpeg-turbo, into memory.
#include "encoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <stdexcept>
#include <string>

namespace NShowGen {

namespace {

// libjpeg's default error exit calls exit(); this one jumps back to the
// encoder, which reports the formatted message.
struct CJpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void JumpOnError(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<CJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->text);
    longjmp(error->jump, 1);
}

// The libjpeg calls live in a function without C++ objects, so that the long
// jump out of an error skips no destructor. Returns false with error->text.
bool Compress(const CPixmap& image, bool grey, int h, int v, int quality, CJpegError* error,
              unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&error->manager);
    error->manager.error_exit = JumpOnError;
    if (setjmp(error->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = image.channels;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.restart_interval = 0;
    cinfo.optimize_coding = FALSE;
    if (!grey) {
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = v;
        for (int i = 1; i < 3; ++i) {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.At(0, int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

void ChromaFactors(EChroma chroma, int& h, int& v) {
    switch (chroma) {
    case EChroma::k422: h = 2; v = 1; break;
    case EChroma::k420: h = 2; v = 2; break;
    default: h = 1; v = 1; break;
    }
}

std::vector<uint8_t> EncodeJpeg(const CPixmap& image, EChroma chroma, int quality) {
    bool grey = chroma == EChroma::kGrey;
    if (image.channels != (grey ? 1 : 3))
        throw std::runtime_error("JPEG: grey needs 1 channel, colour needs 3");
    int h, v;
    ChromaFactors(chroma, h, v);
    // Whole MCUs only: the player's decoder lays blocks out by MCU and
    // expects no partial ones at the right and bottom edges.
    if (image.width % (8 * h) || image.height % (8 * v))
        throw std::runtime_error("JPEG: size must be a multiple of the MCU size");

    CJpegError error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (!Compress(image, grey, h, v, quality, &error, &buffer, &size)) {
        free(buffer);
        throw std::runtime_error(std::string("JPEG: ") + error.text);
    }
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

} // namespace NShowGen
