// encode_png.cpp - PNG writer through libpng, into memory.
#include "encoders.h"

#include <png.h>

#include <stdexcept>
#include <string>

namespace NShowGen {

namespace {

// libpng's write callback: each piece of encoded output is appended to the vector that
// png_set_write_fn registered as the I/O pointer.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The output lives in memory, so a flush has nothing to do.
void FlushNothing(png_structp) {}

// Any channel count outside 1 to 4 throws here, before any libpng structure is created.
int ColorType(int channels) {
    switch (channels) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3: return PNG_COLOR_TYPE_RGB;
    case 4: return PNG_COLOR_TYPE_RGB_ALPHA;
    }
    throw std::runtime_error("PNG: unsupported channel count " + std::to_string(channels));
}

} // namespace

std::vector<uint8_t> EncodePng(const CPixmap& image, int idatBytes) {
    int colorType = ColorType(image.channels);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw std::runtime_error("PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    // Rows are gathered before setjmp so that no destructor is skipped by the
    // long jump back from libpng's error handler.
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y) rows[size_t(y)] = const_cast<png_bytep>(image.At(0, y));
    // libpng's error handler jumps back here; both structures are destroyed, or only the write
    // structure if the info structure could not be made, before throwing.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        throw std::runtime_error("PNG: libpng failed to encode");
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    // The compression buffer size caps each IDAT chunk: with 8192, about 20000 bytes of compressed
    // data come out as three IDAT chunks.
    png_set_compression_buffer_size(png, png_size_t(idatBytes));
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The row pointers point straight into the image's pixels, one byte per channel, so the image
    // must stay alive until the write ends.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace NShowGen
