// refdecode.cpp - reference decoders and encoders for the image tests.
#include "support/refdecode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

// Reads through istreambuf_iterator, so a file that cannot be opened yields an empty vector.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the bytes unchanged.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}


namespace {
// A read cursor over an in-memory PNG, used by libpng's custom read callback.
struct PngSource {
    const std::vector<uint8_t>* data;
    size_t pos;
};
void PngRead(png_structp png, png_bytep out, png_size_t n) {
    PngSource* s = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return: it longjmps to the setjmp in RefDecodePNG, which then returns
    // false.
    if (s->pos + n > s->data->size()) png_error(png, "read past end");
    memcpy(out, s->data->data() + s->pos, n);
    s->pos += n;
}
void PngWrite(png_structp png, png_bytep in, png_size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    // Appends each chunk libpng emits to the result vector passed in through the io pointer.
    v->insert(v->end(), in, in + n);
}
// Nothing is buffered outside the vector, so flushing has no work to do.
void PngFlush(png_structp) {}
} // namespace

bool RefDecodePNG(const std::vector<uint8_t>& file, RefImage& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{&file, 0};
    // The jump target must be set before any libpng call that can fail; every later error lands
    // here and frees both structures.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, PngRead);
    // Chunk CRCs are not part of what the engine checks.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(png, info);
    // Only 8-bit, non-palette, non-interlaced images are read, so rows hold the stored samples
    // with no transform, and channels (1 to 4) follow from the colour type.
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.channels = png_get_channels(png, info);
    out.pixels.assign(size_t(out.width) * out.height * out.channels, 0);
    std::vector<png_bytep> rows(size_t(out.height));
    // Each row pointer aims straight into out.pixels; for a 3x2 RGB image, row 1 starts at byte 9,
    // so libpng fills the buffer top row first with no padding.
    for (int y = 0; y < out.height; ++y) rows[size_t(y)] = out.pixels.data() + size_t(y) * out.width * out.channels;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::vector<uint8_t> RefEncodePNG(const RefImage& image, int filter, int level) {
    std::vector<uint8_t> result;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &result, PngWrite, PngFlush);
    // A channel count of 4, or any value other than 1, 2 and 3, gives RGBA.
    int type = image.channels == 1 ? PNG_COLOR_TYPE_GRAY
             : image.channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
             : image.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    // A filter from 0 to 4 picks one of the five PNG filters for every row; a negative filter
    // leaves libpng's default.
    if (filter >= 0) {
        static const int masks[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
        png_set_filter(png, PNG_FILTER_TYPE_BASE, masks[filter]);
    }
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + size_t(y) * image.width * image.channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return result;
}

namespace {
struct JpegError {
    // base must be the first member so that the jpeg_error_mgr pointer libjpeg holds can be cast
    // back to JpegError.
    jpeg_error_mgr base;
    jmp_buf jump;
};
// Replaces libjpeg's default error_exit, which ends the process, with a jump back into
// RefDecodeJPEG.
void JpegFail(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Drops warnings and trace messages.
void JpegQuiet(j_common_ptr, int) {}
} // namespace

bool RefDecodeJPEG(const std::vector<uint8_t>& file, int colourSpace, bool fancy, bool floatDCT, RefImage& out) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegFail;
    err.base.emit_message = JpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(file.data()), (unsigned long)file.size());
    // Reading the header first fills jpeg_color_space, which the colour space choice below depends
    // on.
    jpeg_read_header(&cinfo, TRUE);
    // JCS_UNKNOWN: the file's own colour space, samples without conversion.
    cinfo.out_color_space = colourSpace == JCS_UNKNOWN ? cinfo.jpeg_color_space : J_COLOR_SPACE(colourSpace);
    cinfo.do_fancy_upsampling = fancy ? TRUE : FALSE;
    cinfo.dct_method = floatDCT ? JDCT_FLOAT : JDCT_ISLOW;
    // output_width, output_height and output_components are valid only after this call.
    jpeg_start_decompress(&cinfo);
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.channels = cinfo.output_components;
    out.pixels.assign(size_t(out.width) * out.height * out.channels, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(cinfo.output_scanline) * out.width * out.channels;
        // Reads one scanline per call, written straight into its row of the packed buffer.
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool RefDecodeTGA(const std::vector<uint8_t>& f, RefImage& out) {
    // 18 bytes is the size of the fixed TGA header.
    if (f.size() < 18) return false;
    int idLength = f[0], mapType = f[1], type = f[2];
    // Header fields are little-endian: colour map length at bytes 5-6, entry size in bits at 7,
    // width at 12-13, height at 14-15, pixel depth at 16 and descriptor at 17.
    int mapLength = f[5] | f[6] << 8, mapBits = f[7];
    int width = f[12] | f[13] << 8, height = f[14] | f[15] << 8, bits = f[16], descriptor = f[17];
    if (mapType != 0 && mapType != 1) return false;
    // Types 2 and 3 are uncompressed colour and grey; 10 and 11 are their run-length versions.
    if (type != 2 && type != 3 && type != 10 && type != 11) return false;
    int n = bits / 8;
    if ((type == 2 || type == 10) && bits != 24 && bits != 32) return false;
    if ((type == 3 || type == 11) && bits != 8) return false;
    // Pixel data starts after the image ID and the colour map; map entries round up to whole
    // bytes, so 15-bit entries take 2 bytes each.
    size_t p = 18 + size_t(idLength) + size_t(mapLength) * size_t((mapBits + 7) / 8);
    size_t total = size_t(width) * height * n;
    std::vector<uint8_t> data;
    if (type == 2 || type == 3) {
        if (p + total > f.size()) return false;
        data.assign(f.begin() + long(p), f.begin() + long(p + total));
    } else {
        while (data.size() < total) {
            if (p >= f.size()) return false;
            int c = f[p++];
            // The low seven bits hold the run minus one, so a header byte of 0x83 is a repeat
            // packet of 4 pixels and 0x02 is a raw packet of 3.
            int run = (c & 127) + 1;
            if (c & 128) {
                if (p + n > f.size()) return false;
                for (int i = 0; i < run; ++i) data.insert(data.end(), f.begin() + long(p), f.begin() + long(p + n));
                p += n;
            } else {
                if (p + size_t(run) * n > f.size()) return false;
                data.insert(data.end(), f.begin() + long(p), f.begin() + long(p + size_t(run) * n));
                p += size_t(run) * n;
            }
        }
        // A packet may run past the end of the image; the excess is cut off.
        data.resize(total);
    }
    out.width = width;
    out.height = height;
    out.channels = n;
    out.pixels.resize(total);
    size_t row = size_t(width) * n;
    for (int y = 0; y < height; ++y) {
        // Descriptor bit 0x20 marks a top-first file; otherwise rows are stored bottom-up and
        // flipped, so with height 4, output row 0 comes from stored row 3.
        int from = (descriptor & 0x20) ? y : height - 1 - y;
        memcpy(out.pixels.data() + size_t(y) * row, data.data() + size_t(from) * row, row);
    }
    return true;
}

std::vector<uint8_t> RefCompress(const std::vector<uint8_t>& data, int level, int strategy, bool raw) {
    z_stream z;
    memset(&z, 0, sizeof z);
    // Window bits of -15 give bare DEFLATE and 15 give a zlib header and checksum; memory level 9
    // is zlib's maximum.
    deflateInit2(&z, level, Z_DEFLATED, raw ? -15 : 15, 9, strategy);
    // deflateBound plus slack leaves room for the whole output, so a single Z_FINISH call
    // completes the stream.
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Shrinks the buffer to the bytes actually written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
