// The show generator's pictures: every TGA, PNG and JPEG file decodes (TGA
// with an independent reader here, PNG and JPEG with libpng and
// libjpeg-turbo) to the pixels the generator handed its encoder; the set
// covers every layout the player reads; the font and the fixed textures have
// the layouts the player's effects rely on.
#include "support/showgen_run.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <jpeglib.h>
#include <map>
#include <png.h>
#include <set>
#include <string>
#include <vector>

using namespace showgen_test;

namespace {

// The shared decoded form: every decoder fills one of these so that a single comparison against
// the generator's pixel dump works for TGA, PNG and JPEG alike. It holds width × height × channels
// bytes.
struct CPicture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels; // top row first; RGB(A) order, grey as is
    // Returns a pointer to the pixel's first channel. For example, (3, 2) in a 256-wide RGBA
    // picture starts at byte (2 × 256 + 3) × 4 = 2060.
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * channels]; }
};

// Header facts a decode reports, so the lossless test can record which TGA layouts the generated
// set covers.
struct CTgaInfo {
    int type = 0, depth = 0;
    bool topDown = false;
};

// TGA types 2, 3, 10, 11 as the format defines them: BGR(A) or grey,
// raw or run-length packets, origin from descriptor bit 5.
bool DecodeTga(const std::vector<uint8_t>& file, CPicture& out, CTgaInfo& info) {
    // 18 bytes is the fixed TGA header. A shorter file cannot hold one.
    if (file.size() < 18) return false;
    info.type = file[2];
    info.depth = file[16];
    info.topDown = (file[17] & 0x20) != 0;
    // Width and height are little-endian 16-bit values in bytes 12–15. For example, bytes 0x00
    // 0x01 give 256.
    int w = file[12] | file[13] << 8, h = file[14] | file[15] << 8;
    // Converts bits per pixel to bytes: 8 → 1, 24 → 3, 32 → 4. Any other depth gives a byte count
    // that the next check rejects.
    int bpp = info.depth / 8;
    bool grey = info.type == 3 || info.type == 11;
    // Byte 1 is the colour-map type. Requiring zero rejects paletted files, and grey must be one
    // byte while colour must be three or four.
    if ((grey && bpp != 1) || (!grey && bpp != 3 && bpp != 4) || file[1] != 0) return false;
    // Pixel data follows the header and an image-ID field whose length is byte 0.
    size_t pos = 18 + file[0];
    // The number of stored bytes across all channels, not the number of pixels.
    size_t count = size_t(w) * h * bpp;
    std::vector<uint8_t> stored;
    if (info.type == 2 || info.type == 3) {
        if (file.size() < pos + count) return false;
        stored.assign(file.begin() + long(pos), file.begin() + long(pos + count));
    } else if (info.type == 10 || info.type == 11) {
        // Run-length packets are decoded until a full image's worth of bytes is collected.
        while (stored.size() < count) {
            if (pos >= file.size()) return false;
            // The high bit marks a run packet and the low seven bits plus one give 1..128 pixels.
            // For example, 0x83 repeats the next pixel 4 times, and 0x02 is followed by 3 literal
            // pixels.
            int header = file[pos++], n = (header & 0x7F) + 1;
            if (header & 0x80) {
                if (pos + bpp > file.size()) return false;
                for (int i = 0; i < n; ++i) stored.insert(stored.end(), file.begin() + long(pos), file.begin() + long(pos + bpp));
                pos += bpp;
            } else {
                if (pos + size_t(n) * bpp > file.size()) return false;
                stored.insert(stored.end(), file.begin() + long(pos), file.begin() + long(pos + size_t(n) * bpp));
                pos += size_t(n) * bpp;
            }
        }
        // A packet can overshoot the last pixel, because packets are appended whole. The file is
        // then rejected instead of being cut short.
        if (stored.size() != count) return false; // a packet ran past the last pixel
    } else {
        return false;
    }
    out.width = w;
    out.height = h;
    out.channels = bpp;
    out.pixels.resize(count);
    for (int y = 0; y < h; ++y) {
        // Bottom-up files store the last row first, so reading is flipped to make the output top
        // row first. For example, with h = 4, output row 0 comes from stored row 3.
        int row = info.topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &stored[(size_t(row) * w + x) * bpp];
            uint8_t* d = &out.pixels[(size_t(y) * w + x) * bpp];
            if (bpp == 1) {
                d[0] = s[0];
            } else {
                // TGA stores BGR(A), so blue and red are swapped. Alpha stays in the fourth byte.
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                if (bpp == 4) d[3] = s[3];
            }
        }
    }
    return true;
}

struct CPngInfo {
    int colorType = -1, bitDepth = 0, interlace = -1;
};

// No libpng transforms are requested, so the picture gets the file's own channel count and rows of
// width × channels bytes. This matches only 8-bit files, which the lossless test also demands.
bool DecodePng(const std::vector<uint8_t>& file, CPicture& out, CPngInfo& info) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pinfo = png_create_info_struct(png);
    struct CSource {
        const std::vector<uint8_t>* bytes;
        size_t pos;
    } source{&file, 0};
    // Every libpng error, including the callback's "short file", jumps back here. The read structs
    // are freed and the decode reports failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return false;
    }
    // Serves libpng from the in-memory vector, advancing pos. A request past the end raises a
    // libpng error instead of reading beyond the buffer.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
        auto* s = static_cast<CSource*>(png_get_io_ptr(p));
        if (s->pos + length > s->bytes->size()) png_error(p, "short file");
        memcpy(data, s->bytes->data() + s->pos, length);
        s->pos += length;
    });
    png_read_info(png, pinfo);
    info.colorType = png_get_color_type(png, pinfo);
    info.bitDepth = png_get_bit_depth(png, pinfo);
    info.interlace = png_get_interlace_type(png, pinfo);
    out.width = int(png_get_image_width(png, pinfo));
    out.height = int(png_get_image_height(png, pinfo));
    out.channels = png_get_channels(png, pinfo);
    out.pixels.resize(size_t(out.width) * out.height * out.channels);
    std::vector<png_bytep> rows(size_t(out.height));
    // The row pointers aim into out.pixels, so png_read_image writes straight into the picture,
    // top row first.
    for (int y = 0; y < out.height; ++y) rows[size_t(y)] = &out.pixels[size_t(y) * out.width * out.channels];
    png_read_image(png, rows.data());
    // Consumes the chunks after the image data. Errors there still jump to the setjmp above.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return true;
}

// restartInterval stays -1 and the chroma factors stay 0 unless the header sets them. Greyscale
// files leave the chroma factors at 0.
struct CJpegInfo {
    bool baseline = false;
    int components = 0, restartInterval = -1;
    int lumaH = 0, lumaV = 0, chromaH = 0, chromaV = 0;
};

// The library's error manager is the first member, so the err pointer libjpeg hands to error_exit
// can be cast back to this struct to reach jump.
struct CJpegErrorJump {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

bool DecodeJpeg(const std::vector<uint8_t>& file, CPicture& out, CJpegInfo& info) {
    jpeg_decompress_struct cinfo;
    CJpegErrorJump error;
    cinfo.err = jpeg_std_error(&error.manager);
    // Replaces libjpeg's default error_exit, which ends the program, with a jump back into
    // DecodeJpeg.
    error.manager.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<CJpegErrorJump*>(c->err)->jump, 1); };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads the vector's bytes in place, so file must outlive the decompression.
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    // TRUE makes a tables-only stream an error instead of a silent success.
    jpeg_read_header(&cinfo, TRUE);
    // SOF0 (baseline sequential, Huffman): not progressive, not arithmetic,
    // 8-bit samples.
    info.baseline = !cinfo.progressive_mode && !cinfo.arith_code && cinfo.data_precision == 8;
    info.components = cinfo.num_components;
    info.restartInterval = int(cinfo.restart_interval);
    // Component 0 is luma. Component 1 stands for the chroma pair, and its factors are what the
    // JPEG test compares against 1 × 1.
    info.lumaH = cinfo.comp_info[0].h_samp_factor;
    info.lumaV = cinfo.comp_info[0].v_samp_factor;
    if (cinfo.num_components == 3) {
        info.chromaH = cinfo.comp_info[1].h_samp_factor;
        info.chromaV = cinfo.comp_info[1].v_samp_factor;
    }
    // YCbCr is converted to RGB so the result is comparable with the RGB dump. Grey stays one
    // channel.
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.channels = cinfo.output_components;
    out.pixels.resize(size_t(out.width) * out.height * out.channels);
    // Reads one scanline at a time into its own row. output_scanline advances by the number of
    // rows read, which ends the loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out.pixels[size_t(cinfo.output_scanline) * out.width * out.channels];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The generator's dump of the pixels it encoded (see tools/showgen/main.cpp).
bool ReadPixelDump(const std::string& path, CPicture& out) {
    // The dump is "SGPX", then width, height and channels as little-endian 32-bit values, then raw
    // pixels. For example, the 256 × 256 RGBA font dump is 16 + 262144 bytes.
    std::vector<uint8_t> d = ReadBytes(path);
    if (d.size() < 16 || memcmp(d.data(), "SGPX", 4) != 0) return false;
    // The top byte is widened to uint32_t before the shift by 24, so a byte ≥ 0x80 does not shift
    // into int's sign bit.
    auto u32 = [&](size_t at) { return uint32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24); };
    out.width = int(u32(4));
    out.height = int(u32(8));
    out.channels = int(u32(12));
    out.pixels.assign(d.begin() + 16, d.end());
    // The dump is accepted only when the payload is exactly width × height × channels bytes.
    return out.pixels.size() == size_t(out.width) * out.height * out.channels;
}

// Returns the text after the last dot, so "data/textures/fade.tga" gives "tga". With no dot, npos
// + 1 wraps to 0 and the whole path comes back.
std::string Extension(const std::string& path) { return path.substr(path.rfind('.') + 1); }

class ShowImages : public testing::Test {
protected:
    // One generator run per process, shared by every test here.
    static void SetUpTestSuite() {
        // SetUpTestSuite also runs for the derived ShowFont suite. The function-local static makes
        // the generator run once per process and reuses its directory.
        static const std::string dir =
            RunGenerator("images", "--only data/textures/ --only data/testdata/ --pixels showgen_out/images/pixels");
        s_dir = dir;
    }
    // An empty directory means the generator failed. Every test of the fixture stops here with the
    // log's location.
    void SetUp() override { ASSERT_FALSE(s_dir.empty()) << "the generator failed; see build/showgen_out/images/log.txt"; }

    // Only the exact lowercase extensions "tga", "png" and "jpg" count as pictures.
    static std::vector<std::string> Pictures() {
        std::vector<std::string> paths;
        for (const std::string& p : ListedAssets()) {
            std::string ext = Extension(p);
            if (ext == "tga" || ext == "png" || ext == "jpg") paths.push_back(p);
        }
        return paths;
    }
    // An asset's encoded file sits under show/. Its dump sits under pixels/ with ".pixels"
    // appended to the full asset path.
    static std::string File(const std::string& asset) { return s_dir + "/show/" + asset; }
    static std::string Dump(const std::string& asset) { return s_dir + "/pixels/" + asset + ".pixels"; }

    // EXPECT rather than ASSERT, because a static helper returning a value cannot use ASSERT. A
    // failed decode yields an empty picture, which the callers' size and channel asserts then
    // catch.
    static CPicture LoadTga(const std::string& asset, CTgaInfo* infoOut = nullptr) {
        CPicture p;
        CTgaInfo info;
        EXPECT_TRUE(DecodeTga(ReadBytes(File(asset)), p, info)) << asset;
        if (infoOut) *infoOut = info;
        return p;
    }

    static std::string s_dir;
};
std::string ShowImages::s_dir;

TEST_F(ShowImages, LosslessFilesDecodeToExactlyTheGeneratedPixels) {
    // Entries read "type/depth/top" or "type/depth/bottom", for example "10/32/bottom".
    std::set<std::string> tgaLayouts;
    std::set<int> pngTypes;
    int checked = 0;
    for (const std::string& asset : Pictures()) {
        std::string ext = Extension(asset);
        // JPEG is lossy, so JPEGs are compared by PSNR in the next test instead of byte for byte.
        if (ext == "jpg") continue;
        SCOPED_TRACE(asset);
        CPicture meant, got;
        ASSERT_TRUE(ReadPixelDump(Dump(asset), meant));
        if (ext == "tga") {
            CTgaInfo info;
            ASSERT_TRUE(DecodeTga(ReadBytes(File(asset)), got, info));
            tgaLayouts.insert(std::to_string(info.type) + "/" + std::to_string(info.depth) + (info.topDown ? "/top" : "/bottom"));
        } else {
            CPngInfo info;
            ASSERT_TRUE(DecodePng(ReadBytes(File(asset)), got, info));
            EXPECT_EQ(info.bitDepth, 8);
            EXPECT_EQ(info.interlace, PNG_INTERLACE_NONE);
            pngTypes.insert(info.colorType);
        }
        ASSERT_EQ(got.width, meant.width);
        ASSERT_EQ(got.height, meant.height);
        ASSERT_EQ(got.channels, meant.channels);
        // Requires exact byte equality after both sides are in RGB(A), top-row-first form.
        EXPECT_TRUE(got.pixels == meant.pixels);
        ++checked;
    }
    // Keeps an empty or nearly empty asset list from passing trivially.
    EXPECT_GE(checked, 10);
    // Every TGA type and depth the player reads, stored both ways up, and
    // every PNG colour type it reads.
    for (const char* layout : {"2/24", "2/32", "3/8", "10/24", "10/32", "11/8"}) {
        bool any = false;
        // rfind at position 0 is a prefix test. The added "/" keeps "2/24" from matching "2/240…";
        // "2/24/top" matches.
        for (const std::string& l : tgaLayouts) any |= l.rfind(std::string(layout) + "/", 0) == 0;
        EXPECT_TRUE(any) << "no TGA of type/depth " << layout;
    }
    int top = 0, bottom = 0;
    // Counts distinct layouts stored each way up. One top-down and one bottom-up TGA of any type
    // is enough.
    for (const std::string& l : tgaLayouts) (l.find("/top") != std::string::npos ? top : bottom)++;
    EXPECT_GT(top, 0);
    EXPECT_GT(bottom, 0);
    // An exact set: a missing colour type fails, and so does an extra one such as palette.
    EXPECT_EQ(pngTypes, (std::set<int>{PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY_ALPHA,
                                       PNG_COLOR_TYPE_RGB_ALPHA}));
}

TEST_F(ShowImages, JpegFilesAreBaselineAndDecodeCloseToTheGeneratedPixels) {
    std::set<std::string> samplings;
    for (const std::string& asset : Pictures()) {
        if (Extension(asset) != "jpg") continue;
        SCOPED_TRACE(asset);
        CPicture meant, got;
        CJpegInfo info;
        ASSERT_TRUE(ReadPixelDump(Dump(asset), meant));
        ASSERT_TRUE(DecodeJpeg(ReadBytes(File(asset)), got, info));
        EXPECT_TRUE(info.baseline);
        // An interval of 0 means the stream has no restart markers.
        EXPECT_EQ(info.restartInterval, 0) << "the player's decoder does not handle restart markers";
        ASSERT_EQ(got.width, meant.width);
        ASSERT_EQ(got.height, meant.height);
        ASSERT_EQ(got.channels, meant.channels);
        // Whole MCUs only, and chroma at full resolution in both axes of the MCU.
        EXPECT_EQ(got.width % (8 * info.lumaH), 0);
        EXPECT_EQ(got.height % (8 * info.lumaV), 0);
        if (info.components == 3) {
            EXPECT_EQ(info.chromaH, 1);
            EXPECT_EQ(info.chromaV, 1);
            // With chroma at 1 × 1, the luma factors name the subsampling: 1×1 is 4:4:4, 2×1 is
            // 4:2:2, 2×2 is 4:2:0.
            samplings.insert(info.lumaH == 1 && info.lumaV == 1   ? "4:4:4"
                             : info.lumaH == 2 && info.lumaV == 1 ? "4:2:2"
                             : info.lumaH == 2 && info.lumaV == 2 ? "4:2:0"
                                                                  : "other");
        } else {
            samplings.insert("grey");
        }
        double squared = 0;
        for (size_t i = 0; i < got.pixels.size(); ++i) {
            double d = double(got.pixels[i]) - meant.pixels[i];
            squared += d * d;
        }
        // PSNR is computed from the mean squared error over all channel bytes. The 1e-9 floor
        // keeps identical pictures finite. For example, MSE 10 gives about 38.1 dB and passes,
        // while MSE 50 gives about 31.1 dB and fails.
        double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(1e-9, squared / double(got.pixels.size())));
        EXPECT_GT(psnr, 32.0);
    }
    // Each of the four layouts must occur at least once. Any "other" sampling makes the sets
    // differ.
    EXPECT_EQ(samplings, (std::set<std::string>{"4:4:4", "4:2:2", "4:2:0", "grey"}));
}

// --- the small font -------------------------------------------------------

class ShowFont : public ShowImages {
protected:
    // The base SetUp runs first so a failed generator stops the test before the font is read.
    void SetUp() override {
        ShowImages::SetUp();
        CTgaInfo info;
        m_font = LoadTga("data/textures/smallfont.tga", &info);
        ASSERT_EQ(m_font.width, 256);
        ASSERT_EQ(m_font.height, 256);
        ASSERT_EQ(m_font.channels, 4);
    }
    // Alpha of pixel (x, y) of the 16 x 16 cell of a code, cells in code
    // order row by row from the top.
    bool Ink(int code, int x, int y) const { return m_font.At((code % 16) * 16 + x, (code / 16) * 16 + y)[3] > 127; }
    // Builds the cell's 256 ink flags row by row. Code c's cell is at column c % 16, row c / 16,
    // so 'A' (65) starts at pixel (16, 64). Alpha above 127 counts as ink.
    std::vector<bool> Cell(int code) const {
        std::vector<bool> cell;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) cell.push_back(Ink(code, x, y));
        return cell;
    }
    // Counts ink in the half-open box [x0, x1) × [y0, y1) of a cell. The defaults cover the whole
    // 16 × 16 cell.
    int InkCount(int code, int x0 = 0, int y0 = 0, int x1 = 16, int y1 = 16) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Ink(code, x, y);
        return n;
    }
    CPicture m_font;
};

TEST_F(ShowFont, InkIsWhiteWithMatchingAlpha) {
    // Steps four bytes, one RGBA pixel at a time.
    for (size_t i = 0; i < m_font.pixels.size(); i += 4) {
        const uint8_t* p = &m_font.pixels[i];
        ASSERT_TRUE(p[3] == 0 || p[3] == 255) << "pixel " << i / 4;
        // Colour must equal alpha: opaque ink is white and clear background is black.
        ASSERT_TRUE(p[0] == p[3] && p[1] == p[3] && p[2] == p[3]) << "pixel " << i / 4;
    }
}

// Print advances 6 units per character and debug lines are 8 apart, so a
// printable glyph must stay within the top-left 6 x 8 of its cell (a column
// left blank for spacing), and every printable code needs its own shape.
TEST_F(ShowFont, PrintableGlyphsAreDistinctAndFitThePrintAdvance) {
    std::map<std::vector<bool>, int> seen;
    // Covers printable ASCII from '!' to '~'. Space is checked with the blank codes below.
    for (int code = 33; code <= 126; ++code) {
        SCOPED_TRACE(std::string("code ") + std::to_string(code) + " '" + char(code) + "'");
        EXPECT_GT(InkCount(code), 0);
        // Ink is counted in the 5 × 8 box, leaving column 5 of the 6-unit advance blank.
        EXPECT_EQ(InkCount(code), InkCount(code, 0, 0, 5, 8)) << "ink outside the 5 x 8 glyph box";
        // emplace fails when an identical shape is already mapped, and the map then names the
        // earlier code.
        auto inserted = seen.emplace(Cell(code), code);
        EXPECT_TRUE(inserted.second) << "same glyph as code " << inserted.first->second;
    }
    // Control codes, space and 127 must be empty cells.
    for (int code = 0; code <= 32; ++code) EXPECT_EQ(InkCount(code), 0) << "code " << code;
    EXPECT_EQ(InkCount(127), 0);
}

// Shapes whose place in the grid is easy to tell: a font shifted by one
// code, or mirrored, or stored upside down fails these.
TEST_F(ShowFont, GlyphsSitAtTheirOwnCodes) {
    // Rows 0–4 of '.' must be empty and its dot must fall in rows 5–6. A font stored upside down
    // would put it at the top.
    EXPECT_EQ(InkCount('.', 0, 0, 16, 5), 0) << "full stop has ink above the baseline area";
    EXPECT_GT(InkCount('.', 0, 5, 5, 7), 0);
    EXPECT_EQ(InkCount('\'', 0, 3, 16, 16), 0) << "apostrophe reaches down";
    EXPECT_EQ(InkCount('_'), InkCount('_', 0, 7, 5, 8)) << "underscore is not on the bottom row";
    EXPECT_EQ(InkCount('_'), 5);
    EXPECT_EQ(InkCount('-'), InkCount('-', 0, 3, 5, 4)) << "minus is not a middle row";
    // Columns [2, 3) are the single middle column of the 5-wide box.
    EXPECT_EQ(InkCount('|'), InkCount('|', 2, 0, 3, 8)) << "bar is not the middle column";
    EXPECT_EQ(InkCount('L', 0, 0, 1, 7), 7) << "L lacks its left stem";
    EXPECT_EQ(InkCount('L', 0, 6, 5, 7), 5) << "L lacks its foot";
    EXPECT_EQ(InkCount('L', 1, 0, 5, 6), 0);
    EXPECT_EQ(InkCount('T', 0, 0, 5, 1), 5) << "T lacks its top bar";
    EXPECT_GT(InkCount('g', 0, 7, 5, 8), 0) << "g has no descender";
    EXPECT_EQ(InkCount('a', 0, 7, 5, 8), 0);
    // Left-right asymmetric pairs: mirroring swaps them.
    EXPECT_GT(InkCount('/', 3, 0, 5, 2), 0);
    // For '/', the top two rows carry ink in columns 3–4 and none in columns 0–1. A mirrored font
    // reverses this.
    EXPECT_EQ(InkCount('/', 0, 0, 2, 2), 0);
}

// The greetings effect draws its cursor from the cell at u 0.6875, v 0.8125
// (column 11, row 13 = code 219): a solid block the width of the advance.
TEST_F(ShowFont, CursorBlockCellIsSolid) {
    // Code 219 is 13 × 16 + 11. A full 6 × 8 block is 48 pixels, and the second check allows no
    // ink outside it.
    EXPECT_EQ(InkCount(13 * 16 + 11, 0, 0, 6, 8), 48);
    EXPECT_EQ(InkCount(13 * 16 + 11), 48);
}

// --- textures the player loads by name --------------------------------------

TEST_F(ShowImages, FadeStripIsABellAcrossUAndConstantAlongV) {
    CPicture fade = LoadTga("data/textures/fade.tga");
    ASSERT_EQ(fade.channels, 4);
    int w = fade.width;
    // Each row is compared byte for byte with row 0, covering all w RGBA pixels.
    for (int y = 1; y < fade.height; ++y)
        ASSERT_EQ(memcmp(fade.At(0, y), fade.At(0, 0), size_t(w) * 4), 0) << "row " << y << " differs from row 0";
    EXPECT_EQ(fade.At(0, 0)[3], 0);
    EXPECT_EQ(fade.At(w - 1, 0)[3], 0);
    EXPECT_EQ(fade.At(w / 2, 0)[3], 255);
    // Alpha must not fall anywhere from the left edge up to the middle column.
    for (int x = 1; x <= w / 2; ++x) EXPECT_GE(fade.At(x, 0)[3], fade.At(x - 1, 0)[3]) << "not rising at " << x;
}

TEST_F(ShowImages, ScreenMaskIsOpenInTheMiddleAndClosedAtTheCorners) {
    CPicture mask = LoadTga("data/textures/screen5.tga");
    ASSERT_EQ(mask.channels, 4);
    ASSERT_EQ(mask.width, 256);
    EXPECT_GE(mask.At(128, 128)[3], 200);
    EXPECT_GE(mask.At(128, 129)[3], 200);
    // Columns 0 and 255 with rows 0 and 255 cover the four corners.
    for (int c : {0, 255}) {
        EXPECT_EQ(mask.At(c, 0)[3], 0);
        EXPECT_EQ(mask.At(c, 255)[3], 0);
    }
}

TEST_F(ShowImages, NoiseHasVaryingAlphaOverTheWholeTexture) {
    CPicture noise = LoadTga("data/textures/noise.tga");
    ASSERT_EQ(noise.channels, 4);
    ASSERT_EQ(noise.width, 256);
    ASSERT_EQ(noise.height, 256);
    // Each 64 x 64 window the monitor samples must look alike: mean alpha per
    // quadrant within a few levels of the others, and plenty of spread.
    double means[4] = {0, 0, 0, 0};
    std::set<int> values;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Quadrant index is (y / 128) × 2 + x / 128, so (200, 50) falls in quadrant 1, the top
            // right.
            means[(y / 128) * 2 + x / 128] += noise.At(x, y)[3];
            values.insert(noise.At(x, y)[3]);
        }
    // Each quadrant holds 128 × 128 pixels.
    for (double& m : means) m /= 128.0 * 128.0;
    // Each quadrant mean must lie within 6 alpha levels of quadrant 0's.
    for (double m : means) EXPECT_NEAR(m, means[0], 6.0);
    EXPECT_GT(means[0], 10.0);
    // At least 101 distinct alpha levels out of the 256 possible.
    EXPECT_GT(values.size(), 100u);
}

TEST_F(ShowImages, CubeFacesAreSixDistinctSquaresOfOneSize) {
    const char* faces[] = {"posx", "negx", "posy", "negy", "posz", "negz"};
    std::vector<CPicture> loaded;
    for (const char* f : faces) {
        loaded.push_back(LoadTga(std::string("data/testdata/") + f + ".tga"));
        EXPECT_EQ(loaded.back().width, loaded.back().height) << f;
        EXPECT_EQ(loaded.back().width, loaded[0].width) << f;
        EXPECT_EQ(loaded.back().channels, 3) << f;
    }
    // Distinct dominant colours: the centre-left pixel, off the label.
    std::set<std::vector<uint8_t>> colours;
    for (const CPicture& p : loaded) {
        // Samples x = 20, three rows below the middle, as one colour per face. Six distinct
        // samples pass.
        const uint8_t* c = p.At(20, p.height / 2 + 3);
        colours.insert(std::vector<uint8_t>(c, c + 3));
    }
    EXPECT_EQ(colours.size(), 6u);
    // The white marker square sits at the top left of every face.
    for (const CPicture& p : loaded) {
        // Red is 255 at (12, 12), the white marker. Below 255 near the opposite corner rules out
        // an all-white face.
        EXPECT_EQ(p.At(12, 12)[0], 255);
        EXPECT_LT(p.At(p.width - 14, p.height - 14)[0], 255);
    }
}

} // namespace
