// The show generator's music: the MIDI files have the tick length the MIDI
// effects assume and read the same whether parsed the standard way or the
// simple way the player's MIDI effect does; the parts add up to the song;
// the soundtrack rendered from the song is long enough, unclipped, and has
// its beats where the MIDI file says; the typing loop is seamless.
#include "support/showgen_run.h"

#include "sound/sounddecoder.h"

#include <vorn/base/memorymanager.h>

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace showgen_test;

namespace {

struct CEvent {
    long tick;
    uint8_t status, data1, data2;
    bool runningStatus;
};

struct CStandardMidi {
    int format = -1, tracks = 0, division = 0;
    long tempo = -1;            // first tempo meta event
    long tempoTick = -1;
    std::vector<CEvent> channel; // channel events, absolute ticks, file order
    std::vector<long> metaDeltas; // deltas of meta events other than end of track
    bool ok = false;
};

long VarLen(const std::vector<uint8_t>& d, size_t& p) {
    long v = 0;
    for (int i = 0; i < 4 && p < d.size(); ++i) {
        uint8_t b = d[p++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) return v;
    }
    return -1;
}

// Standard reading: header fields, running status, meta events with
// variable-length sizes; ticks are absolute.
CStandardMidi ReadStandard(const std::vector<uint8_t>& d) {
    CStandardMidi m;
    auto be = [&](size_t p, int n) {
        long v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | d[p + size_t(i)];
        return v;
    };
    if (d.size() < 22 || std::string(d.begin(), d.begin() + 4) != "MThd" || be(4, 4) != 6) return m;
    m.format = int(be(8, 2));
    m.division = int(be(12, 2));
    size_t p = 14;
    while (p + 8 <= d.size()) {
        std::string id(d.begin() + long(p), d.begin() + long(p + 4));
        size_t length = size_t(be(p + 4, 4)), end = p + 8 + length;
        p += 8;
        if (id != "MTrk" || end > d.size()) return m;
        ++m.tracks;
        long tick = 0;
        uint8_t running = 0;
        bool ended = false;
        while (p < end && !ended) {
            long delta = VarLen(d, p);
            if (delta < 0 || p >= end) return m;
            tick += delta;
            uint8_t s = d[p];
            bool usedRunning = s < 0x80;
            if (usedRunning) {
                s = running;
            } else {
                ++p;
            }
            if (s == 0xFF) {
                uint8_t type = d[p++];
                long n = VarLen(d, p);
                if (type == 0x51 && m.tempo < 0) {
                    m.tempo = be(p, 3);
                    m.tempoTick = tick;
                }
                if (type == 0x2F) ended = true;
                else m.metaDeltas.push_back(delta);
                p += size_t(n);
            } else if (s == 0xF0 || s == 0xF7) {
                p += size_t(VarLen(d, p));
            } else if (s >= 0x80) {
                running = s;
                bool two = (s & 0xF0) != 0xC0 && (s & 0xF0) != 0xD0;
                CEvent e{tick, s, d[p], uint8_t(two ? d[p + 1] : 0), usedRunning};
                p += two ? 2 : 1;
                m.channel.push_back(e);
            } else {
                return m;
            }
        }
        if (!ended || p != end) return m;
    }
    m.ok = p == d.size();
    return m;
}

struct CPlayerNote {
    double time;
    int note;
};

// The reading the player's MIDI-sync effect does: a fixed 0.8825 ms per
// tick, deltas of meta and system events dropped, one length byte for those,
// every channel event read with two data bytes, every 0x9n counted.
std::vector<CPlayerNote> ReadLikeThePlayer(const std::vector<uint8_t>& d) {
    std::vector<CPlayerNote> notes;
    size_t p = 0;
    auto be32 = [&](size_t at) { return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3]; };
    while (p + 8 <= d.size()) {
        uint32_t id = be32(p), length = be32(p + 4);
        p += 8;
        if (id == 0x4D546864) {
            p += length;
        } else if (id == 0x4D54726B) {
            double time = 0;
            for (;;) {
                if (p >= d.size()) return notes;
                long delta = d[p] & 0x7F;
                while (d[p++] & 0x80) delta = delta << 7 | (d[p] & 0x7F);
                uint8_t s = d[p++];
                if (s == 0xF0 || s == 0xF7) {
                    p += 1 + d[p];
                } else if (s == 0xFF) {
                    uint8_t type = d[p];
                    p += 2 + d[p + 1];
                    if (type == 0x2F) break;
                } else {
                    time += delta * 0.001 * 0.8825;
                    if (s >= 0x90 && s <= 0x9F) notes.push_back({time, d[p]});
                    p += 2;
                }
            }
        }
    }
    return notes;
}

const char* const kStems[] = {"kick", "snare", "hats", "crash", "bass", "pad", "arp", "lead"};

class ShowMusic : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::string dir = RunGenerator("music", "--only data/midi/ --only data/sound/");
        s_dir = dir;
    }
    void SetUp() override { ASSERT_FALSE(s_dir.empty()) << "the generator failed; see build/showgen_out/music/log.txt"; }
    static std::vector<uint8_t> Midi(const std::string& name) { return ReadBytes(s_dir + "/show/data/midi/" + name + ".mid"); }
    static double Seconds(long tick, const CStandardMidi& m) { return tick * double(m.tempo) / m.division * 1e-6; }
    static std::string s_dir;
};
std::string ShowMusic::s_dir;

TEST_F(ShowMusic, EveryMidiFileTicksAtTheLengthTheMidiEffectsAssume) {
    std::vector<std::string> files = {"soundtrack"};
    files.insert(files.end(), std::begin(kStems), std::end(kStems));
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        CStandardMidi m = ReadStandard(Midi(name));
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.format, 0);
        EXPECT_EQ(m.tracks, 1);
        EXPECT_EQ(m.tempoTick, 0);
        // tempo / division = 882.5 microseconds per tick, exactly.
        EXPECT_EQ(m.tempo * 2, 1765L * m.division) << "tempo " << m.tempo << " division " << m.division;
    }
}

// The player's reader drops the deltas of meta events, reads no running
// status and counts note-ons of velocity 0 as notes: the files must give it
// the same notes at the same times as a standard reader gets.
TEST_F(ShowMusic, PlayerStyleReadingMatchesStandardReading) {
    std::vector<std::string> files = {"soundtrack"};
    files.insert(files.end(), std::begin(kStems), std::end(kStems));
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = Midi(name);
        CStandardMidi m = ReadStandard(bytes);
        ASSERT_TRUE(m.ok);
        for (long delta : m.metaDeltas) EXPECT_EQ(delta, 0) << "a meta event would swallow time";
        std::vector<CPlayerNote> expected;
        for (const CEvent& e : m.channel) {
            EXPECT_FALSE(e.runningStatus);
            int kind = e.status & 0xF0;
            EXPECT_TRUE(kind == 0x80 || kind == 0x90) << "only notes; other messages may have one data byte";
            if (kind == 0x90) {
                EXPECT_GT(e.data2, 0) << "a note-on of velocity 0 counts as a note for the player";
                expected.push_back({Seconds(e.tick, m), e.data1});
            }
        }
        std::vector<CPlayerNote> got = ReadLikeThePlayer(bytes);
        ASSERT_EQ(got.size(), expected.size());
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].note, expected[i].note) << "note " << i;
            ASSERT_NEAR(got[i].time, expected[i].time, 1e-6) << "note " << i;
        }
    }
}

TEST_F(ShowMusic, PartsAddUpToTheWholeSong) {
    using CKey = std::tuple<long, int, int>; // tick, channel, key
    auto notes = [](const CStandardMidi& m) {
        std::multiset<CKey> set;
        for (const CEvent& e : m.channel)
            if ((e.status & 0xF0) == 0x90) set.insert({e.tick, e.status & 0x0F, e.data1});
        return set;
    };
    std::multiset<CKey> song = notes(ReadStandard(Midi("soundtrack"))), parts;
    for (const char* stem : kStems) {
        std::multiset<CKey> part = notes(ReadStandard(Midi(stem)));
        EXPECT_FALSE(part.empty()) << stem;
        parts.insert(part.begin(), part.end());
    }
    EXPECT_EQ(parts, song);
}

// Facts of the arrangement that effects are timed by: the kick on every beat
// of the beat sections (none off the beat), crashes at the five section
// starts, lead, bass, pad, arpeggio and drums all present, over 60 s long.
TEST_F(ShowMusic, SongHasItsArrangement) {
    CStandardMidi m = ReadStandard(Midi("soundtrack"));
    ASSERT_TRUE(m.ok);
    std::map<int, int> perChannel;
    int kicks = 0;
    std::vector<long> crashBars;
    long lastTick = 0;
    for (const CEvent& e : m.channel) {
        lastTick = std::max(lastTick, e.tick);
        if ((e.status & 0xF0) != 0x90) continue;
        perChannel[e.status & 0x0F]++;
        if ((e.status & 0x0F) == 9 && e.data1 == 36) {
            ++kicks;
            EXPECT_EQ(e.tick % m.division, 0) << "kick off the beat at tick " << e.tick;
        }
        if ((e.status & 0x0F) == 9 && e.data1 == 49) crashBars.push_back(e.tick / (4L * m.division));
    }
    EXPECT_EQ(kicks, 118);
    EXPECT_EQ(crashBars, (std::vector<long>{4, 12, 20, 32, 40}));
    for (int channel : {0, 1, 2, 3, 9}) EXPECT_GT(perChannel[channel], 0) << "channel " << channel;
    EXPECT_GE(Seconds(lastTick, m), 60.0);
}

struct CDecoded {
    int channels = 0;
    long rate = 0;
    double totalSeconds = 0;
    std::vector<float> mono;
    float peak = 0;
    double rms = 0;
};

CDecoded DecodeOgg(const std::string& path) {
    CDecoded out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return out;
    vorbis_info* info = ov_info(&vf, -1);
    out.channels = info->channels;
    out.rate = info->rate;
    out.totalSeconds = ov_time_total(&vf, -1);
    double squares = 0;
    size_t samples = 0;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0) break;
        for (long i = 0; i < n; ++i) {
            float sum = 0;
            for (int c = 0; c < out.channels; ++c) {
                float v = pcm[c][i];
                out.peak = std::max(out.peak, std::fabs(v));
                squares += double(v) * v;
                ++samples;
                sum += v;
            }
            out.mono.push_back(sum / float(out.channels));
        }
    }
    ov_clear(&vf);
    out.rms = samples ? std::sqrt(squares / double(samples)) : 0;
    return out;
}

class ShowSoundtrack : public ShowMusic {
protected:
    static void SetUpTestSuite() {
        ShowMusic::SetUpTestSuite();
        static const CDecoded decoded = DecodeOgg(s_dir + "/show/data/sound/vello_soundtrack-rc5_q5.ogg");
        s_sound = &decoded;
    }
    static const CDecoded* s_sound;
};
const CDecoded* ShowSoundtrack::s_sound = nullptr;

TEST_F(ShowSoundtrack, LastsPastTheSongAndAtLeastSixtySeconds) {
    ASSERT_EQ(s_sound->channels, 2);
    EXPECT_EQ(s_sound->rate, 44100);
    CStandardMidi m = ReadStandard(Midi("soundtrack"));
    long lastTick = 0;
    for (const CEvent& e : m.channel) lastTick = std::max(lastTick, e.tick);
    EXPECT_GE(s_sound->totalSeconds, 60.0);
    EXPECT_GE(s_sound->totalSeconds, Seconds(lastTick, m));
    EXPECT_NEAR(double(s_sound->mono.size()) / 44100.0, s_sound->totalSeconds, 0.01);
}

TEST_F(ShowSoundtrack, IsLoudButNotClipped) {
    EXPECT_LE(s_sound->peak, 1.0f);
    EXPECT_GE(s_sound->peak, 0.7f);
    EXPECT_GT(s_sound->rms, 0.05);
}

// Energy just after each kick's note-on is well above the energy just
// before it; half a sixteenth later (between notes) it is not: the sound is
// on the MIDI file's time line, not shifted.
TEST_F(ShowSoundtrack, BeatsSoundAtTheirMidiTimes) {
    CStandardMidi m = ReadStandard(Midi("soundtrack"));
    const std::vector<float>& s = s_sound->mono;
    auto energy = [&](double from, double to) {
        size_t a = size_t(std::max(0.0, from * 44100)), b = std::min(s.size(), size_t(to * 44100));
        double e = 0;
        for (size_t i = a; i < b; ++i) e += double(s[i]) * s[i];
        return b > a ? e / double(b - a) : 0.0;
    };
    auto medianRise = [&](double shift) {
        std::vector<double> ratios;
        for (const CEvent& e : m.channel) {
            if ((e.status & 0xF0) != 0x90 || (e.status & 0x0F) != 9 || e.data1 != 36) continue;
            double t = Seconds(e.tick, m) + shift;
            ratios.push_back(energy(t, t + 0.025) / std::max(1e-12, energy(t - 0.025, t - 0.003)));
        }
        std::sort(ratios.begin(), ratios.end());
        return ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    };
    EXPECT_GT(medianRise(0.0), 3.0);
    EXPECT_LT(medianRise(0.060), 1.5);
}

} // namespace

// The monitor's typing loop, read by the player's own decoder: short, mono
// (doubled to stereo), audible and unclipped, with no click at the seam.
TEST_F(ShowMusic, TypingLoopIsAShortSeamlessClickLoop) {
    NVorn::String error;
    CSoundDecoder* decoder = OpenSoundFile((s_dir + "/show/data/sound/typing.wav").c_str(), &error);
    ASSERT_NE(decoder, nullptr) << error.CStr();
    EXPECT_EQ(decoder->GetRate(), 44100);
    EXPECT_EQ(decoder->GetLength(), 15876);
    std::vector<float> frames(2 * 20000);
    int got = decoder->Read(frames.data(), 20000);
    VORN_DELETE(decoder);
    ASSERT_EQ(got, 15876);
    float peak = 0;
    for (int i = 0; i < got; ++i) {
        EXPECT_EQ(frames[size_t(i) * 2], frames[size_t(i) * 2 + 1]) << "mono is doubled";
        peak = std::max(peak, std::fabs(frames[size_t(i) * 2]));
    }
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_LT(std::fabs(frames[size_t(got - 1) * 2] - frames[0]), 0.1f) << "a jump where the loop wraps";
}
