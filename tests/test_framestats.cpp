// test_framestats.cpp - frame statistics and the player's show clocks.
#include "player/framestats.h"
#include "timeline/showclocks.h"
#include "support/capture_sink.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameStats, AverageRateAndPercentile) {
    CFrameStats stats;
    EXPECT_EQ(stats.GetFrames(), 0);
    EXPECT_EQ(stats.GetPercentileMs(99), 0);
    // 990 frames of 10 ms and 10 slow frames of 100 ms.
    for (int i = 0; i < 990; ++i) stats.AddFrame(0.010);
    for (int i = 0; i < 10; ++i) stats.AddFrame(0.100);
    EXPECT_EQ(stats.GetFrames(), 1000);
    // Average of 990 × 10 ms plus 10 × 100 ms over 1000 frames is 10,900 / 1000 = 10.9 ms, so the
    // rate is 1000 / 10.9 frames a second.
    EXPECT_NEAR(stats.GetAverageMs(), 10.9, 1e-6);
    EXPECT_NEAR(stats.GetFramesPerSecond(), 1000 / 10.9, 1e-6);
    // Rank 990 of 1000 is still a fast frame; one more slow frame moves it.
    EXPECT_NEAR(stats.GetPercentileMs(99), 10, 1e-4);
    stats.AddFrame(0.100);
    EXPECT_NEAR(stats.GetPercentileMs(99), 100, 1e-4);
    EXPECT_NEAR(stats.GetPercentileMs(100), 100, 1e-4);
}

TEST(FrameStats, GrowsPastManyFramesAndLogsOneLine) {
    CFrameStats stats;
    for (int i = 0; i < 100000; ++i) stats.AddFrame((i % 100) / 1000.0);
    EXPECT_EQ(stats.GetFrames(), 100000);
    // Durations cycle through 0 to 99 ms, 1000 frames each, so the average is 49.5 ms and rank
    // 99,000 is the last 98 ms frame.
    EXPECT_NEAR(stats.GetPercentileMs(99), 98, 1e-3);
    CCaptureSink sink;
    stats.Log();
    EXPECT_TRUE(sink.Contains("[STATS] 100000 frames drawn, average 49.50 ms, 99th percentile 98.00 ms"))
        << sink.Text();
}

TEST(FrameStats, FramesAfterTheShowsEndAreCountedApart) {
    CFrameStats stats;
    // 10 s of show at 20 ms a frame, then 5 s of nearly empty frames.
    for (int i = 0; i < 500; ++i) stats.AddShowFrame(0.020, i * 0.02, 10.0);
    // These frames start at show time 10.0, equal to the end, and the test expects all of them to
    // be counted apart.
    for (int i = 0; i < 1000; ++i) stats.AddShowFrame(0.005, 10.0 + i * 0.005, 10.0);
    EXPECT_EQ(stats.GetFrames(), 500);
    EXPECT_EQ(stats.GetFramesAfterEnd(), 1000);
    EXPECT_NEAR(stats.GetAverageMs(), 20, 1e-4);
    EXPECT_NEAR(stats.GetFramesPerSecond(), 50, 1e-3) << "the empty frames must not raise the rate";
    CCaptureSink sink;
    stats.Log();
    EXPECT_TRUE(sink.Contains("[STATS] 500 frames drawn, average 20.00 ms")) << sink.Text();
    // The logged range runs to the last counted frame, 499 × 0.02 = 9.98 s.
    EXPECT_TRUE(sink.Contains("show time 0.00 to 9.98 s; 1000 frames after the show's end at 10.00 s not counted"))
        << sink.Text();
    // Without an end every frame counts.
    CFrameStats open;
    // An end of -1 means the show has no end.
    for (int i = 0; i < 10; ++i) open.AddShowFrame(0.010, 100.0 + i, -1);
    EXPECT_EQ(open.GetFrames(), 10);
    EXPECT_EQ(open.GetFramesAfterEnd(), 0);
}

TEST(ShowClocks, FixedStepShowsFromPlusFrameOverRate) {
    CFixedStepClock clock(2.0, 30);
    clock.Start();
    EXPECT_EQ(clock.GetTimeMs(), 2000);
    clock.NextFrame();
    // 2000 ms plus one frame of 1000 / 30 ms gives 2033.33, reported as 2033.
    EXPECT_EQ(clock.GetTimeMs(), 2033);
    for (int i = 1; i < 30; ++i) clock.NextFrame();
    EXPECT_EQ(clock.GetTimeMs(), 3000);
    // The fixed-step clock takes its time from the frame count alone, so a seek leaves both the
    // time and the frame unchanged.
    clock.SetTimeMs(99999);
    EXPECT_EQ(clock.GetTimeMs(), 3000) << "seeking must not move the capture clock";
    EXPECT_EQ(clock.GetFrame(), 30);
}

TEST(ShowClocks, SeekingClockStartsThenSeeks) {
    // A clock that records what it was asked.
    struct CRecording : public CShowClock {
        void Start() override { started = true; }
        int GetTimeMs() override { return ms; }
        void SetTimeMs(int t) override {
            EXPECT_TRUE(started) << "seek before start";
            ms = t;
        }
        int GetLengthMs() override { return 1234; }
        bool started = false;
        int ms = 0;
    } recording;
    // The wrapper delegates to the recording clock and seeks it to 30000 ms on Start; the
    // SetTimeMs override checks that Start came first.
    CSeekingClock clock(recording, 30000);
    EXPECT_EQ(clock.GetTimeMs(), 0);
    clock.Start();
    EXPECT_EQ(clock.GetTimeMs(), 30000);
    // The length is passed straight through from the recording clock.
    EXPECT_EQ(clock.GetLengthMs(), 1234);
}

} // namespace
