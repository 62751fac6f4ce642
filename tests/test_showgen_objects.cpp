// The show generator's 3D objects, read back by the player's own model
// loader: one mesh per surface in the order the script's material blocks
// expect, normals pointing out of each solid (into the tunnel, up from the
// floor, towards the camera from the screen quad), LightWave's clockwise
// front faces, and texture coordinates with the picture's top row at the top.
#include "support/showgen_run.h"

#include "formats/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace showgen_test;

namespace {

class ShowObjects : public testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = RunGenerator("objects", "--only data/objects/"); }
    void SetUp() override { ASSERT_FALSE(s_dir.empty()) << "the generator failed; see build/showgen_out/objects/log.txt"; }

    // The object through the player's loader; fails the test when it does not load.
    static void Load(const std::string& name, CModel& model) {
        std::string path = s_dir + "/show/data/objects/" + name;
        ASSERT_TRUE(model.LoadLWO(path.c_str())) << path;
    }
    static std::string s_dir;
};
std::string ShowObjects::s_dir;

float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector3 Sub(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
CVector3 CrossOf(const CVector3& a, const CVector3& b) {
    return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Every vertex normal is of unit length and within 60 degrees of the
// direction the object should show at that point; every triangle winds
// clockwise seen from where its normals point (the loader's front faces).
void ExpectFacing(const CModel& model, const std::function<CVector3(const CVector3&)>& outward) {
    int checked = 0;
    for (int m = 0; m < model.GetMeshCount(); ++m) {
        const CMesh& mesh = *model.GetMesh(m);
        ASSERT_EQ(mesh.m_indices.Count() % 3, 0);
        for (int v = 0; v < mesh.m_positions.Count(); ++v) {
            const CVector3& n = mesh.m_normals[v];
            CVector3 want = outward(mesh.m_positions[v]);
            float length = std::sqrt(Dot(n, n)), wantLength = std::sqrt(Dot(want, want));
            ASSERT_NEAR(length, 1.0f, 1e-3f) << mesh.m_name.CStr() << " vertex " << v;
            ASSERT_GT(Dot(n, want), 0.5f * wantLength) << mesh.m_name.CStr() << " vertex " << v;
            ++checked;
        }
        for (int t = 0; t < mesh.m_indices.Count(); t += 3) {
            int a = mesh.m_indices[t], b = mesh.m_indices[t + 1], c = mesh.m_indices[t + 2];
            ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0 && a < mesh.m_positions.Count() && b < mesh.m_positions.Count() &&
                        c < mesh.m_positions.Count());
            CVector3 winding = CrossOf(Sub(mesh.m_positions[b], mesh.m_positions[a]),
                                       Sub(mesh.m_positions[c], mesh.m_positions[a]));
            CVector3 n = mesh.m_normals[a];
            EXPECT_LT(Dot(winding, n), 0.0f) << mesh.m_name.CStr() << " triangle " << t / 3;
        }
    }
    EXPECT_GT(checked, 0);
}

std::vector<std::string> MeshNames(const CModel& model) {
    std::vector<std::string> names;
    for (int m = 0; m < model.GetMeshCount(); ++m) names.push_back(model.GetMesh(m)->m_name.CStr());
    return names;
}

TEST_F(ShowObjects, EachSurfaceBecomesOneMeshInOrder) {
    const struct {
        const char* file;
        std::vector<std::string> meshes;
    } kObjects[] = {
        {"screen.lwo", {"Screen"}}, {"floor.lwo", {"Floor"}}, {"tunnel.lwo", {"Wall"}}, {"room.lwo", {"Wall"}},
        {"pillar.lwo", {"Stone", "Cap"}}, {"knot.lwo", {"Knot"}}, {"cube.lwo", {"Base", "Bevel", "Panel"}},
        {"ring.lwo", {"Ring"}},
    };
    for (const auto& object : kObjects) {
        CModel model;
        Load(object.file, model);
        EXPECT_EQ(MeshNames(model), object.meshes) << object.file;
        for (int m = 0; m < model.GetMeshCount(); ++m)
            EXPECT_GT(model.GetMesh(m)->m_indices.Count(), 0) << object.file << " mesh " << m;
    }
}

// From the debug camera's start (50 units away, 90 degrees) the quad fills
// the frame: 133.33 x 100, facing the camera, picture top at the top.
TEST_F(ShowObjects, ScreenQuadFillsTheFrameFacingTheCamera) {
    CModel model;
    Load("screen.lwo", model);
    ASSERT_EQ(model.GetMeshCount(), 1);
    const CMesh& mesh = *model.GetMesh(0);
    ASSERT_EQ(mesh.m_positions.Count(), 4);
    for (int v = 0; v < 4; ++v) {
        const CVector3& p = mesh.m_positions[v];
        EXPECT_NEAR(std::fabs(p.x), 200.0f / 3.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(p.y), 50.0f, 1e-3f);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_FLOAT_EQ(mesh.m_texCoords[v].x, p.x > 0 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(mesh.m_texCoords[v].y, p.y > 0 ? 0.0f : 1.0f);
    }
    ExpectFacing(model, [](const CVector3&) { return CVector3(0, 0, 1); });
}

TEST_F(ShowObjects, SolidsFaceOutwardsTunnelAndRoomInwardsTheFloorUp) {
    CModel floor, tunnel, room, pillar, cube, ring, knot;
    Load("floor.lwo", floor);
    ExpectFacing(floor, [](const CVector3&) { return CVector3(0, 1, 0); });
    Load("tunnel.lwo", tunnel);
    ExpectFacing(tunnel, [](const CVector3& p) { return CVector3(-p.x, -p.y, 0); });
    Load("room.lwo", room);
    ExpectFacing(room, [](const CVector3& p) { return CVector3(-p.x, -p.y, -p.z); });
    Load("pillar.lwo", pillar);
    ExpectFacing(pillar, [](const CVector3& p) { return CVector3(p.x, (p.y - 6.0f) / 6.0f, p.z); });
    Load("cube.lwo", cube);
    ExpectFacing(cube, [](const CVector3& p) { return p; });
    Load("ring.lwo", ring);
    ExpectFacing(ring, [](const CVector3& p) {
        float r = std::sqrt(p.x * p.x + p.z * p.z);
        return CVector3(p.x - 2.25f * p.x / r, p.y, p.z - 2.25f * p.z / r);
    });
    // The knot: away from the nearest point of its centre line.
    Load("knot.lwo", knot);
    std::vector<CVector3> line;
    for (int i = 0; i < 4000; ++i) {
        float u = 6.2831853f * i / 4000, r = 2 + std::cos(3 * u);
        line.push_back(CVector3(2 * r * std::cos(2 * u), 2 * r * std::sin(2 * u), 2 * std::sin(3 * u)));
    }
    ExpectFacing(knot, [&](const CVector3& p) {
        CVector3 best = line[0];
        for (const CVector3& q : line)
            if (Dot(Sub(p, q), Sub(p, q)) < Dot(Sub(p, best), Sub(p, best))) best = q;
        return Sub(p, best);
    });
}

// Faces with their own points keep their edges sharp: the pillar's side
// normals are exactly horizontal, its caps' exactly vertical.
TEST_F(ShowObjects, BoxFacesStaySharp) {
    CModel pillar;
    Load("pillar.lwo", pillar);
    ASSERT_EQ(pillar.GetMeshCount(), 2);
    const CMesh& sides = *pillar.GetMesh(0);
    const CMesh& caps = *pillar.GetMesh(1);
    EXPECT_EQ(sides.m_positions.Count(), 16);
    EXPECT_EQ(caps.m_positions.Count(), 8);
    for (int v = 0; v < sides.m_normals.Count(); ++v) EXPECT_NEAR(sides.m_normals[v].y, 0.0f, 1e-6f);
    for (int v = 0; v < caps.m_normals.Count(); ++v) EXPECT_NEAR(std::fabs(caps.m_normals[v].y), 1.0f, 1e-6f);
}

} // namespace
