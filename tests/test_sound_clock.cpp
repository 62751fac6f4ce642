// The show clock: the position model on made-up counter readings, then the
// real thing on SDL's dummy audio driver (which consumes a buffer every 23 ms
// on its own thread, in real time), and the counter fall-backs when there is
// no device or no readable soundtrack.
//
// Real-time tolerances, for a loaded 2-core CI machine: the dummy driver may
// be late but never early (it sleeps, then asks for more), so a clock that
// follows it runs at 0.75 .. 1.10 of wall time over a second; a single read
// may lag by up to two device buffers plus scheduling noise (60 ms allowed).
#include "support/capture_sink.h"
#include "support/sound_files.h"

#include "sound/sound.h"
#include "sound/soundclock.h"
#include "player/musicclock.h"

#include <vorn/base/sys.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Counter readings for the model tests: base + ms.
uint64_t At(double ms) {
    return 1000000000ull + uint64_t(ms * double(NVorn::GetFrequency()) / 1000.0);
}

} // namespace

// --- the position model ------------------------------------------------------

TEST(PlaybackClock, OnTheCounterRunsInRealTimeFromStart) {
    CPlaybackClock clock;
    EXPECT_EQ(clock.Read(At(0)), 0.0);
    EXPECT_EQ(clock.Read(At(500)), 0.0) << "not started";
    clock.Seek(300, At(600));
    EXPECT_EQ(clock.Read(At(900)), 300.0) << "a seek before the start holds";
    clock.Start(At(1000));
    EXPECT_NEAR(clock.Read(At(1250)), 550.0, 0.01);
    clock.Seek(10000, At(1300));
    EXPECT_NEAR(clock.Read(At(1300)), 10000.0, 0.01);
    EXPECT_NEAR(clock.Read(At(1400)), 10100.0, 0.01);
    clock.Seek(-50, At(1500));
    EXPECT_EQ(clock.Read(At(1500)), 0.0);
    clock.SetLimit(2000);
    EXPECT_EQ(clock.Read(At(9000)), 2000.0) << "stops at the end";
    clock.Seek(99999, At(9100));
    EXPECT_EQ(clock.Read(At(9100)), 2000.0);
}

TEST(PlaybackClock, FollowingTheDeviceItLagsByTheBufferAndStopsWhenItStalls) {
    const double buffer = 1024 * 1000.0 / 44100; // 23.2 ms per callback
    CPlaybackClock clock;
    clock.SetDeviceDriven(true);
    clock.Start(At(0));
    EXPECT_EQ(clock.Read(At(100)), 0.0) << "nothing handed over yet";
    // Callbacks every buffer from t = 100, each handing over one buffer.
    double previous = 0;
    for (int k = 0; k < 40; ++k) {
        double t = 100 + k * buffer;
        clock.OnMixed(At(t), k * buffer, (k + 1) * buffer, buffer);
        for (double dt : {0.0, 7.0, 15.0, 23.0}) {
            // What is heard at t + dt: the stream from the first callback on,
            // one device buffer later.
            double heard = std::max(0.0, t + dt - 100 - buffer);
            double read = clock.Read(At(t + dt));
            EXPECT_NEAR(read, heard, 0.01) << k << " " << dt;
            EXPECT_GE(read, previous);
            previous = read;
        }
    }
    // The device stalls after the last callback: the clock runs out what was
    // handed over and stops there.
    double last = 100 + 39 * buffer;
    EXPECT_NEAR(clock.Read(At(last + 5000)), 40 * buffer, 0.01);
}

TEST(PlaybackClock, FollowingTheDeviceASeekShowsAtOnceThenWaitsToBeHeard) {
    const double buffer = 23.2;
    CPlaybackClock clock;
    clock.SetDeviceDriven(true);
    clock.SetLimit(8000);
    clock.Start(At(0));
    clock.OnMixed(At(0), 0, buffer, buffer);
    clock.Read(At(20));
    clock.Seek(5000, At(30));
    EXPECT_EQ(clock.Read(At(30)), 5000.0);
    EXPECT_EQ(clock.Read(At(45)), 5000.0) << "the old audio is still playing";
    clock.OnMixed(At(46.4), 5000, 5000 + buffer, buffer);
    EXPECT_EQ(clock.Read(At(60)), 5000.0);
    EXPECT_NEAR(clock.Read(At(46.4 + buffer + 10)), 5010.0, 0.01);
    // Back to before the current position: reads follow the seek down.
    clock.Seek(100, At(80));
    EXPECT_EQ(clock.Read(At(80)), 100.0);
    // Past the end, and the stream's end handed over: the end, for good.
    clock.Seek(1e9, At(90));
    EXPECT_EQ(clock.Read(At(90)), 8000.0);
    clock.OnMixed(At(100), 8000, 8000, buffer);
    EXPECT_EQ(clock.Read(At(5000)), 8000.0);
}

// --- the real device ---------------------------------------------------------

class SoundDevice : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // ctest sets it; a hand run gets the same silent driver.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        s_ogg = SoundFiles::TempPath("clock.ogg");
        s_wav = SoundFiles::TempPath("clock.wav");
        SoundFiles::WavLayout layout;
        ASSERT_TRUE(SoundFiles::WriteFile(s_wav, SoundFiles::MakeWav(layout, 5 * 44100, SoundFiles::Sine(440, 44100))));
#ifdef HAVE_REFLIBS
        ASSERT_TRUE(SoundFiles::WriteOgg(s_ogg, 44100, 2, 5 * 44100, SoundFiles::Sine(440, 44100), 0.2f));
#else
        s_ogg = s_wav;
#endif
    }
    static void TearDownTestSuite() {
        remove(s_ogg.c_str());
        remove(s_wav.c_str());
    }
    void SetUp() override {
        CCaptureSink log;
        ASSERT_TRUE(Sound::Init()) << log.Text();
        EXPECT_TRUE(Sound::HasDevice());
        EXPECT_NE(log.Text().find("[SOUND] dummy: 44100 Hz stereo, 1024-frame buffer (23.2 ms), 32 channels\n"),
                  std::string::npos)
            << log.Text();
    }
    void TearDown() override { Sound::Shutdown(); }

    static std::string s_ogg, s_wav;
};
std::string SoundDevice::s_ogg, SoundDevice::s_wav;

namespace {

// Polls the stream until it reaches target (true) or deadlineMs passes. On
// the way, reads never go back and never run ahead of the wall clock since
// (fromMs at fromTime) by more than the dummy driver's 1 % plus a buffer.
bool ReachesInTime(int stream, int target, double deadlineMs, int fromMs, Clock::time_point fromTime) {
    Clock::time_point t0 = Clock::now();
    int previous = Sound::GetStreamTime(stream);
    while (MsSince(t0) < deadlineMs) {
        int p = Sound::GetStreamTime(stream);
        double wall = MsSince(fromTime);
        EXPECT_GE(p, previous);
        EXPECT_LE(p, fromMs + 1.01 * wall + 24) << "ahead of what can have been heard";
        if (p >= target) return true;
        previous = p;
        SleepMs(2);
    }
    return false;
}

TEST_F(SoundDevice, PositionAdvancesAtTheRateOfPlayback) {
    int stream = Sound::OpenStream(s_ogg.c_str());
    EXPECT_EQ(Sound::GetStreamLength(stream), 5000);
    EXPECT_EQ(Sound::GetStreamTime(stream), 0);
    Clock::time_point started = Clock::now();
    EXPECT_GE(Sound::PlayStream(stream), 0);
    // It starts moving, never ahead of what can have been heard.
    ASSERT_TRUE(ReachesInTime(stream, 100, 2000, 0, started));
    // Over a second it keeps pace with the wall clock. A busy machine can
    // starve the audio thread for a while (the clock then rightly lags), so
    // one of three tries must land in 0.8 .. 1.08.
    std::string tries;
    bool ok = false;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        Clock::time_point t0 = Clock::now();
        int p0 = Sound::GetStreamTime(stream);
        SleepMs(1000);
        int p1 = Sound::GetStreamTime(stream);
        double rate = (p1 - p0) / MsSince(t0);
        tries += std::to_string(rate) + " ";
        ok = rate > 0.8 && rate < 1.08;
    }
    EXPECT_TRUE(ok) << "rates: " << tries;
}

TEST_F(SoundDevice, SeeksShowInTheNextReadAndPlayOnFromThere) {
    int stream = Sound::OpenStream(s_ogg.c_str());
    Sound::PlayStream(stream);
    SleepMs(100);
    const double buffer = 1024 * 1000.0 / 44100;
    Clock::time_point seekTime = Clock::now();
    Sound::SetStreamTime(stream, 3000);
    int p = Sound::GetStreamTime(stream);
    EXPECT_GE(p, 3000);
    EXPECT_LE(p, 3000 + buffer);
    EXPECT_TRUE(ReachesInTime(stream, 3200, 2000, 3000, seekTime));
    // Backwards, and below zero.
    Sound::SetStreamTime(stream, 1000);
    p = Sound::GetStreamTime(stream);
    EXPECT_GE(p, 1000);
    EXPECT_LE(p, 1000 + buffer);
    Sound::SetStreamTime(stream, -5000);
    EXPECT_LE(Sound::GetStreamTime(stream), buffer);
}

TEST_F(SoundDevice, TheEndHoldsTheClock) {
    int stream = Sound::OpenStream(s_wav.c_str());
    Sound::PlayStream(stream);
    Sound::SetStreamTime(stream, 99000);
    EXPECT_EQ(Sound::GetStreamTime(stream), 5000);
    SleepMs(60);
    EXPECT_EQ(Sound::GetStreamTime(stream), 5000);
    // Played into the end, it stops exactly there.
    Clock::time_point seekTime = Clock::now();
    Sound::SetStreamTime(stream, 4850);
    EXPECT_TRUE(ReachesInTime(stream, 5000, 2000, 4850, seekTime));
    SleepMs(60);
    EXPECT_EQ(Sound::GetStreamTime(stream), 5000);
}

TEST_F(SoundDevice, MutingKeepsTheClockAndNeverBlocks) {
    int stream = Sound::OpenStream(s_wav.c_str());
    Sound::SetMuted(true);
    Clock::time_point started = Clock::now();
    Sound::PlayStream(stream);
    EXPECT_TRUE(ReachesInTime(stream, 200, 2000, 0, started));
    // The capture path refuses while the device plays (it would steal audio).
    std::vector<int16_t> out(200, 7);
    EXPECT_FALSE(Sound::MixFrames(out.data(), 100));
    for (int16_t v : out) EXPECT_EQ(v, 0);
    Sound::SetMuted(false);
}

// The counter clock was set to fromMs between wall times a and b; as it runs
// on the same monotonic clock, its reading is bracketed exactly.
void ExpectCounterTime(int stream, int fromMs, Clock::time_point a, Clock::time_point b) {
    double least = MsSince(b);
    int p = Sound::GetStreamTime(stream);
    double most = MsSince(a);
    EXPECT_GE(p, fromMs + least - 1);
    EXPECT_LE(p, fromMs + most + 1);
}

} // namespace

TEST_F(SoundDevice, MissingSoundtrackRunsOnTheCounter) {
    std::string missing = SoundFiles::TempPath("no_soundtrack.ogg");
    CCaptureSink log;
    int stream = Sound::OpenStream(missing.c_str());
    EXPECT_GT(stream, 0);
    EXPECT_EQ(log.Text(), "[SOUND] Cannot play '" + missing +
                              "' (cannot open the file): the show clock runs on the performance counter\n");
    Clock::time_point a = Clock::now();
    EXPECT_EQ(Sound::PlayStream(stream), -1);
    Clock::time_point b = Clock::now();
    SleepMs(150);
    ExpectCounterTime(stream, 0, a, b);
    a = Clock::now();
    Sound::SetStreamTime(stream, 100000);
    b = Clock::now();
    ExpectCounterTime(stream, 100000, a, b); // no length, no end
    EXPECT_EQ(Sound::GetStreamLength(stream), 0);
}

TEST_F(SoundDevice, MusicClockStartsTheSoundtrack) {
    CMusicClock clock(s_ogg.c_str());
    EXPECT_EQ(clock.GetTimeMs(), 0);
    EXPECT_EQ(clock.GetLengthMs(), 0);
    clock.SetTimeMs(2000); // before the start: nothing to move
    EXPECT_EQ(clock.GetTimeMs(), 0);
    clock.Start();
    EXPECT_EQ(clock.GetLengthMs(), 5000);
    clock.SetTimeMs(2000);
    EXPECT_GE(clock.GetTimeMs(), 2000);
    Clock::time_point t0 = Clock::now();
    while (clock.GetTimeMs() < 2050 && MsSince(t0) < 2000) SleepMs(2);
    EXPECT_GE(clock.GetTimeMs(), 2050);
    clock.SetTimeMs(-1);
    EXPECT_LE(clock.GetTimeMs(), 24);
}

// --- no device ---------------------------------------------------------------

TEST(SoundFallback, NoDeviceMeansTheCounterFromTheFirstFrame) {
    std::string wav = SoundFiles::TempPath("fallback.wav");
    SoundFiles::WavLayout layout;
    ASSERT_TRUE(SoundFiles::WriteFile(wav, SoundFiles::MakeWav(layout, 44100, SoundFiles::Sine(440, 44100))));
    // A driver that does not exist: what a machine without a sound card gets.
    const char* saved = getenv("SDL_AUDIODRIVER");
    std::string keep = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    {
        CCaptureSink log;
        EXPECT_FALSE(Sound::Init());
        EXPECT_FALSE(Sound::HasDevice());
        EXPECT_EQ(log.Text().rfind("[SOUND] No audio device (", 0), 0u) << log.Text();
        EXPECT_NE(log.Text().find("): the show plays silent on the performance counter\n"), std::string::npos);
        int stream = Sound::OpenStream(wav.c_str());
        EXPECT_EQ(Sound::GetStreamLength(stream), 1000);
        SleepMs(50);
        EXPECT_EQ(Sound::GetStreamTime(stream), 0) << "the clock starts with the first frame";
        Clock::time_point a = Clock::now();
        Sound::PlayStream(stream);
        Clock::time_point b = Clock::now();
        SleepMs(200);
        ExpectCounterTime(stream, 0, a, b);
        a = Clock::now();
        Sound::SetStreamTime(stream, 700);
        b = Clock::now();
        ExpectCounterTime(stream, 700, a, b);
        a = Clock::now();
        Sound::SetStreamTime(stream, -700);
        b = Clock::now();
        ExpectCounterTime(stream, 0, a, b);
        Sound::SetStreamTime(stream, 990);
        SleepMs(50);
        EXPECT_EQ(Sound::GetStreamTime(stream), 1000) << "stops at the end of the soundtrack";
        // Exactly one line named the fall-back.
        size_t lines = 0;
        for (char c : log.Text()) lines += c == '\n';
        EXPECT_EQ(lines, 2u) << log.Text(); // the fall-back and the stream's own line
    }
    if (saved) setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    Sound::Shutdown();
    remove(wav.c_str());
}

TEST(SoundFallback, WithoutInitTheModuleStillKeepsTime) {
    Sound::Shutdown();
    CCaptureSink log;
    CMusicClock clock(SoundFiles::TempPath("nothing_here.ogg").c_str());
    Clock::time_point a = Clock::now();
    clock.Start();
    Clock::time_point b = Clock::now();
    EXPECT_TRUE(log.Contains("[SOUND] Cannot play '"));
    SleepMs(100);
    double least = MsSince(b);
    int p = clock.GetTimeMs();
    EXPECT_GE(p, least - 1);
    EXPECT_LE(p, MsSince(a) + 1);
    a = Clock::now();
    clock.SetTimeMs(42000);
    p = clock.GetTimeMs();
    EXPECT_GE(p, 42000);
    EXPECT_LE(p, 42000 + MsSince(a) + 1);
}

TEST(SoundFallback, SoundtrackWithoutAudioRunsOnTheCounter) {
    Sound::Init(44100, 32, false);
    std::string empty = SoundFiles::TempPath("empty.wav");
    ASSERT_TRUE(SoundFiles::WriteFile(empty, SoundFiles::MakeWav(SoundFiles::WavLayout(), 0, SoundFiles::Sine(1, 1))));
    CCaptureSink log;
    int stream = Sound::OpenStream(empty.c_str());
    EXPECT_EQ(log.Text(), "[SOUND] Cannot play '" + empty +
                              "' (no audio in the file): the show clock runs on the performance counter\n");
    Clock::time_point a = Clock::now();
    EXPECT_EQ(Sound::PlayStream(stream), -1);
    Clock::time_point b = Clock::now();
    SleepMs(30);
    ExpectCounterTime(stream, 0, a, b);
    Sound::Shutdown();
    remove(empty.c_str());
}
