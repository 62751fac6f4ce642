// effect_midicubes.h - "midicubes": one model instance per note of a
// "midisync" effect's time window, laid along the path of a scene object;
// each is kicked up when the show reaches its note and painted with a colour
// drawn from a list.
// Depends on: effect base, midisync effect, vecmath.
#pragma once

#include "timeline/effect.h"
#include "effects/effect_midisync.h"
#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

class CModel;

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
    void PlaceCubes(const NVorn::String& sceneName, const NVorn::String& pathName, const NVorn::String& modelPath,
                    float windowStart, float windowEnd, float cubeScale, int sceneLine, int modelLine);

    CVector3 m_pingOffset;
    NVorn::String m_midiName;
    CEffect_MidiSync* m_midiSync = nullptr;
    NVorn::CDynamicArray<CCube> m_cubes; // in note order
    NVorn::CDynamicArray<CVector4> m_colors;
    float m_lastTime = -1;
    float m_pathEndTime = 0;
    float m_timeShift = 0;
    int m_cursor = 0; // cubes whose note was reached
    NVorn::CDynamicArray<bool> m_drawable; // per mesh of the model, this frame
};
