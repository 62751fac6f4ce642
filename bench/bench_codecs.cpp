// bench_codecs.cpp - the engine's inflate, PNG and JPEG decoders against
// zlib, libpng and libjpeg-turbo on the same inputs in the same run.
// Inputs: real files from tests/data, plus a large PNG and zlib stream made
// at start-up from the decoded pixels of the largest real photo.
#include <vorn/ext/compr/deflate.h>
#include <vorn/ext/loader/jpeg/jpegformat.h>
#include <vorn/ext/loader/png/pngformat.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Reads the whole file under TEST_DATA_DIR as raw bytes. A file that cannot be opened gives an
// empty vector, because the failed stream yields an empty iterator range.
Bytes ReadFile(const std::string& name) {
    std::ifstream f(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---- libjpeg-turbo --------------------------------------------------------
struct JpegError {
    // base must stay the first member: JpegFail casts the library's err pointer, which points at
    // base, back to JpegError to reach jump.
    jpeg_error_mgr base;
    jmp_buf jump;
};
// Replaces libjpeg's default error_exit, which ends the process, with a longjmp back to the setjmp
// in TurboDecode.
void JpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// Decodes to the given colour space; returns output bytes (0 on error).
// Decodes into a fresh buffer each call, as a real load does.
size_t TurboDecode(const Bytes& file, J_COLOR_SPACE space, Bytes& out, size_t* pixels = nullptr) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegFail;
    // Any library error after this point lands here through JpegFail. The decompressor is
    // destroyed and 0 is returned, which every caller treats as failure.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    // JCS_UNKNOWN: the file's own colour space, no conversion.
    cinfo.out_color_space = space == JCS_UNKNOWN ? cinfo.jpeg_color_space : space;
    jpeg_start_decompress(&cinfo);
    // Bytes per output row with no padding. For example, 640 pixels at 3 components give 1920, and
    // row y then starts at 1920 * y.
    size_t row = size_t(cinfo.output_width) * cinfo.output_components;
    Bytes fresh;
    fresh.reserve(row * cinfo.output_height);
    fresh.resize(row * cinfo.output_height); // zeroing touches the pages as a fresh buffer would
    // swap hands the new buffer to out and leaves out's old contents in fresh, which is freed on
    // return. Each call therefore pays for a new allocation instead of reusing out's capacity.
    out.swap(fresh);
    // Counts pixels, not bytes, so the MP/s counters stay comparable between grey, YCbCr and RGBA
    // output.
    if (pixels) *pixels = size_t(cinfo.output_width) * cinfo.output_height;
    // Reads one scanline per call straight into its slot in out. output_scanline advances with
    // each read and selects the next row.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = out.data() + row * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out.size();
}

// ---- libpng ---------------------------------------------------------------
struct PngSource {
    // Points at the caller's file, which must outlive the decode.
    const Bytes* data;
    // Offset of the next unread byte in *data.
    size_t pos;
};
// libpng read callback: copies the next n bytes and advances pos. A read past the end raises
// png_error, which longjmps to the setjmp in LibpngDecode and makes it return 0.
void PngRead(png_structp png, png_bytep out, png_size_t n) {
    PngSource* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (s->pos + n > s->data->size()) png_error(png, "eof");
    memcpy(out, s->data->data() + s->pos, n);
    s->pos += n;
}
// libpng write callback: appends each chunk of encoded output to the Bytes passed to
// png_set_write_fn.
void PngWrite(png_structp png, png_bytep in, png_size_t n) {
    auto* v = static_cast<Bytes*>(png_get_io_ptr(png));
    v->insert(v->end(), in, in + n);
}
// Output goes straight into a vector with nothing buffered, so there is nothing to flush.
void PngFlush(png_structp) {}

// Decodes with no transforms requested, so out holds the file's own pixel layout, rowbytes per
// row. It returns the byte count, or 0 on error. out is resized in place, so repeated decodes of
// one file keep its storage.
size_t LibpngDecode(const Bytes& file, Bytes& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{&file, 0};
    // png_error and any libpng failure jump here; both structs are destroyed and 0 tells the
    // caller the decode failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_set_read_fn(png, &source, PngRead);
    png_read_info(png, info);
    size_t row = png_get_rowbytes(png, info);
    size_t height = png_get_image_height(png, info);
    out.resize(row * height);
    // png_read_image wants one pointer per row. Each row points at its slice of out, so the pixels
    // land contiguously.
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; ++y) rows[y] = out.data() + y * row;
    png_read_image(png, rows.data());
    // Consumes the chunks that follow the image data, so the whole file is parsed as a real load
    // would.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out.size();
}

// Encodes packed 8-bit RGB, width * 3 bytes per row, as a non-interlaced PNG with libpng's default
// compression and filter choices. It returns an empty vector on error.
Bytes LibpngEncode(const Bytes& rgb, int width, int height) {
    Bytes result;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &result, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts at y * width * 3; the size_t cast keeps that product from overflowing int on
    // large images.
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t(y) * width * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return result;
}

// ---- inputs ---------------------------------------------------------------
struct Inputs {
    // Keyed by path relative to TEST_DATA_DIR, the same strings Register looks up.
    std::map<std::string, Bytes> files;
    Bytes bigPNG;
    // Produced by zlib's compress2 at level 6 from the same RGB pixels as bigPNG.
    Bytes bigZlib;
    // Uncompressed length of bigZlib, which both inflate benchmarks check every run against.
    size_t bigZlibSize = 0;
    Inputs() {
        for (const char* name : {"deflate/pi.txt.zlib", "png/bricks-color.png", "png/rgb-alpha-8.png",
                                 "png/bricks-gray.png", "jpeg/harvesters.jpeg", "jpeg/peacock.default.jpeg",
                                 "jpeg/bricks-color.jpeg", "jpeg/hopper.jpg", "jpeg/bricks-gray.jpeg"})
            files[name] = ReadFile(name);
        Bytes rgb;
        // The decoded RGB pixels are the source for both generated inputs.
        TurboDecode(files["jpeg/harvesters.jpeg"], JCS_RGB, rgb);
        // 1165 and 859 are used as the width and height. The encoder reads width * 3 bytes for
        // each of height rows, so they must match the decoded photo's size.
        bigPNG = LibpngEncode(rgb, 1165, 859);
        // compressBound gives the worst-case compressed size, so compress2 cannot run out of room.
        // On return, bound holds the real length, and the second resize trims bigZlib to it.
        uLongf bound = compressBound(uLong(rgb.size()));
        bigZlib.resize(bound);
        compress2(bigZlib.data(), &bound, rgb.data(), uLong(rgb.size()), 6);
        bigZlib.resize(bound);
        bigZlibSize = rgb.size();
    }
};

// The function-local static is built on first use. Register calls this during static
// initialisation, so every input exists before any benchmark runs.
Inputs& In() {
    static Inputs inputs;
    return inputs;
}

// ---- inflate ----------------------------------------------------------------
void Inflate_Vorn(benchmark::State& state, const Bytes* z, size_t outSize) {
    // The 16 spare bytes let a stream that yields more than outSize show up as a size mismatch
    // instead of being cut off exactly at the buffer end.
    Bytes out(outSize + 16);
    for (auto _ : state) {
        // A new reader and stream are made each iteration, so every run inflates the whole stream
        // from its start.
        NVorn::CMemoryReader memory(z->data(), int(z->size()));
        NVorn::CZlibStream zlib(memory);
        int got = zlib.Read(out.data(), int(out.size()));
        if (size_t(got) != outSize) state.SkipWithError("bad size");
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput is counted in uncompressed bytes for both inflaters, so their rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outSize));
}

void Inflate_Zlib(benchmark::State& state, const Bytes* z, size_t outSize) {
    Bytes out(outSize + 16);
    for (auto _ : state) {
        // n carries the buffer capacity in and the inflated length out; the check below requires
        // exactly outSize.
        uLongf n = uLongf(out.size());
        if (uncompress(out.data(), &n, z->data(), uLong(z->size())) != Z_OK || n != outSize)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outSize));
}

// ---- PNG --------------------------------------------------------------------
void PNG_Vorn(benchmark::State& state, const Bytes* file) {
    size_t bytes = 0;
    for (auto _ : state) {
        NVorn::CMemoryReader memory(file->data(), int(file->size()));
        NVorn::CPNGFormat png;
        NVorn::CImage image;
        if (!png.Read(memory, image)) state.SkipWithError("read failed");
        // Keeps the decoded size from the last iteration; every iteration decodes the same file,
        // so any one stands for all.
        bytes = size_t(image.GetFormat().size);
        benchmark::DoNotOptimize(image.GetPixels());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void PNG_Libpng(benchmark::State& state, const Bytes* file) {
    Bytes out;
    size_t bytes = 0;
    for (auto _ : state) {
        // out keeps its storage across iterations here, unlike the fresh buffer TurboDecode makes.
        bytes = LibpngDecode(*file, out);
        if (!bytes) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// ---- JPEG -------------------------------------------------------------------
// Native output: the engine's YCbCr8/L8, libjpeg-turbo's YCbCr/grey (no
// colour conversion on either side).
void JPEG_Vorn_Native(benchmark::State& state, const Bytes* file) {
    size_t pixels = 0;
    for (auto _ : state) {
        NVorn::CMemoryReader memory(file->data(), int(file->size()));
        NVorn::CJPEGFormat jpeg;
        NVorn::CImage image;
        if (!jpeg.Read(memory, image)) state.SkipWithError("read failed");
        pixels = size_t(image.GetWidth()) * image.GetHeight();
        benchmark::DoNotOptimize(image.GetPixels());
    }
    // kIsRate divides by elapsed time. For example, a 1,000,000-pixel image decoded 50 times in
    // one second reports 50 MP/s.
    state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void JPEG_Turbo_Native(benchmark::State& state, const Bytes* file) {
    Bytes out;
    size_t pixels = 0;
    for (auto _ : state) {
        // JCS_UNKNOWN asks TurboDecode for the file's own colour space, so no conversion is timed.
        if (!TurboDecode(*file, JCS_UNKNOWN, out, &pixels)) state.SkipWithError("turbo failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Texture path: decode and convert to RGBA8 on both sides.
void JPEG_Vorn_RGBA(benchmark::State& state, const Bytes* file) {
    size_t pixels = 0;
    // The target format is built once, outside the timed loop, so only decoding and conversion are
    // measured.
    NVorn::CImage::CFormat rgba;
    rgba.Set(NVorn::CImage::CFormat::PRESET_RGBA8, 0, 0);
    for (auto _ : state) {
        NVorn::CMemoryReader memory(file->data(), int(file->size()));
        NVorn::CJPEGFormat jpeg;
        NVorn::CImage image, converted;
        if (!jpeg.Read(memory, image)) state.SkipWithError("read failed");
        image.Convert(rgba, converted);
        // Pixels are counted on the decoded source, matching the count TurboDecode reports for the
        // RGBA side.
        pixels = size_t(image.GetWidth()) * image.GetHeight();
        benchmark::DoNotOptimize(converted.GetPixels());
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void JPEG_Turbo_RGBA(benchmark::State& state, const Bytes* file) {
    Bytes out;
    size_t pixels = 0;
    for (auto _ : state) {
        // JCS_EXT_RGBA is libjpeg-turbo's extended colour space, which writes 4 bytes per pixel
        // straight from the decoder.
        if (!TurboDecode(*file, JCS_EXT_RGBA, out, &pixels)) state.SkipWithError("turbo failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Registers every case under category/library/file names. Each call hands a pointer into In(); map
// nodes never move and In() is a static, so those pointers stay valid for the whole run.
int Register() {
    Inputs& in = In();
    // Kept in a static so the pointer given to both inflate cases outlives Register.
    static const Bytes pi = ReadFile("deflate/pi.txt.zlib");
    // 100003 is the exact inflated length each run of this stream must produce.
    benchmark::RegisterBenchmark("Inflate/vorn/pi.txt.zlib", Inflate_Vorn, &pi, size_t(100003));
    benchmark::RegisterBenchmark("Inflate/zlib/pi.txt.zlib", Inflate_Zlib, &pi, size_t(100003));
    benchmark::RegisterBenchmark("Inflate/vorn/harvesters-rgb.zlib", Inflate_Vorn, &in.bigZlib, in.bigZlibSize);
    benchmark::RegisterBenchmark("Inflate/zlib/harvesters-rgb.zlib", Inflate_Zlib, &in.bigZlib, in.bigZlibSize);
    for (const char* name : {"png/bricks-color.png", "png/bricks-gray.png", "png/rgb-alpha-8.png"}) {
        benchmark::RegisterBenchmark((std::string("PNG/vorn/") + name).c_str(), PNG_Vorn, &in.files[name]);
        benchmark::RegisterBenchmark((std::string("PNG/libpng/") + name).c_str(), PNG_Libpng, &in.files[name]);
    }
    benchmark::RegisterBenchmark("PNG/vorn/harvesters-rgb.png", PNG_Vorn, &in.bigPNG);
    benchmark::RegisterBenchmark("PNG/libpng/harvesters-rgb.png", PNG_Libpng, &in.bigPNG);
    for (const char* name : {"jpeg/harvesters.jpeg", "jpeg/hopper.jpg", "jpeg/bricks-color.jpeg",
                             "jpeg/peacock.default.jpeg", "jpeg/bricks-gray.jpeg"}) {
        benchmark::RegisterBenchmark((std::string("JPEG-native/vorn/") + name).c_str(), JPEG_Vorn_Native, &in.files[name]);
        benchmark::RegisterBenchmark((std::string("JPEG-native/turbo/") + name).c_str(), JPEG_Turbo_Native, &in.files[name]);
        benchmark::RegisterBenchmark((std::string("JPEG-rgba/vorn/") + name).c_str(), JPEG_Vorn_RGBA, &in.files[name]);
        benchmark::RegisterBenchmark((std::string("JPEG-rgba/turbo/") + name).c_str(), JPEG_Turbo_RGBA, &in.files[name]);
    }
    return 0;
}

// Initialising this namespace-scope constant runs Register before main, so the cases exist when
// BENCHMARK_MAIN starts.
const int g_registered = Register();

} // namespace

BENCHMARK_MAIN();
