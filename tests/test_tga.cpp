// test_tga.cpp - the TGA reader on real files against reference pixels
// (PNG references through libpng, and a plain independent TGA decoder), the
// files it must reject, crafted faults, and the writer.
#include "support/refdecode.h"

#include <vorn/base/error.h>
#include <vorn/ext/loader/tga/tgaformat.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>

using namespace NVorn;

namespace {

// Holds what one Read left behind. `error` is the thrown CError text, and it stays empty when Read
// just returned false. `pixels` is filled only on success. `hadPixels` records whether the image
// held a buffer whatever the outcome.
struct Decoded {
    bool ok = false;
    std::string error;
    CImage::CFormat format;
    std::vector<uint8_t> pixels;
    bool hadPixels = false;
};

// Runs CTGAFormat::Read over the bytes in memory and catches CError, so tests can tell a false
// return (empty error) from a throw. The format and the buffer are read after either outcome,
// which lets failing cases check for a leftover allocation.
Decoded Decode(const std::vector<uint8_t>& file) {
    Decoded d;
    CMemoryReader memory(file.data(), int(file.size()));
    CTGAFormat tga;
    CImage image;
    try {
        d.ok = tga.Read(memory, image);
    } catch (const CError& e) {
        d.error = e.Text();
    }
    d.format = image.GetFormat();
    d.hadPixels = image.GetPixels() != nullptr;
    // Copies format.size bytes, the whole image, and only when Read succeeded and a buffer exists.
    if (d.ok && image.GetPixels()) d.pixels.assign(image.GetPixels(), image.GetPixels() + image.GetFormat().size);
    return d;
}

// Builds an expected format from the model and the depth and slot words, then sets its size, for
// comparison with operator==.
CImage::CFormat Named(uint32_t depths, uint32_t slots, int model, int w, int h) {
    CImage::CFormat f = CImage::CFormat::MakeFormat(model, depths, slots);
    f.SetSize(w, h);
    return f;
}

// RGB(A) samples of a PNG reference in the TGA's blue-first order.
std::vector<uint8_t> SwapRedBlue(std::vector<uint8_t> p, int n) {
    // n is the channel count, so one-channel luminance passes through unchanged. With three
    // channels, {10, 20, 30} becomes {30, 20, 10}. The bound i + 2 < size keeps a trailing partial
    // pixel from being read.
    if (n >= 3)
        for (size_t i = 0; i + 2 < p.size(); i += size_t(n)) std::swap(p[i], p[i + 2]);
    return p;
}

// Builds an 18-byte TGA header: ID length at byte 0, image type at byte 2, width at bytes 12-13
// and height at bytes 14-15 (little-endian), bits per pixel at byte 16 and the descriptor at byte
// 17. Colour map and origin fields stay zero. A width of 300 gives bytes 44 and 1.
std::vector<uint8_t> Header(int type, int width, int height, int bits, int descriptor, int idLength = 0) {
    return {uint8_t(idLength), 0, uint8_t(type), 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
            uint8_t(height), uint8_t(height >> 8), uint8_t(bits), uint8_t(descriptor)};
}

} // namespace

// Each file is decoded and compared with its reference. A PNG reference is first put in the
// reader's byte order. A file without a PNG is compared with the plain decoder run on the same
// bytes.
TEST(TGAReader, DecodesToReferencePixels) {
    struct Case {
        const char* file;
        const char* reference; // PNG under tests/data, or null: the plain decoder
        int preset;            // 0 BGR8, 1 BGRA8, 2 L8
    } cases[] = {
        {"1x1_l_bl_raw.tga", "tga/reference/1x1_l.png", 2},
        {"200x32_l_bl_raw.tga", "tga/reference/200x32_l.png", 2},
        {"200x32_l_tl_raw.tga", "tga/reference/200x32_l.png", 2},
        {"200x32_l_bl_rle.tga", "tga/reference/200x32_l.png", 2},
        {"200x32_rgb_bl_raw.tga", "tga/reference/200x32_rgb.png", 0},
        {"200x32_rgb_tl_rle.tga", "tga/reference/200x32_rgb.png", 0},
        {"200x32_rgba_bl_raw.tga", "tga/reference/200x32_rgba.png", 1},
        {"200x32_rgba_bl_rle.tga", "tga/reference/200x32_rgba.png", 1},
        {"200x32_rgba_tl_rle.tga", "tga/reference/200x32_rgba.png", 1},
        {"bricks-color.tga", "png/bricks-color.png", 0},
        {"cross_scan_line.tga", nullptr, 2},
        {"tga_id_field.tga", nullptr, 0},
        {"rgb32rle.tga", nullptr, 1},
        {"rgb32rle_bottom_right.tga", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = ReadFileBytes(DataPath(std::string("tga/") + c.file));
        Decoded d = Decode(file);
        ASSERT_TRUE(d.ok) << d.error;
        RefImage ref;
        if (c.reference) {
            ASSERT_TRUE(RefDecodePNG(ReadFileBytes(DataPath(c.reference)), ref));
            // The reader keeps TGA's blue-first order, so red and blue of the PNG samples are
            // swapped before comparing.
            ref.pixels = SwapRedBlue(ref.pixels, ref.channels);
        } else {
            ASSERT_TRUE(RefDecodeTGA(file, ref));
        }
        // The expected format takes its width and height from the reference, so a wrong size fails
        // the equality as well as the explicit checks that follow.
        CImage::CFormat expected =
            c.preset == 0 ? Named(0x08080800, 0x020100FF, CImage::CFormat::MODEL_RGB, ref.width, ref.height)
            : c.preset == 1 ? Named(0x08080808, 0x02010003, CImage::CFormat::MODEL_RGB, ref.width, ref.height)
                            : Named(0x08000000, 0x00FFFFFF, CImage::CFormat::MODEL_LUMINANCE, ref.width, ref.height);
        EXPECT_TRUE(d.format == expected);
        EXPECT_EQ(d.format.width, ref.width);
        EXPECT_EQ(d.format.height, ref.height);
        EXPECT_TRUE(d.pixels == ref.pixels);
    }
    // The right-to-left bit is ignored: both files load alike.
    EXPECT_EQ(Decode(ReadFileBytes(DataPath("tga/rgb32rle.tga"))).pixels,
              Decode(ReadFileBytes(DataPath("tga/rgb32rle_bottom_right.tga"))).pixels);
}

// Some files throw "bad format" and the others make Read return false with no text. In every case
// no pixel buffer may remain.
TEST(TGAReader, RejectsRealFiles) {
    struct Case {
        const char* file;
        const char* error; // null: Read returns false
    } cases[] = {
        {"200x32_la_bl_raw.tga", "tgaloader: bad format"}, {"rgba16.tga", "tgaloader: bad format"},
        {"200x32_p_bl_raw.tga", nullptr}, {"200x32_p_tl_rle.tga", nullptr}, {"p_16.tga", nullptr},
        {"p_8.tga", nullptr}, {"bricks-nodither.tga", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Decoded d = Decode(ReadFileBytes(DataPath(std::string("tga/") + c.file)));
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error ? c.error : "");
        EXPECT_FALSE(d.hadPixels);
    }
}

// A bottom-up file comes out top row first; the same pixels stored top-down
// load identically; an ID field is skipped.
TEST(TGAReader, OrientationAndIdField) {
    // A 2x2 24-bit uncompressed image with descriptor 0 (bottom-up), preceded by three ID bytes
    // that the reader must skip using the ID length.
    std::vector<uint8_t> bottomUp = Header(2, 2, 2, 24, 0x00, 3);
    for (int b : {int('i'), int('d'), int('!'), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) bottomUp.push_back(uint8_t(b));
    Decoded a = Decode(bottomUp);
    ASSERT_TRUE(a.ok);
    // The stored first row {1..6} is the bottom one, so it comes out last.
    EXPECT_EQ(a.pixels, (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    // Descriptor 0x20 means top-left origin. The rows are stored top first already, so the output
    // must match the bottom-up file.
    std::vector<uint8_t> topDown = Header(2, 2, 2, 24, 0x20);
    for (int b : {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}) topDown.push_back(uint8_t(b));
    EXPECT_EQ(Decode(topDown).pixels, a.pixels);
}

// Every case must fail. `allocated` exempts cases whose fault is found only after the buffer was
// made.
TEST(TGAReader, CraftedFaults) {
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        const char* error; // null: false
        bool allocated;    // whether the image may hold a buffer afterwards
    };
    std::vector<Case> cases;
    // The header declares 4x4 at 24 bits, which is 48 pixel bytes, but only 20 follow.
    std::vector<uint8_t> f = Header(2, 4, 4, 24, 0x20);
    f.resize(f.size() + 20);
    cases.push_back({"short raw data", f, "tgaloader: unexpected end of data", true});
    cases.push_back({"zero width", Header(2, 0, 4, 24, 0x20), "tgaloader: bad image size", false});
    cases.push_back({"zero height", Header(3, 4, 0, 8, 0x20), "tgaloader: bad image size", false});
    cases.push_back({"over the limit", Header(2, 65535, 65535, 32, 0x20), "tgaloader: bad image size", false});
    f = Header(11, 2, 2, 8, 0x20);
    // In TGA run-length packets, a set high bit marks a run and the low seven bits hold the count
    // minus one. So 0x84 repeats the value 7 five times, one more than the 2x2 image holds.
    for (int b : {0x84, 7}) f.push_back(uint8_t(b)); // a run of 5 for 4 pixels
    cases.push_back({"run past the image", f, "RLEDecoder: Error, Out of bounds", true});
    f = Header(10, 2, 2, 24, 0x20);
    // 0x81 is a run of two pixels of colour {1, 2, 3}, after which the data stops with two pixels
    // missing.
    for (int b : {0x81, 1, 2, 3}) f.push_back(uint8_t(b)); // 2 of 4 pixels
    cases.push_back({"run-length data ends", f, "RLEDecoder: Error, unexpected end of data", true});
    // Shorter than the 18-byte header: Read returns false without throwing.
    cases.push_back({"short header", {0, 0, 2, 0, 0}, nullptr, false});
    cases.push_back({"empty", {}, nullptr, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error ? c.error : "");
        if (!c.allocated) {
            EXPECT_FALSE(d.hadPixels);
        }
    }
}

// The writer: header fields, descriptor 0x28 for 32 bits, pixel bytes as in
// memory; what it writes reads back identically.
TEST(TGAWriter, WritesAndReadsBack) {
    // Per format: its depth and slot words and model, plus the header image type and descriptor
    // byte the writer must produce.
    struct Case {
        uint32_t depths, slots;
        int model, type, descriptor;
    } cases[] = {
        {0x08080808, 0x02010003, CImage::CFormat::MODEL_RGB, 2, 0x28},
        {0x08080800, 0x020100FF, CImage::CFormat::MODEL_RGB, 2, 0x20},
        {0x08000000, 0x00FFFFFF, CImage::CFormat::MODEL_LUMINANCE, 3, 0x20},
    };
    for (const Case& c : cases) {
        CImage image;
        CImage::CFormat format = Named(c.depths, c.slots, c.model, 5, 3);
        image.Create(format);
        // i * 13 + 1 wraps to 8 bits, giving bytes that differ from their neighbours so any
        // reordering shows. For example, i = 20 gives 261, stored as 5.
        for (int i = 0; i < format.size; ++i) image.GetPixels()[i] = uint8_t(i * 13 + 1);
        CGrowingMemoryWriter out;
        CTGAFormat tga;
        ASSERT_TRUE(tga.Write(out, image));
        // The output is exactly the header followed by the raw pixels, with no ID field and
        // nothing after the pixels.
        ASSERT_EQ(out.GetSize(), 18 + format.size);
        const uint8_t* b = out.GetData();
        EXPECT_EQ(b[2], c.type);
        EXPECT_EQ(b[12] | b[13] << 8, 5);
        EXPECT_EQ(b[14] | b[15] << 8, 3);
        EXPECT_EQ(b[16], format.bitsPerPixel);
        EXPECT_EQ(b[17], c.descriptor);
        // Every other header byte must be zero: ID length, colour map type and fields, and origin.
        for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(b[i], 0) << i;
        // Pixels are written as they sit in memory, with no row flip and no channel swap.
        EXPECT_EQ(0, memcmp(b + 18, image.GetPixels(), size_t(format.size)));
        // Reading the written bytes back must restore the same format and pixels.
        Decoded back = Decode(std::vector<uint8_t>(b, b + out.GetSize()));
        ASSERT_TRUE(back.ok);
        EXPECT_TRUE(back.format == format);
        EXPECT_EQ(back.pixels, std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + format.size));
    }
    CImage rgb565;
    // Write must refuse this format and return false.
    CImage::CFormat f = CImage::CFormat::MakeFormat(CImage::CFormat::MODEL_RGB, 0x05060500, 0x000102FF);
    f.SetSize(2, 2);
    rgb565.Create(f);
    CGrowingMemoryWriter out;
    CTGAFormat tga;
    EXPECT_FALSE(tga.Write(out, rgb565));
}
