// test_png.cpp - the PNG reader against libpng on real files, the files it
// must reject, and crafted chunk sequences for each fault it reports.
#include "support/capture_sink.h"
#include "support/refdecode.h"

#include <vorn/base/error.h>
#include <vorn/ext/loader/png/pngformat.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using namespace NVorn;

namespace {

// Holds the outcome of one read. pixels is filled only when Read returned true. hadPixels is
// recorded whatever the outcome, so CraftedFaults can check that a size fault was raised before
// the image got a buffer.
struct Decoded {
    bool ok = false;
    std::string error;
    CImage::CFormat format;
    std::vector<uint8_t> pixels;
    bool hadPixels = false;
};

// Runs CPNGFormat::Read over the bytes in memory. A raised CError is caught and its text kept, so
// error stays empty when Read just returns false. Format and buffer presence are read from the
// image after a failure as well.
Decoded Decode(const std::vector<uint8_t>& file) {
    Decoded d;
    CMemoryReader memory(file.data(), int(file.size()));
    CPNGFormat png;
    CImage image;
    try {
        d.ok = png.Read(memory, image);
    } catch (const CError& e) {
        d.error = e.Text();
    }
    d.format = image.GetFormat();
    d.hadPixels = image.GetPixels() != nullptr;
    // The copy length comes from the format's size, so a successful read must leave a buffer at
    // least that long; after a failure nothing is copied.
    if (d.ok && image.GetPixels()) d.pixels.assign(image.GetPixels(), image.GetPixels() + image.GetFormat().size);
    return d;
}

// Builds PNG files chunk by chunk (CRCs are written but not checked).
struct PngBuilder {
    std::vector<uint8_t> bytes;
    PngBuilder() {
        // Every builder starts with the standard eight-byte PNG signature, so a builder with no
        // chunks added is a signature-only file.
        static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        bytes.assign(signature, signature + 8);
    }
    // Writes one chunk: its length as a 4-byte big-endian number, the 4-byte type, the data, then
    // a CRC-32 over type and data but not the length. For example, Chunk("IEND", {}) adds 12
    // bytes: a zero length, the type and the CRC of the type alone.
    void Chunk(const char* type, const std::vector<uint8_t>& data) {
        uint32_t n = uint32_t(data.size());
        // Only the first four characters of type are used, so it must have at least four.
        uint8_t head[8] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n),
                           uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
        bytes.insert(bytes.end(), head, head + 8);
        bytes.insert(bytes.end(), data.begin(), data.end());
        uLong crc = crc32(0, head + 4, 4);
        crc = crc32(crc, data.data(), uInt(data.size()));
        uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        bytes.insert(bytes.end(), tail, tail + 4);
    }
    // The IHDR data is 13 bytes: width and height as 32-bit big-endian numbers, then depth, colour
    // type, compression, filter and interlace as one byte each. Compression 1 and filter 1 are
    // rejected in CraftedFaults; interlace 0 means not interlaced.
    void Header(uint32_t w, uint32_t h, int depth, int type, int compression = 0, int filter = 0, int interlace = 0) {
        Chunk("IHDR", {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24),
                       uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), uint8_t(depth), uint8_t(type),
                       uint8_t(compression), uint8_t(filter), uint8_t(interlace)});
    }
    // Image data (filter byte per row included) compressed and cut into
    // IDAT chunks of at most piece bytes.
    void Data(const std::vector<uint8_t>& raw, size_t piece = 1 << 20, int strategy = Z_DEFAULT_STRATEGY) {
        // The rows are compressed once at level 6 and only then cut. The zlib stream therefore
        // runs across IDAT boundaries; a piece of 1 gives one IDAT per compressed byte.
        std::vector<uint8_t> z = RefCompress(raw, 6, strategy, false);
        for (size_t i = 0; i < z.size(); i += piece)
            Chunk("IDAT", std::vector<uint8_t>(z.begin() + long(i), z.begin() + long(std::min(z.size(), i + piece))));
    }
    void End() { Chunk("IEND", {}); }
};

// Rows of a width x height image with n bytes per pixel, filter byte 0.
std::vector<uint8_t> Rows(int width, int height, int n, uint8_t seed = 1) {
    // Each row is a 0 filter byte followed by width * n samples that wrap at 256. With seed 1, row
    // 0 starts 37, 40, 43 and row 1 starts 48. Rows(8, 8, 1) is 8 rows of 9 bytes, 72 in all.
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int i = 0; i < width * n; ++i) raw.push_back(uint8_t(seed * 37 + y * 11 + i * 3));
    }
    return raw;
}

} // namespace

// Every PNG the reader must accept decodes to libpng's samples exactly,
// in the preset of its colour type.
TEST(PNGReader, DecodesLikeLibpng) {
    const char* files[] = {
        "basn0g08.png", "basn2c08.png", "basn4a08.png", "basn6a08.png", "bricks-color.png", "bricks-gray.png",
        "ccwn2c08.png", "cdfn2c08.png", "cdsn2c08.png", "cdun2c08.png", "cs5n2c08.png", "f00n0g08.png",
        "f00n2c08.png", "f01n2c08.png", "f02n0g08.png", "f03n0g08.png", "f03n2c08.png", "f04n0g08.png",
        "f04n2c08.png", "g03n2c08.png", "gray-8.png", "gray-alpha-8.png", "hippopotamus.masked-with-muybridge.png",
        "hippopotamus.regular.png", "pp0n6a08.png", "ps1n0g08.png", "red-blue-gradient.vanilla.png", "rgb-8.png",
        "rgb-alpha-8.png", "tbrn2c08.png", "tp0n0g08.png", "tp0n2c08.png", "xhdn0g08.png", "z00n2c08.png",
        "z03n2c08.png", "z09n2c08.png",
    };
    // Indexed by the channel count the reference decoder reports: 1 gives L8, 2 gives LA8, 3 gives
    // RGB8, 4 gives RGBA8. Index 0 holds 0.
    const int presets[5] = {0, CImage::CFormat::PRESET_L8, CImage::CFormat::PRESET_LA8, CImage::CFormat::PRESET_RGB8,
                            CImage::CFormat::PRESET_RGBA8};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = ReadFileBytes(DataPath(std::string("png/") + name));
        RefImage ref;
        ASSERT_TRUE(RefDecodePNG(file, ref));
        Decoded d = Decode(file);
        ASSERT_TRUE(d.ok) << d.error;
        CImage::CFormat expected;
        expected.Set(presets[ref.channels], ref.width, ref.height);
        // The whole format must match, and width and height are also checked on their own.
        EXPECT_TRUE(d.format == expected);
        EXPECT_EQ(d.format.width, ref.width);
        EXPECT_EQ(d.format.height, ref.height);
        EXPECT_TRUE(d.pixels == ref.pixels);
    }
}

// Files the reader must refuse: the raised text, or false without one.
TEST(PNGReader, RejectsRealFiles) {
    const char* colour = "Unable to load. Can't handle this colortype and bitdepth";
    const char* interlaced = "Unable to load. Can't handle interlaced images";
    struct Case {
        const char* file;
        const char* error; // null: Read returns false
    } cases[] = {
        {"basn3p08.png", colour}, {"basn3p04.png", colour}, {"basn0g01.png", colour}, {"basn0g04.png", colour},
        {"basn0g16.png", colour}, {"basn2c16.png", colour}, {"basn6a16.png", colour}, {"oi4n2c16.png", colour},
        {"xc1n0g08.png", colour}, {"xd0n2c08.png", colour}, {"xd9n2c08.png", colour}, {"xdtn0g01.png", colour},
        {"xcsn0g01.png", colour}, {"basi0g08.png", interlaced}, {"basi2c08.png", interlaced},
        {"basi6a08.png", interlaced}, {"pngtest.png", interlaced}, {"xs1n0g01.png", nullptr},
        {"xs2n0g01.png", nullptr}, {"xs7n0g01.png", nullptr}, {"xlfn0g04.png", nullptr},
        {"hippopotamus.regular.truncated.png", "Inflate: unexpected end of data"}, {"huge_IDAT.png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Decoded d = Decode(ReadFileBytes(DataPath(std::string("png/") + c.file)));
        EXPECT_FALSE(d.ok);
        // A null entry is compared with the empty string, because Decode leaves error empty when
        // Read returns false without raising.
        EXPECT_EQ(d.error, c.error ? c.error : "");
    }
}

// Each colour type with each filter on every row (and libpng's mixed
// choice), through libpng's encoder: identical samples back.
TEST(PNGReader, AllFiltersAndColourTypes) {
    // The fixed seed makes the noise, and so each filter's input, the same on every run.
    std::mt19937 rng(5);
    for (int channels = 1; channels <= 4; ++channels) {
        RefImage source;
        source.width = 37;
        source.height = 23;
        source.channels = channels;
        // Each sample is i * 7 plus four random low bits, wrapped at 256, so neighbouring samples
        // differ and no filter reduces to copying.
        for (int i = 0; i < 37 * 23 * channels; ++i) source.pixels.push_back(uint8_t((i * 7 + (rng() & 15)) & 0xFF));
        for (int filter = -1; filter <= 4; ++filter) {
            // The trace number joins both loop values: 3 channels with filter 2 shows 32, and 3
            // channels with filter -1 shows 29.
            SCOPED_TRACE(channels * 10 + filter);
            Decoded d = Decode(RefEncodePNG(source, filter, 6));
            ASSERT_TRUE(d.ok) << d.error;
            EXPECT_EQ(d.format.bitsPerPixel, channels * 8);
            EXPECT_TRUE(d.pixels == source.pixels);
        }
    }
}

// Data split over many IDAT chunks (one byte each, too) decodes as from one
// chunk; ancillary chunks on both sides and a suggested palette in an RGB
// image are skipped; fixed-Huffman data decodes.
TEST(PNGReader, ChunkLayouts) {
    // 7 rows of 1 + 19 * 3 bytes give 406 bytes of raw data.
    std::vector<uint8_t> raw = Rows(19, 7, 3);
    PngBuilder one;
    one.Header(19, 7, 8, 2);
    one.Data(raw);
    one.End();
    // The split layouts are compared with this single-chunk decode, not with libpng.
    Decoded reference = Decode(one.bytes);
    ASSERT_TRUE(reference.ok) << reference.error;
    for (size_t piece : {size_t(1), size_t(5), size_t(64)}) {
        PngBuilder split;
        split.Header(19, 7, 8, 2);
        split.Chunk("tEXt", {'a', 0, 'b'});
        // Six bytes make two RGB palette entries. In colour type 2 the reader must skip them, but
        // CraftedFaults expects a PLTE in a grey image to be rejected.
        split.Chunk("PLTE", {1, 2, 3, 4, 5, 6});
        split.Data(raw, piece);
        split.Chunk("tIME", {0, 0, 0, 0, 0, 0, 0});
        split.End();
        Decoded d = Decode(split.bytes);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.pixels, reference.pixels);
    }
    PngBuilder fixed;
    fixed.Header(19, 7, 8, 2);
    // Z_FIXED makes zlib use only fixed Huffman codes.
    fixed.Data(raw, 1 << 20, Z_FIXED);
    fixed.End();
    Decoded f = Decode(fixed.bytes);
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.pixels, reference.pixels);

    PngBuilder tiny; // 1 x 1 RGBA
    tiny.Header(1, 1, 8, 6);
    tiny.Data({0, 10, 20, 30, 40});
    tiny.End();
    Decoded t = Decode(tiny.bytes);
    ASSERT_TRUE(t.ok);
    // The filter byte is stripped, leaving the four RGBA samples as written.
    EXPECT_EQ(t.pixels, (std::vector<uint8_t>{10, 20, 30, 40}));
}

// Crafted faults, each with its message; sizes out of range fail before
// the image gets a buffer.
TEST(PNGReader, CraftedFaults) {
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        const char* error;
    };
    std::vector<Case> cases;
    // Accepts any callable that takes a PngBuilder and returns the finished bytes, signature
    // included.
    auto make = [](auto build) {
        PngBuilder b;
        build(b);
        return b.bytes;
    };
    std::vector<uint8_t> raw = Rows(8, 8, 1);
    cases.push_back({"IDAT first", make([&](PngBuilder& b) { b.Data(raw); b.Header(8, 8, 8, 0); b.End(); }),
                     "Unable to load. IDAT chunk before IHDR chunk"});
    cases.push_back({"compression method", make([&](PngBuilder& b) { b.Header(8, 8, 8, 0, 1); b.Data(raw); b.End(); }),
                     "Unable to load. Unknown compression method"});
    cases.push_back({"filter method", make([&](PngBuilder& b) { b.Header(8, 8, 8, 0, 0, 1); b.Data(raw); b.End(); }),
                     "Unable to load. Unknown filter method"});
    cases.push_back({"unknown critical chunk",
                     make([&](PngBuilder& b) { b.Header(8, 8, 8, 0); b.Chunk("ABCD", {1}); b.Data(raw); b.End(); }),
                     "Unable to load. Found a critical chunk that I don't understand."});
    // A palette in a grey image raises the same text as an unknown critical chunk.
    cases.push_back({"palette in a grey image",
                     make([&](PngBuilder& b) { b.Header(8, 8, 8, 0); b.Chunk("PLTE", {1, 2, 3}); b.Data(raw); b.End(); }),
                     "Unable to load. Found a critical chunk that I don't understand."});
    cases.push_back({"no image data", make([&](PngBuilder& b) { b.Header(8, 8, 8, 0); b.End(); }),
                     "Unable to load. Missing IDAT chunk"});
    cases.push_back({"zero width", make([&](PngBuilder& b) { b.Header(0, 8, 8, 0); b.Data(raw); b.End(); }),
                     "Unable to load. Bad image size"});
    // 60000 x 60000 RGBA would need 14,400,000,000 bytes. The raw data is only 8 x 8, so the size
    // check must come before any data is read.
    cases.push_back({"too large", make([&](PngBuilder& b) { b.Header(60000, 60000, 8, 6); b.Data(raw); b.End(); }),
                     "Unable to load. Bad image size"});
    // 70000 does not fit in 16 bits, yet the height of 1 keeps the total small, so the width alone
    // must be checked.
    cases.push_back({"wider than 16 bits", make([&](PngBuilder& b) { b.Header(70000, 1, 8, 0); b.Data(raw); b.End(); }),
                     "Unable to load. Bad image size"});
    cases.push_back({"bad zlib header",
                     make([&](PngBuilder& b) { b.Header(8, 8, 8, 0); b.Chunk("IDAT", {0x78, 0x9D, 1, 2}); b.End(); }),
                     "Unable to load. zlib header check failed"});
    {
        // The zlib stream of half the rows ends cleanly: the image lacks data.
        std::vector<uint8_t> half(raw.begin(), raw.begin() + long(raw.size() / 2));
        // Half of the 72 raw bytes is 36, exactly four complete rows, so the stream ends cleanly
        // and the missing rows are the only fault.
        cases.push_back({"short stream", make([&](PngBuilder& b) { b.Header(8, 8, 8, 0); b.Data(half); b.End(); }),
                         "Unable to load. Not enough image data"});
    }
    {
        // The compressed data is cut and the next chunk is not IDAT.
        std::vector<uint8_t> z = RefCompress(Rows(64, 64, 3), 6, Z_DEFAULT_STRATEGY, false);
        // The compressed stream is cut halfway, so it is unfinished when the tEXt chunk arrives.
        // This fault reports a different prefix from the others.
        z.resize(z.size() / 2);
        cases.push_back({"data runs into tEXt", make([&](PngBuilder& b) {
                             b.Header(64, 64, 8, 2);
                             b.Chunk("IDAT", z);
                             b.Chunk("tEXt", {'a', 0, 'b'});
                             b.End();
                         }),
                         "Invalid PNG file. IDAT chunks must"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
        // The size cases are picked by their names, so renaming one of them drops this buffer
        // check without any failure.
        if (c.name == "too large" || c.name == "zero width" || c.name == "wider than 16 bits") {
            EXPECT_FALSE(d.hadPixels);
        }
    }
    // The signature alone, or a source ending between chunks: false.
    PngBuilder bare;
    EXPECT_FALSE(Decode(bare.bytes).ok);
    // A signature with no chunks fails without raising.
    EXPECT_EQ(Decode(bare.bytes).error, "");
    PngBuilder noEnd;
    noEnd.Header(8, 8, 8, 0);
    noEnd.Data(raw);
    // Complete image data with no IEND still gives false, and nothing is raised.
    Decoded d = Decode(noEnd.bytes);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, "");
}

// A filter type byte outside 0-4 leaves its row as read.
TEST(PNGReader, UnknownFilterTypeLeavesRow) {
    // Row 0 has filter 7 and samples 1, 2, 3. Row 1 has filter 2 (Up) and samples 1, 1, 1, which
    // become 2, 3, 4 when added to the unchanged row 0. An unknown filter therefore does not stop
    // later rows from using its row as the row above.
    std::vector<uint8_t> raw = {7, 1, 2, 3, 2, 1, 1, 1};
    PngBuilder b;
    b.Header(3, 2, 8, 0);
    b.Data(raw);
    b.End();
    Decoded d = Decode(b.bytes);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{1, 2, 3, 2, 3, 4}));
}
