// test_effect_particles_capture.cpp - the particles test show captured by
// the real player: each particle effect lights its own part of the frame at
// the time the script gives it and nothing else; a second capture is the
// same to the byte (the one random sequence starts afresh in every run). The
// show's -check and vorntool runs are in test_show_checks.cpp.
#include "support/captured_frame.h"
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace PlayerRun;

namespace {

const std::string kShow = TEST_SOURCE_DIR "/tests/shows/particles";
const int kFps = 4;
const int kSeconds = 6;

// What lies inside and outside a box of the frame: lit pixels (a channel
// above 30), the mean colour of the lit ones, and anything at all outside.
struct CLight {
    int inside = 0;
    int strayOutside = 0; // pixels above 1 outside the box
    double mean[3] = {0, 0, 0};
};

CLight Measure(const CCapturedFrame& shot, int x0, int y0, int x1, int y1) {
    CLight light;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            CPixel pixel = shot.At(x, y);
            const int p[3] = {pixel.r, pixel.g, pixel.b};
            int top = std::max({p[0], p[1], p[2]});
            bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            if (!in) {
                light.strayOutside += top > 1;
            } else if (top > 30) {
                ++light.inside;
                for (int i = 0; i < 3; ++i) light.mean[i] += p[i];
            }
        }
    for (double& m : light.mean) m /= light.inside > 0 ? light.inside : 1;
    return light;
}

class ParticlesCaptureTest : public ::testing::Test {
protected:
    static CProgramRun Capture(const std::string& name) {
        CCapture capture;
        capture.show = kShow;
        capture.frames = *s_scratch / name;
        capture.fps = kFps;
        capture.to = kSeconds;
        return RunCapture(capture);
    }
    static void SetUpTestSuite() {
        s_scratch.reset(new CScratchFolder("particles"));
        s_run = Capture("first");
    }
    static void TearDownTestSuite() { s_scratch.reset(); }
    void SetUp() override { ASSERT_TRUE(s_run.Succeeded()) << "the player failed: " << s_run; }

    CCapturedFrame At(float seconds, const std::string& run = "first") {
        CCapturedFrame shot;
        EXPECT_TRUE(shot.Load(FramePath(*s_scratch / run, FrameAt(seconds, kFps)))) << seconds;
        return shot;
    }

    static std::unique_ptr<CScratchFolder> s_scratch;
    static CProgramRun s_run;
};

std::unique_ptr<CScratchFolder> ParticlesCaptureTest::s_scratch;
CProgramRun ParticlesCaptureTest::s_run;

// The emission clock starts with the first frame: nothing at 0 or 0.25 s.
TEST_F(ParticlesCaptureTest, TheFirstFramesAreEmpty) {
    for (float t : {0.0f, 0.25f}) {
        CLight light = Measure(At(t), 0, 0, 0, 0);
        EXPECT_EQ(light.strayOutside, 0) << t;
    }
    EXPECT_GT(Measure(At(0.5f), 60, 180, 300, 420).inside, 10);
}

// Each slot lights its own box in its own colour and nothing else.
TEST_F(ParticlesCaptureTest, EachEffectLightsItsPartOfTheFrameInItsColour) {
    struct CSlot {
        const char* name;
        float t;
        int x0, y0, x1, y1;
        int hue; // the channel that dominates
        int weak; // the channel it dominates
    };
    const CSlot slots[] = {
        {"fountain", 1.5f, 60, 180, 300, 420, 0, 2},
        {"fountain", 1.75f, 60, 180, 300, 420, 0, 2},
        {"dots", 3.0f, 310, 90, 570, 340, 2, 0},
        {"dots", 3.5f, 310, 90, 570, 340, 2, 0},
        {"sparks", 5.0f, 190, 200, 450, 340, 0, 1},
        {"sparks", 5.5f, 190, 150, 450, 340, 0, 1},
    };
    for (const CSlot& s : slots) {
        CLight light = Measure(At(s.t), s.x0, s.y0, s.x1, s.y1);
        EXPECT_GT(light.inside, 150) << s.name << " at " << s.t;
        EXPECT_EQ(light.strayOutside, 0) << s.name << " at " << s.t;
        EXPECT_GT(light.mean[s.hue], 1.5 * light.mean[s.weak])
            << s.name << " at " << s.t << ": " << light.mean[0] << " " << light.mean[1] << " " << light.mean[2];
    }
}

// Every random pattern follows from the one fixed sequence: a second run of
// the player captures the same frames to the byte.
TEST_F(ParticlesCaptureTest, ASecondCaptureIsTheSame) {
    CProgramRun second = Capture("second");
    ASSERT_TRUE(second.Succeeded()) << second;
    for (int frame = 0; frame < kSeconds * kFps; ++frame) {
        CCapturedFrame a, b;
        ASSERT_TRUE(a.Load(FramePath(*s_scratch / "first", frame)));
        ASSERT_TRUE(b.Load(FramePath(*s_scratch / "second", frame)));
        EXPECT_TRUE(a.Data() == b.Data()) << "frame " << frame;
    }
}

} // namespace
