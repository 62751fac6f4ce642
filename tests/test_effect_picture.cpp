// test_effect_picture.cpp - the picture effect on the real device: where its
// rectangle lands in the 640 x 480 space, its palette colour and default,
// alpha and the "alphacontrol" value it follows, and a real TGA drawn through
// a texture effect the right way up (checked pixel for pixel against the
// reference decode of the same picture).
#include "support/capture_sink.h"
#include "support/effect_show.h"

#include <vorn/base/error.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/effects";

class PictureTest : public CEffectShowTest {
protected:
    PictureTest() : CEffectShowTest(kShow) {}
};

const char* const kPalette = "palette {\n  red (1 0 0 1)\n  white (1 1 1 1)\n  halfwhite (1 1 1 0.5)\n}\n";

TEST_F(PictureTest, RectangleCoversStartToStartPlusSizeFromTheTopLeft) {
    Build(std::string(kPalette) + "picture {\n  start (100 50)\n  size (200 100)\n  color red\n}\n");
    Fill(0, 0, 40);
    Frame(0);
    CFrame f = ReadTestFrame();
    // Inside, at the four corner pixels and the middle.
    for (auto p : {std::make_pair(100, 50), std::make_pair(299, 50), std::make_pair(100, 149), std::make_pair(299, 149),
                   std::make_pair(200, 100)})
        EXPECT_TRUE(Near(f.At(p.first, p.second), 255, 0, 0)) << p.first << "," << p.second;
    // Just outside each edge the background stays.
    for (auto p : {std::make_pair(99, 100), std::make_pair(300, 100), std::make_pair(200, 49), std::make_pair(200, 150)})
        EXPECT_TRUE(Near(f.At(p.first, p.second), 0, 0, 40)) << p.first << "," << p.second;
}

TEST_F(PictureTest, WithoutColourItIsOpaqueGreenAndAZeroSizeDrawsNothing) {
    Build("picture {\n  start (10 10)\n  size (20 20)\n}\n"
          "picture {\n  start (100 100)\n  size (0 0)\n  color nosuchcolour\n}\n");
    Fill(0, 0, 40);
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(f.At(20, 20), 0, 255, 0));
    int drawn = 0;
    for (int y = 90; y < 110; ++y)
        for (int x = 90; x < 110; ++x) drawn += !Near(f.At(x, y), 0, 0, 40);
    EXPECT_EQ(drawn, 0);
}

// Colour alpha times the "alphacontrol" number, blended over a dark grey
// background (64): out = 64 + (255 - 64) * alpha.
TEST_F(PictureTest, AlphaIsTheColourAlphaTimesTheControlValue) {
    struct CCase {
        const char* colour;
        const char* control; // the testvalue's value line, or null
        float alpha;
    };
    const CCase cases[] = {
        {"white", nullptr, 1.0f},  {"halfwhite", nullptr, 0.5f}, {"white", "0.25", 0.25f},
        {"halfwhite", "0.5", 0.25f}, {"white", "0", 0.0f},       {"white", "1", 1.0f}, // an integer counts too
    };
    for (const CCase& c : cases) {
        std::string script = kPalette;
        if (c.control) script += std::string("testvalue {\n  name fader\n  value ") + c.control + "\n}\n";
        script += std::string("picture {\n  start (0 0)\n  size (64 64)\n  color ") + c.colour + "\n";
        if (c.control) script += "  alphacontrol \"fader.value\"\n";
        script += "}\n";
        Build(script);
        Fill(64, 64, 64);
        Frame(0);
        int expected = static_cast<int>(64 + 191 * c.alpha + 0.5f);
        CRGBA got = ReadTestFrame().At(32, 32);
        EXPECT_TRUE(Near(got, expected, expected, expected, 2))
            << c.colour << " control " << (c.control ? c.control : "none") << ": got " << got.r;
    }
}

TEST_F(PictureTest, AlphaFollowsTheControlValueEveryFrame) {
    Build(std::string(kPalette) + "testvalue {\n  name fader\n  value 1.0\n}\n"
                                  "picture {\n  size (64 64)\n  color white\n  alphacontrol \"fader.value\"\n}\n");
    Fill(0, 0, 0);
    Frame(0);
    EXPECT_TRUE(Near(ReadTestFrame().At(10, 10), 255, 255, 255));
    Named("fader")->SetValue("value", CVariant(0.5f));
    Fill(0, 0, 0);
    Frame(0.1f);
    EXPECT_TRUE(Near(ReadTestFrame().At(10, 10), 128, 128, 128));
}

// A running show never stops for a path: one that gives no number (a string,
// or nothing at all) reads as full alpha; the load's check names the line.
TEST_F(PictureTest, AControlThatGivesNoNumberReadsAsFullAlpha) {
    const char* controls[] = {"\"fader.value\"", "\"nobody.value\""};
    for (const char* control : controls) {
        Build(std::string(kPalette) + "testvalue {\n  name fader\n  value \"text\"\n}\n" +
              "picture {\n  size (64 64)\n  color white\n  alphacontrol " + control + "\n}\n");
        Fill(0, 0, 0);
        EXPECT_NO_THROW(Frame(0)) << control;
        EXPECT_TRUE(Near(ReadTestFrame().At(10, 10), 255, 255, 255)) << control;
    }
}

// Texture row 0 (the image's first row) lands at the top of the rectangle:
// a real PNG of horizontal bands, drawn 1:1, matches the reference decode
// pixel for pixel.
TEST_F(PictureTest, TextureRowZeroIsAtTheTopPixelForPixel) {
    int width = 0, height = 0;
    std::vector<uint8_t> reference;
    if (!ReadReferencePng(TEST_SOURCE_DIR "/tests/data/effects/basn2c08.png", width, height, reference))
        GTEST_SKIP() << "no reference PNG decoder";
    Build("palette {\n  white (1 1 1 1)\n}\n"
          "texture {\n  name bands\n  texturefile \"../../../data/effects/basn2c08.png\"\n}\n"
          "picture {\n  start (100 100)\n  size (32 32)\n  color white\n  texture \"bands\"\n}\n");
    ASSERT_NE(PointerAt("bands"), nullptr);
    Frame(0);
    CFrame f = ReadTestFrame();
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            CRGBA got = f.At(100 + x, 100 + y);
            const uint8_t* want = &reference[(y * width + x) * 4];
            worst = std::max({worst, std::abs(got.r - want[0]), std::abs(got.g - want[1]), std::abs(got.b - want[2])});
        }
    EXPECT_LE(worst, 2);
}

// A bottom-up TGA: after loading its top row is first, so the top of the
// rectangle shows the file's last stored row. Column 50 runs from 169 red at
// the top to 218 at the bottom; the rows checked keep clear of the texture
// edges, which the mipmap builder resamples (the width is no power of two).
TEST_F(PictureTest, BottomUpTgaShowsItsTopRowAtTheTop) {
    Build("palette {\n  white (1 1 1 1)\n}\n"
          "texture {\n  name gradient\n  texturefile \"../../../data/effects/200x32_rgb_bl_raw.tga\"\n}\n"
          "picture {\n  start (100 100)\n  size (200 32)\n  color white\n  texture \"gradient\"\n}\n");
    Frame(0);
    CFrame f = ReadTestFrame();
    int top = f.At(150, 101).r, bottom = f.At(150, 127).r;
    EXPECT_NEAR(top, 171, 12);
    EXPECT_NEAR(bottom, 213, 12);
}

TEST_F(PictureTest, ColourTintsTheTextureAndAnUnresolvedTextureDrawsFlat) {
    Build("palette {\n  tint (0.5 1 0.25 1)\n  red (1 0 0 1)\n}\n"
          "texture {\n  name bands\n  texturefile \"../../../data/effects/basn2c08.png\"\n}\n"
          "picture {\n  start (0 0)\n  size (32 32)\n  color tint\n  texture \"bands\"\n}\n"
          "picture {\n  start (0 100)\n  size (50 50)\n  color red\n  texture \"nosuchtexture\"\n}\n"
          "picture {\n  start (100 100)\n  size (50 50)\n  color red\n  texture \"bands.localtime\"\n}\n");
    Frame(0);
    CFrame f = ReadTestFrame();
    // Texel (8, 4) is (255, 255, 119); the colour multiplies it.
    EXPECT_TRUE(Near(f.At(8, 4), 128, 255, 30, 2));
    EXPECT_TRUE(Near(f.At(25, 125), 255, 0, 0));
    EXPECT_TRUE(Near(f.At(125, 125), 255, 0, 0));
}

} // namespace
