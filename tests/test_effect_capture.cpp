// test_effect_capture.cpp - the effects test show captured by the real
// player: each texture, shader and post-processing effect is on screen at
// the time the show's script gives it (the same frames in a window bigger
// than the frame). The show's -check and vorntool runs are in
// test_show_checks.cpp.
#include "support/captured_frame.h"
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace PlayerRun;

namespace {

const std::string kShow = TEST_SOURCE_DIR "/tests/shows/effects";
const int kFps = 4;

class EffectCaptureTest : public ::testing::Test {
protected:
    // Captures the show 0-8 s into the scratch folder (windowed, or full screen).
    static CProgramRun Capture(const std::string& name, bool windowed) {
        CCapture capture;
        capture.show = kShow;
        capture.frames = *s_scratch / name;
        capture.fps = kFps;
        capture.to = 8;
        capture.windowed = windowed;
        return RunCapture(capture);
    }
    static void SetUpTestSuite() {
        s_scratch.reset(new CScratchFolder("effects"));
        s_run = Capture("windowed", true);
    }
    static void TearDownTestSuite() { s_scratch.reset(); }
    void SetUp() override { ASSERT_TRUE(s_run.Succeeded()) << "the player failed: " << s_run; }

    // The frame that shows the given time.
    CCapturedFrame FrameAt(float seconds) {
        std::string path = FramePath(*s_scratch / "windowed", PlayerRun::FrameAt(seconds, kFps));
        CCapturedFrame frame;
        EXPECT_TRUE(frame.Load(path)) << path;
        return frame;
    }

    static std::unique_ptr<CScratchFolder> s_scratch;
    static CProgramRun s_run;
};

std::unique_ptr<CScratchFolder> EffectCaptureTest::s_scratch;
CProgramRun EffectCaptureTest::s_run;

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
    CProgramRun fullscreen = Capture("fullscreen", false);
    ASSERT_TRUE(fullscreen.Succeeded()) << fullscreen;
    if (fullscreen.log.find("showing the frame scaled on the desktop") == std::string::npos)
        GTEST_SKIP() << "the display has a 640 x 480 mode: the window is not bigger";
    int worst = 0;
    for (int frame = 0; frame < 8 * kFps; ++frame) {
        CCapturedFrame windowed, scaled;
        ASSERT_TRUE(windowed.Load(FramePath(*s_scratch / "windowed", frame))) << frame;
        ASSERT_TRUE(scaled.Load(FramePath(*s_scratch / "fullscreen", frame))) << frame;
        for (int y = 0; y < 480; y += 2)
            for (int x = 0; x < 640; x += 2) {
                CPixel a = windowed.At(x, y), b = scaled.At(x, y);
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
    }
    EXPECT_LE(worst, 1);
}

TEST_F(EffectCaptureTest, ShaderResourcesCompiledCleanly) {
    for (const char* file : {"tint", "bloom", "bloom_pre"}) {
        std::string line = std::string("[OPENGL] Compiling shader 'data/shaders/") + file + ".glsl'... ok";
        EXPECT_NE(s_run.log.find(line), std::string::npos) << line << "\n" << LastLines(s_run.log);
    }
}

} // namespace
