// test_vorntool_image.cpp - "vorntool image" on the real test files: the
// TGA it writes holds the reference decoder's pixels (exactly for PNG and
// TGA, within the JPEG tolerance), and "vorntool inflate".
#include "support/refdecode.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Temporary files private to this process.
std::string Temp(const std::string& name) {
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's files.
    return ::testing::TempDir() + "/vorn-" + std::to_string(getpid()) + "-" + name;
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Takes stdout through the pipe and stderr from a temporary file read after the process ends; the
// status is -1 when the tool is ended by a signal.
ToolRun Tool(const std::string& args) {
    std::string errFile = Temp("vorntool.err");
    std::string command = std::string(VORNTOOL_BIN) + " " + args + " 2>" + errFile;
    ToolRun r;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<uint8_t> err = ReadFileBytes(errFile);
    r.err.assign(err.begin(), err.end());
    return r;
}

// Reads the tool's output: an 18-byte header (type 2, 32 bits, top-left
// origin with 8 alpha bits) and BGRA pixels.
bool ReadOutput(const std::string& path, RefImage& out) {
    std::vector<uint8_t> f = ReadFileBytes(path);
    if (f.size() < 18 || f[2] != 2 || f[16] != 32 || f[17] != 0x28) return false;
    // Width and height are little-endian 16-bit values at bytes 12 to 15.
    out.width = f[12] | f[13] << 8;
    out.height = f[14] | f[15] << 8;
    out.channels = 4;
    // A file whose size is not exactly the header plus width × height × 4 bytes is rejected, so
    // both short and padded output fail.
    if (f.size() != 18 + size_t(out.width) * out.height * 4) return false;
    out.pixels.assign(f.begin() + 18, f.end());
    return true;
}

// Reference samples as BGRA: grey to all three, alpha 255 when absent;
// blueFirst says the samples are stored B, G, R already (TGA).
std::vector<uint8_t> ToBGRA(const RefImage& ref, bool blueFirst) {
    std::vector<uint8_t> out;
    // Steps through the samples by the reference channel count and always writes 4 bytes per
    // pixel: one or two channels are grey or grey plus alpha, three or four are colour. For
    // example, an RGB pixel (10, 20, 30) becomes B, G, R, A = 30, 20, 10, 255.
    for (size_t i = 0; i < ref.pixels.size(); i += size_t(ref.channels)) {
        const uint8_t* p = &ref.pixels[i];
        uint8_t r, g, b, a = 255;
        if (ref.channels <= 2) {
            r = g = b = p[0];
            if (ref.channels == 2) a = p[1];
        } else {
            // When blueFirst is set, p[0] already holds blue, so the stored order is kept.
            r = blueFirst ? p[2] : p[0];
            g = p[1];
            b = blueFirst ? p[0] : p[2];
            if (ref.channels == 4) a = p[3];
        }
        out.insert(out.end(), {b, g, r, a});
    }
    return out;
}

std::string OutPath() { return Temp("out.tga"); }

} // namespace

TEST(VorntoolImage, PNGAndTGAExact) {
    const char* pngs[] = {"basn0g08.png", "basn2c08.png", "basn4a08.png", "basn6a08.png", "bricks-color.png",
                          "gray-alpha-8.png", "f04n2c08.png", "pp0n6a08.png", "tbrn2c08.png", "z00n2c08.png"};
    for (const char* name : pngs) {
        SCOPED_TRACE(name);
        std::string in = DataPath(std::string("png/") + name);
        ToolRun r = Tool("image " + in + " " + OutPath());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        RefImage ref, got;
        ASSERT_TRUE(RefDecodePNG(ReadFileBytes(in), ref));
        ASSERT_TRUE(ReadOutput(OutPath(), got));
        EXPECT_EQ(got.width, ref.width);
        EXPECT_EQ(got.height, ref.height);
        // Whole vectors are compared, so a difference in size fails as well as a difference in any
        // byte.
        EXPECT_TRUE(got.pixels == ToBGRA(ref, false));
    }
    const char* tgas[] = {"200x32_l_bl_rle.tga", "200x32_rgb_bl_raw.tga", "200x32_rgba_tl_rle.tga",
                          "bricks-color.tga", "cross_scan_line.tga", "rgb32rle.tga"};
    for (const char* name : tgas) {
        SCOPED_TRACE(name);
        std::string in = DataPath(std::string("tga/") + name);
        ToolRun r = Tool("image " + in + " " + OutPath());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        RefImage ref, got;
        ASSERT_TRUE(RefDecodeTGA(ReadFileBytes(in), ref));
        ASSERT_TRUE(ReadOutput(OutPath(), got));
        // TGA samples are already stored B, G, R, so ToBGRA must not swap them.
        EXPECT_TRUE(got.pixels == ToBGRA(ref, true));
    }
}

// JPEG through the YCbCr fast converter against libjpeg-turbo's RGB
// (replicating upsampling): the IDCT truncates where libjpeg rounds (1) and
// the 11-bit colour transform truncates too (up to 3 more).
TEST(VorntoolImage, JPEGWithinTolerance) {
    const char* jpegs[] = {"testorig.jpg", "peacock.default.jpeg", "video-001.q50.422.jpeg",
                           "video-001.q50.411.jpeg", "32x32x8_ycbcr.jpg", "32x32x8_restarts.jpg",
                           "bricks-gray.jpeg", "hopper.jpg", "app13.jpg"};
    for (const char* name : jpegs) {
        SCOPED_TRACE(name);
        std::string in = DataPath(std::string("jpeg/") + name);
        ToolRun r = Tool("image " + in + " " + OutPath());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        RefImage ref, got;
        std::vector<uint8_t> file = ReadFileBytes(in);
        // The first decode, with JCS_UNKNOWN, gives the channel count. Only colour images are
        // decoded a second time as RGB, so grey stays one channel and ToBGRA copies it to all
        // three.
        ASSERT_TRUE(RefDecodeJPEG(file, JCS_UNKNOWN, false, true, ref));
        bool grey = ref.channels == 1;
        if (!grey) {
            ASSERT_TRUE(RefDecodeJPEG(file, JCS_RGB, false, true, ref));
        }
        ASSERT_TRUE(ReadOutput(OutPath(), got));
        std::vector<uint8_t> expected = ToBGRA(ref, false);
        ASSERT_EQ(got.pixels.size(), expected.size());
        int worst = 0;
        // The largest absolute difference over every byte, alpha included, where both sides hold
        // 255.
        for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(int(got.pixels[i]) - int(expected[i])));
        EXPECT_LE(worst, grey ? 1 : 4);
    }
}

TEST(VorntoolImage, ReportAndFailure) {
    // The layout report goes to stdout; the whole block must appear in this order as a single
    // substring.
    ToolRun r = Tool("image " + DataPath("jpeg/hippopotamus.jpeg") + " " + OutPath());
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("class: channels\nmodel: ycbcr\ndepths: 8 8 8 0\nslots: 0 1 2 255\nwidth: 36\nheight: 28\n"),
              std::string::npos)
        << r.out;
    r = Tool("image " + DataPath("png/basn3p08.png") + " " + OutPath());
    // A file the tool cannot handle exits with 1, prints "error:" on stdout and puts the reason on
    // stderr.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("error:"), std::string::npos);
    EXPECT_NE(r.err.find("Unable to load. Can't handle this colortype and bitdepth"), std::string::npos) << r.err;
    r = Tool("image " + DataPath("jpeg/peacock.progressive.jpeg") + " " + OutPath());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("JPEG: progressive frames are not supported"), std::string::npos) << r.err;
    r = Tool("image /nonexistent.png " + OutPath());
    EXPECT_EQ(r.status, 1);
}

TEST(VorntoolInflate, ZlibAndRaw) {
    std::string out = Temp("inflated.txt");
    // Input is taken as zlib-wrapped by default and as a bare deflate stream with -raw; a gzip
    // file without -raw fails because its header does not name a zlib method.
    ToolRun r = Tool("inflate " + DataPath("deflate/pi.txt.zlib") + " " + out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(DataPath("deflate/pi.txt")));
    r = Tool("inflate -raw " + DataPath("deflate/romeo.txt.fixed-huff.deflate") + " " + out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(DataPath("deflate/romeo.txt")));
    r = Tool("inflate " + DataPath("deflate/romeo.txt.gz") + " " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to load. Unknown zlib compression method"), std::string::npos);
    // A corrupt deflate stream exits with 1 and reports the reason on stdout, where these inflate
    // checks read it.
    r = Tool("inflate -raw " + DataPath("deflate/distance-code-31.deflate") + " " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Inflate: invalid Huffman code"), std::string::npos) << r.out;
}
