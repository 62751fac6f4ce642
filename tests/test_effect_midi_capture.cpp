// test_effect_midi_capture.cpp - the MIDI test show run by the real player
// in capture mode (4 frames a second, 0-8 s): the metaballs apart at the
// start and merged at 2 s, the MIDI cubes in one row before their notes and
// kicked up with coloured tops after them, and the panel whose alpha follows
// the midisync effect showing the latest note's number. The show's -check
// and vorntool runs are in test_show_checks.cpp.
#include "support/captured_frame.h"
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace PlayerRun;

namespace {

const std::string kShow = TEST_SOURCE_DIR "/tests/shows/midi";
const int kFps = 4;
const double kNoteSpacing = 567 * 0.0008825; // show.mid: a note every 567 ticks from 567

class MidiCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_scratch.reset(new CScratchFolder("midi"));
        CCapture capture;
        capture.show = kShow;
        capture.frames = *s_scratch / "frames";
        capture.fps = kFps;
        capture.to = 8;
        s_run = RunCapture(capture);
    }
    static void TearDownTestSuite() { s_scratch.reset(); }
    void SetUp() override { ASSERT_TRUE(s_run.Succeeded()) << "the player failed: " << s_run; }

    CCapturedFrame FrameAt(float seconds) {
        std::string path = FramePath(*s_scratch / "frames", PlayerRun::FrameAt(seconds, kFps));
        CCapturedFrame frame;
        EXPECT_TRUE(frame.Load(path)) << path;
        return frame;
    }

    static std::unique_ptr<CScratchFolder> s_scratch;
    static CProgramRun s_run;
};

std::unique_ptr<CScratchFolder> MidiCaptureTest::s_scratch;
CProgramRun MidiCaptureTest::s_run;

// Red shading over navy (0, 0, 77).
bool Ball(const CPixel& p) { return p.r > 60 && p.b < 60; }

// 0-4 s: the camera looks at the origin, where Ball0 and Ball1 meet on the
// centre row. At 0.25 s they are 2.8 units either side (about 86 pixels):
// apart, with navy between them; at 2 s all three are one blob.
TEST_F(MidiCaptureTest, MetaBallsApartAtTheStartAndMergedAtTwoSeconds) {
    CCapturedFrame apart = FrameAt(0.25f);
    EXPECT_TRUE(Ball(apart.At(234, 240))) << Describe(apart.At(234, 240));
    EXPECT_TRUE(Ball(apart.At(406, 240))) << Describe(apart.At(406, 240));
    EXPECT_FALSE(Ball(apart.At(320, 240))) << Describe(apart.At(320, 240));
    EXPECT_NEAR(apart.At(320, 240).b, 77, 2);
    CCapturedFrame merged = FrameAt(2.0f);
    for (int x = 250; x <= 390; ++x) EXPECT_TRUE(Ball(merged.At(x, 240))) << x << ": " << Describe(merged.At(x, 240));
    // Outside the blob the background stays.
    EXPECT_NEAR(merged.At(320, 60).b, 77, 2);
}

// The covered pixels of a cubes frame (black background), below the panel.
struct CCubePixels {
    int top = 480, bottom = -1; // rows of the unkicked row of cubes
    int high = 0;               // pixels above that row
    int coloured = 0;           // pixels of a saturated lid colour
};

CCubePixels Survey(const CCapturedFrame& f, int rowTop) {
    CCubePixels s;
    for (int y = 40; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            CPixel p = f.At(x, y);
            if (p.r + p.g + p.b <= 6) continue;
            if (y >= rowTop) {
                s.top = std::min(s.top, y);
                s.bottom = std::max(s.bottom, y);
            } else {
                ++s.high;
            }
            int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
            s.coloured += hi > 200 && lo < 40;
        }
    return s;
}

// 4-8 s: the cubes group's local time starts at 0 at 4 s; the cube of note
// k (from 1) jumps at 4 + 0.5004 k s. Before the first note every cube is
// grey and in one row; later, kicked cubes stand well above it with tops
// coloured from the list, more of them as time goes on.
TEST_F(MidiCaptureTest, CubesJumpOnTheirNotes) {
    CCubePixels before = Survey(FrameAt(4.25f), 40);
    ASSERT_GE(before.bottom, 0) << "no cubes";
    EXPECT_LT(before.bottom - before.top, 30) << before.top << ".." << before.bottom;
    EXPECT_EQ(before.coloured, 0);
    int rowTop = before.top - 5;
    CCubePixels some = Survey(FrameAt(6.5f), rowTop); // 4 notes passed
    CCubePixels more = Survey(FrameAt(7.75f), rowTop); // 7 notes passed
    EXPECT_GT(some.high, 50);
    EXPECT_GT(more.high, some.high + 30);
    EXPECT_GT(some.coloured, 8);
    EXPECT_GT(more.coloured, some.coloured);
}

// The panel's red over navy or black is the number of the latest note
// reached (the first note's before any).
TEST_F(MidiCaptureTest, PanelFollowsTheLatestNote) {
    for (float t : {0.25f, 1.25f, 3.0f, 6.0f, 7.5f}) {
        int reached = static_cast<int>(t / kNoteSpacing); // notes before t
        int note = 48 + 2 * std::max(0, std::min(reached, 12) - 1);
        CPixel p = FrameAt(t).At(30, 14);
        EXPECT_NEAR(p.r, note, 2) << t << ": " << Describe(p);
    }
}

TEST_F(MidiCaptureTest, LogShowsTheAssetsLoaded) {
    for (const char* line : {"[OPENGL] Compiling shader 'data/shaders/meta3d.glsl'... ok",
                             "[SCENE] 'data/scenes/midi.lws' Loaded", "[MIDI] 0.500377 48\n", "[MIDI] 6.004530 70\n"})
        EXPECT_NE(s_run.log.find(line), std::string::npos) << line << "\n" << LastLines(s_run.log);
    EXPECT_EQ(s_run.log.find("[MIDI] '"), std::string::npos) << "the show's MIDI file gave a warning";
}

} // namespace
