// test_jpeg.cpp - the JPEG reader against libjpeg-turbo on real files, its
// errors on files it must reject, and the accuracy of its separable IDCT
// against the direct 4,096-term sum.
#include "support/capture_sink.h"
#include "support/refdecode.h"

#include <vorn/base/error.h>
#include <vorn/ext/loader/jpeg/jpegformat.h>
#include <vorn/func/image.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <random>

using namespace NVorn;

namespace {

struct Decoded {
    bool ok = false;
    std::string error; // raised text
    std::string log;
    CImage::CFormat format;
    std::vector<uint8_t> pixels;
};

Decoded Decode(const std::vector<uint8_t>& file) {
    Decoded d;
    CCaptureSink sink;
    CMemoryReader memory(file.data(), int(file.size()));
    CJPEGFormat jpeg;
    CImage image;
    try {
        d.ok = jpeg.Read(memory, image);
    } catch (const CError& e) {
        d.error = e.Text();
    }
    d.log = sink.Text();
    d.format = image.GetFormat();
    if (d.ok) d.pixels.assign(image.GetPixels(), image.GetPixels() + image.GetFormat().size);
    return d;
}

// The direct inverse DCT: 4,096 float basis products, summed per sample.
void DirectIDCT(const float* F, uint8_t* out) {
    static float basis[64][64];
    static bool made = false;
    if (!made) {
        const double pi = 3.14159265358979323846;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u) {
                        double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
                        basis[y * 8 + x][v * 8 + u] = float(cu * cv / 4.0 * std::cos((2 * x + 1) * u * pi / 16) *
                                                            std::cos((2 * y + 1) * v * pi / 16));
                    }
        made = true;
    }
    for (int i = 0; i < 64; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < 64; ++k) sum += F[k] * basis[i][k];
        sum += 128.0f;
        sum = sum < 0.0f ? 0.0f : sum > 255.0f ? 255.0f : sum;
        out[i] = uint8_t(int(sum));
    }
}

} // namespace

// Realistic blocks (a DC term, AC terms thinning out towards high
// frequencies, all multiples of typical quantisers) plus flat and sparse
// blocks: at most 1 apart from the direct sum, in at most 0.1 % of samples.
TEST(JPEGInverseDCT, MatchesDirectSum) {
    std::mt19937 rng(7);
    long samples = 0, differing = 0;
    int worst = 0;
    for (int block = 0; block < 40000; ++block) {
        float F[64] = {0};
        int kind = block % 4;
        int q = 1 + int(rng() % 24);
        F[0] = float((int(rng() % 257) - 128) * 8 / q * q);
        if (kind != 0) {
            int terms = kind == 1 ? 2 : kind == 2 ? 8 : 30;
            for (int t = 0; t < terms; ++t) {
                int u = int(rng() % 8), v = int(rng() % 8);
                int scale = 40 / (1 + u + v);
                F[v * 8 + u] = float((int(rng() % (2 * scale + 1)) - scale) * q);
            }
        }
        uint8_t ours[64], direct[64];
        JPEGInverseDCT(F, ours, 8);
        DirectIDCT(F, direct);
        for (int i = 0; i < 64; ++i) {
            int d = std::abs(int(ours[i]) - int(direct[i]));
            worst = std::max(worst, d);
            differing += d != 0;
            ++samples;
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_LE(double(differing) / double(samples), 0.001) << differing << " of " << samples;
}

// Files the reader must decode: the same samples as libjpeg-turbo with
// replicating upsampling and no colour conversion (its float IDCT rounds
// where this one truncates, so samples may differ by 1; a decoding fault
// shows as large differences in whole blocks).
TEST(JPEGReader, DecodesLikeLibjpeg) {
    const char* files[] = {
        "testorig.jpg", "32x32x8_grayscale.jpg", "32x32x8_ycbcr_interleaved.jpg",
        "32x32x8_ycbcr_2x2_1x1_1x1_interleaved.jpg", "32x32x8_ycbcr.jpg", "32x32x8_rgb_interleaved.jpg",
        "32x32x8_comment.jpg", "32x32x8_restarts.jpg", "32x32x8_grayscale_quantization.jpg",
        "8x8x8_grayscale_zero_coefficients.jpg", "8x8x8_grayscale_check.jpg", "8x8x8_grayscale_black.jpg",
        "1x1x8_grayscale.jpg", "7x7x8_grayscale.jpg", "15x15x8_grayscale.jpg", "16x16x8_grayscale.jpg",
        "extended_huffman_32x32x8_grayscale.jpg", "video-001.q50.420.jpeg", "video-001.q50.422.jpeg",
        "video-001.q50.440.jpeg", "video-001.q50.411.jpeg", "video-005.gray.q50.jpeg",
        "video-005.gray.q50.2x2.jpeg", "video-001.rgb.jpeg", "peacock.default.jpeg", "peacock.s1x1-444.jpeg",
        "peacock.grayscale.jpeg", "peacock.optimize.jpeg", "peacock.q30.jpeg", "peacock.s1x3.jpeg",
        "peacock.s-weird.jpeg", "hippopotamus.jpeg", "harvesters.jpeg", "bricks-gray.jpeg", "bricks-color.jpeg",
        "hopper.jpg", "hopper_16bit_qtables.jpg", "icc-after-SOF.jpg", "app13.jpg",
        "grayscale_16x24_sampling2x2.jpg", "grayscale_long.jpg",
    };
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = ReadFileBytes(DataPath(std::string("jpeg/") + name));
        ASSERT_FALSE(file.empty());
        RefImage ref;
        ASSERT_TRUE(RefDecodeJPEG(file, JCS_UNKNOWN, false, true, ref));
        Decoded d = Decode(file);
        ASSERT_TRUE(d.ok) << d.error << d.log;
        ASSERT_EQ(d.format.width, ref.width);
        ASSERT_EQ(d.format.height, ref.height);
        const int expectedPreset = ref.channels == 1 ? CImage::CFormat::PRESET_L8 : CImage::CFormat::PRESET_YCBCR8;
        CImage::CFormat expected;
        expected.Set(expectedPreset, ref.width, ref.height);
        EXPECT_TRUE(d.format == expected);
        ASSERT_EQ(d.pixels.size(), ref.pixels.size());
        // Truncation never lands above the rounded value.
        int below = 0, above = 0;
        for (size_t i = 0; i < d.pixels.size(); ++i) {
            int diff = int(d.pixels[i]) - int(ref.pixels[i]);
            below = std::max(below, -diff);
            above = std::max(above, diff);
        }
        EXPECT_LE(below, 1);
        EXPECT_EQ(above, 0);
    }
}

// Files the reader must refuse, with the reason it gives.
TEST(JPEGReader, RejectsWithClearErrors) {
    struct Case {
        const char* file;
        const char* error; // raised text; null when Read returns false
        const char* log;   // expected in the log when Read returns false
    } cases[] = {
        {"testimgari.jpg", "JPEG: arithmetic-coded frames are not supported", nullptr},
        {"extended_arithmetic_32x32x8_grayscale.jpg", "JPEG: arithmetic-coded frames are not supported", nullptr},
        {"monkey12.jpg", "JPEG: unsupported sample precision", nullptr},
        {"32x32x8_cmyk_interleaved.jpg", "Invalid number of scans", nullptr},
        {"32x32x8_dnl.jpg", "JPEG: bad image size", nullptr},
        {"progressive_huffman_32x32x8_ycbcr_interleaved.jpg", "JPEG: progressive frames are not supported", nullptr},
        {"video-001.jpeg", "JPEG: progressive frames are not supported", nullptr},
        {"peacock.progressive.jpeg", "JPEG: progressive frames are not supported", nullptr},
        {"lossless_huffman_32x32x8_grayscale.jpg", "JPEG: lossless frames are not supported", nullptr},
        {"ls_32x32x8_grayscale.jpg", "JPEG: JPEG-LS frames are not supported", nullptr},
        {"peacock.default.truncated.jpeg", "JPEG: unexpected end of data", nullptr},
        {"hippopotamus-bad-comment-length.jpeg", "JPEG: bad segment length", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Decoded d = Decode(ReadFileBytes(DataPath(std::string("jpeg/") + c.file)));
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error ? c.error : "");
        if (c.log) {
            EXPECT_NE(d.log.find(c.log), std::string::npos) << d.log;
        }
    }
}

namespace {
// Index of the first marker 0xFF m in a file.
size_t FindMarker(const std::vector<uint8_t>& f, uint8_t m) {
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == m) return i;
    return std::string::npos;
}
} // namespace

// Damaged variants of good files: each fails with its own reason, never
// with a picture made of garbage.
TEST(JPEGReader, StructuralFaults) {
    const std::vector<uint8_t> grey = ReadFileBytes(DataPath("jpeg/32x32x8_grayscale.jpg"));
    const std::vector<uint8_t> restarts = ReadFileBytes(DataPath("jpeg/32x32x8_restarts.jpg"));
    struct Case {
        std::string name;
        std::vector<uint8_t> file;
        const char* error;
        const char* log;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> f = grey; // SOF0 turned into an APP segment
        f[FindMarker(f, 0xC0) + 1] = 0xE5;
        cases.push_back({"scan before frame", f, "JPEG: scan before frame", nullptr});
    }
    {
        std::vector<uint8_t> f = grey; // the scan names component 9
        f[FindMarker(f, 0xDA) + 5] = 9;
        cases.push_back({"foreign scan component", f, "JPEG: scan component not in frame", nullptr});
    }
    {
        std::vector<uint8_t> f = grey; // DHT table id 5
        f[FindMarker(f, 0xC4) + 4] = 0x05;
        cases.push_back({"table id", f, "HT Error!", nullptr});
    }
    {
        std::vector<uint8_t> f = restarts; // RST0 damaged into a stuffed byte
        f[FindMarker(f, 0xD0) + 1] = 0x00;
        cases.push_back({"restart marker", f, "JPEG: bad restart marker", nullptr});
    }
    {
        std::vector<uint8_t> f = restarts; // DRI removed: the RST markers stop the scan
        size_t dri = FindMarker(f, 0xDD);
        f.erase(f.begin() + long(dri), f.begin() + long(dri + 6));
        cases.push_back({"restarts without interval", f, "JPEG: unexpected end of data", nullptr});
    }
    {
        std::vector<uint8_t> f = grey; // EOI straight after the tables
        size_t sos = FindMarker(f, 0xDA);
        f.resize(sos);
        f.push_back(0xFF);
        f.push_back(0xD9);
        cases.push_back({"no scan", f, "JPEG: component missing from scans", nullptr});
    }
    cases.push_back({"end of image first", {0xFF, 0xD9, 0xFF, 0xD8}, nullptr, "Err: not a jpeg\n"});
    cases.push_back({"empty", {}, nullptr, "Err: not a jpeg\n"});
    cases.push_back({"not a segment", {0xFF, 0xD8, 0x12, 0x34}, nullptr, "Err: not a segment, 2\n"});
    cases.push_back({"cut in a segment", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1, 2}, "JPEG: unexpected end of data", nullptr});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error ? c.error : "");
        if (c.log) {
            EXPECT_NE(d.log.find(c.log), std::string::npos) << d.log;
        }
    }
}

// Colour sent as three single-component scans decodes to the same picture
// as libjpeg gives, as YCbCr8 (never greyscale).
TEST(JPEGReader, SeparateScansMakeColour) {
    std::vector<uint8_t> file = ReadFileBytes(DataPath("jpeg/32x32x8_ycbcr.jpg"));
    Decoded d = Decode(file);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.format.model, CImage::CFormat::MODEL_YCBCR);
    EXPECT_EQ(d.format.channels, 3);
    size_t chroma = 0;
    for (size_t i = 1; i < d.pixels.size(); i += 3) chroma += d.pixels[i] != 128 || d.pixels[i + 1] != 128;
    EXPECT_GT(chroma, d.pixels.size() / 6); // the picture has colour
}

// A file cut after its last scan (no EOI) still holds the whole picture.
TEST(JPEGReader, MissingEndMarkerAfterCompleteScan) {
    std::vector<uint8_t> file = ReadFileBytes(DataPath("jpeg/hippopotamus.jpeg"));
    Decoded full = Decode(file);
    ASSERT_TRUE(full.ok);
    size_t eoi = file.size() - 2;
    ASSERT_EQ(file[eoi], 0xFF);
    ASSERT_EQ(file[eoi + 1], 0xD9);
    file.resize(eoi);
    Decoded cut = Decode(file);
    EXPECT_TRUE(cut.ok) << cut.error << cut.log;
    EXPECT_EQ(cut.pixels, full.pixels);
}

// Through the registry: a colour JPEG converts to RGBA8 with the fast
// YCbCr routine (no generic-routine warning).
TEST(JPEGReader, LoadAndConvertToRGBA) {
    CCaptureSink sink;
    CImage image;
    ASSERT_TRUE(image.Load(DataPath("jpeg/peacock.default.jpeg").c_str()));
    CImage::CFormat rgba;
    rgba.Set(CImage::CFormat::PRESET_RGBA8, 0, 0);
    CImage converted;
    image.Convert(rgba, converted);
    EXPECT_EQ(converted.GetWidth(), 100);
    EXPECT_EQ(converted.GetHeight(), 75);
    EXPECT_EQ(sink.Text().find("Performace Warning"), std::string::npos);
    RefImage ref;
    ASSERT_TRUE(RefDecodeJPEG(ReadFileBytes(DataPath("jpeg/peacock.default.jpeg")), JCS_EXT_RGBA, false, true, ref));
    int worst = 0;
    for (size_t i = 0; i < ref.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(converted.GetPixels()[i]) - int(ref.pixels[i])));
    EXPECT_LE(worst, 4); // truncating IDCT plus the 11-bit fixed-point colour transform
}

// Decoded files on the texture path: the fast RGBA8 conversion of every
// pixel equals the generic routine for greyscale files and the integer
// YCbCr transform the converter table documents for colour files (the
// generic routine's float coefficients differ from it by design), on odd
// sizes and every sampling the test files have.
TEST(JPEGReader, FastRGBAEqualsPlainConversion) {
    const char* files[] = {
        "1x1x8_grayscale.jpg", "7x7x8_grayscale.jpg", "15x15x8_grayscale.jpg", "grayscale_16x24_sampling2x2.jpg",
        "peacock.grayscale.jpeg", "bricks-gray.jpeg", "32x32x8_ycbcr_2x2_1x1_1x1_interleaved.jpg",
        "video-001.q50.411.jpeg", "video-001.q50.422.jpeg", "video-001.q50.440.jpeg", "peacock.default.jpeg",
        "peacock.s1x3.jpeg", "peacock.s-weird.jpeg", "hopper.jpg", "harvesters.jpeg",
    };
    CImage::CFormat rgba;
    rgba.Set(CImage::CFormat::PRESET_RGBA8, 0, 0);
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = ReadFileBytes(DataPath(std::string("jpeg/") + name));
        CMemoryReader memory(file.data(), int(file.size()));
        CJPEGFormat jpeg;
        CImage image, fast;
        ASSERT_TRUE(jpeg.Read(memory, image));
        const CImage::CFormat& format = image.GetFormat();
        const bool grey = format.model == CImage::CFormat::MODEL_LUMINANCE;
        {
            CCaptureSink sink;
            image.Convert(rgba, fast);
            EXPECT_EQ(sink.Text(), "");
        }
        const int pixels = format.width * format.height;
        std::vector<uint8_t> expected(size_t(pixels) * 4);
        if (grey) {
            CImage generic;
            CImage::CFormat target = rgba;
            target.SetSize(format.width, format.height);
            generic.Create(target);
            ConvertGeneric(image, generic);
            memcpy(expected.data(), generic.GetPixels(), expected.size());
        } else {
            const uint8_t* p = image.GetPixels();
            for (int i = 0; i < pixels; ++i, p += 3) {
                const int y = p[0] * 2047, u = p[1] * 2047 - 262016, v = p[2] * 2047 - 262016;
                const int c[3] = {(y + (v * 2881 >> 11)) >> 11, (y - (v * 1467 >> 11) - (u * 707 >> 11)) >> 11,
                                  (y + (u * 3641 >> 11)) >> 11};
                for (int k = 0; k < 3; ++k) expected[size_t(i) * 4 + k] = uint8_t(std::min(255, std::max(0, c[k])));
                expected[size_t(i) * 4 + 3] = 255;
            }
        }
        int wrong = 0;
        for (int i = 0; i < pixels; ++i)
            if (memcmp(expected.data() + size_t(i) * 4, fast.GetPixels() + size_t(i) * 4, 4) != 0 && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << i % format.width << "," << i / format.width << " differs";
        EXPECT_EQ(wrong, 0);
    }
}
