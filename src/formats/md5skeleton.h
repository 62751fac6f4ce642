// md5skeleton.h - MD5 animations, the joint hierarchy and evaluated poses.
//
// CMD5Anim holds per-frame joint poses read from an MD5 animation file (on
// its parsed container tree); CSkeleton the bind pose and child lists of a
// mesh's joints; CSkeletonInstance one evaluated pose with its local, world
// and skinning matrices. CSkeleton::Update samples the first layer,
// blends further layers onto it and walks the hierarchy from joint 0.
// Quaternions are CVector4 (x, y, z, w).
// Depends on: md5mesh (joints), container, vecmath, vorn arrays.
#pragma once

#include "formats/md5mesh.h"
#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

#include <cstdint>

class CContainer;

// --- quaternions ---------------------------------------------------------------
CVector4 QuatNormalize(const CVector4& q);
// Rotation matrix of a unit quaternion; no translation.
CMatrix4 QuatToMatrix(const CVector4& q);
// Shortest-arc spherical interpolation; not normalised.
CVector4 QuatSlerp(const CVector4& q0, const CVector4& q1, float t);
CVector4 QuatConjugate(const CVector4& q);

class CMD5Anim {
public:
    enum Mode { ModeLoop = 1, ModeOnce = 2 };

    struct CFrame {
        NVorn::CDynamicArray<CVector3> positions;    // one per position slot
        NVorn::CDynamicArray<CVector4> orientations; // one per orientation slot
    };

    NVorn::CDynamicArray<CVector3> m_basePositions;
    NVorn::CDynamicArray<CVector4> m_baseOrientations;
    NVorn::CDynamicArray<CFrame> m_frames;
    NVorn::CDynamicArray<NVorn::String> m_jointNames;
    NVorn::CDynamicArray<int16_t> m_positionSlots;    // -1: not animated
    NVorn::CDynamicArray<int16_t> m_orientationSlots; // -1: not animated
    int m_frameRate = 0;
    float m_duration = 0; // seconds
    int m_playMode = ModeLoop;
    int m_animatedComponents = 0;

    void Clear();
    int GetJointCount() const { return m_basePositions.Count(); }
    int GetFrameCount() const { return m_frames.Count(); }
    // Exact, case-sensitive; -1 if none.
    int FindJoint(const char* name) const;
    // The joint's pose in the last frame (the base pose where the joint is
    // not animated); false without frames or for an index out of range.
    bool GetLastFramePose(int joint, CVector3& position, CVector4& orientation) const;
    // Time in the animation for show time t, by the play mode.
    float MapTime(float t) const;
    // One joint's pose at mapped time x (keepRoot: joint 0 at its base
    // position). Joints beyond the animation's take the fallback pose.
    void SamplePose(float x, int joint, bool keepRoot, CVector3& position, CVector4& orientation) const;
};

// Fills an animation from the container tree of an animation file; false
// (animation empty) when a required key is missing or the counts and blocks
// do not match. Non-numeric counts raise "Variant type error".
bool ReadMD5Anim(CContainer& root, CMD5Anim& anim);
// Parses the file and reads it; a missing file gives false silently, a
// reader error or mismatch gives false with one "[ANIMMODEL]" line naming
// the file.
bool LoadMD5Anim(const char* path, CMD5Anim& anim);
// The same for file contents already in memory; name names them in the log.
bool ParseMD5Anim(const unsigned char* data, int size, const char* name, CMD5Anim& anim);

struct CAnimLayer {
    const CMD5Anim* anim = nullptr;
    float weight = 1;
    float time = 0;    // seconds
    int startJoint = 0; // 0: the whole skeleton
};

class CSkeleton;

class CSkeletonInstance {
public:
    enum { FlagKeepRoot = 1 };

    // Sizes every array for the skeleton; matrices start as identities.
    void Init(const CSkeleton& skeleton);
    int GetJointCount() const { return m_positions.Count(); }

    CMatrix4 m_rootMatrix;
    int m_flags = 0;
    NVorn::CDynamicArray<CMatrix4> m_local;
    NVorn::CDynamicArray<CMatrix4> m_world;
    NVorn::CDynamicArray<CMatrix4> m_skin;
    NVorn::CDynamicArray<CVector3> m_positions;
    NVorn::CDynamicArray<CVector4> m_orientations;
    // Scratch of CSkeleton::Update, kept with the instance so that posing it
    // in a steady frame allocates nothing.
    NVorn::CDynamicArray<char> m_marks;
    NVorn::CDynamicArray<int> m_stack;
};

class CSkeleton {
public:
    struct CJoint {
        CVector3 position;    // bind pose
        CVector4 orientation; // bind pose
        int16_t parent = -1;
        int16_t firstChild = 0; // into the child list
        int16_t childCount = 0;
    };

    void Build(const CMD5Mesh& mesh);
    // Evaluates the layers into the instance (nothing without layers).
    void Update(CSkeletonInstance& instance, const CAnimLayer* layers, int layerCount, const CMatrix4& rootMatrix) const;

    int GetJointCount() const { return m_joints.Count(); }
    const CJoint& GetJoint(int i) const { return m_joints[i]; }
    int GetChild(int parent, int k) const { return m_children[m_joints[parent].firstChild + k]; }

private:
    void Sample(CSkeletonInstance& instance, const CAnimLayer& layer, bool blend) const;

    NVorn::CDynamicArray<CJoint> m_joints;
    NVorn::CDynamicArray<int16_t> m_children;
};
