// effect_midisync.h - "midisync": follows the soundtrack's MIDI notes.
//
// It reads the note-ons of a MIDI file, publishes itself (so others, such as
// "midicubes", can use its notes) and, each frame, the latest note reached
// as "note" and "float".
// Depends on: effect base, MIDI file reader.
#pragma once

#include "timeline/effect.h"
#include "formats/midifile.h"

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>


class CEffect_MidiSync : public CEffect {
public:
    // Reads "file" (under data/); publishes this effect under the empty value
    // name once the file was read.
    void Init(CContainer& node) override;
    // Publishes "note" (int) and "float" (note / 255) of the last note before
    // localtime (the first note before it); nothing without notes. Draws
    // nothing and publishes no base values.
    void Update(float localtime, float amount) override;

    const NVorn::CDynamicArray<CMidiNote>& GetNotes() const { return m_notes; }

private:
    NVorn::CDynamicArray<CMidiNote> m_notes; // sorted by time
    int m_cursor = 0;                        // index of the note published
};
