// test_effect_capture.cpp - the effects test show run by the real programs:
// captured by the player, each texture, shader and post-processing effect is
// on screen at the time the show's script gives it (the same frames in a
// window bigger than the frame); the player's check finds nothing; vorntool
// builds the tree without a display.
#include <vorn/func/image.h>

#include "support/captured_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kShow = TEST_SOURCE_DIR "/tests/shows/effects";
const int kFps = 4;

class EffectCaptureTest : public ::testing::Test {
protected:
    // Captures the show into folder (windowed, or full screen); returns the
    // player's status and its log.
    static int Capture(const std::string& folder, bool windowed, std::string& logText) {
        std::string command = "cd '" + kShow + "' && '" TIDEWATER_BIN "' " + (windowed ? "-windowed " : "") +
                              "-capture '" + folder + "' -fps " + std::to_string(kFps) + " -to 8 -log '" + folder +
                              ".log' > /dev/null 2>&1";
        int status = system(command.c_str());
        std::ifstream log(folder + ".log");
        std::stringstream text;
        text << log.rdbuf();
        logText = text.str();
        return status;
    }
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tidewater_effects_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_folder = pattern;
        s_status = Capture(s_folder + "/windowed", true, s_log);
    }
    static void TearDownTestSuite() {
        std::string command = "rm -rf '" + s_folder + "'";
        if (!s_folder.empty() && system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", s_folder.c_str());
    }
    void SetUp() override { ASSERT_EQ(s_status, 0) << "the player failed; its log:\n" << s_log; }

    // The frame that shows the given time.
    CCapturedFrame FrameAt(float seconds) {
        char name[64];
        snprintf(name, sizeof name, "/windowed/frame_%06d.tga", static_cast<int>(seconds * kFps + 0.5f));
        CCapturedFrame frame;
        EXPECT_TRUE(frame.Load(s_folder + name)) << name;
        return frame;
    }

    static std::string s_folder;
    static std::string s_log;
    static int s_status;
};

std::string EffectCaptureTest::s_folder;
std::string EffectCaptureTest::s_log;
int EffectCaptureTest::s_status = -1;

// 0-2 s: a texture, a gitstexture and a cube map through pictures, and a
// panel fading in with the slot's amount.
TEST_F(EffectCaptureTest, PicturesOfTheTextureEffectsAtOneSecond) {
    CCapturedFrame f = FrameAt(1.0f);
    CPixel bands = f.At(42, 58); // texel row 4 of the bands: yellow fading to (255, 255, 127)
    EXPECT_TRUE(bands.r > 230 && bands.g > 230 && bands.b > 90 && bands.b < 160) << Describe(bands);
    CPixel cyan = f.At(42, 122); // texel row 20: the white-to-cyan band at (127, 255, 255)
    EXPECT_TRUE(cyan.r > 90 && cyan.r < 170 && cyan.g > 230 && cyan.b > 230) << Describe(cyan);
    CPixel gradient = f.At(250, 70);
    EXPECT_FALSE(Near(gradient, 0, 0, 77, 10)) << Describe(gradient);
    EXPECT_TRUE(Near(f.At(142, 226), 255, 0, 0, 2)) << Describe(f.At(142, 226)); // +X of the cube map
    EXPECT_TRUE(Near(f.At(66, 302), 0, 255, 0, 2)) << Describe(f.At(66, 302));   // +Y
    // Half way: white at 50 % over navy (0, 0, 77).
    EXPECT_TRUE(Near(f.At(300, 250), 128, 128, 166, 3)) << Describe(f.At(300, 250));
    CPixel start = FrameAt(0.0f).At(300, 250);
    EXPECT_TRUE(Near(start, 0, 0, 77, 2)) << Describe(start);
}

// 2-4 s: the generated cube map's children are in the frame's corner and in
// the cube map a picture shows; the rest of the frame keeps the slot's clear.
TEST_F(EffectCaptureTest, GeneratedCubeMapAtThreeSeconds) {
    CCapturedFrame f = FrameAt(3.0f);
    EXPECT_TRUE(Near(f.At(50, 50), 128, 128, 128, 2)) << Describe(f.At(50, 50));
    EXPECT_TRUE(Near(f.At(600, 300), 179, 204, 255, 2)) << Describe(f.At(600, 300));
    EXPECT_TRUE(Near(f.At(580, 60), 128, 128, 128, 2)) << Describe(f.At(580, 60));
}

// 4-6 s: bloom, its factor scaled by the slot's amount: no glow at the
// start, a glow round the spot later.
TEST_F(EffectCaptureTest, BloomAtFiveSeconds) {
    EXPECT_TRUE(Near(FrameAt(4.0f).At(350, 240), 0, 0, 0, 1)) << Describe(FrameAt(4.0f).At(350, 240));
    CCapturedFrame f = FrameAt(5.0f);
    EXPECT_GT(f.At(350, 240).g, 10);
    EXPECT_TRUE(Near(f.At(320, 240), 255, 255, 255, 2));
    EXPECT_TRUE(Near(f.At(50, 50), 0, 0, 0, 1)) << Describe(f.At(50, 50));
}

// 6-8 s: motion blur behind a square that jumps every quarter second.
TEST_F(EffectCaptureTest, MotionBlurTrailAtSixAndAHalfSeconds) {
    CCapturedFrame f = FrameAt(6.5f);
    EXPECT_TRUE(Near(f.At(280, 220), 255, 255, 255, 3)) << Describe(f.At(280, 220));
    EXPECT_TRUE(Near(f.At(200, 220), 204, 204, 204, 3)) << Describe(f.At(200, 220));
    EXPECT_TRUE(Near(f.At(120, 220), 163, 163, 163, 3)) << Describe(f.At(120, 220));
}

// Full screen on a display without a 640 x 480 mode the window is the
// desktop's size and the frame is scaled into it: the effects that copy the
// frame (bloom, motion blur, the generated cube map's corner) still work on
// the 640 x 480 frame, so every captured frame is the windowed one.
TEST_F(EffectCaptureTest, EveryFrameIsTheSameWhenTheWindowIsBigger) {
    std::string log;
    ASSERT_EQ(Capture(s_folder + "/fullscreen", false, log), 0) << log;
    if (log.find("showing the frame scaled on the desktop") == std::string::npos)
        GTEST_SKIP() << "the display has a 640 x 480 mode: the window is not bigger";
    int worst = 0;
    for (int frame = 0; frame < 8 * kFps; ++frame) {
        char name[64];
        snprintf(name, sizeof name, "/frame_%06d.tga", frame);
        CCapturedFrame windowed, fullscreen;
        ASSERT_TRUE(windowed.Load(s_folder + "/windowed" + name)) << name;
        ASSERT_TRUE(fullscreen.Load(s_folder + "/fullscreen" + name)) << name;
        for (int y = 0; y < 480; y += 2)
            for (int x = 0; x < 640; x += 2) {
                CPixel a = windowed.At(x, y), b = fullscreen.At(x, y);
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
    }
    EXPECT_LE(worst, 1);
}

// The player's check of the show finds nothing: every key of every effect
// was read and every asset loaded.
TEST_F(EffectCaptureTest, PlayerCheckOfTheShowIsClean) {
    std::string command = "cd '" + kShow + "' && '" TIDEWATER_BIN "' -windowed -check > '" + s_folder + "/check.log' 2>&1";
    int status = system(command.c_str());
    std::ifstream log(s_folder + "/check.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
}

// Tools build the same effect tree without any display: the effects load
// no GL resources then, and the resources still come out passive.
TEST_F(EffectCaptureTest, ToolBuildsTheTreeWithoutADisplay) {
    std::string command = "cd '" + kShow + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" VORNTOOL_BIN
                          "' timeline data/script.txt > '" + s_folder + "/timeline.txt' 2> /dev/null";
    int status = system(command.c_str());
    std::ifstream out(s_folder + "/timeline.txt");
    std::stringstream text;
    text << out.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    for (const char* line : {"texture \"bands\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
                             "gitstexture \"gradient\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
                             "cubemap \"sky\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
                             "shader \"tint\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
                             "generatedcubemap \"env\" prio 100 start 0.000 end end", "bloom \"\"",
                             "motionblur \"blur\""})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << "\n" << text.str();
}

TEST_F(EffectCaptureTest, ShaderResourcesCompiledCleanly) {
    for (const char* file : {"tint", "bloom", "bloom_pre"}) {
        std::string line = std::string("[OPENGL] Compiling shader 'data/shaders/") + file + ".glsl'... ok";
        EXPECT_NE(s_log.find(line), std::string::npos) << line << "\n" << s_log;
    }
}

} // namespace
