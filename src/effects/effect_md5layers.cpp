// effect_md5layers.cpp - animation layers of the skeletal effects, their root
// matrix, and bind-pose positions and normals of an MD5 mesh.
// Depends on: container (located errors), effect values, published objects,
// MD5 mesh and skeleton, log.
#include "effects/effect_md5layers.h"

#include "script/container.h"
#include "effects/effect_values.h"

#include <vorn/base/log.h>
#include <vorn/base/sys.h>

using NVorn::String;

namespace {

// A layer's time or weight: a number taken as it is, or a string naming a
// value read every frame. Anything else raises at the line.
void ReadNumberOrPath(CEffect& reader, CContainer& line, int index, const char* what, float& number,
                      String& path) {
    // The time is at index 2 and the weight at 3.
    const CVariant& v = line.GetValue(index);
    if (v.GetKind() == CVariant::kString) {
        // Only one form is kept: the number is zeroed, so Resolve reads the path.
        path = v.GetText();
        number = 0;
        return;
    }
    if (v.GetKind() == CVariant::kInt || v.GetKind() == CVariant::kFloat) {
        number = v.ToFloat();
        // An empty path tells Resolve to use the number.
        path.Clear();
        return;
    }
    String detail = String::Formatted("the %s of \"%s\" must be a number or a value path", what, line.GetKeyword().CStr());
    CScriptError error("Variant type error", line.GetFile(), line.GetLine(), 0, detail);
    error.effect = reader.GetKeyword();
    error.effectName = reader.name;
    NVorn::LogF("SCRIPT: %s (in effect '%s' named '%s')\n", error.Describe().CStr(), error.effect.CStr(),
                error.effectName.CStr());
    // The error is marked as already logged before it leaves Read mid-list; layers read before it
    // stay in m_sources.
    error.logged = true;
    throw error;
}

} // namespace

void CAnimLayers::Read(CEffect& reader, CContainer& node) {
    // Re-reading replaces the earlier layers instead of appending to them.
    m_sources.Clear();
    // Keys run layer0, layer1 and onwards; the first missing number ends the list, so layers after
    // a gap are never read.
    for (int i = 0;; ++i) {
        String key = String::Formatted("layer%d", i);
        CContainer* line = node.Find(key);
        if (!line) break;
        // Four values: the animation, time and weight sit at indices 1 to 3.
        if (line->GetValueCount() != 4) {
            NVorn::Log("[ANIMMODEL] Layer error\n");
            NVorn::LogF("[ANIMMODEL]   (%s:%d: \"%s\" wants an animation, a time and a weight; %s '%s')\n",
                        line->GetFile().CStr(), line->GetLine(), key.CStr(), reader.GetKeyword(), reader.name.CStr());
            break;
        }
        CSource source;
        source.key = key;
        source.animation.Set(key, line->GetValue(1).ToString(), line->GetLine(), "ANIMMODEL");
        ReadNumberOrPath(reader, *line, 2, "time", source.time, source.timePath);
        ReadNumberOrPath(reader, *line, 3, "weight", source.weight, source.weightPath);
        source.animation.CheckKind<const CMD5Anim>(reader);
        m_sources.Add(source);
    }
    m_records.Resize(m_sources.Count());
}

int CAnimLayers::Resolve(CEffect& reader) {
    // Records are rebuilt every frame, so the layers dropped as unresolved change with what
    // resolves now.
    m_records.SetCount(0);
    m_firstAnimation = nullptr;
    for (int i = 0; i < m_sources.Count(); ++i) {
        CSource& s = m_sources[i];
        CAnimLayer layer;
        layer.anim = s.animation.Find<const CMD5Anim>(reader);
        // A path is read anew each frame; a number is used as given.
        layer.weight = s.weightPath.IsEmpty() ? s.weight : LookupNumber(reader, s.key, s.weightPath);
        layer.time = s.timePath.IsEmpty() ? s.time : LookupNumber(reader, s.key, s.timePath);
        layer.startJoint = 0;
        // Set even when null, so GetFirstAnimation reports a first layer that failed to resolve.
        if (i == 0) m_firstAnimation = layer.anim;
        // A layer without its animation would be sampled from nothing.
        if (layer.anim) m_records.Add(layer);
    }
    // This can be fewer than GetLayerCount.
    return m_records.Count();
}

CMatrix4 SkeletalRootMatrix(const CVector3& r, float scale) {
    return CMatrix4::RotationY(r.x) * CMatrix4::RotationX(r.y) * CMatrix4::RotationZ(r.z) *
           CMatrix4::Scale(scale, scale, scale);
}

CVector3 NormalizeSmall(const CVector3& v) {
    float length = NVorn::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated test also sends a NaN length to zero. For example, (3,4,0) has length 5 and
    // becomes (0.6,0.8,0).
    if (!(length >= 1e-6f)) return CVector3(0, 0, 0);
    return v * (1.0f / length);
}

void ComputeBindPose(const CMD5Mesh& mesh, NVorn::CDynamicArray<CVector3>& positions) {
    int vertices = mesh.m_vertices.Count();
    positions.SetCount(vertices);
    for (int v = 0; v < vertices; ++v) {
        const CMD5Vertex& vertex = mesh.m_vertices[v];
        CVector3 sum(0, 0, 0);
        // A vertex's weights are contiguous from firstWeight.
        for (int k = 0; k < vertex.weightCount; ++k) {
            int w = vertex.firstWeight + k;
            // The mesh reader rejects references outside the arrays; a mesh
            // filled by other means is still read safely.
            if (w < 0 || w >= mesh.m_weights.Count()) break;
            const CMD5Weight& weight = mesh.m_weights[w];
            // A bad joint skips only this weight, while a bad weight index ends the vertex's
            // remaining weights.
            if (weight.joint < 0 || weight.joint >= mesh.m_joints.Count()) continue;
            const CMD5Joint& joint = mesh.m_joints[weight.joint];
            CVector3 p = QuatToMatrix(joint.orientation).TransformVector(weight.position) + joint.position;
            // Biases are summed as given, not renormalised.
            sum += p * weight.bias;
        }
        positions[v] = sum;
    }
}

void ComputeVertexNormals(const NVorn::CDynamicArray<CVector3>& positions, const NVorn::CDynamicArray<int>& indices,
                          NVorn::CDynamicArray<CVector3>& normals) {
    int vertices = positions.Count();
    // Emptying first makes the next call zero every entry, not only the ones it adds.
    normals.SetCount(0);
    normals.SetCount(vertices, CVector3(0, 0, 0));
    // Indices come in triples; one or two left over are ignored.
    for (int t = 0; t + 2 < indices.Count(); t += 3) {
        int a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a < 0 || b < 0 || c < 0 || a >= vertices || b >= vertices || c >= vertices) continue;
        CVector3 ab = NormalizeSmall(positions[a] - positions[b]);
        CVector3 ac = NormalizeSmall(positions[a] - positions[c]);
        // Normalising each triangle's normal gives every triangle equal say, whatever its area.
        CVector3 n = NormalizeSmall(ab.Cross(ac));
        normals[a] = normals[a] - n;
        normals[b] = normals[b] - n;
        normals[c] = normals[c] - n;
    }
    for (int v = 0; v < vertices; ++v) normals[v] = NormalizeSmall(normals[v]);
}
