// test_image.cpp - CImage and its format descriptor: setters and presets,
// buffer operations, the 40 fast converters against a plain reference, the
// generic routine, DXT1 decoding, and loading by file name.
#include "support/capture_sink.h"
#include "support/refdecode.h"

#include <vorn/base/error.h>
#include <vorn/func/image.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unistd.h>

using namespace NVorn;

namespace {

typedef CImage::CFormat F;

std::string RaisedBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const CError& e) {
        return e.Text();
    }
    return "";
}

// The eight named 8-bit layouts.
struct Named {
    const char* name;
    int model;
    uint32_t depths, slots;
};
const Named kNamed[8] = {
    {"RGB8", F::MODEL_RGB, 0x08080800, 0x000102FF},      {"BGR8", F::MODEL_RGB, 0x08080800, 0x020100FF},
    {"RGBA8", F::MODEL_RGB, 0x08080808, 0x00010203},     {"BGRA8", F::MODEL_RGB, 0x08080808, 0x02010003},
    {"YCC", F::MODEL_YCBCR, 0x08080800, 0x000102FF},     {"YCCA", F::MODEL_YCBCR, 0x08080808, 0x00010203},
    {"L8", F::MODEL_LUMINANCE, 0x08000000, 0x00FFFFFF}, {"LA8", F::MODEL_LUMINANCE, 0x08080000, 0x0003FFFF},
};

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The documented fast routines, written out plainly: components by slot,
// integer transforms, average for luminance, grey copied into red, green
// and blue.
std::vector<uint8_t> ReferenceFast(const Named& s, const Named& d, const uint8_t* in, int pixels) {
    F sf = F::MakeFormat(s.model, s.depths, s.slots), df = F::MakeFormat(d.model, d.depths, d.slots);
    std::vector<uint8_t> out;
    for (int p = 0; p < pixels; ++p) {
        const uint8_t* px = in + p * sf.channels;
        int c[4] = {0, 0, 0, 255};
        for (int i = 0; i < sf.channels; ++i) c[sf.slot[i]] = px[i];
        if (sf.model == F::MODEL_LUMINANCE) c[1] = c[2] = c[0];
        if (sf.model == F::MODEL_RGB && df.model == F::MODEL_YCBCR) {
            int R = c[0] * 2047, G = c[1] * 2047, B = c[2] * 2047;
            int y = ((R * 612 >> 11) + (G * 1201 >> 11) + (B * 233 >> 11)) >> 11;
            int cb = ((G * -679 >> 11) + (B * 1023 >> 11) + (R * -345 >> 11) + 262016) >> 11;
            int cr = ((R * 1023 >> 11) + (G * -857 >> 11) + (B * -166 >> 11) + 262016) >> 11;
            c[0] = y & 0xFF;
            c[1] = cb & 0xFF;
            c[2] = cr & 0xFF;
        } else if (sf.model == F::MODEL_YCBCR && df.model == F::MODEL_RGB) {
            int y = c[0] * 2047, u = c[1] * 2047 - 262016, v = c[2] * 2047 - 262016;
            int r = (y + (v * 2881 >> 11)) >> 11;
            int g = (y - (v * 1467 >> 11) - (u * 707 >> 11)) >> 11;
            int b = (y + (u * 3641 >> 11)) >> 11;
            c[0] = Clamp(r);
            c[1] = Clamp(g);
            c[2] = Clamp(b);
        } else if (df.model == F::MODEL_LUMINANCE) {
            c[0] = (c[0] + c[1] + c[2]) / 3;
        }
        for (int j = 0; j < df.channels; ++j) out.push_back(uint8_t(c[df.slot[j]]));
    }
    return out;
}

} // namespace

TEST(ImageFormat, SettersCountChannels) {
    F f;
    EXPECT_EQ(f.width, 0xFFFF);
    EXPECT_EQ(f.height, 0xFFFF);
    EXPECT_EQ(f.formatClass, 0u);
    EXPECT_EQ(RaisedBy([&] { f.SetChannels(2, 0, 1, 2, 255); }), "CImage::CFormat::SetChannels: Wrong type.");
    EXPECT_EQ(RaisedBy([&] { f.SetChannelDepths(8, 8, 8, 0); }), "CImage::CFormat::SetChannelDepths: Wrong type.");
    f.formatClass = F::CLASS_CHANNELS;
    f.SetChannels(2, 2, 1, 0, 255);
    EXPECT_EQ(f.channels, 3);
    f.SetChannelDepths(8, 0, 8, 0); // the last non-zero depth counts
    EXPECT_EQ(f.channels, 3);
    EXPECT_EQ(f.bitsPerPixel, 16);
    f.SetSize(10, 3);
    EXPECT_EQ(f.rowBytes, 20);
    EXPECT_EQ(f.size, 60);
}

TEST(ImageFormat, Presets) {
    struct Case {
        int preset;
        int formatClass, channels, model, bpp;
        uint8_t depth[4], slot[4];
    } cases[] = {
        {F::PRESET_RGB8, 2, 3, F::MODEL_RGB, 24, {8, 8, 8, 0}, {0, 1, 2, 255}},
        {F::PRESET_RGBA8, 2, 4, F::MODEL_RGB, 32, {8, 8, 8, 8}, {0, 1, 2, 3}},
        {F::PRESET_L8, 2, 1, F::MODEL_LUMINANCE, 8, {8, 0, 0, 0}, {0, 255, 255, 255}},
        {F::PRESET_LA8, 2, 2, F::MODEL_LUMINANCE, 16, {8, 8, 0, 0}, {0, 3, 255, 255}},
        {F::PRESET_YCBCR8, 2, 3, F::MODEL_YCBCR, 24, {8, 8, 8, 0}, {0, 1, 2, 255}},
        {F::PRESET_DXT1, 3, 4, 0, 4, {0, 0, 0, 0}, {255, 255, 255, 255}},
        {F::PRESET_COMPRESSED5, 3, 5, 0, 4, {0, 0, 0, 0}, {255, 255, 255, 255}},
        {F::PRESET_COMPRESSED6, 3, 6, 0, 4, {0, 0, 0, 0}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        F f;
        f.Set(c.preset, 7, 5);
        EXPECT_EQ(int(f.formatClass), c.formatClass);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.model, c.model);
        EXPECT_EQ(f.bitsPerPixel, c.bpp);
        EXPECT_EQ(f.width, 7);
        EXPECT_EQ(f.height, 5);
        EXPECT_EQ(f.rowBytes, (c.bpp * 7 + 7) / 8);
        EXPECT_EQ(f.size, f.rowBytes * 5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f.depth[i], c.depth[i]);
            EXPECT_EQ(f.slot[i], c.slot[i]);
        }
    }
    F rgb;
    rgb.Set(F::PRESET_RGB8, 7, 5);
    EXPECT_TRUE(F::MakeFormat(F::MODEL_RGB, 0x08080800, 0x000102FF) == rgb); // size is not compared
    F size;
    size.Set(99, 4, 2); // any other preset sets the size only
    EXPECT_EQ(size.formatClass, 0u);
    EXPECT_EQ(size.width, 4);
    F dxt;
    dxt.Set(F::PRESET_DXT1, 4, 4);
    EXPECT_FALSE(dxt == dxt); // compressed formats never compare equal
    EXPECT_FALSE(rgb == F::MakeFormat(F::MODEL_YCBCR, 0x08080800, 0x000102FF));
}

TEST(Image, BufferOperations) {
    CImage image;
    F f;
    f.Set(F::PRESET_RGB8, 3, 3);
    EXPECT_TRUE(image.Create(f));
    uint8_t* first = image.GetPixels();
    ASSERT_NE(first, nullptr);
    F same;
    same.Set(F::PRESET_YCBCR8, 9, 1); // same byte count: the buffer is kept
    image.Create(same);
    EXPECT_EQ(image.GetPixels(), first);
    image.Create(f);

    image.Clear(0x00FF0000);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(image.GetPixels()[i * 3 + 0], 0x00);
        EXPECT_EQ(image.GetPixels()[i * 3 + 1], 0x00);
        EXPECT_EQ(image.GetPixels()[i * 3 + 2], 0xFF);
    }
    for (int y = 0; y < 3; ++y) image.SetPixel(1, y, uint32_t(0x010203 * (y + 1)));
    image.FlipVertical();
    EXPECT_EQ(image.GetPixels()[(0 * 3 + 1) * 3], 0x09); // row 2 is now row 0
    EXPECT_EQ(image.GetPixels()[(2 * 3 + 1) * 3], 0x03);
    EXPECT_EQ(image.GetAlpha(1, 1), 0); // not a 32-bit image

    CImage copy;
    copy.Copy(image);
    EXPECT_EQ(0, memcmp(copy.GetPixels(), image.GetPixels(), 27));

    F rgba;
    rgba.Set(F::PRESET_RGBA8, 2, 2);
    image.Create(rgba);
    image.Clear(0x11223344);
    image.SetPixel(1, 1, 0xAABBCCDD);
    EXPECT_EQ(image.GetAlpha(0, 0), 0x11);
    EXPECT_EQ(image.GetAlpha(1, 1), 0xAA);
    F grey;
    grey.Set(F::PRESET_L8, 4, 1);
    image.Create(grey);
    image.Clear(0x1234);
    EXPECT_EQ(image.GetPixels()[3], 0x34);
    F la;
    la.Set(F::PRESET_LA8, 2, 2);
    image.Create(la);
    EXPECT_EQ(RaisedBy([&] { image.Clear(0); }), "NVorn::CImage::Clear() : Unimplemented Color Format");
    image.Free();
    EXPECT_EQ(image.GetPixels(), nullptr);
}

// Exactly 40 of the 64 pairs of named layouts have fast routines; each
// gives the plain reference's bytes and logs nothing. Other pairs go
// through the generic routine (logged) or are copies.
TEST(ImageConvert, FastConvertersMatchReference) {
    std::mt19937 rng(3);
    int fast = 0;
    for (const Named& s : kNamed) {
        for (const Named& d : kNamed) {
            F sf = F::MakeFormat(s.model, s.depths, s.slots), df = F::MakeFormat(d.model, d.depths, d.slots);
            if (!ConvertFast(sf, df, nullptr, nullptr, 0)) continue;
            ++fast;
            SCOPED_TRACE(std::string(s.name) + " -> " + d.name);
            CImage source;
            sf.SetSize(64, 33);
            source.Create(sf);
            for (int i = 0; i < sf.size; ++i) source.GetPixels()[i] = uint8_t(rng());
            source.GetPixels()[0] = 0; // extremes for the clamps
            source.GetPixels()[sf.channels] = 255;
            CCaptureSink sink;
            CImage out;
            df.SetSize(1, 1); // the target's own size is ignored
            source.Convert(df, out);
            EXPECT_EQ(out.GetWidth(), 64);
            EXPECT_EQ(out.GetHeight(), 33);
            std::vector<uint8_t> expected = ReferenceFast(s, d, source.GetPixels(), 64 * 33);
            ASSERT_EQ(int(expected.size()), out.GetFormat().size);
            EXPECT_EQ(0, memcmp(expected.data(), out.GetPixels(), expected.size()));
            EXPECT_EQ(sink.Text(), "");
        }
    }
    EXPECT_EQ(fast, 40);
    EXPECT_EQ(FastConverterCount(), 40);
}

// YCbCr8 to RGBA8 runs in vector groups of sixteen pixels and a plain tail:
// every (Y, Cb, Cr) triple gives the documented integer transform, for
// pixel counts on and off the group size.
TEST(ImageConvert, YCbCrToRGBAEveryValue) {
    const Named& ycc = kNamed[4];
    const Named& rgba = kNamed[2];
    F sf = F::MakeFormat(ycc.model, ycc.depths, ycc.slots), df = F::MakeFormat(rgba.model, rgba.depths, rgba.slots);
    sf.SetSize(259, 255); // 66,045 pixels: every (Cb, Cr) pair, then a partial group
    CImage source, out;
    source.Create(sf);
    const int pixels = 259 * 255;
    int wrong = 0;
    for (int Y = 0; Y < 256; ++Y) {
        uint8_t* p = source.GetPixels();
        for (int i = 0; i < pixels; ++i) {
            p[i * 3] = uint8_t(Y);
            p[i * 3 + 1] = uint8_t(i);
            p[i * 3 + 2] = uint8_t(i >> 8);
        }
        source.Convert(df, out);
        std::vector<uint8_t> expected = ReferenceFast(ycc, rgba, p, pixels);
        for (int i = 0; i < pixels && wrong < 5; ++i)
            if (memcmp(expected.data() + i * 4, out.GetPixels() + i * 4, 4) != 0) {
                ++wrong;
                ADD_FAILURE() << "Y " << Y << " Cb " << (i & 255) << " Cr " << (i >> 8 & 255) << ": got "
                              << int(out.GetPixels()[i * 4]) << " " << int(out.GetPixels()[i * 4 + 1]) << " "
                              << int(out.GetPixels()[i * 4 + 2]) << ", expected " << int(expected[i * 4]) << " "
                              << int(expected[i * 4 + 1]) << " " << int(expected[i * 4 + 2]);
            }
    }
    std::mt19937 rng(11);
    for (int n = 1; n <= 49; ++n) {
        SCOPED_TRACE(n);
        sf.SetSize(n, 1);
        CImage small, converted;
        small.Create(sf);
        for (int i = 0; i < sf.size; ++i) small.GetPixels()[i] = uint8_t(rng());
        small.Convert(df, converted);
        std::vector<uint8_t> expected = ReferenceFast(ycc, rgba, small.GetPixels(), n);
        EXPECT_EQ(0, memcmp(expected.data(), converted.GetPixels(), expected.size()));
    }
}

// L8 to RGBA8 has a fast routine; it gives the generic routine's bytes for
// every grey level and image shape, without the warning.
TEST(ImageConvert, GreyToRGBAMatchesGeneric) {
    F rgba;
    rgba.Set(F::PRESET_RGBA8, 0, 0);
    const int sizes[][2] = {{256, 1}, {1, 1}, {7, 3}, {15, 15}, {33, 17}};
    std::mt19937 rng(5);
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        F grey;
        grey.Set(F::PRESET_L8, size[0], size[1]);
        CImage source, fast, generic;
        source.Create(grey);
        for (int i = 0; i < grey.size; ++i) source.GetPixels()[i] = uint8_t(size[1] == 1 ? i : rng());
        {
            CCaptureSink sink;
            source.Convert(rgba, fast);
            EXPECT_EQ(sink.Text(), "");
        }
        F target = rgba;
        target.SetSize(size[0], size[1]);
        generic.Create(target);
        ConvertGeneric(source, generic);
        ASSERT_EQ(fast.GetFormat().size, generic.GetFormat().size);
        EXPECT_EQ(0, memcmp(fast.GetPixels(), generic.GetPixels(), size_t(fast.GetFormat().size)));
    }
}

// The generic routine: 5-6-5 red to RGBA8, LA8 to RGBA8, RGB8 to a 4-bit
// luminance, each with the performance warning in the log.
TEST(ImageConvert, GenericRoutine) {
    F rgba;
    rgba.Set(F::PRESET_RGBA8, 0, 0);
    {
        CImage source;
        F f = F::MakeFormat(F::MODEL_RGB, 0x05060500, 0x000102FF);
        f.SetSize(2, 1);
        source.Create(f);
        const uint8_t px[4] = {0x1F, 0x00, 0xE0, 0x07}; // pure red, pure green
        memcpy(source.GetPixels(), px, 4);
        CCaptureSink sink;
        CImage out;
        source.Convert(rgba, out);
        const uint8_t expected[8] = {255, 0, 0, 255, 0, 255, 0, 255};
        EXPECT_EQ(0, memcmp(out.GetPixels(), expected, 8));
        EXPECT_NE(sink.Text().find("Performace Warning: CImage::Convert used generic rutine for convertion. Lost "),
                  std::string::npos);
    }
    {
        CImage source;
        F f;
        f.Set(F::PRESET_LA8, 3, 1);
        source.Create(f);
        const uint8_t px[6] = {0, 255, 128, 7, 255, 0};
        memcpy(source.GetPixels(), px, 6);
        CImage out;
        source.Convert(rgba, out);
        const uint8_t expected[12] = {0, 0, 0, 255, 128, 128, 128, 7, 255, 255, 255, 0};
        EXPECT_EQ(0, memcmp(out.GetPixels(), expected, 12));
    }
    {
        CImage source;
        F f;
        f.Set(F::PRESET_RGB8, 3, 1);
        source.Create(f);
        const uint8_t px[9] = {255, 255, 255, 0, 0, 0, 90, 90, 90};
        memcpy(source.GetPixels(), px, 9);
        CImage out;
        F grey4 = F::MakeFormat(F::MODEL_LUMINANCE, 0x04000000, 0x00FFFFFF);
        source.Convert(grey4, out);
        ASSERT_EQ(out.GetFormat().size, 2); // 12 bits in 2 bytes
        EXPECT_EQ(out.GetPixels()[0], 0x0F);
        EXPECT_EQ(out.GetPixels()[1] & 0x0F, 90 * 15 / 255);
    }
    {
        // Identical layouts without a fast routine are copied.
        CImage source;
        F f;
        f.Set(F::PRESET_L8, 2, 2);
        source.Create(f);
        source.Clear(77);
        CCaptureSink sink;
        CImage out;
        source.Convert(f, out);
        EXPECT_EQ(out.GetPixels()[3], 77);
        EXPECT_EQ(sink.Text(), "");
    }
}

// Two DXT1 blocks (8 x 4) decode to RGBA8 with the four-colour palette and
// alpha 0; other compressed kinds and class changes are refused.
TEST(ImageConvert, DXT1AndClassErrors) {
    CImage dxt;
    F f;
    f.Set(F::PRESET_DXT1, 8, 4);
    dxt.Create(f);
    ASSERT_EQ(f.size, 16);
    // Block 0: c0 pure red (0xF800), c1 pure blue (0x001F), indices 0,1,2,3 in row 0.
    // Block 1: c0 white, c1 black, all pixels index 3.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00,
                                0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    memcpy(dxt.GetPixels(), blocks, 16);
    CImage out;
    F rgba;
    rgba.Set(F::PRESET_RGBA8, 0, 0);
    dxt.Convert(rgba, out);
    ASSERT_EQ(out.GetWidth(), 8);
    const uint8_t* p = out.GetPixels();
    const uint8_t row0[16] = {248, 0, 0, 0, 0, 0, 248, 0, 166, 0, 82, 0, 83, 0, 165, 0};
    EXPECT_EQ(0, memcmp(p, row0, 16));
    EXPECT_EQ(p[(1 * 8 + 0) * 4 + 0], 248); // rows 1-3 use index 0
    const uint8_t* white = p + 4 * 4;       // block 1, pixel (0,0): index 3 = c0 + 2/3 (c1 - c0)
    EXPECT_EQ(white[0], 248 - 248 * 2 / 3);
    EXPECT_EQ(white[1], 252 - 252 * 2 / 3);
    EXPECT_EQ(white[3], 0);

    CImage rgb;
    F rgbf;
    rgbf.Set(F::PRESET_RGB8, 2, 2);
    rgb.Create(rgbf);
    F target;
    target.Set(F::PRESET_DXT1, 0, 0);
    EXPECT_EQ(RaisedBy([&] { rgb.Convert(target, out); }), "CImage::Convert: Type convertion isn't implementeded");
    CImage kind5;
    F k5;
    k5.Set(F::PRESET_COMPRESSED5, 4, 4);
    kind5.Create(k5);
    EXPECT_EQ(RaisedBy([&] { kind5.Convert(rgba, out); }), "CImage::Convert: Type convertion isn't implementeded");
}

// Loading picks the reader by the last extension, exactly as spelled;
// the formats register themselves on first use.
TEST(ImageLoad, ByFileName) {
    std::string dir = ::testing::TempDir() + "/vorn-image-" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    std::vector<uint8_t> png = ReadFileBytes(DataPath("png/basn2c08.png"));
    WriteFileBytes(dir + "/picture.tar.png", png);
    WriteFileBytes(dir + "/picture.PNG", png);
    CImage image;
    EXPECT_TRUE(image.Load((dir + "/picture.tar.png").c_str()));
    EXPECT_EQ(image.GetWidth(), 32);
    CCaptureSink sink;
    CImage upper;
    EXPECT_FALSE(upper.Load((dir + "/picture.PNG").c_str()));
    EXPECT_NE(sink.Text().find("picture.PNG"), std::string::npos);
    sink.Clear();
    EXPECT_FALSE(upper.Load((dir + "/missing.png").c_str()));
    EXPECT_NE(sink.Text().find("missing.png"), std::string::npos);
    sink.Clear();
    // A decoder error is logged with the file name and fails the load.
    EXPECT_FALSE(upper.Load(DataPath("png/basn3p08.png").c_str()));
    EXPECT_NE(sink.Text().find("basn3p08.png': Unable to load. Can't handle this colortype and bitdepth"),
              std::string::npos)
        << sink.Text();
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}
