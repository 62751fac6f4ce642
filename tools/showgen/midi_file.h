// midi_file.h - standard MIDI files: a writer for the song and a reader that
// turns any such file back into timed notes (the synthesiser renders from
// the file, not from the composer's memory).
#pragma once

#include "song.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NShowGen {

// Format 0: one track holding every channel. Every event carries its own
// status byte (no running status), notes end with note-off (0x80) events,
// and the only other events are meta events at tick 0 (name, tempo, time
// signature) and the end of track: simple readers that skip meta-event
// deltas or count every 0x9n event as a note start still get it right.
std::vector<uint8_t> EncodeMidi(const std::vector<CSongNote>& notes, int endTick, const std::string& trackName);

struct CMidiNote {
    int channel;
    int key;
    int velocity;
    double start; // seconds
    double end;   // seconds
};

struct CMidiContent {
    int format = 0;
    int trackCount = 0;
    int division = 0;              // ticks per quarter note
    int firstTempo = 500000;       // microseconds per quarter note (120 bpm when absent)
    std::vector<CMidiNote> notes;  // sorted by start time
    double length = 0;             // seconds to the last end-of-track or note end
};

// Reads formats 0 and 1 with metrical division, running status, tempo
// changes and note-on velocity 0 as note-off. Throws std::runtime_error on
// malformed data.
CMidiContent ParseMidi(const std::vector<uint8_t>& bytes);

} // namespace NShowGen
