// The mix as the device hears it, through the capture path (MixFrames, no
// device open): seeks land on the source's frame, streams resample to the mix
// rate, samples loop, volumes scale, muting silences without stopping, and
// channels and handles behave.
#include "support/capture_sink.h"
#include "support/sound_files.h"

#include "sound/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using SoundFiles::Signal;

namespace {

// The mix rate for Init and for the test files, so WAV streams at this rate play without
// resampling.
const int kRate = 44100;

Signal Tones(int rate) {
    return [rate](long f, int c) { return 0.6 * std::sin(2.0 * M_PI * (300.0 + 170.0 * c) * double(f) / rate); };
}

std::vector<int16_t> Mix(int frames) {
    // Prefilled with 12345, so any sample MixFrames fails to write breaks the silence checks.
    std::vector<int16_t> out(size_t(2 * frames), 12345);
    EXPECT_TRUE(Sound::MixFrames(out.data(), frames));
    return out;
}

// RMS difference (in full-scale units) between mixed frames and signal from
// frame offset on; frames past length count as silence.
double RmsError(const std::vector<int16_t>& mixed, const Signal& signal, long offset, long length) {
    double sum = 0;
    // Number of stereo frames mixed.
    long n = long(mixed.size() / 2);
    for (long i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c) {
            double want = offset + i < length ? signal(offset + i, c) : 0.0;
            // Converts int16 to full-scale units by dividing by 32768, the same scale Quantise16
            // is compared against elsewhere.
            sum += std::pow(mixed[size_t(2 * i + c)] / 32768.0 - want, 2);
        }
    // Averaged over both channels of every frame.
    return std::sqrt(sum / double(2 * n));
}

class SoundMixer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SoundFiles::WavLayout layout;
        s_wav = SoundFiles::TempPath("mix_tones.wav");
        ASSERT_TRUE(SoundFiles::WriteFile(s_wav, SoundFiles::MakeWav(layout, kFrames, Tones(kRate))));
        s_ogg = SoundFiles::TempPath("mix_tones.ogg");
        ASSERT_TRUE(SoundFiles::WriteOgg(s_ogg, kRate, 2, kFrames, Tones(kRate)));
    }
    static void TearDownTestSuite() {
        remove(s_wav.c_str());
        remove(s_ogg.c_str());
    }
    // Each test gets a fresh mixer of 32 channels at kRate, and TearDown shuts it down, so no
    // handle outlives its test.
    void SetUp() override { EXPECT_FALSE(Sound::Init(kRate, 32, false)); }
    void TearDown() override { Sound::Shutdown(); }

    // A stream of the file, playing.
    int Play(const std::string& path) {
        int stream = Sound::OpenStream(path.c_str());
        EXPECT_GT(stream, 0);
        // PlayStream returns the channel number (0 or more), or -1.
        EXPECT_GE(Sound::PlayStream(stream), 0);
        return stream;
    }
    // A sample file of one mono signal, loaded.
    int Sample(const std::string& name, long frames, const Signal& signal) {
        SoundFiles::WavLayout layout;
        layout.channels = 1;
        std::string path = SoundFiles::TempPath(name);
        EXPECT_TRUE(SoundFiles::WriteFile(path, SoundFiles::MakeWav(layout, frames, signal)));
        int sample = Sound::LoadSample(path.c_str());
        // The file is gone before any mixing, so a loaded sample must keep its audio in memory.
        remove(path.c_str());
        // LoadSample returns 0 on failure, as SampleThatFailsToLoadGivesZeroAndALogLine shows.
        EXPECT_NE(sample, 0);
        return sample;
    }

    // 132300 frames; GetStreamLength reports them as 3000 ms.
    static constexpr long kFrames = 3 * kRate; // 3 s
    static std::string s_wav, s_ogg;
};
std::string SoundMixer::s_wav, SoundMixer::s_ogg;

} // namespace

TEST_F(SoundMixer, WavSeeksLandOnTheSourceFrameExactly) {
    int stream = Play(s_wav);
    EXPECT_EQ(Sound::GetStreamLength(stream), 3000);
    for (int ms : {0, 1, 999, 1234, 2500, 2990}) {
        SCOPED_TRACE(ms);
        Sound::SetStreamTime(stream, ms);
        std::vector<int16_t> out = Mix(2048);
        // ms to frames with integer division: 1234 ms gives 1234 * 44100 / 1000 = 54419; 2990 ms
        // gives 131859, so only 441 frames are left and the rest of the 2048 must be 0.
        long offset = long(ms) * kRate / 1000;
        for (long i = 0; i < 2048; ++i)
            for (int c = 0; c < 2; ++c) {
                int want = offset + i < kFrames ? SoundFiles::Quantise16(Tones(kRate)(offset + i, c)) : 0;
                // Exact equality: a WAV at the mix rate and at default volume passes through
                // unchanged.
                ASSERT_EQ(out[size_t(2 * i + c)], want) << "frame " << i << " channel " << c;
            }
    }
}

TEST_F(SoundMixer, OggSeeksLandOnTheSourceFrame) {
    int stream = Play(s_ogg);
    EXPECT_EQ(Sound::GetStreamLength(stream), 3000);
    for (int ms : {0, 700, 1234, 2345}) {
        SCOPED_TRACE(ms);
        Sound::SetStreamTime(stream, ms);
        std::vector<int16_t> out = Mix(4096);
        long offset = long(ms) * kRate / 1000;
        // The best-matching source offset nearby is the one asked for; a
        // third of the shorter tone's period away matches far worse.
        long best = -1;
        double bestError = 1e9;
        // Tries every source offset within 40 frames of the requested one and keeps the one with
        // the least RMS error.
        for (long o = offset - 40; o <= offset + 40; ++o) {
            if (o < 0) continue;
            double e = RmsError(out, Tones(kRate), o, kFrames);
            if (e < bestError) bestError = e, best = o;
        }
        EXPECT_NEAR(best, offset, 1);
        EXPECT_LT(bestError, 0.01);
        // The shorter period is 44100 / 470 ≈ 93.8 frames, and a third of that is about 31 frames,
        // which puts the tones far out of phase.
        EXPECT_GT(RmsError(out, Tones(kRate), offset + 31, kFrames), 0.2);
    }
}

TEST_F(SoundMixer, PastTheEndIsSilenceAndTheClockStaysAtTheEnd) {
    for (const std::string* path : {&s_wav, &s_ogg}) {
        SCOPED_TRACE(*path);
        int stream = Play(*path);
        Sound::SetStreamTime(stream, 60000);
        // A seek past the end puts the clock at the length, 3000 ms.
        EXPECT_EQ(Sound::GetStreamTime(stream), 3000);
        std::vector<int16_t> out = Mix(1000);
        for (int16_t v : out) ASSERT_EQ(v, 0);
        // After 30 ms of real time the clock still reads 3000, so it does not keep running past
        // the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(Sound::GetStreamTime(stream), 3000);
        // Just before the end: the tail plays, then silence.
        Sound::SetStreamTime(stream, 2990);
        out = Mix(1000);
        // From frame 131859 only 441 frames of tail remain; RmsError counts the rest as silence.
        EXPECT_LT(RmsError(out, Tones(kRate), 2990L * kRate / 1000, kFrames), 0.01);
        // Frame 999 is past those 441 tail frames.
        EXPECT_EQ(out[2 * 999], 0);
        Sound::CloseStream(stream);
    }
}

TEST_F(SoundMixer, StreamsAtOtherRatesAreResampled) {
    // Up from 22,050 Hz and down from 48,000 Hz: the mix carries the same tone
    // at the mix rate.
    for (int rate : {22050, 48000}) {
        SCOPED_TRACE(rate);
        SoundFiles::WavLayout layout;
        layout.rate = rate;
        std::string path = SoundFiles::TempPath("rate.wav");
        // One second of 441 Hz at the file's rate, so the length is 1000 ms at either rate.
        ASSERT_TRUE(SoundFiles::WriteFile(path, SoundFiles::MakeWav(layout, rate, SoundFiles::Sine(441.0, rate))));
        int stream = Play(path);
        EXPECT_EQ(Sound::GetStreamLength(stream), 1000);
        Sound::SetStreamTime(stream, 500);
        std::vector<int16_t> out = Mix(4410);
        // Seeks to 500 ms and compares 4410 frames (0.1 s) with the same sine generated at 44100
        // Hz from frame 22050, within 0.003 RMS.
        EXPECT_LT(RmsError(out, SoundFiles::Sine(441.0, kRate), kRate / 2, kRate), 0.003);
        Sound::CloseStream(stream);
        remove(path.c_str());
    }
}

TEST_F(SoundMixer, LoopingSampleRepeatsSeamlessly) {
    // A ramp with no period inside 1000 frames: any slip or gap shows.
    auto ramp = [](long f, int) { return (double(f) - 500.0) / 600.0; };
    int sample = Sample("ramp.wav", 1000, ramp);
    // The first sample played gets channel 0.
    EXPECT_EQ(Sound::PlaySample(sample), 0);
    std::vector<int16_t> out = Mix(2600);
    for (long i = 0; i < 2600; ++i) {
        // 2600 frames span 2.6 loops; the mono sample feeds both sides the same value.
        int want = SoundFiles::Quantise16(ramp(i % 1000, 0));
        ASSERT_EQ(out[size_t(2 * i)], want) << i;
        ASSERT_EQ(out[size_t(2 * i + 1)], want) << i;
    }
}

#ifdef HAVE_REFLIBS
TEST_F(SoundMixer, OggSampleLoopsToo) {
    std::string path = SoundFiles::TempPath("loop.ogg");
    // 2205 frames at 22050 Hz is 0.1 s, which the mix resamples to 44100.
    ASSERT_TRUE(SoundFiles::WriteOgg(path, 22050, 1, 2205, SoundFiles::Sine(500.0, 22050)));
    int sample = Sound::LoadSample(path.c_str());
    remove(path.c_str());
    ASSERT_NE(sample, 0);
    ASSERT_GE(Sound::PlaySample(sample), 0);
    // 0.1 s of 500 Hz is 50 whole periods: the loop continues the tone.
    std::vector<int16_t> out = Mix(3 * 4410);
    // A length of 1 << 30 means no frame counts as silence, so the loop has to keep the tone going
    // through all 13230 frames.
    EXPECT_LT(RmsError(out, SoundFiles::Sine(500.0, kRate), 0, 1L << 30), 0.02);
}
#endif

TEST_F(SoundMixer, VolumeScalesEachChannel) {
    // A constant 0.5 mixes to 16384 at full volume.
    auto level = [](long, int) { return 0.5; };
    int sample = Sample("level.wav", 100, level);
    int channel = Sound::PlaySample(sample);
    ASSERT_GE(channel, 0);
    struct Case {
        int volume;
        int expected;
    } cases[] = {{0, 0}, {255, 16384}, {128, 8224}, {-7, 0}, {999, 16384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        Sound::SetVolume(channel, c.volume);
        std::vector<int16_t> out = Mix(300);
        // Within 1 to allow for rounding.
        for (int16_t v : out) ASSERT_NEAR(v, c.expected, 1);
    }
    // Volume 0 on the music stream silences it but it keeps moving.
    int stream = Play(s_wav);
    Sound::SetVolume(channel, 0);
    // PlayStream on a stream that is already playing returns its channel, which is used here to
    // set its volume.
    Sound::SetVolume(Sound::PlayStream(stream), 0);
    for (int16_t v : Mix(1000)) ASSERT_EQ(v, 0);
    Sound::SetVolume(Sound::PlayStream(stream), 255);
    std::vector<int16_t> out = Mix(100);
    // After 1000 silent frames the stream plays source frame 1000, so it kept moving while silent.
    EXPECT_EQ(out[0], SoundFiles::Quantise16(Tones(kRate)(1000, 0)));
}

TEST_F(SoundMixer, MutedMixIsSilentButTimeMovesOn) {
    Play(s_wav);
    // Mixes to 8192.
    int sample = Sample("level.wav", 100, [](long, int) { return 0.25; });
    Sound::PlaySample(sample);
    Sound::SetMuted(true);
    for (int16_t v : Mix(1500)) ASSERT_EQ(v, 0);
    Sound::SetMuted(false);
    std::vector<int16_t> out = Mix(10);
    // Stream frame 1500 plus the sample's 8192: both kept moving while muted.
    EXPECT_EQ(out[0], SoundFiles::Quantise16(Tones(kRate)(1500, 0)) + 8192);
}

TEST_F(SoundMixer, ChannelsAddAndClipAtFullScale) {
    int loud = Sample("loud.wav", 50, [](long, int) { return 0.75; });
    // 0.75 and -0.125 mix to 24576 and -4096, which sum to 20480.
    int quiet = Sample("quiet.wav", 50, [](long, int) { return -0.125; });
    EXPECT_EQ(Sound::PlaySample(quiet), 0);
    // Channels are handed out lowest free first: 0, then 1.
    EXPECT_EQ(Sound::PlaySample(loud), 1);
    EXPECT_NEAR(Mix(10)[0], 20480, 1);
    EXPECT_EQ(Sound::PlaySample(loud), 2);
    // A second loud channel gives 20480 + 24576 = 45056, which clips to 32767.
    EXPECT_EQ(Mix(10)[0], 32767);
}

TEST_F(SoundMixer, ChannelsRunOutAndBadHandlesAreIgnored) {
    int stream = Play(s_wav);
    // The stream holds channel 0, and playing it again keeps that channel.
    EXPECT_EQ(Sound::PlayStream(stream), 0) << "playing again keeps the channel";
    int sample = Sample("short.wav", 10, [](long, int) { return 0.1; });
    // Channels 1 to 31 fill the rest of the 32.
    for (int c = 1; c < 32; ++c) EXPECT_EQ(Sound::PlaySample(sample), c);
    EXPECT_EQ(Sound::PlaySample(sample), -1);
    // Closing the stream frees its channel.
    Sound::CloseStream(stream);
    // Closing the stream frees channel 0, and the next sample gets it.
    EXPECT_EQ(Sound::PlaySample(sample), 0);
    // None of these is a live handle here: play calls return -1, getters return 0, and the other
    // calls do nothing.
    for (int bad : {0, -1, 7, 1 << 30}) {
        EXPECT_EQ(Sound::PlaySample(bad), -1);
        EXPECT_EQ(Sound::PlayStream(bad), -1);
        EXPECT_EQ(Sound::GetStreamTime(bad), 0);
        EXPECT_EQ(Sound::GetStreamLength(bad), 0);
        Sound::SetStreamTime(bad, 100);
        Sound::CloseStream(bad);
    }
    Sound::CloseStream(stream); // twice: ignored
    Sound::SetVolume(-1, 255);
    // Channel numbers outside 0 to 31 are ignored.
    Sound::SetVolume(32, 255);
}

TEST_F(SoundMixer, SampleThatFailsToLoadGivesZeroAndALogLine) {
    std::string garbage = SoundFiles::TempPath("garbage.wav");
    ASSERT_TRUE(SoundFiles::WriteFile(garbage, std::vector<unsigned char>(64, 0x33)));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {{SoundFiles::TempPath("no_such.wav"), "cannot open the file"},
                 {garbage, "neither WAV nor OGG Vorbis data"}};
    for (const Case& c : cases) {
        // The capture sink is made inside the loop, so each case starts with an empty log.
        CCaptureSink log;
        EXPECT_EQ(Sound::LoadSample(c.path.c_str()), 0);
        EXPECT_EQ(log.Text(), "[SOUND] Cannot load sample '" + c.path + "' (" + c.reason + ")\n");
    }
    EXPECT_EQ(Sound::LoadSample(nullptr), 0);
    remove(garbage.c_str());
    // A failed load leaves nothing playing, so the mix is silent.
    for (int16_t v : Mix(100)) ASSERT_EQ(v, 0);
}

TEST_F(SoundMixer, HandlesDieWithShutdown) {
    int stream = Play(s_wav);
    int sample = Sample("short.wav", 10, [](long, int) { return 0.1; });
    Sound::SetStreamTime(stream, 500);
    // The clock reads at least the 500 ms just set.
    ASSERT_GE(Sound::GetStreamTime(stream), 500);
    Sound::Shutdown();
    Sound::Init(kRate, 32, false);
    // After Shutdown and a new Init, the old stream handle reads 0, and the old sample handle
    // plays nothing.
    EXPECT_EQ(Sound::GetStreamTime(stream), 0);
    EXPECT_EQ(Sound::PlaySample(sample), -1);
    // A new stream in the new generation has a different handle.
    int again = Sound::OpenStream(s_wav.c_str());
    // The new generation gives a different handle to a stream opened from the same file.
    EXPECT_NE(again, stream);
    EXPECT_EQ(Sound::GetStreamLength(again), 3000);
}
