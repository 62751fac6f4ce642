// test_model.cpp - drawable meshes: welding (against a plain first-match
// scan), LightWave conversion, and the binary model file as a cache.
#include "formats/model.h"
#include "effects/model_material.h"
#include "script/container.h"
#include "timeline/demosystem.h"
#include "support/capture_sink.h"
#include "support/lwo_builder.h"

#include <vorn/ext/loader/lwo/lwo.h>
#include <vorn/func/filestream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A vertex as the test keeps it: the position, normal and texture coordinate that AddVertex takes
// as one key.
struct V {
    CVector3 p, n;
    CVector2 t;
};

// The rule as written: the first earlier vertex within 1e-6 in every component.
int FirstMatch(const std::vector<V>& vs, const V& v) {
    // The test is strictly less than 1e-6, so a difference of exactly 1e-6 does not match. A NaN
    // difference makes the comparison false, so a vertex with a NaN component matches nothing.
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-6f; };
    // The scan runs from index 0 and returns at the first hit, so among several stored near-copies
    // the lowest index wins.
    for (size_t i = 0; i < vs.size(); ++i) {
        const V& q = vs[i];
        if (near(q.p.x, v.p.x) && near(q.p.y, v.p.y) && near(q.p.z, v.p.z) && near(q.n.x, v.n.x) &&
            near(q.n.y, v.n.y) && near(q.n.z, v.n.z) && near(q.t.x, v.t.x) && near(q.t.y, v.t.y))
            return int(i);
    }
    // -1 tells the caller that the vertex is new and must be appended.
    return -1;
}

// The name is appended to testing::TempDir() as is, with no separator added here.
std::string TempPath(const char* name) { return std::string(testing::TempDir()) + name; }

// Parse, then Process, then ConvertLWO, in that order. The byte buffer and the parsed object both
// live only for this call.
void Convert(CModel& model, const CLwoBuilder& b) {
    std::vector<uint8_t> file = b.File();
    NVorn::CLWObject o;
    o.Parse(file.data(), int(file.size()), "fixture.lwo");
    o.Process();
    model.ConvertLWO(o);
}

} // namespace

TEST(Mesh, WeldingMatchesTheFirstMatchRuleExactly) {
    // A fixed seed keeps the 4000 draws the same on every run, so a failure at index i can be
    // reproduced.
    std::mt19937 rng(7);
    // Values straddling cell edges (multiples of 1/1024) and tolerance edges.
    const float base[] = {0.0f, 1.0f / 1024, 2.0f / 1024, -1.0f / 1024, 0.5f, 1000.0f, -3.25f};
    // Offsets of 4e-7 and 9e-7 stay inside the 1e-6 tolerance, while 1.1e-6 and 2e-6 fall outside
    // it. Two offsets can also differ by more than the tolerance together: 9e-7 and -4e-7 are
    // 1.3e-6 apart, so that pair does not weld.
    const float jitter[] = {0.0f, 4e-7f, -4e-7f, 9e-7f, -9e-7f, 1.1e-6f, -1.1e-6f, 2e-6f};
    auto pick = [&](void) {
        // rng() % 2 gives 0 or 1, and one draw in four adds 2. The base index is therefore 0 to 3,
        // and only the first four bases are ever picked.
        return base[rng() % 2 + (rng() % 4 == 0 ? 2 : 0)] + jitter[rng() % 8];
    };
    CMesh mesh;
    std::vector<V> naive;
    for (int i = 0; i < 4000; ++i) {
        // The texture y is 0, 1e-6 or 2e-6. For example, 0 against 1e-6 differs by exactly the
        // tolerance, so those two never weld.
        V v{{pick(), pick(), pick()}, {0, float(rng() % 2), 0}, {float(rng() % 2) * 0.5f, 1e-6f * float(rng() % 3)}};
        // The expected index comes from the reference list before the append, so a new vertex must
        // get index naive.size(), the count before it was added.
        int expect = FirstMatch(naive, v);
        if (expect < 0) {
            expect = int(naive.size());
            naive.push_back(v);
        }
        // ASSERT stops at the first mismatch and reports which draw caused it.
        ASSERT_EQ(mesh.AddVertex(v.p, v.n, v.t), expect) << i;
    }
    EXPECT_EQ(mesh.m_positions.Count(), int(naive.size()));
    // Fewer than 3000 distinct vertices out of 4000 draws means at least 1000 draws were welds.
    EXPECT_LT(naive.size(), 3000u); // the draw welds often enough to test the rule
    EXPECT_EQ(mesh.m_normals.Count(), int(naive.size()));
    EXPECT_EQ(mesh.m_texCoords.Count(), int(naive.size()));
    // Welding goes on after the index was released, and after arrays were
    // filled by other means.
    mesh.ReleaseWeldIndex();
    EXPECT_EQ(mesh.AddVertex(naive[5].p, naive[5].n, naive[5].t), FirstMatch(naive, naive[5]));
    // These three arrays are filled directly, not through AddVertex. Welding must still find this
    // vertex at index naive.size().
    mesh.m_positions.Add(CVector3(9, 9, 9));
    mesh.m_normals.Add(CVector3(0, 0, 0));
    mesh.m_texCoords.Add(CVector2(0, 0));
    EXPECT_EQ(mesh.AddVertex(CVector3(9, 9, 9), CVector3(0, 0, 0), CVector2(0, 0)), int(naive.size()));
    // Positions that are not numbers never weld.
    float nan = std::nanf("");
    // Each NaN vertex must get a new index of its own.
    int a = mesh.AddVertex(CVector3(nan, 0, 0), CVector3(), CVector2());
    int b = mesh.AddVertex(CVector3(nan, 0, 0), CVector3(), CVector2());
    EXPECT_NE(a, b);
    // AddTriangle appends its three indices in order, so index 2 lands at position 2.
    mesh.AddTriangle(0, 1, 2);
    ASSERT_EQ(mesh.m_indices.Count(), 3);
    EXPECT_EQ(mesh.m_indices[2], 2);
}

TEST(Model, ConversionTakesTrianglesBySurface) {
    // A cube of 12 triangles with one surface: corners share vertices only
    // where position, normal and UV all agree.
    CLwoBuilder cube;
    cube.Tags({"Box"});
    cube.Surface("Box");
    cube.Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    cube.Faces({{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                {3, 2, 6}, {3, 6, 7}, {0, 3, 7}, {0, 7, 4}, {1, 5, 6}, {1, 6, 2}});
    // The pair gives polygon 0 tag 0. Untagged polygons keep tag 0.
    cube.PolygonTags({{0, 0}});
    CCaptureSink sink;
    CModel model;
    Convert(model, cube);
    ASSERT_EQ(model.GetMeshCount(), 1);
    CMesh* m = model.GetMesh(0);
    EXPECT_STREQ(m->m_name, "Box");
    EXPECT_TRUE(sink.Contains("Material: Box (0, 0)\n"));
    // 12 triangles give 3 indices each, so 36 in all.
    EXPECT_EQ(m->m_indices.Count(), 36);
    // Smooth point normals and no UVs: one vertex per point.
    EXPECT_EQ(m->m_positions.Count(), 8);
    for (int i : m->m_indices) EXPECT_LT(i, m->m_positions.Count());

    // Quads convert to nothing; two surfaces give two meshes in surface order.
    CLwoBuilder quads;
    quads.Tags({"A", "B"});
    quads.Surface("B");
    quads.Surface("A");
    quads.Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // The first face has four points and is dropped. Only faces 1 and 2 give triangles, 3 indices
    // each.
    quads.Faces({{0, 1, 2, 3}, {0, 1, 2}, {0, 2, 3}});
    quads.PolygonTags({{2, 1}});
    sink.Clear();
    CModel two;
    Convert(two, quads);
    ASSERT_EQ(two.GetMeshCount(), 2);
    EXPECT_STREQ(two.GetMesh(0)->m_name, "B");
    EXPECT_STREQ(two.GetMesh(1)->m_name, "A");
    // Meshes follow the order of the Surface calls (B, then A), not the order of the tags.
    EXPECT_TRUE(sink.Contains("Material: B (1, 0)\nMaterial: A (0, 0)\n"));
    EXPECT_EQ(two.GetMesh(0)->m_indices.Count(), 3); // polygon 2 tagged B
    EXPECT_EQ(two.GetMesh(1)->m_indices.Count(), 3); // polygon 1 keeps tag 0 = A
    EXPECT_EQ(two.FindMesh("A"), two.GetMesh(1));
    EXPECT_EQ(two.FindMesh("C"), nullptr);
}

TEST(Model, RealObjectsConvert) {
    CModel rifle;
    ASSERT_TRUE(rifle.LoadLWO(TEST_DATA_DIR "/lwo/rifle.lwo"));
    ASSERT_EQ(rifle.GetMeshCount(), 1);
    EXPECT_EQ(rifle.GetMesh(0)->m_indices.Count(), 572 * 3);
    EXPECT_GE(rifle.GetMesh(0)->m_positions.Count(), 337);
    CModel box;
    ASSERT_TRUE(box.LoadLWO(TEST_DATA_DIR "/lwo/boxuv.lwo"));
    ASSERT_EQ(box.GetMeshCount(), 1);
    EXPECT_EQ(box.GetMesh(0)->m_indices.Count(), 0); // quads only
    CModel old;
    ASSERT_TRUE(old.LoadLWO(TEST_DATA_DIR "/lwo/ConcavePolygon.lwo"));
    // This file loads, yet yields no meshes at all.
    EXPECT_EQ(old.GetMeshCount(), 0);
    CModel missing;
    EXPECT_FALSE(missing.LoadLWO("no/such/file.lwo"));
}

TEST(Model, BinaryFileRoundTripAndNameClamp) {
    CModel model;
    ASSERT_TRUE(model.LoadLWO(TEST_DATA_DIR "/lwo/QuickDraw--Chasis.lwo"));
    CMesh* extra = VORN_NEW(CMesh);
    // The 70000-character name comes back 65535 characters long after the binary round trip.
    std::string longName(70000, 'n');
    extra->m_name = longName.c_str();
    // The first AddVertex on an empty mesh returns 0, so the triangle is (0, 0, 0).
    extra->AddTriangle(extra->AddVertex(CVector3(1, 2, 3), CVector3(0, 1, 0), CVector2(0.5f, 0.25f)), 0, 0);
    model.AddMesh(extra);
    std::string path = TempPath("model_roundtrip.bin");
    model.SaveBin(path.c_str());
    CModel back;
    ASSERT_TRUE(back.LoadBin(path.c_str()));
    ASSERT_EQ(back.GetMeshCount(), model.GetMeshCount());
    for (int i = 0; i < model.GetMeshCount(); ++i) {
        const CMesh* a = model.GetMesh(i);
        const CMesh* b = back.GetMesh(i);
        ASSERT_EQ(a->m_positions.Count(), b->m_positions.Count());
        ASSERT_EQ(a->m_indices.Count(), b->m_indices.Count());
        // Only the z components of positions are compared, along with every index.
        for (int k = 0; k < a->m_positions.Count(); ++k) EXPECT_EQ(a->m_positions[k].z, b->m_positions[k].z);
        for (int k = 0; k < a->m_indices.Count(); ++k) EXPECT_EQ(a->m_indices[k], b->m_indices[k]);
        // Every mesh but the last keeps its name exactly. The last one's name was cut, as checked
        // below.
        if (i + 1 < model.GetMeshCount()) {
            EXPECT_STREQ(a->m_name, b->m_name);
        }
    }
    EXPECT_EQ(back.GetMesh(back.GetMeshCount() - 1)->m_name.Length(), 65535);
    EXPECT_FLOAT_EQ(back.GetMesh(back.GetMeshCount() - 1)->m_texCoords[0].y, 0.25f);
    std::remove(path.c_str());
}

TEST(Model, TruncatedOrCorruptCacheIsIgnoredWithOneLogLine) {
    CModel model;
    ASSERT_TRUE(model.LoadLWO(TEST_DATA_DIR "/lwo/rifle.lwo"));
    std::string path = TempPath("model_cache.bin");
    model.SaveBin(path.c_str());
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path.c_str(), &size);
    ASSERT_TRUE(data);
    std::vector<uint8_t> good(data, data + size);
    NVorn::Free(data);
    std::remove(path.c_str());

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
                 {"huge mesh count", good}, {"negative count", good}, {"trailing bytes", good}, {"empty", {}}};
    // Each changed copy must be rejected: ReadBin returns false, no meshes are kept, and exactly
    // one log line is written.
    cases[1].bytes[3] = 0x7F;
    cases[2].bytes[7] = 0xFF;
    cases[3].bytes.push_back(0);
    for (Case& c : cases) {
        CCaptureSink sink;
        CModel m;
        EXPECT_FALSE(m.ReadBin(c.bytes.data(), int(c.bytes.size()), "cache.bin")) << c.what;
        EXPECT_EQ(m.GetMeshCount(), 0) << c.what;
        std::string log = sink.Text();
        // Comparing the whole log string also proves that nothing else was logged.
        EXPECT_EQ(log, "[MODEL] 'cache.bin': model file is truncated or corrupt; ignored\n") << c.what;
    }
    CModel none;
    EXPECT_FALSE(none.LoadBin("no/such/model.bin"));
    CModel ok;
    // The unchanged bytes still read back, so each failure above came from its change alone.
    EXPECT_TRUE(ok.ReadBin(good.data(), int(good.size()), "cache.bin"));
    EXPECT_EQ(ok.GetMesh(0)->m_indices.Count(), 572 * 3);
}

TEST(Mesh, ReadMaterialFromAScriptBlock) {
    CDemoSystem demo;
    demo.AddColor("sky", 0.2f, 0.4f, 1, 0.5f);
    const char text[] = "a {\n color sky\n texture \"tex\"\n shader \"glsl\"\n blend 1\n zwrite 0\n}\n"
                        "b {\n color nothere\n}\nc {\n other 1\n}\n";
    // sizeof counts the terminating null, so 1 is subtracted to pass only the text.
    NVorn::CMemoryReader reader(text, sizeof text - 1);
    CContainer root;
    root.Parse(reader, "material.txt");
    CMesh a, b, c;
    // Children are taken in block order: 0 is a, 1 is b, 2 is c.
    ReadMeshMaterial(a, root.GetChild(0), demo);
    EXPECT_FLOAT_EQ(a.m_color.y, 0.4f);
    EXPECT_FLOAT_EQ(a.m_color.w, 0.5f);
    EXPECT_STREQ(a.m_texture, "tex");
    EXPECT_STREQ(a.m_shader, "glsl");
    EXPECT_EQ(a.m_blend, 1);
    EXPECT_EQ(a.m_depthWrite, 0);
    // An unknown colour name and a missing colour line (block c) give the same default components.
    ReadMeshMaterial(b, root.GetChild(1), demo);
    EXPECT_FLOAT_EQ(b.m_color.x, 0);
    EXPECT_FLOAT_EQ(b.m_color.y, 1);
    EXPECT_FLOAT_EQ(b.m_color.w, 1);
    ReadMeshMaterial(c, root.GetChild(2), demo);
    EXPECT_FLOAT_EQ(c.m_color.y, 1); // no colour line: the same default
    EXPECT_STREQ(c.m_texture, "");
    EXPECT_EQ(c.m_blend, 0);
    EXPECT_EQ(c.m_depthWrite, 1);
}
