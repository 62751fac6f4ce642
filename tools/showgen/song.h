// song.h - the show's piece of music as notes on a tick grid: drums, bass,
// pad chords, arpeggio and lead melody in A minor, about 79 seconds long,
// in sections (intro, build, drop, breakdown, second drop, outro).
//
// Timing: 544 ticks per quarter note at a tempo of 480,080 microseconds per
// quarter, so one tick lasts 882.5 microseconds, the fixed tick length the
// player's MIDI effects assume. That is 124.98 beats per minute; a
// sixteenth is 136 ticks and a 4/4 bar 2,176 ticks (1.92032 s).
#pragma once

#include <vector>

namespace NShowGen {

constexpr int kDivision = 544;          // ticks per quarter note
constexpr int kTempo = 480080;          // microseconds per quarter note
constexpr int kSixteenth = kDivision / 4;
constexpr int kBarTicks = kDivision * 4;

// MIDI channels (0-based) of the parts; drums on the General MIDI drum
// channel with the General MIDI key numbers.
enum EChannel { kLeadChannel = 0, kBassChannel = 1, kPadChannel = 2, kArpChannel = 3, kDrumChannel = 9 };
enum EDrum { kKick = 36, kSnare = 38, kClosedHat = 42, kOpenHat = 46, kCrash = 49 };

struct CSongNote {
    int channel;
    int key;
    int velocity; // 1..127
    int tick;     // start
    int length;   // ticks, > 0
};

struct CSection {
    const char* name;
    int firstBar;
    int bars;
    const char* content;
};

struct CSong {
    std::vector<CSongNote> notes; // sorted by tick, then channel, then key
    int endTick = 0;              // where the last sound has ended
};

CSong ComposeSong();
const std::vector<CSection>& SongSections();

// Seconds at a tick on the song's fixed tempo.
inline double TickSeconds(long tick) { return tick * (double(kTempo) / kDivision) * 1e-6; }

} // namespace NShowGen
