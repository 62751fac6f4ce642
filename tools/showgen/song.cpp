// song.cpp - composes the show's music. The chord cycle Am - F - C - G
// runs one chord per bar throughout; every part is written in sixteenth
// steps of that grid.
#include "song.h"

#include <algorithm>

namespace NShowGen {

namespace {

// Chord tones of the four-bar cycle: pad voicing (three notes) and bass root.
struct CChord {
    int pad[3];
    int bassRoot;
    int arp[4]; // arpeggio tones, low to high
};
const CChord kCycle[4] = {
    {{57, 60, 64}, 33, {57, 60, 64, 69}}, // A minor
    {{53, 57, 60}, 29, {53, 57, 60, 65}}, // F major
    {{55, 60, 64}, 36, {55, 60, 64, 67}}, // C major (G in the bass of the pad)
    {{55, 59, 62}, 31, {55, 59, 62, 67}}, // G major
};

// Lead melody: eight bars, each entry (bar, step, length in steps, key).
struct CPhraseNote {
    int bar, step, length, key;
};
const CPhraseNote kMelody[] = {
    {0, 0, 3, 76}, {0, 3, 3, 72}, {0, 6, 2, 69}, {0, 8, 2, 72}, {0, 10, 2, 76}, {0, 12, 4, 81},
    {1, 0, 3, 79}, {1, 3, 3, 77}, {1, 6, 2, 76}, {1, 8, 4, 72}, {1, 12, 4, 69},
    {2, 0, 2, 67}, {2, 2, 2, 72}, {2, 4, 4, 76}, {2, 8, 2, 74}, {2, 10, 2, 76}, {2, 12, 4, 79},
    {3, 0, 6, 71}, {3, 6, 2, 74}, {3, 8, 3, 79}, {3, 11, 3, 77}, {3, 14, 2, 74},
    {4, 0, 3, 76}, {4, 3, 3, 72}, {4, 6, 2, 69}, {4, 8, 2, 72}, {4, 10, 2, 76}, {4, 12, 2, 83}, {4, 14, 2, 81},
    {5, 0, 4, 84}, {5, 4, 2, 81}, {5, 6, 2, 77}, {5, 8, 4, 81}, {5, 12, 2, 79}, {5, 14, 2, 77},
    {6, 0, 4, 76}, {6, 4, 2, 79}, {6, 6, 2, 84}, {6, 8, 4, 88}, {6, 12, 2, 86}, {6, 14, 2, 84},
    {7, 0, 4, 83}, {7, 4, 4, 79}, {7, 8, 4, 74}, {7, 12, 2, 71}, {7, 14, 2, 74},
};

// Section layout in bars.
constexpr int kIntro = 0, kBuild = 4, kDrop = 12, kBreak = 28, kDrop2 = 32, kOutro = 36, kFinal = 40;

const std::vector<CSection> kSections = {
    {"intro", kIntro, kBuild - kIntro, "pad chords; closed hats on the off-beats from bar 2"},
    {"build", kBuild, kDrop - kBuild,
     "kick on every beat, bass eighths, sixteenth hats; snare on 2 and 4 and the arpeggio from "
     "bar 8; snare roll in bar 11"},
    {"drop", kDrop, kBreak - kDrop,
     "full beat (kick, snare, closed and open hats), off-beat bass, pad, arpeggio, lead melody "
     "twice (8 bars each); crashes at bars 12 and 20"},
    {"breakdown", kBreak, kDrop2 - kBreak, "no drums; pad, arpeggio, quiet lead; snare roll in bar 31"},
    {"second drop", kDrop2, kOutro - kDrop2, "full beat and lead (first half of the melody); crash at bar 32"},
    {"outro", kOutro, kFinal - kOutro + 1,
     "kick and hats for two bars, then pad alone; final A minor chord at bar 40"},
};

class CComposer {
public:
    std::vector<CSongNote> notes;

    void Add(int channel, int key, int velocity, int bar, int step, int lengthSteps) {
        notes.push_back({channel, key, std::min(127, std::max(1, velocity)),
                         bar * kBarTicks + step * kSixteenth, lengthSteps * kSixteenth});
    }
    void Drum(int key, int velocity, int bar, int step) { Add(kDrumChannel, key, velocity, bar, step, 1); }

    void Pad(int bar, int velocity, int bars = 1) {
        const CChord& c = kCycle[bar % 4];
        for (int k : c.pad) Add(kPadChannel, k, velocity, bar, 0, 16 * bars);
    }
    // Sixteenth arpeggio up and down the chord over two octaves' span.
    void Arp(int bar, int velocity) {
        static const int pattern[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 2, 1};
        const CChord& c = kCycle[bar % 4];
        for (int s = 0; s < 16; ++s) {
            int key = c.arp[pattern[s]] + (s >= 8 ? 12 : 0);
            Add(kArpChannel, key, velocity - (s % 4 ? 12 : 0), bar, s, 1);
        }
    }
    void Melody(int firstBar, int bars, int velocity) {
        for (const CPhraseNote& n : kMelody)
            if (n.bar < bars) Add(kLeadChannel, n.key, velocity + (n.step % 4 ? -8 : 0), firstBar + n.bar, n.step, n.length);
    }
    void FourOnTheFloor(int bar, int velocity, int lastStep = 16) {
        for (int s = 0; s < lastStep; s += 4) Drum(kKick, velocity, bar, s);
    }
    void SnareBackbeat(int bar, int velocity) {
        Drum(kSnare, velocity, bar, 4);
        Drum(kSnare, velocity, bar, 12);
    }
    // Sixteenths from step `from` to the bar's end, growing louder.
    void SnareRoll(int bar, int from, int startVelocity, int endVelocity) {
        for (int s = from; s < 16; ++s)
            Drum(kSnare, startVelocity + (endVelocity - startVelocity) * (s - from) / std::max(1, 15 - from), bar, s);
    }
    void Hats16(int bar, int velocity, bool openOffbeats) {
        for (int s = 0; s < 16; ++s) {
            if (openOffbeats && s % 4 == 2)
                Drum(kOpenHat, velocity - 10, bar, s);
            else
                Drum(kClosedHat, velocity - (s % 2 ? 25 : 0), bar, s);
        }
    }
    void BassEighths(int bar, int velocity) {
        int root = kCycle[bar % 4].bassRoot;
        for (int s = 0; s < 16; s += 2) Add(kBassChannel, root + 12, velocity - (s % 4 ? 10 : 0), bar, s, 2);
    }
    // Off-beat bass: the kick owns the beat, the bass answers between.
    void BassOffbeat(int bar, int velocity) {
        int root = kCycle[bar % 4].bassRoot;
        Add(kBassChannel, root + 12, velocity, bar, 2, 2);
        Add(kBassChannel, root + 12, velocity, bar, 6, 2);
        Add(kBassChannel, root + 24, velocity, bar, 10, 2);
        Add(kBassChannel, root + 12, velocity, bar, 14, 1);
        if (bar % 4 == 3) Add(kBassChannel, root + 24, velocity - 15, bar, 15, 1);
    }
};

} // namespace

const std::vector<CSection>& SongSections() { return kSections; }

CSong ComposeSong() {
    CComposer c;
    // Intro: pad, then off-beat hats.
    for (int bar = kIntro; bar < kBuild; ++bar) {
        c.Pad(bar, 70 + 8 * bar);
        if (bar >= 2)
            for (int s = 2; s < 16; s += 4) c.Drum(kClosedHat, 70, bar, s);
    }
    // Build.
    for (int bar = kBuild; bar < kDrop; ++bar) {
        bool last = bar == kDrop - 1;
        c.Pad(bar, 90);
        c.FourOnTheFloor(bar, 110, last ? 8 : 16);
        c.BassEighths(bar, 95);
        c.Hats16(bar, 80, false);
        if (bar >= kBuild + 4) {
            c.Arp(bar, 60 + 4 * (bar - kBuild - 4));
            if (last)
                c.SnareRoll(bar, 8, 60, 120);
            else
                c.SnareBackbeat(bar, 100);
        }
    }
    c.Drum(kCrash, 110, kBuild, 0);
    // Drop: sixteen bars, melody twice.
    for (int bar = kDrop; bar < kBreak; ++bar) {
        c.Pad(bar, 80);
        c.FourOnTheFloor(bar, 120);
        c.SnareBackbeat(bar, 110);
        c.Hats16(bar, 90, true);
        c.BassOffbeat(bar, 110);
        c.Arp(bar, 72);
    }
    c.Drum(kCrash, 120, kDrop, 0);
    c.Drum(kCrash, 115, kDrop + 8, 0);
    c.Melody(kDrop, 8, 108);
    c.Melody(kDrop + 8, 8, 112);
    // Breakdown: no drums but the closing roll.
    for (int bar = kBreak; bar < kDrop2; ++bar) {
        c.Pad(bar, 95);
        c.Arp(bar, 58);
    }
    c.Melody(kBreak, 4, 78);
    c.SnareRoll(kDrop2 - 1, 0, 40, 120);
    // Second drop: four bars with the melody's first half.
    for (int bar = kDrop2; bar < kOutro; ++bar) {
        c.Pad(bar, 85);
        c.FourOnTheFloor(bar, 120);
        c.SnareBackbeat(bar, 110);
        c.Hats16(bar, 92, true);
        c.BassOffbeat(bar, 112);
        c.Arp(bar, 74);
    }
    c.Drum(kCrash, 120, kDrop2, 0);
    c.Melody(kDrop2, 4, 112);
    // Outro: the beat thins out, the pad closes on A minor.
    for (int bar = kOutro; bar < kFinal; ++bar) {
        c.Pad(bar, 90 - 8 * (bar - kOutro));
        if (bar < kOutro + 2) {
            c.FourOnTheFloor(bar, 110 - 10 * (bar - kOutro));
            c.Hats16(bar, 75, false);
            c.BassEighths(bar, 85);
        }
    }
    c.Pad(kFinal, 80);
    c.Add(kBassChannel, kCycle[0].bassRoot + 12, 90, kFinal, 0, 16);
    c.Drum(kCrash, 90, kFinal, 0);

    CSong song;
    song.notes = std::move(c.notes);
    std::stable_sort(song.notes.begin(), song.notes.end(), [](const CSongNote& a, const CSongNote& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.channel != b.channel) return a.channel < b.channel;
        return a.key < b.key;
    });
    for (const CSongNote& n : song.notes) song.endTick = std::max(song.endTick, n.tick + n.length);
    return song;
}

} // namespace NShowGen
