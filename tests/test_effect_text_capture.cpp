// test_effect_text_capture.cpp - the text show captured by the real player:
// each text and path effect is on screen at the time the show's script gives
// it. The show's -check and vorntool runs are in test_show_checks.cpp.
#include "support/captured_frame.h"
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace PlayerRun;

namespace {

const std::string kShow = TEST_SOURCE_DIR "/tests/shows/text";
const int kFps = 4;
const float kLength = 19;

class TextCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_scratch.reset(new CScratchFolder("text"));
        CCapture capture;
        capture.show = kShow;
        capture.frames = *s_scratch / "frames";
        capture.fps = kFps;
        capture.to = kLength;
        s_run = RunCapture(capture);
    }
    static void TearDownTestSuite() { s_scratch.reset(); }
    void SetUp() override { ASSERT_TRUE(s_run.Succeeded()) << "the player failed: " << s_run; }

    // The frame that shows the given time.
    CCapturedFrame FrameAt(float seconds) {
        std::string path = FramePath(*s_scratch / "frames", PlayerRun::FrameAt(seconds, kFps));
        CCapturedFrame frame;
        EXPECT_TRUE(frame.Load(path)) << path;
        return frame;
    }

    static std::unique_ptr<CScratchFolder> s_scratch;
    static CProgramRun s_run;
};

std::unique_ptr<CScratchFolder> TextCaptureTest::s_scratch;
CProgramRun TextCaptureTest::s_run;

// Whether the terminal letter cell i of the line at y (terminal space) has
// ink, in the frame's lower-left corner or in the picture of the published
// texture at (340, 104). The picture blends by the texture's alpha, which the
// noise lowered to 0.84 over the letters: its ink is darker (about 175).
bool TerminalInk(const CCapturedFrame& f, int i, int y) { return f.Ink(15 + 6 * i, 224 + y, 5, 8, 200); }
bool PictureInk(const CCapturedFrame& f, int i, int y) { return f.Ink(340 + 15 + 6 * i, 104 + y, 5, 8, 120); }

// 0-4 s: the monitor types "VORN TERMINAL", "> READY", "> TYPING TEST",
// "> 0123456789" at 0.08 s a letter.
TEST_F(TextCaptureTest, MonitorTypesItsLinesAndPublishesTheTerminal) {
    CCapturedFrame start = FrameAt(0);
    for (int y = 0; y < 220; y += 10) EXPECT_FALSE(TerminalInk(start, 0, y)) << y;

    // At 1 s twelve letters: "VORN TERMINA" on the newest line; cell 4 is
    // the space.
    CCapturedFrame f = FrameAt(1);
    for (int i = 0; i < 14; ++i) {
        bool letter = i < 12 && i != 4;
        EXPECT_EQ(TerminalInk(f, i, 210), letter) << "cell " << i;
        EXPECT_EQ(PictureInk(f, i, 210), letter) << "picture cell " << i;
    }
    EXPECT_FALSE(TerminalInk(f, 0, 200));

    // At 3.75 s the whole text: four lines, the newest at y = 210.
    CCapturedFrame end = FrameAt(3.75f);
    const int lengths[4] = {13, 7, 13, 12};
    for (int k = 0; k < 4; ++k) {
        int y = 180 + 10 * k;
        EXPECT_TRUE(TerminalInk(end, lengths[k] - 1, y)) << "line " << k;
        EXPECT_FALSE(TerminalInk(end, lengths[k], y)) << "line " << k;
        EXPECT_TRUE(PictureInk(end, lengths[k] - 1, y)) << "picture line " << k;
    }
    EXPECT_FALSE(TerminalInk(end, 0, 170));
}

// Pixels of the frame that pass the test.
template <class F>
int Count(const CCapturedFrame& f, F test) {
    int n = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) n += test(f.At(x, y));
    return n;
}
bool Yellow(const CPixel& p) { return p.r > 200 && p.g > 200 && p.b < 80; }
bool Red(const CPixel& p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool Cyan(const CPixel& p) { return p.r < 60 && p.g > 150 && p.b > 150; }
bool Grey(const CPixel& p) { return p.r > 20 && std::abs(p.r - p.g) < 8 && std::abs(p.g - p.b) < 8; }
bool Orange(const CPixel& p) { return p.r > 60 && p.g > 0.3f * p.r && p.g < 0.7f * p.r && p.b < 40; }
bool Lit(const CPixel& p) { return std::max({p.r, p.g, p.b}) > 10; }

// 4-6 s: the grid through the scene's camera: the line x = 0 runs up the
// middle of the frame, the line z = 0 across it at about y = 285, both at
// 0.5 grey; the other lines at 0.15.
TEST_F(TextCaptureTest, GridThroughTheSceneCameraAtFiveSeconds) {
    CCapturedFrame f = FrameAt(5);
    int middle = 0, across = 0;
    for (int x = 317; x <= 323; ++x) middle = std::max(middle, f.At(x, 400).g);
    for (int y = 280; y <= 292; ++y) across = std::max(across, f.At(100, y).g);
    EXPECT_NEAR(middle, 128, 3);
    EXPECT_NEAR(across, 128, 3);
    EXPECT_GT(Count(f, [](const CPixel& p) { return p.g >= 35 && p.g <= 41; }), 5000);
    EXPECT_EQ(Count(FrameAt(4.0f - 0.25f), [](const CPixel& p) { return p.g >= 35 && p.g <= 41 && p.r == p.g; }), 0);
}

// 6-10 s: the greets in yellow: while "HELLO" is typed (0-2.5 s into the
// slot) the cyan ring rides the cursor and red beams print; afterwards the
// letters stay, ring and beams are gone.
TEST_F(TextCaptureTest, GreetsTypeUnderTheRingBetweenSixAndTenSeconds) {
    CCapturedFrame typing = FrameAt(7.5f);
    EXPECT_GT(Count(typing, Yellow), 1000);
    EXPECT_GT(Count(typing, Cyan), 500);
    EXPECT_GT(Count(typing, Red), 50);
    CCapturedFrame typed = FrameAt(9);
    EXPECT_GT(Count(typed, Yellow), 1000);
    EXPECT_EQ(Count(typed, Cyan), 0);
    EXPECT_EQ(Count(typed, Red), 0);
}

// 10-12 s: the lattice in cyan, and its white copy with travelers (faint
// grey glow) moving along "Bend".
TEST_F(TextCaptureTest, LineMeshesBetweenTenAndTwelveSeconds) {
    CCapturedFrame f = FrameAt(11);
    EXPECT_GT(Count(f, Cyan), 500);
    EXPECT_GT(Count(f, Grey), 100);
}

// 12-15 s: the crack along "Bend" in orange, dark at the slot's start and
// brightening towards its end.
TEST_F(TextCaptureTest, CracklePathBrightensBetweenTwelveAndFifteenSeconds) {
    EXPECT_EQ(Count(FrameAt(12), Orange), 0);
    int middle = Count(FrameAt(13.5f), Orange), late = Count(FrameAt(14.75f), Orange);
    EXPECT_GT(middle, 50);
    EXPECT_GT(late, middle);
}

// 15-19 s: the road in grey with orange outlines; boxes about to break in
// red; by 18.5 s its first segments have fallen away.
TEST_F(TextCaptureTest, RoadFallsApartBetweenFifteenAndNineteenSeconds) {
    CCapturedFrame start = FrameAt(15), late = FrameAt(18.5f);
    EXPECT_GT(Count(start, Red), 100);
    int whole = Count(start, Lit), rest = Count(late, Lit);
    EXPECT_GT(rest, 0);
    EXPECT_LT(rest, whole * 8 / 10);
}

} // namespace
