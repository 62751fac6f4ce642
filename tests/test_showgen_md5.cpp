// The show generator's tentacle, read back by the player's own MD5 readers
// and skeleton: a tube round the joint chain in the bind pose (so the file's
// weight scale is the reader's), normals pointing out of it by the rule the
// shader mesh uses, and an animation that bends it and loops without a seam.
#include "support/showgen_run.h"

#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace showgen_test;

namespace {

class ShowTentacle : public testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = RunGenerator("md5", "--only data/md5/"); }
    void SetUp() override {
        ASSERT_FALSE(s_dir.empty()) << "the generator failed; see build/showgen_out/md5/log.txt";
        ASSERT_TRUE(LoadMD5Mesh((s_dir + "/show/data/md5/tentacle.md5mesh").c_str(), m_mesh));
        ASSERT_EQ(m_mesh.FindBadReference(), nullptr);
        ASSERT_TRUE(LoadMD5Anim((s_dir + "/show/data/md5/tentacle.md5anim").c_str(), m_anim));
        m_skeleton.Build(m_mesh);
    }

    // Vertex positions: the bind pose from the mesh joints, or a pose from
    // the instance's world matrices (the CPU skinning rule).
    std::vector<CVector3> Positions(const CSkeletonInstance* pose) const {
        std::vector<CVector3> out;
        for (int v = 0; v < m_mesh.m_vertices.Count(); ++v) {
            const CMD5Vertex& vertex = m_mesh.m_vertices[v];
            CVector3 sum(0, 0, 0);
            for (int k = 0; k < vertex.weightCount; ++k) {
                const CMD5Weight& w = m_mesh.m_weights[vertex.firstWeight + k];
                CMatrix4 m = pose ? pose->m_world[w.joint] : QuatToMatrix(m_mesh.m_joints[w.joint].orientation);
                CVector3 t = pose ? CVector3(0, 0, 0) : m_mesh.m_joints[w.joint].position;
                const CVector3& p = w.position;
                CVector3 q(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] + t.x,
                           m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] + t.y,
                           m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] + t.z);
                sum = CVector3(sum.x + w.bias * q.x, sum.y + w.bias * q.y, sum.z + w.bias * q.z);
            }
            out.push_back(sum);
        }
        return out;
    }

    void Pose(float time, CSkeletonInstance& instance) const {
        instance.Init(m_skeleton);
        CAnimLayer layer;
        layer.anim = &m_anim;
        layer.time = time;
        m_skeleton.Update(instance, &layer, 1, CMatrix4());
    }

    static std::string s_dir;
    CMD5Mesh m_mesh;
    CMD5Anim m_anim;
    CSkeleton m_skeleton;
};
std::string ShowTentacle::s_dir;

TEST_F(ShowTentacle, ReadsAsTenJointsAndATubeOnThem) {
    EXPECT_EQ(m_mesh.m_joints.Count(), 10);
    EXPECT_EQ(m_anim.GetJointCount(), 10);
    EXPECT_EQ(m_anim.FindJoint("head"), 9);
    EXPECT_EQ(m_anim.GetFrameCount(), 48);
    for (int v = 0; v < m_mesh.m_vertices.Count(); ++v) {
        float sum = 0;
        for (int k = 0; k < m_mesh.m_vertices[v].weightCount; ++k)
            sum += m_mesh.m_weights[m_mesh.m_vertices[v].firstWeight + k].bias;
        ASSERT_NEAR(sum, 1.0f, 1e-4f) << "vertex " << v;
    }
    // In the bind pose every ring vertex lies on the tapering tube round the
    // y axis: radius 0.8 at the base, shrinking with height.
    std::vector<CVector3> bind = Positions(nullptr);
    for (size_t v = 0; v + 1 < bind.size(); ++v) {
        const CVector3& p = bind[v];
        float expected = 0.75f * (1.0f - 0.85f * p.y / 8.0f) + 0.05f;
        ASSERT_NEAR(std::hypot(p.x, p.z), expected, 1e-3f) << "vertex " << v;
        ASSERT_GE(p.y, -1e-4f);
        ASSERT_LT(p.y, 8.0f);
    }
    EXPECT_NEAR(bind.back().y, 8.0f, 1e-4f);
}

// The shader mesh's normal rule: each triangle's normalised
// (a - b) x (a - c) is subtracted from its corners' normals.
TEST_F(ShowTentacle, NormalsPointOutOfTheTube) {
    std::vector<CVector3> p = Positions(nullptr);
    std::vector<CVector3> n(p.size(), CVector3(0, 0, 0));
    for (int t = 0; t < m_mesh.m_indices.Count(); t += 3) {
        int a = m_mesh.m_indices[t], b = m_mesh.m_indices[t + 1], c = m_mesh.m_indices[t + 2];
        CVector3 u(p[a].x - p[b].x, p[a].y - p[b].y, p[a].z - p[b].z), w(p[a].x - p[c].x, p[a].y - p[c].y, p[a].z - p[c].z);
        CVector3 cross(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
        for (int i : {a, b, c}) n[i] = CVector3(n[i].x - cross.x, n[i].y - cross.y, n[i].z - cross.z);
    }
    for (size_t v = 0; v + 1 < p.size(); ++v) {
        float outward = n[v].x * p[v].x + n[v].z * p[v].z;
        ASSERT_GT(outward, 0.0f) << "vertex " << v;
    }
    EXPECT_GT(n.back().y, 0.0f) << "the tip points up";
}

// Over the bar the head swings well away from the axis and back, keeps its
// distance from the base (the segments only turn), and the loop closes.
TEST_F(ShowTentacle, AnimationBendsAndLoops) {
    float widest = 0;
    for (int step = 0; step < 48; ++step) {
        CSkeletonInstance pose;
        Pose(step / 25.0f, pose);
        CVector3 head = pose.m_world[9].GetTranslation();
        float length = std::sqrt(head.x * head.x + head.y * head.y + head.z * head.z);
        EXPECT_LE(length, 8.0f + 1e-3f) << step;
        widest = std::max(widest, std::hypot(head.x, head.z));
    }
    EXPECT_GT(widest, 2.0f);
    CSkeletonInstance start, end;
    Pose(0, start);
    Pose(48 / 25.0f - 1e-4f, end);
    std::vector<CVector3> a = Positions(&start), b = Positions(&end);
    for (size_t v = 0; v < a.size(); ++v)
        ASSERT_NEAR(std::hypot(std::hypot(a[v].x - b[v].x, a[v].y - b[v].y), a[v].z - b[v].z), 0.0f, 0.02f) << v;
}

} // namespace
