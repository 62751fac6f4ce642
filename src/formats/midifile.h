// midifile.h - the note-ons of a standard MIDI file as a time-sorted list,
// for the effects that follow the soundtrack's notes.
//
// Times come from a fixed tick length of 0.8825 ms (the show's MIDI files
// are written at that rate; tempo events do not change it). Every track
// starts at time 0; the notes of all tracks are merged by time, file order
// kept among equal times. A note-on with velocity 0 ends a note and is not
// one. Malformed data never reads outside the file: the parse keeps what it
// read before the fault and logs one line naming the file.
// Depends on: dynamic array, file streams, log.
#pragma once

#include <vorn/func/dynamicarray.h>

#include <cstdint>

struct CMidiNote {
    float time;  // seconds from the start of its track
    int note;    // note number 0..127, the first data byte of the note-on
    float level; // note number scaled over the file's range to 0..1
};

// Seconds per tick the note times assume.
const double kMidiSecondsPerTick = 0.0008825;

// What a parse found besides the notes.
struct CMidiParseResult {
    bool clean = true;      // no malformed or truncated data met
    int tracks = 0;         // MTrk chunks read
    double fileTickSeconds = 0; // the file's own first tick length (0 when unknown)
};

// Parses a whole file held in memory into notes (replacing what they held),
// sorted by time, with levels set. name names the file in the log lines:
// "[MIDI] %f %d\n" for every note in file order, one line for the first
// fault, and one line when the file's own tick length differs from the one
// the times assume.
CMidiParseResult ParseMidiFile(const uint8_t* data, int size, const char* name,
                               NVorn::CDynamicArray<CMidiNote>& notes);

// Reads and parses the file at path; false (and no notes) when it cannot be
// opened or read, or is damaged so that no note could be read (an empty or
// foreign file), with a log line naming it.
bool LoadMidiFile(const char* path, NVorn::CDynamicArray<CMidiNote>& notes);

// Sets each level to (note - lo) / (hi - lo) over the list's lowest and
// highest note numbers; 0 for every note when they are all the same.
void NormaliseMidiLevels(NVorn::CDynamicArray<CMidiNote>& notes);

// Number of notes whose time is below t (the list is sorted by time).
int CountMidiNotesBefore(const NVorn::CDynamicArray<CMidiNote>& notes, float t);
