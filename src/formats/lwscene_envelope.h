// lwscene_envelope.h - CEnvelope: one animation channel of a LightWave scene.
//
// Keys with a span shape each (TCB, Hermite, Bezier, linear, stepped,
// Bezier2) and a behaviour before the first and after the last key. Read
// from one "{ Envelope" block of a scene file; evaluated on demand, no state
// kept between calls. All arithmetic is single-precision float.
// Depends on: lwscene_text (parsing), vorn dynamic arrays and the log.
#pragma once

#include "formats/lwscene_text.h"

#include <vorn/func/dynamicarray.h>

class CEnvelope {
public:
    enum Shape { ShapeTCB = 0, ShapeHermite = 1, ShapeBezier = 2, ShapeLinear = 3, ShapeStepped = 4, ShapeBezier2 = 5 };
    enum Behaviour { BehaviourReset = 0, BehaviourConstant = 1, BehaviourRepeat = 2, BehaviourOscillate = 3,
                     BehaviourOffsetRepeat = 4, BehaviourLinear = 5 };

    struct CKey {
        float value = 0;
        float time = 0; // seconds
        int shape = 0;
        // TCB: p1 tension, p2 continuity, p3 bias. Hermite/Bezier: p4 in,
        // p5 out tangent. Bezier2: p1/p2 incoming handle time/value offsets,
        // p3/p4 outgoing. p6 is never used.
        float p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0;
    };

    // Fills the envelope from one block: its first line names the envelope,
    // the closing "}\n" is not part of it. False if the block is not an
    // envelope (no "Envelope" on the first line, or a negative key count).
    bool ReadEnvelope(CSceneText text);
    bool ReadEnvelope(const NVorn::String& text) { return ReadEnvelope(CSceneText(text)); }

    // The channel value at time; never a NaN for values read from a file.
    float Evaluate(float time) const;

    int GetKeyCount() const { return m_keys.Count(); }
    // The index must be in range (asserted).
    const CKey& GetKey(int index) const;
    CKey& GetKey(int index);
    void AddKey(const CKey& key) { m_keys.Add(key); }
    int GetPreBehaviour() const { return m_pre; }
    int GetPostBehaviour() const { return m_post; }
    void SetBehaviours(int pre, int post) {
        m_pre = pre;
        m_post = post;
    }

private:
    float EvaluateSpan(int a, int b, float t) const;
    float OutgoingTangent(int a, int b) const;
    float IncomingTangent(int a, int b) const;
    float Bezier2(const CKey& a, const CKey& b, float t) const;

    NVorn::CDynamicArray<CKey> m_keys;
    int m_pre = BehaviourConstant;
    int m_post = BehaviourConstant;
};
