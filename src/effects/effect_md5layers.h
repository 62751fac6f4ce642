// effect_md5layers.h - what the two animating skeletal effects ("animmodel"
// and "bones") share: their animation layers ("layer0", "layer1", ... lines
// of an animation reference, a time and a weight, each time and weight a
// number or a value path read every frame), the root matrix from a scale and
// a rotation, and the bind-pose positions and vertex normals of an MD5 mesh.
// Depends on: effect base, container, published objects, MD5 mesh and
// skeleton, vecmath.
#pragma once

#include "timeline/effect.h"
#include "effects/published.h"
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

// One full turn in radians: script rotations are given in turns.
const float kTurn = 6.2831855f;

class CAnimLayers {
public:
    // Reads "layer0", "layer1", ... until a line is missing. A line without
    // exactly three values logs "[ANIMMODEL] Layer error" (and where it is)
    // and ends the list; a time or weight that is neither a number nor a
    // string raises "Variant type error" at its line.
    void Read(CEffect& reader, CContainer& node);
    // This frame's layer records, in order, leaving out the layers whose
    // animation does not resolve; start joints 0. Numbers read by path raise
    // "Variant type error" when the path holds no number.
    int Resolve(CEffect& reader);
    const CAnimLayer* GetRecords() const { return m_records.Data(); }
    int GetRecordCount() const { return m_records.Count(); }
    // Layers read from the script (resolved or not).
    int GetLayerCount() const { return m_sources.Count(); }
    // The first layer's animation in the last Resolve (null when it did not
    // resolve).
    const CMD5Anim* GetFirstAnimation() const { return m_firstAnimation; }

private:
    struct CSource {
        NVorn::String key; // "layer%d", for messages
        CPublishedRef animation;
        NVorn::String timePath; // empty when a number was given
        float time = 0;
        NVorn::String weightPath; // empty when a number was given
        float weight = 0;
    };

    NVorn::CDynamicArray<CSource> m_sources;
    NVorn::CDynamicArray<CAnimLayer> m_records; // sized once; reused every frame
    const CMD5Anim* m_firstAnimation = nullptr;
};

// RotY(r.x) * RotX(r.y) * RotZ(r.z) * Scale(s): r in radians.
CMatrix4 SkeletalRootMatrix(const CVector3& rotation, float scale);

// Bind-pose position of every vertex: the sum over its weights of
// bias * (R(joint orientation) * weight position + joint position).
void ComputeBindPose(const CMD5Mesh& mesh, NVorn::CDynamicArray<CVector3>& positions);

// Vertex normals from positions and triangles: each triangle's
// normalise(normalise(a - b) x normalise(a - c)) is subtracted from its
// corners' normals, which are normalised at the end (below 1e-6: zero).
// Triangles naming vertices outside the array are left out.
void ComputeVertexNormals(const NVorn::CDynamicArray<CVector3>& positions, const NVorn::CDynamicArray<int>& indices,
                          NVorn::CDynamicArray<CVector3>& normals);

// normalise with the rule of the skinning code: a vector shorter than 1e-6
// becomes zero.
CVector3 NormalizeSmall(const CVector3& v);
