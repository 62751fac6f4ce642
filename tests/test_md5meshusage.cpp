// test_md5meshusage.cpp - joint-usage grouping, slot assignment, remapping,
// the consistency log and the joint-usage file as a cache.
#include "formats/md5meshusage.h"
#include "support/capture_sink.h"

#include <vorn/func/filestream.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// A mesh whose triangle t uses exactly the joints listed for it (one vertex
// per joint list entry, one weight each; lists of 3 joints per triangle,
// or fewer with repeats).
CMD5Mesh MeshOf(int joints, const std::vector<std::vector<int>>& triangles) {
    CMD5Mesh m;
    m.m_joints.SetCount(joints);
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            CMD5Vertex v;
            v.firstWeight = m.m_weights.Count();
            v.weightCount = 1;
            CMD5Weight w;
            w.joint = t[k % t.size()];
            w.bias = 1;
            m.m_weights.Add(w);
            m.m_indices.Add(m.m_vertices.Count());
            m.m_vertices.Add(v);
        }
    }
    return m;
}

std::vector<int> Slots(const CJointUsageGroup& g) { return std::vector<int>(g.m_slots.begin(), g.m_slots.end()); }

} // namespace

TEST(JointUsage, OneGroupForOneJointSet) {
    CMD5Mesh m = MeshOf(4, {{1, 2, 3}, {3, 2, 1}, {2, 1, 3}});
    CJointUsage u;
    u.Build(m, 8);
    ASSERT_EQ(u.GetGroupCount(), 1);
    EXPECT_EQ(Slots(u.GetGroup(0)), (std::vector<int>{1, 2, 3, -1, -1, -1, -1, -1}));
    EXPECT_EQ(u.GetIndexCount(), 9);
    EXPECT_TRUE(u.Matches(m));
}

TEST(JointUsage, GroupChoiceAndSharedSlots) {
    // Max 3: the first two triangles fill groups 0 ({0,1,2}) and 1 ({3,4,5});
    // triangle {0,1,2} again goes to group 0 (the earlier of the groups
    // holding it); {2,6,7} fits no group and opens group 2 sharing joint 2.
    CMD5Mesh m = MeshOf(8, {{0, 1, 2}, {3, 4, 5}, {0, 1, 2}, {2, 6, 7}, {6, 7, 2}});
    CJointUsage u;
    u.Build(m, 3);
    ASSERT_EQ(u.GetGroupCount(), 3);
    EXPECT_EQ(u.GetGroup(0).m_indices.Count(), 6);
    EXPECT_EQ(u.GetGroup(1).m_indices.Count(), 3);
    EXPECT_EQ(u.GetGroup(2).m_indices.Count(), 6);
    EXPECT_EQ(Slots(u.GetGroup(0)), (std::vector<int>{0, 1, 2}));
    // Joint 2 keeps slot 2 in group 2.
    EXPECT_EQ(u.GetGroup(2).m_slots[2], 2);
    EXPECT_EQ(Slots(u.GetGroup(2)), (std::vector<int>{6, 7, 2}));
    CCaptureSink sink;
    u.CheckSlots();
    EXPECT_TRUE(sink.Contains("DualJoint: (2)  2 vs 2\n"));
    EXPECT_FALSE(sink.Contains("ERROR ERROR, INDICES NOT THE SAME: 2 vs 2"));

    // Remapping: joint ids become the slot of the first group holding them.
    float ids[] = {2, 7, 5, 42, 6};
    int present[] = {1, 1, 1, 1, 0};
    u.RemapJoints(ids, present, 5);
    EXPECT_FLOAT_EQ(ids[0], 2);
    EXPECT_FLOAT_EQ(ids[1], 1);
    EXPECT_FLOAT_EQ(ids[2], 2);
    EXPECT_FLOAT_EQ(ids[3], 42); // not found: unchanged
    EXPECT_FLOAT_EQ(ids[4], 6);  // not present: unchanged
}

TEST(JointUsage, SharedJointSevenKeepsItsSlotWithMaxEight) {
    // Group 0 fills slots 0-7 with joints 0-7; the next triangle needs 7, 8
    // and 9, opening group 1 where 7 takes slot 7 again.
    std::vector<std::vector<int>> tris = {{0, 1, 2}, {3, 4, 5}, {6, 7, 0}, {7, 8, 9}};
    CMD5Mesh m = MeshOf(10, tris);
    CJointUsage u;
    u.Build(m, 8);
    ASSERT_EQ(u.GetGroupCount(), 2);
    EXPECT_EQ(u.GetGroup(1).m_slots[7], 7);
    CCaptureSink sink;
    u.CheckSlots();
    EXPECT_TRUE(sink.Contains("DualJoint: (7)  7 vs 7\n"));
    EXPECT_FALSE(sink.Contains("ERROR ERROR, INDICES NOT THE SAME"));
}

TEST(JointUsage, TooManyJointsAndNoFreeSlotAreLogged) {
    CMD5Mesh m;
    m.m_joints.SetCount(4);
    // One vertex weighted to four joints, in a triangle with itself.
    CMD5Vertex v;
    v.weightCount = 4;
    m.m_vertices.Add(v);
    for (int j = 0; j < 4; ++j) {
        CMD5Weight w;
        w.joint = j;
        m.m_weights.Add(w);
    }
    for (int k = 0; k < 3; ++k) m.m_indices.Add(0);
    CCaptureSink sink;
    CJointUsage u;
    u.Build(m, 2);
    EXPECT_TRUE(sink.Contains("TOO MANY JOINTS TO OPTIMIZE FOR"));
    std::string log = sink.Text();
    size_t n = 0;
    for (size_t at = log.find("OMG OMG OMG"); at != std::string::npos; at = log.find("OMG OMG OMG", at + 1)) ++n;
    EXPECT_EQ(n, 20u); // ten lines for each of the two joints without a slot
    EXPECT_EQ(u.GetIndexCount(), 3); // the triangle is drawn anyway
}

TEST(JointUsage, BobBuildsGroupsOfAtMostEightJoints) {
    CMD5Mesh mesh;
    ASSERT_TRUE(LoadMD5Mesh(TEST_DATA_DIR "/md5/Bob.md5mesh", mesh));
    CJointUsage u;
    u.Build(mesh, 8);
    EXPECT_EQ(u.GetIndexCount(), mesh.m_indices.Count());
    EXPECT_TRUE(u.Matches(mesh));
    for (int g = 0; g < u.GetGroupCount(); ++g) {
        const CJointUsageGroup& group = u.GetGroup(g);
        EXPECT_LE(group.m_joints.Count(), 8);
        // Every joint of every triangle of the group has a slot in it.
        for (int i : group.m_indices) {
            const CMD5Vertex& v = mesh.m_vertices[i];
            for (int w = 0; w < v.weightCount; ++w) EXPECT_TRUE(group.SlotsHold(mesh.m_weights[v.firstWeight + w].joint));
        }
    }
}

TEST(JointUsage, FileRoundTripAndCorruptCaches) {
    CMD5Mesh mesh;
    ASSERT_TRUE(LoadMD5Mesh(TEST_DATA_DIR "/md5/Bob.md5mesh", mesh));
    CJointUsage u;
    u.Build(mesh, 8);
    std::string path = std::string(testing::TempDir()) + "bob_Usage.bin";
    u.Save(path.c_str());
    CJointUsage back;
    ASSERT_TRUE(back.Load(path.c_str()));
    ASSERT_EQ(back.GetGroupCount(), u.GetGroupCount());
    for (int g = 0; g < u.GetGroupCount(); ++g) {
        EXPECT_EQ(Slots(back.GetGroup(g)), Slots(u.GetGroup(g)));
        EXPECT_EQ(back.GetGroup(g).m_indices.Count(), u.GetGroup(g).m_indices.Count());
        EXPECT_EQ(back.GetGroup(g).m_joints.Count(), u.GetGroup(g).m_joints.Count());
    }
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path.c_str(), &size);
    ASSERT_TRUE(data);
    std::vector<uint8_t> good(data, data + size);
    NVorn::Free(data);
    std::remove(path.c_str());
    EXPECT_EQ(std::string(good.begin(), good.begin() + 4), "SUTJ");
    EXPECT_EQ(std::string(good.begin() + 8, good.begin() + 12), "EGSU");

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool logged;
    } cases[] = {{"file magic", good, false},
                 {"group magic", good, true},
                 {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3), true},
                 {"huge group count", good, true},
                 {"huge index count", good, true},
                 {"trailing bytes", good, true}};
    cases[0].bytes[0] = 'X';
    cases[1].bytes[8] = 'X';
    cases[3].bytes[7] = 0x7F;
    cases[4].bytes[15] = 0x7F;
    cases[5].bytes.push_back(1);
    for (Case& c : cases) {
        CCaptureSink sink;
        CJointUsage x;
        EXPECT_FALSE(x.Read(c.bytes.data(), int(c.bytes.size()), "u.bin")) << c.what;
        EXPECT_EQ(x.GetGroupCount(), 0) << c.what;
        EXPECT_EQ(x.GetIndexCount(), 0) << c.what; // the caller's check then rebuilds
        EXPECT_EQ(sink.Text(), c.logged ? "[ANIMMODEL] 'u.bin': joint usage file is truncated or corrupt; ignored\n" : "")
            << c.what;
    }
    CJointUsage none;
    EXPECT_FALSE(none.Load("no/such/usage.bin"));
    // A cache of another mesh is caught by the checks the effect makes.
    CMD5Mesh small = MeshOf(2, {{0, 1, 0}});
    EXPECT_NE(u.GetIndexCount(), small.m_indices.Count());
    EXPECT_FALSE(u.Matches(small));
}
