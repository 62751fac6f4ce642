// md5skeleton.cpp - quaternions, animation sampling, layered blending and
// the hierarchy walk into world and skinning matrices.
//
// Hierarchy walks keep a visited mark per joint, so a parent link that
// loops (possible in a corrupt file) cannot recurse forever. Joints the
// animation does not have take the skeleton's bind pose.
#include "formats/md5skeleton.h"

#include <cmath>

// --- quaternions ---------------------------------------------------------------

CVector4 QuatNormalize(const CVector4& q) {
    float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(len > 0.0f) || !std::isfinite(len)) return q;
    return CVector4(q.x / len, q.y / len, q.z / len, q.w / len);
}

CVector4 QuatConjugate(const CVector4& q) { return CVector4(-q.x, -q.y, -q.z, q.w); }

// The standard rotation matrix of a unit quaternion, column-major.
CMatrix4 QuatToMatrix(const CVector4& q) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    CMatrix4 m;
    m[0] = 1 - 2 * (yy + zz);
    m[1] = 2 * (xy + wz);
    m[2] = 2 * (xz - wy);
    m[4] = 2 * (xy - wz);
    m[5] = 1 - 2 * (xx + zz);
    m[6] = 2 * (yz + wx);
    m[8] = 2 * (xz + wy);
    m[9] = 2 * (yz - wx);
    m[10] = 1 - 2 * (xx + yy);
    return m;
}

// Shortest arc; nearly equal quaternions interpolate linearly.
CVector4 QuatSlerp(const CVector4& q0, const CVector4& a1, float t) {
    CVector4 q1 = a1;
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    if (d < 0) {
        q1 = CVector4(-q1.x, -q1.y, -q1.z, -q1.w);
        d = -d;
    }
    float k0, k1;
    if (1 - d > 0.00001f) {
        float w = std::acos(d > 1 ? 1 : d);
        float s = std::sin(w);
        k0 = std::sin((1 - t) * w) / s;
        k1 = std::sin(t * w) / s;
    } else {
        k0 = 1 - t;
        k1 = t;
    }
    return CVector4(k0 * q0.x + k1 * q1.x, k0 * q0.y + k1 * q1.y, k0 * q0.z + k1 * q1.z, k0 * q0.w + k1 * q1.w);
}

// --- animation -------------------------------------------------------------------

int CMD5Anim::FindJoint(const char* name) const {
    for (int i = 0; i < m_jointNames.Count(); ++i)
        if (m_jointNames[i] == name) return i;
    return -1;
}

// The last frame's pose; the base pose where the joint is not animated.
bool CMD5Anim::GetLastFramePose(int joint, CVector3& position, CVector4& orientation) const {
    if (m_frames.Count() == 0 || joint < 0 || joint >= GetJointCount()) return false;
    const CFrame& last = m_frames[m_frames.Count() - 1];
    int ps = m_positionSlots[joint], os = m_orientationSlots[joint];
    position = ps >= 0 ? last.positions[ps] : m_basePositions[joint];
    orientation = os >= 0 ? last.orientations[os] : m_baseOrientations[joint];
    return true;
}

// Loop: remainder by the duration; once: clamped; other modes: 0.
float CMD5Anim::MapTime(float t) const {
    if (!std::isfinite(t) || !(m_duration > 0.0f)) return 0.0f;
    if (m_playMode == ModeLoop) return std::fmod(t, m_duration);
    if (m_playMode == ModeOnce) return t < 0 ? 0.0f : (t > m_duration ? m_duration : t);
    return 0.0f;
}

// Interpolates between the frame rows around x; unanimated parts from the base pose.
void CMD5Anim::SamplePose(float x, int joint, bool keepRoot, CVector3& position, CVector4& orientation) const {
    position = m_basePositions[joint];
    orientation = m_baseOrientations[joint];
    int frames = m_frames.Count();
    int ps = m_positionSlots[joint], os = m_orientationSlots[joint];
    if (frames > 0 && (ps >= 0 || os >= 0)) {
        int row, next;
        float blend;
        if (m_playMode == ModeOnce && x == m_duration) {
            row = next = frames - 1;
            blend = 0;
        } else {
            float r = std::floor(static_cast<float>(m_frameRate) * x);
            row = !(r >= 0) ? 0 : (r > frames - 1 ? frames - 1 : static_cast<int>(r));
            next = row + 1 >= frames ? 0 : row + 1;
            blend = static_cast<float>(m_frameRate) * (x - static_cast<float>(row) / static_cast<float>(m_frameRate));
        }
        if (ps >= 0) {
            const CVector3& a = m_frames[row].positions[ps];
            const CVector3& b = m_frames[next].positions[ps];
            position = a + (b - a) * blend;
        }
        if (os >= 0) orientation = QuatSlerp(m_frames[row].orientations[os], m_frames[next].orientations[os], blend);
    }
    if (joint == 0 && keepRoot) position = m_basePositions[0];
}

// --- skeleton --------------------------------------------------------------------

// Arrays sized for the skeleton, starting from its bind pose.
void CSkeletonInstance::Init(const CSkeleton& skeleton) {
    int n = skeleton.GetJointCount();
    m_local.SetCount(n);
    m_world.SetCount(n);
    m_skin.SetCount(n);
    m_positions.SetCount(n);
    m_orientations.SetCount(n);
    // The per-update scratch lists, sized once: updates allocate nothing.
    m_marks.Resize(n > 0 ? n : 1);
    m_stack.Resize(n + 1);
    for (int i = 0; i < n; ++i) {
        m_positions[i] = skeleton.GetJoint(i).position;
        m_orientations[i] = skeleton.GetJoint(i).orientation;
    }
}

// Bind pose and parents from the mesh; children grouped per parent in index order.
void CSkeleton::Build(const CMD5Mesh& mesh) {
    int n = mesh.m_joints.Count();
    if (n > kMaxMD5Joints) n = kMaxMD5Joints;
    m_joints.SetCount(n);
    for (int i = 0; i < n; ++i) {
        m_joints[i].position = mesh.m_joints[i].position;
        m_joints[i].orientation = mesh.m_joints[i].orientation;
        int p = mesh.m_joints[i].parent;
        m_joints[i].parent = static_cast<int16_t>(p >= -1 && p < n ? p : -1);
        m_joints[i].childCount = 0;
    }
    // Children grouped per parent, each group in index order.
    for (int k = 0; k < n; ++k)
        if (m_joints[k].parent >= 0) ++m_joints[m_joints[k].parent].childCount;
    int start = 0;
    for (int a = 0; a < n; ++a) {
        m_joints[a].firstChild = static_cast<int16_t>(start);
        start += m_joints[a].childCount;
    }
    m_children.SetCount(start);
    NVorn::CDynamicArray<int> fill;
    fill.SetCount(n, 0);
    for (int k = 0; k < n; ++k) {
        int p = m_joints[k].parent;
        if (p >= 0) m_children[m_joints[p].firstChild + fill[p]++] = static_cast<int16_t>(k);
    }
}

// Samples one layer into the instance, or blends it onto the joints it affects.
void CSkeleton::Sample(CSkeletonInstance& inst, const CAnimLayer& layer, bool blend) const {
    const CMD5Anim& anim = *layer.anim;
    float x = anim.MapTime(layer.time);
    bool keepRoot = (inst.m_flags & CSkeletonInstance::FlagKeepRoot) != 0;
    int n = GetJointCount();
    NVorn::CDynamicArray<char>& affected = inst.m_marks;
    affected.SetCount(0);
    affected.SetCount(n, blend ? 0 : 1);
    if (blend) {
        if (layer.startJoint <= 0 || layer.startJoint >= n) {
            for (int i = 0; i < n; ++i) affected[i] = 1;
        } else {
            // The start joint and its descendants through the child lists.
            NVorn::CDynamicArray<int>& stack = inst.m_stack;
            stack.SetCount(0);
            if (stack.Capacity() < n + 1) stack.Resize(n + 1); // each joint is pushed at most once, by its parent
            stack.Add(layer.startJoint);
            while (stack.Count() > 0) {
                int j = stack.Last();
                stack.SetCount(stack.Count() - 1);
                if (affected[j]) continue;
                affected[j] = 1;
                for (int k = 0; k < m_joints[j].childCount; ++k) stack.Add(GetChild(j, k));
            }
        }
    }
    float w = layer.weight;
    for (int j = 0; j < n; ++j) {
        if (!affected[j]) continue;
        CVector3 p;
        CVector4 q;
        if (j < anim.GetJointCount()) {
            anim.SamplePose(x, j, keepRoot, p, q);
        } else {
            p = m_joints[j].position;
            q = m_joints[j].orientation;
        }
        if (blend) {
            const CVector3& cp = inst.m_positions[j];
            inst.m_positions[j] = cp + (p - cp) * w;
            inst.m_orientations[j] = QuatSlerp(inst.m_orientations[j], q, w);
        } else {
            inst.m_positions[j] = p;
            inst.m_orientations[j] = q;
        }
    }
}

// Samples and blends the layers, then world and skinning matrices from joint 0.
void CSkeleton::Update(CSkeletonInstance& inst, const CAnimLayer* layers, int layerCount, const CMatrix4& rootMatrix) const {
    if (!layers || layerCount <= 0) return;
    int n = GetJointCount();
    if (inst.GetJointCount() != n) inst.Init(*this);
    for (int i = 0; i < layerCount; ++i)
        if (layers[i].anim) Sample(inst, layers[i], i > 0);
    inst.m_rootMatrix = rootMatrix;
    if (n == 0) return;

    // World matrices from joint 0 down its tree; other roots keep theirs.
    NVorn::CDynamicArray<char>& visited = inst.m_marks;
    visited.SetCount(0);
    visited.SetCount(n, 0);
    NVorn::CDynamicArray<int>& stack = inst.m_stack;
    stack.SetCount(0);
    if (stack.Capacity() < n + 1) stack.Resize(n + 1); // each joint is pushed at most once, by its parent
    stack.Add(0);
    while (stack.Count() > 0) {
        int j = stack.Last();
        stack.SetCount(stack.Count() - 1);
        if (visited[j]) continue;
        visited[j] = 1;
        CMatrix4 local = QuatToMatrix(inst.m_orientations[j]);
        local[12] = inst.m_positions[j].x;
        local[13] = inst.m_positions[j].y;
        local[14] = inst.m_positions[j].z;
        inst.m_local[j] = local;
        int parent = m_joints[j].parent;
        inst.m_world[j] = (parent < 0 ? inst.m_rootMatrix : inst.m_world[parent]) * local;
        for (int k = m_joints[j].childCount - 1; k >= 0; --k) stack.Add(GetChild(j, k));
    }
    for (int j = 0; j < n; ++j) inst.m_skin[j] = inst.m_world[j] * QuatToMatrix(QuatConjugate(m_joints[j].orientation));
}
