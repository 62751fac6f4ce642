// md5meshusage.h - CJointUsage: a skinned mesh split into triangle groups
// that each use at most a fixed number of joints, with a matrix slot per
// joint, so that each group draws with one small array of joint matrices.
//
// Built from a CMD5Mesh (or loaded from its cache, "SUTJ"), then only read.
// The cache is keyed by name only: Matches checks it against the mesh.
// The bones effect draws it (effects/md5meshusage_draw.h).
// Depends on: md5mesh, vorn arrays and file streams.
#pragma once

#include "formats/md5mesh.h"

#include <vorn/func/dynamicarray.h>

class CJointUsageGroup {
public:
    NVorn::CDynamicArray<int> m_joints;  // distinct mesh joints, in order of first use
    NVorn::CDynamicArray<int> m_indices; // three vertex indices per triangle
    NVorn::CDynamicArray<int> m_slots;   // slot k: the mesh joint it holds, -1 if free
    int m_unused = 0;

    bool HoldsJoint(int joint) const;
    bool SlotsHold(int joint) const;
};

class CJointUsage {
public:
    // The matrix arrays of a draw have room for this many slots.
    static const int kMaxSlots = 100;

    CJointUsage() = default;
    CJointUsage(const CJointUsage&) = delete;
    CJointUsage& operator=(const CJointUsage&) = delete;

    // Groups the mesh's triangles and assigns slots; maxJoints is clamped to
    // 1..kMaxSlots. Triangles naming vertices, weights or joints outside the
    // mesh are skipped.
    void Build(const CMD5Mesh& mesh, int maxJoints);
    // False when the file cannot be opened, has the wrong magic, or is
    // truncated or corrupt (one log line naming the file); the usage is then
    // empty, so the caller's index-count check rebuilds it.
    bool Load(const char* path);
    // Silent when the file cannot be created.
    void Save(const char* path) const;
    bool Read(const unsigned char* data, int size, const char* name);
    void Write(NVorn::CWriteStream& stream) const;

    int GetIndexCount() const;
    // True when every index names one of the mesh's vertices and every slot
    // and joint one of its joints.
    bool Matches(const CMD5Mesh& mesh) const;
    // Rewrites per-vertex joint ids (floats) of the vertices whose weight is
    // present into the slot index of the first group slot holding the joint.
    void RemapJoints(float* jointIds, const int* present, int count) const;
    // Logs every slot value two groups share ("DualJoint") and those whose
    // slot indices differ.
    void CheckSlots() const;

    int GetGroupCount() const { return m_groups.Count(); }
    const CJointUsageGroup& GetGroup(int i) const { return *m_groups[i]; }
    void Clear() { m_groups.Clear(); }

private:
    CJointUsageGroup* AddGroup(int maxJoints);

    NVorn::CDynamicArrayOwned<CJointUsageGroup> m_groups;
};
