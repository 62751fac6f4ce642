// test_effect_monitor.cpp - the monitor effect on the real device: which
// letters and lines are on the terminal at a given time and where, the noise
// tiles at the generator's offsets, the screen mask, the published texture,
// the typing sample's gate through the real mixer, and missing files.
//
// The terminal is drawn in the frame's lower-left 256 x 256 corner, so
// terminal pixel (x, y) is frame pixel (x, 224 + y). The text show's font
// draws '#' with full rows 2 and 4 of its 5-pixel-wide glyph; its noise
// texture stores texel (x, y) as (4x + 2, 4y + 2, 128, 255), and its screen
// mask is opaque except for a one-texel rim (4 pixels) of alpha 0.
#include "support/capture_sink.h"
#include "support/effect_show.h"
#include "support/sound_files.h"

#include "gfx/ogldevice.h"
#include <vorn/math/random.h>
#include "sound/sound.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kTextShow = TEST_SOURCE_DIR "/tests/shows/text";
const char* const kBareShow = TEST_SOURCE_DIR "/tests/shows/bare";
// Noise that adds nothing, and noise that replaces the picture.
const char* const kPalette = "palette {\n  clearnoise (0 0 0 0)\n  opaque (1 1 1 1)\n}\n";

// A monitor block with the given lines (each written as a "line" child).
std::string Monitor(const std::vector<std::string>& lines, const std::string& extra) {
    std::string s = "monitor {\n  name mon\n" + extra + "  script {\n";
    for (const std::string& l : lines) s += "    line \"" + l + "\"\n";
    return s + "  }\n}\n";
}

bool Ink(const CFrame& f, int x, int y) { return f.At(x, 224 + y).r > 128; }

class MonitorTest : public CEffectShowTest {
protected:
    MonitorTest() : CEffectShowTest(kTextShow) {}
};

// Row 4 of a '#' glyph is full: on a line drawn at y, the middle of the
// letter in cell i (x = 15 + 6i + 2) is inked exactly for i < shown.
void ExpectLineAt(const CFrame& f, int y, int shown, const std::string& what) {
    for (int i = 0; i < shown + 2; ++i)
        EXPECT_EQ(Ink(f, 15 + 6 * i + 2, y + 4), i < shown) << what << ": cell " << i << " of the line at y " << y;
}

TEST_F(MonitorTest, ThreeLettersTypedShowTheFirstLineAndOneLetterOfTheNext) {
    Build(std::string(kPalette) + Monitor({"##", "###"}, "  noisecolor clearnoise\n  timeperletter 0.1\n"));
    Frame(0.35f);
    CFrame f = ReadTestFrame();
    ExpectLineAt(f, 200, 2, "line 1");
    ExpectLineAt(f, 210, 1, "line 2");
    // Nothing above the two lines, nothing below the newest.
    for (int y = 0; y < 200; y += 2)
        for (int x = 4; x < 100; x += 2) ASSERT_FALSE(Ink(f, x, y)) << x << "," << y;
    for (int y = 220; y < 252; ++y) EXPECT_FALSE(Ink(f, 17, y)) << y;
}

TEST_F(MonitorTest, TypingFollowsTheLocalTime) {
    struct CCase {
        float t;
        int first, second; // letters shown on line 1 and line 2 (-1: no line 2 yet)
    };
    const CCase cases[] = {{0.0f, 0, -1}, {0.09f, 0, -1}, {0.11f, 1, -1}, {0.21f, 2, 0},
                           {0.31f, 2, 1}, {0.49f, 2, 2}, {0.51f, 2, 3},  {9.0f, 2, 3}};
    Build(std::string(kPalette) + Monitor({"##", "###"}, "  noisecolor clearnoise\n  timeperletter 0.1\n"));
    for (const CCase& c : cases) {
        Frame(c.t);
        CFrame f = ReadTestFrame();
        std::string what = "t " + std::to_string(c.t);
        if (c.second < 0) {
            ExpectLineAt(f, 210, c.first, what);
            ExpectLineAt(f, 200, 0, what);
        } else {
            ExpectLineAt(f, 200, c.first, what);
            ExpectLineAt(f, 210, c.second, what);
        }
    }
}

// Line i holds i + 1 letters: with 30 complete lines the screen shows lines
// 8 to 29, line 8 + k at y = 10k.
TEST_F(MonitorTest, ThirtyLinesKeepTheLastTwentyTwo) {
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back(std::string(i + 1, '#'));
    Build(std::string(kPalette) + Monitor(lines, "  noisecolor clearnoise\n  timeperletter 0.001\n"));
    Frame(5);
    CFrame f = ReadTestFrame();
    for (int k = 0; k < 22; ++k) ExpectLineAt(f, 10 * k, 9 + k, "visible line " + std::to_string(k));
}

// A time per letter of zero types everything at once (no division by zero).
TEST_F(MonitorTest, ZeroTimePerLetterShowsTheWholeText) {
    Build(std::string(kPalette) + Monitor({"####", ""}, "  noisecolor clearnoise\n  timeperletter 0\n"));
    Frame(0);
    CFrame f = ReadTestFrame();
    ExpectLineAt(f, 200, 4, "first line");
    ExpectLineAt(f, 210, 0, "empty last line");
}

// Sixteen 64 x 64 tiles, row by row, each drawing u then v from the one
// generator: the texel under a tile's pixel (10, 10) is the tile's offset
// plus (2, 2) texels, wrapped. Opaque noise replaces the picture exactly.
TEST_F(MonitorTest, NoiseTilesTakeTheirOffsetsFromTheGeneratorInOrder) {
    Build(std::string(kPalette) + Monitor({"####"}, "  noisecolor opaque\n"));
    ResetRandom();
    Frame(1);
    CFrame f = ReadTestFrame();
    ResetRandom();
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            int ku = static_cast<int>(RandomFloat() * 64), kv = static_cast<int>(RandomFloat() * 64);
            CRGBA p = f.At(tx * 64 + 10, 224 + ty * 64 + 10);
            EXPECT_TRUE(Near(p, 4 * ((ku + 2) % 64) + 2, 4 * ((kv + 2) % 64) + 2, 128, 1))
                << "tile " << tx << "," << ty << ": " << p.r << " " << p.g << " " << p.b;
        }
}

// Noise colour alpha blends the noise over the text: at 25 % the ink of a
// letter is 0.75 white plus a quarter of the noise texel.
TEST_F(MonitorTest, NoiseColourBlendsOverTheText) {
    Build("palette {\n  faint (1 1 1 0.25)\n}\n" + Monitor({"#"}, "  noisecolor faint\n  timeperletter 0\n"));
    ResetRandom();
    Frame(0);
    CFrame f = ReadTestFrame();
    // The letter is in tile (0, 3); its pixel (17, 214) lies 17 and 22 pixels
    // (4 and 5 texels) into the tile.
    ResetRandom();
    for (int i = 0; i < 24; ++i) RandomFloat(); // u and v of the tiles of rows 0 to 2
    int ku = static_cast<int>(RandomFloat() * 64), kv = static_cast<int>(RandomFloat() * 64);
    float texelR = 4 * ((ku + 4) % 64) + 2, texelG = 4 * ((kv + 5) % 64) + 2;
    CRGBA p = f.At(17, 224 + 214);
    EXPECT_TRUE(Near(p, static_cast<int>(255 * 0.75f + texelR * 0.25f + 0.5f),
                     static_cast<int>(255 * 0.75f + texelG * 0.25f + 0.5f), static_cast<int>(255 * 0.75f + 32 + 0.5f), 2))
        << p.r << " " << p.g << " " << p.b << " texel " << texelR << " " << texelG;
}

// The mask multiplies by its alpha: the rim goes black, the inside keeps
// the noise. Outside its corner the monitor leaves the frame alone.
TEST_F(MonitorTest, ScreenMaskDarkensTheRimAndTheRestOfTheFrameStays) {
    Build(std::string(kPalette) + Monitor({"#"}, "  noisecolor opaque\n"));
    Fill(0, 0, 200);
    Frame(0);
    CFrame f = ReadTestFrame();
    for (auto p : {std::make_pair(1, 1), std::make_pair(254, 1), std::make_pair(1, 254), std::make_pair(254, 254),
                   std::make_pair(128, 0)})
        EXPECT_TRUE(Near(f.At(p.first, 224 + p.second), 0, 0, 0, 1)) << p.first << "," << p.second;
    EXPECT_EQ(f.At(128, 224 + 128).b, 128);
    for (auto p : {std::make_pair(300, 100), std::make_pair(300, 400), std::make_pair(100, 200)})
        EXPECT_TRUE(Near(f.At(p.first, p.second), 0, 0, 200, 1)) << p.first << "," << p.second;
}

// The published texture is the terminal's picture, bottom row first.
TEST_F(MonitorTest, PublishedTextureHoldsTheTerminal) {
    Build(std::string(kPalette) + Monitor({"###", "#"}, "  noisecolor opaque\n"));
    auto* texture = ObjectAt<CTexture>("mon");
    ASSERT_NE(texture, nullptr);
    Frame(0.25f);
    CFrame f = ReadTestFrame();
    std::vector<uint8_t> texels(256 * 256 * 4);
    device->BindTexture(0, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    device->ResetState();
    int worst = 0;
    for (int row = 0; row < 256; ++row)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* t = &texels[(row * 256 + x) * 4];
            CRGBA p = f.At(x, 479 - row);
            worst = std::max({worst, std::abs(t[0] - p.r), std::abs(t[1] - p.g), std::abs(t[2] - p.b)});
        }
    EXPECT_EQ(worst, 0);
    EXPECT_EQ(texture->minFilter, GL_NEAREST);
    EXPECT_EQ(texture->magFilter, GL_NEAREST);
}

// The typing sample, mixed by the real mixer: audible for the letters
// "A", "B", "C", muted before the first letter, after the space and once
// the whole text stands.
class MonitorSoundTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        Sound::Init(44100, 32, false);
    }
    void TearDown() override {
        MonitorTest::TearDown();
        Sound::Shutdown();
    }
    // Largest sample of a fifth of a second of the mix (the sample's length,
    // so every click of the loop is in it).
    static int Loudness() {
        std::vector<int16_t> out(8820 * 2);
        EXPECT_TRUE(Sound::MixFrames(out.data(), 8820));
        int peak = 0;
        for (int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak;
    }
};

TEST_F(MonitorSoundTest, TheLoopSoundsWhileLettersOtherThanSpacesAreTyped) {
    Build(Monitor({"AB C", "D"}, "  timeperletter 0.1\n  writersound \"data/sound/typing.wav\"\n"));
    struct CCase {
        float t;
        bool audible;
        const char* why;
    };
    const CCase cases[] = {{0.05f, false, "nothing typed"}, {0.15f, true, "A typed"},   {0.25f, true, "B typed"},
                           {0.35f, false, "space typed"},    {0.45f, true, "C typed"},   {0.55f, false, "all typed"},
                           {3.0f, false, "long after"},      {0.15f, true, "seek back"}, {0.35f, false, "space"}};
    for (const CCase& c : cases) {
        Frame(c.t);
        int loud = Loudness();
        if (c.audible) EXPECT_GT(loud, 3000) << c.why;
        else EXPECT_EQ(loud, 0) << c.why;
    }
}

class MonitorBareTest : public CEffectShowTest {
protected:
    MonitorBareTest() : CEffectShowTest(kBareShow) {}
};

// Without noise, mask or sample the monitor logs each missing file, still
// publishes its texture and renders a black terminal holding only its text,
// typed in the player's built-in small font.
TEST_F(MonitorBareTest, MissingFilesAreLoggedAndTheTerminalShowsOnlyItsText) {
    CCaptureSink sink;
    Build(Monitor({"###"}, "  writersound \"data/sound/none.wav\"\n"));
    for (const char* file : {"data/textures/noise.tga", "data/textures/screen5.tga"})
        EXPECT_TRUE(sink.Contains(std::string("[MONITOR] Couldn't load '") + file + "' (monitor 'mon')")) << sink.Text();
    EXPECT_TRUE(sink.Contains("The show has no 'data/textures/smallfont.tga': using the player's built-in copy"))
        << sink.Text();
    EXPECT_TRUE(sink.Contains("[MONITOR] Couldn't load the writer sound 'data/sound/none.wav'")) << sink.Text();
    ASSERT_NE(PointerAt("mon"), nullptr);
    Fill(90, 90, 90);
    Frame(1);
    CFrame f = ReadTestFrame();
    int lit = 0, black = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            if (Near(f.At(x, 224 + y), 0, 0, 0, 0)) ++black;
            else ++lit;
        }
    EXPECT_GT(lit, 0) << "the typed text";
    EXPECT_GT(black, 256 * 256 * 9 / 10) << "no noise, no mask: the rest is black";
    EXPECT_TRUE(Near(f.At(400, 100), 90, 90, 90, 1));
}

} // namespace
