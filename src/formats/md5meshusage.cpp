// md5meshusage.cpp - joint-usage grouping, slot assignment, remapping and
// the joint-usage file.
//
// File (little-endian ints): magic "SUTJ", group count, then per group the
// magic "EGSU", the index count and indices, the slot count and slots, the
// joint count and joints. Every count is checked against the bytes left
// before anything is allocated.
#include "formats/md5meshusage.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/filestream.h>

#include <cstdint>
#include <cstring>

using NVorn::Log;
using NVorn::ELogLevel;
using NVorn::ESeverity;
using NVorn::LogAt;
using NVorn::LogF;
using NVorn::LogFAt;
using NVorn::LogProblem;

namespace {

const uint32_t kFileMagic = 0x4A545553u;  // "SUTJ"
const uint32_t kGroupMagic = 0x55534745u; // "EGSU"

bool Contains(const NVorn::CDynamicArray<int>& a, int v) {
    for (int x : a)
        if (x == v) return true;
    return false;
}

// Appending one by one would copy the whole array each time (arrays grow to
// exactly their size): grow geometrically instead.
void Append(NVorn::CDynamicArray<int>& a, int v) {
    if (a.Count() == a.Capacity()) a.Resize(a.Capacity() * 2);
    a.Add(v);
}

} // namespace

bool CJointUsageGroup::HoldsJoint(int joint) const { return Contains(m_joints, joint); }
bool CJointUsageGroup::SlotsHold(int joint) const { return Contains(m_slots, joint); }

CJointUsageGroup* CJointUsage::AddGroup(int maxJoints) {
    CJointUsageGroup* g = VORN_NEW(CJointUsageGroup);
    g->m_slots.SetCount(maxJoints, -1);
    m_groups.Add(g);
    return g;
}

// Groups triangles by shared joints (best-scoring fitting group), then assigns slots.
void CJointUsage::Build(const CMD5Mesh& mesh, int maxJoints) {
    if (maxJoints < 1) maxJoints = 1;
    if (maxJoints > kMaxSlots) maxJoints = kMaxSlots;
    Clear();
    AddGroup(maxJoints);
    NVorn::CDynamicArray<int> set;
    int tris = mesh.m_indices.Count() / 3;
    for (int t = 0; t < tris; ++t) {
        const int* tri = &mesh.m_indices[t * 3];
        set.SetCount(0);
        bool valid = true;
        for (int k = 0; k < 3 && valid; ++k) {
            int vi = tri[k];
            if (vi < 0 || vi >= mesh.m_vertices.Count()) {
                valid = false;
                break;
            }
            const CMD5Vertex& v = mesh.m_vertices[vi];
            if (v.firstWeight < 0 || v.weightCount < 0 || v.weightCount > mesh.m_weights.Count() - v.firstWeight) {
                valid = false;
                break;
            }
            for (int w = 0; w < v.weightCount; ++w) {
                int j = mesh.m_weights[v.firstWeight + w].joint;
                if (j < 0 || j >= mesh.m_joints.Count()) {
                    valid = false;
                    break;
                }
                if (!Contains(set, j)) set.Add(j);
            }
        }
        if (!valid) continue;
        if (set.Count() > maxJoints) LogAt(ELogLevel::Warning, "TOO MANY JOINTS TO OPTIMIZE FOR");

        CJointUsageGroup* best = nullptr;
        int bestScore = -1;
        for (int g = 0; g < m_groups.Count(); ++g) {
            CJointUsageGroup* group = m_groups[g];
            int shared = 0;
            for (int j : set) shared += group->HoldsJoint(j);
            int unionSize = group->m_joints.Count() + set.Count() - shared;
            if (unionSize <= maxJoints && shared > bestScore) {
                best = group;
                bestScore = shared;
            }
        }
        if (!best) best = AddGroup(maxJoints);
        for (int j : set)
            if (!best->HoldsJoint(j)) best->m_joints.Add(j);
        for (int k = 0; k < 3; ++k) Append(best->m_indices, tri[k]);
    }

    // Slots: a joint shared by several groups keeps the slot its first group
    // gave it.
    for (int g = 0; g < m_groups.Count(); ++g) {
        CJointUsageGroup* group = m_groups[g];
        for (int j : group->m_joints) {
            if (group->SlotsHold(j)) continue;
            int free = 0;
            while (free < group->m_slots.Count() && group->m_slots[free] != -1) ++free;
            if (free == group->m_slots.Count()) {
                for (int i = 0; i < 10; ++i) LogAt(ELogLevel::Error, "\nOMG OMG OMG HUGE VERY ERROR PLEASE FIX ME NOW!!!!!\n");
                continue;
            }
            group->m_slots[free] = j;
        }
        for (int h = g + 1; h < m_groups.Count(); ++h) {
            CJointUsageGroup* later = m_groups[h];
            for (int k = 0; k < group->m_slots.Count() && k < later->m_slots.Count(); ++k) {
                int j = group->m_slots[k];
                if (j != -1 && later->HoldsJoint(j)) later->m_slots[k] = j;
            }
        }
    }
}

int CJointUsage::GetIndexCount() const {
    int n = 0;
    for (int g = 0; g < m_groups.Count(); ++g) n += m_groups[g]->m_indices.Count();
    return n;
}

// Every index and joint of the usage lies inside the mesh.
bool CJointUsage::Matches(const CMD5Mesh& mesh) const {
    for (int g = 0; g < m_groups.Count(); ++g) {
        const CJointUsageGroup* group = m_groups[g];
        if (group->m_slots.Count() > kMaxSlots) return false;
        for (int i : group->m_indices)
            if (i < 0 || i >= mesh.m_vertices.Count()) return false;
        for (int j : group->m_slots)
            if (j < -1 || j >= mesh.m_joints.Count()) return false;
        for (int j : group->m_joints)
            if (j < 0 || j >= mesh.m_joints.Count()) return false;
    }
    return true;
}

// Joint ids of present weights become the first slot holding the joint.
void CJointUsage::RemapJoints(float* ids, const int* present, int count) const {
    for (int v = 0; v < count; ++v) {
        if (!present[v]) continue;
        bool done = false;
        for (int g = 0; g < m_groups.Count() && !done; ++g) {
            const CJointUsageGroup* group = m_groups[g];
            for (int k = 0; k < group->m_slots.Count(); ++k) {
                if (group->m_slots[k] != -1 && static_cast<float>(group->m_slots[k]) == ids[v]) {
                    ids[v] = static_cast<float>(k);
                    done = true;
                    break;
                }
            }
        }
    }
}

// Every value two groups share in their slot tables, and whether the slots agree.
void CJointUsage::CheckSlots() const {
    for (int a = 0; a < m_groups.Count(); ++a)
        for (int b = 0; b < m_groups.Count(); ++b) {
            if (a == b) continue;
            const CJointUsageGroup* ga = m_groups[a];
            const CJointUsageGroup* gb = m_groups[b];
            for (int s = 0; s < ga->m_slots.Count(); ++s)
                for (int i = 0; i < gb->m_slots.Count(); ++i) {
                    if (ga->m_slots[s] != gb->m_slots[i]) continue;
                    LogF("DualJoint: (%d)  %d vs %d\n", ga->m_slots[s], s, i);
                    if (s != i) LogFAt(ELogLevel::Error, "ERROR ERROR, INDICES NOT THE SAME: %d vs %d", s, i);
                }
        }
}

// --- file ------------------------------------------------------------------------

namespace {

void Put32(NVorn::CWriteStream& w, uint32_t u) {
    unsigned char b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    w.Write(b, 4);
}

struct CReader {
    const unsigned char* p;
    const unsigned char* end;
    int Left() const { return static_cast<int>(end - p); }
    bool U32(uint32_t* v) {
        if (Left() < 4) return false;
        *v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        p += 4;
        return true;
    }
    // A count of ints the rest of the file holds, then the ints.
    bool Ints(NVorn::CDynamicArray<int>& out, int limit, int lowest) {
        uint32_t n;
        if (!U32(&n) || n > static_cast<uint32_t>(Left() / 4) || n > static_cast<uint32_t>(limit)) return false;
        out.SetCount(static_cast<int>(n));
        for (int& v : out) {
            uint32_t u = 0;
            U32(&u);
            v = static_cast<int>(u);
            if (v < lowest) return false;
        }
        return true;
    }
};

} // namespace

// The usage file as laid out above.
void CJointUsage::Write(NVorn::CWriteStream& w) const {
    Put32(w, kFileMagic);
    Put32(w, static_cast<uint32_t>(m_groups.Count()));
    for (int g = 0; g < m_groups.Count(); ++g) {
        const CJointUsageGroup* group = m_groups[g];
        Put32(w, kGroupMagic);
        Put32(w, static_cast<uint32_t>(group->m_indices.Count()));
        for (int i : group->m_indices) Put32(w, static_cast<uint32_t>(i));
        Put32(w, static_cast<uint32_t>(group->m_slots.Count()));
        for (int s : group->m_slots) Put32(w, static_cast<uint32_t>(s));
        Put32(w, static_cast<uint32_t>(group->m_joints.Count()));
        for (int j : group->m_joints) Put32(w, static_cast<uint32_t>(j));
    }
}

// Writes the file; nothing when it cannot be created.
void CJointUsage::Save(const char* path) const {
    NVorn::CFileWriter w(path, 0);
    if (!w.IsOpen()) return;
    Write(w);
}

// Magic, then groups with every count checked against the bytes left; all or nothing.
bool CJointUsage::Read(const unsigned char* data, int size, const char* name) {
    Clear();
    CReader r{data, data + (size > 0 ? size : 0)};
    uint32_t magic = 0, groups = 0;
    if (!r.U32(&magic) || magic != kFileMagic) return false;
    // A group record takes at least four ints.
    bool ok = r.U32(&groups) && groups <= static_cast<uint32_t>(r.Left() / 16);
    for (uint32_t g = 0; ok && g < groups; ++g) {
        CJointUsageGroup* group = VORN_NEW(CJointUsageGroup);
        m_groups.Add(group);
        ok = r.U32(&magic) && magic == kGroupMagic && r.Ints(group->m_indices, 0x7FFFFFFF, 0) &&
             r.Ints(group->m_slots, kMaxSlots, -1) && r.Ints(group->m_joints, 0x7FFFFFFF, 0);
    }
    if (ok && r.Left() != 0) ok = false;
    if (!ok) {
        LogProblem(NVorn::ESeverity::Warning, name ? name : "", 0, 0, "[ANIMMODEL] '%s': joint usage file is truncated or corrupt; ignored\n", name ? name : "");
        Clear();
    }
    return ok;
}

// Reads the whole file, then the groups.
bool CJointUsage::Load(const char* path) {
    Clear();
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path, &size);
    if (!data) return false;
    bool ok = Read(data, size, path);
    VORN_FREE(data);
    return ok;
}
