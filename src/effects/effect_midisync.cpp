// effect_midisync.cpp - "midisync": the note-ons of a MIDI file of the
// soundtrack, published as the effect itself and, each frame, as the number
// of the latest note reached.
// Depends on: effect base, MIDI file reader, class registry, log.
#include "effects/effect_midisync.h"

#include "effects/effect_registry.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/string.h>

void CEffect_MidiSync::Init(CContainer& node) {
    CEffect::Init(node);
    NVorn::String file;
    node.GetString("file", file, "");
    if (file.IsEmpty()) return;
    NVorn::String path = NVorn::String::Formatted("data/%s", file.CStr());
    if (!LoadMidiFile(path, m_notes)) return;
    m_cursor = 0;
    SetValue("", PublishedObject(this));
}

// The note published is the last one whose time lies before localtime, or
// the first note while none does. Found by search rather than by stepping a
// cursor forward, so that seeking back in the show goes back in the notes.
void CEffect_MidiSync::Update(float t, float) {
    if (m_notes.Count() == 0) return;
    m_cursor = CountMidiNotesBefore(m_notes, t) - 1;
    if (m_cursor < 0) m_cursor = 0;
    int note = m_notes[m_cursor].note;
    SetValue("float", CVariant(note * (1.0f / 255.0f)));
    SetValue("note", CVariant(note));
}

NVorn::CRegistered* NewEffect_MidiSync() { return VORN_NEW(CEffect_MidiSync); }
