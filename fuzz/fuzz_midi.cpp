// fuzz_midi.cpp - the MIDI file reader on arbitrary bytes: it must stay
// inside the buffer, end, and give notes sorted by time with note numbers
// 0..127 and levels 0..1.
#include "formats/midifile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    // An exact copy, so that any read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    NVorn::CDynamicArray<CMidiNote> notes;
    ParseMidiFile(bytes.data(), static_cast<int>(bytes.size()), "fuzz.mid", notes);
    for (int i = 0; i < notes.Count(); ++i) {
        const CMidiNote& n = notes[i];
        if (n.note < 0 || n.note > 127 || !(n.level >= 0.0f && n.level <= 1.0f) || !(n.time >= 0.0f)) abort();
        if (i > 0 && notes[i - 1].time > n.time) abort();
    }
    return 0;
}
