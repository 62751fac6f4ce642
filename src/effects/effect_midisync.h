// effect_midisync.h - the effects that follow the soundtrack's MIDI notes.
//
// "midisync" reads the note-ons of a MIDI file, publishes itself (so others
// can use its notes) and, each frame, the latest note reached as "note" and
// "float". "midicubes" lays one model instance per note of a time window
// along the path of a scene object and kicks each one up when the show
// reaches its note, painting it with a colour drawn from a list.
// Depends on: effect base, MIDI file reader, scene, model, device, GLEW.
#pragma once

#include "timeline/effect.h"
#include "timeline/history.h"
#include "formats/midifile.h"
#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

class CModel;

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

class CEffect_MidiCubes : public CEffect {
public:
    struct CCube {
        CModel* model = nullptr;
        CVector3 kickDirection = CVector3(0, 1, 0);
        CVector3 basePosition;
        CVector4 color;
        float triggerTime = -1; // -1 until the show reaches the cube's note
        float kick = 0;         // displacement along the kick direction
        float strength = 0;
        float scale = 1;
        int note = -1;          // the note's number
        float noteTime = 0;     // seconds of MIDI time
        float level = 0;
    };

    void Init(CContainer& node) override;
    void Update(float localtime, float amount) override;
    void Render(float localtime, float amount) override;

    const NVorn::CDynamicArray<CCube>& GetCubes() const { return m_cubes; }

private:
    void ReadColors(CContainer& node);
    // The notes passed since the last step: their cubes are triggered.
    void ReachNotes(float e);
    void PlaceCubes(const NVorn::String& sceneName, const NVorn::String& pathName, const NVorn::String& modelPath,
                    float windowStart, float windowEnd, float cubeScale);

    CVector3 m_pingOffset;
    NVorn::String m_midiName;
    CEffect_MidiSync* m_midiSync = nullptr;
    NVorn::CDynamicArray<CCube> m_cubes; // in note order
    NVorn::CDynamicArray<CVector4> m_colors;
    float m_lastTime = -1;
    float m_pathEndTime = 0;
    float m_timeShift = 0;
    int m_cursor = 0; // cubes whose note was reached
    CEffectHistory m_history;
    NVorn::CDynamicArray<bool> m_drawable; // per mesh of the model, this frame
};
