// test_lwo.cpp - the LightWave object reader: chunk rules on small built
// files, bounds checks on corrupt ones, and the real objects in
// tests/data/lwo (compared with assimp's reader where it is available).
#include "support/capture_sink.h"
#include "support/lwo_builder.h"

#include <vorn/ext/loader/lwo/lwo.h>
#include <vorn/func/filestream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifdef HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

using NVorn::CLWObject;

namespace {

// Parse runs first and Process second, the same order LoadFile uses. The name given here is the
// one the reader puts in its log lines, such as "[LWO] 'bad.lwo': chunk POLS".
void Load(CLWObject& o, const std::vector<uint8_t>& file, const char* name = "fixture.lwo") {
    o.Parse(file.data(), int(file.size()), name);
    o.Process();
}

// Tag 0 is "Default" and tag 1 is "Skin". Point 3 at (1, 2, 3) appears only in the second face, as
// its corner 1, which the point-use checks depend on.
CLwoBuilder Triangle() {
    CLwoBuilder b;
    b.Tags({"Default", "Skin"});
    b.Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3}});
    b.Faces({{0, 1, 2}, {1, 3, 2}});
    return b;
}

} // namespace

TEST(Lwo, PointsPolygonsNormalsAndSurfaces) {
    CLwoBuilder b = Triangle();
    b.Surface("Skin", "UVMap");
    b.Surface("Default");
    // Only polygon 1 gets a tag entry, pointing at tag 1 ("Skin"); polygon 0 keeps surface tag 0.
    b.PolygonTags({{1, 1}});
    CLWObject o;
    Load(o, b.File());
    ASSERT_EQ(o.GetLayerCount(), 1);
    const NVorn::CLWLayer& l = o.GetLayer(0);
    EXPECT_EQ(l.GetPointCount(), 4);
    ASSERT_EQ(l.GetPolygonCount(), 2);
    // Faces with three corners come out flagged as triangles.
    EXPECT_TRUE(l.GetPolygon(0).triangle);
    // The point (1, 2, 3) is stored with z negated.
    const CVector3& p = l.GetPosition(1, 1);
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, -3);
    // Point 3 is used once: (1,1) in polygon 1.
    EXPECT_EQ(l.GetPointUseCount(3), 1);
    EXPECT_EQ(l.GetPointUse(3, 0).polygon, 1);
    EXPECT_EQ(l.GetPointUse(3, 0).corner, 1);
    // Normal of point 0 (only polygon 0, in the z = 0 plane): the negated face normal (0, 0, -1).
    const CVector3& n = l.GetNormal(0, 0);
    EXPECT_NEAR(n.x, 0, 1e-6f);
    EXPECT_NEAR(n.y, 0, 1e-6f);
    EXPECT_NEAR(n.z, -1, 1e-6f);
    // Normals are unit length everywhere.
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) {
            const CVector3& m = l.GetNormal(i, k);
            EXPECT_NEAR(std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z), 1, 1e-5f);
        }
    // Surfaces keep the order they were defined in. "Skin" gets tagIndex 1 from its position in
    // the TAGS list, and "Default" has no UV map, so its name is empty.
    ASSERT_EQ(o.GetSurfaceCount(), 2);
    EXPECT_STREQ(o.GetSurface(0).name, "Skin");
    EXPECT_EQ(o.GetSurface(0).tagIndex, 1);
    EXPECT_STREQ(o.GetSurface(0).uvMap, "UVMap");
    EXPECT_EQ(o.GetSurface(1).tagIndex, 0);
    EXPECT_STREQ(o.GetSurface(1).uvMap, "");
    EXPECT_EQ(l.GetPolygon(0).surfaceTag, 0);
    EXPECT_EQ(l.GetPolygon(1).surfaceTag, 1);
}

TEST(Lwo, TexturesFromVertexAndPolygonMaps) {
    CLwoBuilder b = Triangle();
    // VMAP entries are (point, u, v): point 2 maps to (0.25, 0.25) and point 1 maps to (0.5, 0).
    b.VertexMap({{2, 0.25f, 0.25f}, {1, 0.5f, 0.0f}});
    // The VMAD entry is (point, polygon, u, v), here for point 2 in polygon 1 only. Since v is
    // flipped, 0.1 comes back as 0.9.
    b.PolyMap({{2, 1, 0.9f, 0.1f}});
    CLWObject o;
    Load(o, b.File());
    const NVorn::CLWLayer& l = o.GetLayer(0);
    // VMAP (0.25, 0.25) -> (0.25, 0.75) on every polygon using point 2 ...
    EXPECT_FLOAT_EQ(l.GetUV(0, 2).x, 0.25f);
    EXPECT_FLOAT_EQ(l.GetUV(0, 2).y, 0.75f);
    // ... except polygon 1, whose VMAD entry overrides it.
    EXPECT_FLOAT_EQ(l.GetUV(1, 2).x, 0.9f);
    EXPECT_FLOAT_EQ(l.GetUV(1, 2).y, 0.9f);
    // Polygon 1 corner 0 is point 1, which has no VMAD entry, so its VMAP (0.5, 0) applies and is
    // flipped to (0.5, 1.0).
    EXPECT_FLOAT_EQ(l.GetUV(1, 0).x, 0.5f);
    EXPECT_FLOAT_EQ(l.GetUV(1, 0).y, 1.0f);
}

TEST(Lwo, LayersFlagBitsAndPolygonShapes) {
    CLwoBuilder b;
    b.Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    // 0xFC00 sets the top six bits of each face's count field. The counts below still read 3, 4, 1
    // and 2, so those flag bits are kept out of cornerCount.
    b.Faces({{0, 1, 2}, {0, 1, 3, 2}, {3}, {1, 2}}, 0xFC00);
    // This second Points and Faces pair becomes layer 1, with 3 points and 1 polygon.
    b.Points({{0, 0, 0}, {0, 0, 1}, {0, 1, 0}});
    b.Faces({{0, 1, 2}});
    CLWObject o;
    Load(o, b.File());
    ASSERT_EQ(o.GetLayerCount(), 2);
    const NVorn::CLWLayer& l = o.GetLayer(0);
    ASSERT_EQ(l.GetPolygonCount(), 4);
    EXPECT_EQ(l.GetPolygon(0).cornerCount, 3);
    EXPECT_EQ(l.GetPolygon(1).cornerCount, 4);
    EXPECT_FALSE(l.GetPolygon(1).triangle);
    EXPECT_EQ(l.GetPolygon(2).cornerCount, 1);
    // The one-corner polygon reports -1 as its corner point rather than point 3.
    EXPECT_EQ(l.GetCornerPoint(2, 0), -1);
    EXPECT_EQ(l.GetPolygon(3).cornerCount, 2);
    // Corner 3 of the quad has its position but no normal.
    EXPECT_FLOAT_EQ(l.GetPosition(1, 3).y, 1);
    EXPECT_FLOAT_EQ(l.GetNormal(1, 3).z, 0);
    EXPECT_EQ(o.GetLayer(1).GetPolygonCount(), 1);
    EXPECT_EQ(o.GetLayer(1).GetPointCount(), 3);
}

TEST(Lwo, WrongHeadersReadNothing) {
    CLwoBuilder b = Triangle();
    std::vector<uint8_t> good = b.File();
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {{"LWOB", b.File("LWOB")}, {"short", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
                 {"size", std::vector<uint8_t>(good.begin(), good.end() - 2)}};
    cases[2].file[7] = uint8_t(good[7]); // size field still says the full length
    // Each variant yields no layers and no surfaces at all, not a partial object.
    for (auto& c : cases) {
        CLWObject o;
        Load(o, c.file);
        EXPECT_EQ(o.GetLayerCount(), 0) << c.what;
        EXPECT_EQ(o.GetSurfaceCount(), 0) << c.what;
    }
}

// Each case is a valid object with one bad value in one chunk. The reader stops reading that
// chunk, writes one log line and keeps what came before. In POLS, the face naming point 70000
// leaves only face 0, so the valid third face is lost too. The PTAG, VMAP and VMAD cases keep both
// faces.
TEST(Lwo, OutOfRangeValuesEndTheChunkWithOneLogLine) {
    struct Case {
        const char* what;
        const char* chunk;
        int polygons;
    } cases[] = {{"point index", "POLS", 1}, {"polygon tag", "PTAG", 2}, {"vmap point", "VMAP", 2},
                 {"vmad polygon", "VMAD", 2}};
    for (const Case& c : cases) {
        CLwoBuilder b;
        b.Tags({"Default"});
        b.Surface("Default");
        b.Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        if (std::string(c.chunk) == "POLS") b.Faces({{0, 1, 2}, {0, 1, 70000}, {0, 1, 2}});
        else b.Faces({{0, 1, 2}, {2, 1, 0}});
        // Polygon 5 does not exist; there are only two.
        if (std::string(c.chunk) == "PTAG") b.PolygonTags({{0, 0}, {5, 0}});
        // Point 3 is past the three points 0 to 2.
        if (std::string(c.chunk) == "VMAP") b.VertexMap({{0, 0.5f, 0.5f}, {3, 0.5f, 0.5f}});
        // Polygon 9 is out of range.
        if (std::string(c.chunk) == "VMAD") b.PolyMap({{0, 9, 0.5f, 0.5f}});
        CCaptureSink sink;
        CLWObject o;
        Load(o, b.File(), "bad.lwo");
        ASSERT_EQ(o.GetLayerCount(), 1) << c.what;
        EXPECT_EQ(o.GetLayer(0).GetPolygonCount(), c.polygons) << c.what;
        std::string log = sink.Text();
        EXPECT_NE(log.find("[LWO] 'bad.lwo': chunk " + std::string(c.chunk)), std::string::npos) << c.what << log;
        // A single newline in the log means the bad chunk causes no further messages.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << log;
    }
    // Truncated sub-structures: a string without terminator, a chunk whose
    // size runs past the buffer.
    CLwoBuilder t = Triangle();
    // These three tag bytes have no terminating zero.
    std::vector<uint8_t> d = {'A', 'B', 'C'};
    t.Chunk("TAGS", d);
    std::vector<uint8_t> file = t.File();
    // A PNTS chunk header declaring 256 bytes of data, with none after it.
    file.insert(file.end(), {'P', 'N', 'T', 'S', 0, 0, 1, 0});
    // The FORM size is rewritten big-endian to cover the appended bytes, which is the file length
    // minus the 8-byte FORM header. This way only the PNTS chunk overruns the buffer.
    uint32_t size = uint32_t(file.size() - 8);
    file[4] = uint8_t(size >> 24);
    file[5] = uint8_t(size >> 16);
    file[6] = uint8_t(size >> 8);
    file[7] = uint8_t(size);
    CCaptureSink sink;
    CLWObject o;
    Load(o, file, "cut.lwo");
    // The layer from Triangle's points is still read, despite both faults.
    EXPECT_EQ(o.GetLayerCount(), 1);
    EXPECT_TRUE(sink.Contains("[LWO] 'cut.lwo': chunk TAGS"));
    EXPECT_TRUE(sink.Contains("[LWO] 'cut.lwo': chunk PNTS runs past the end of the file"));
}

// --- real files ------------------------------------------------------------

namespace {

// The file bytes are held next to the object, so the buffer handed to Parse stays alive as long as
// the object does.
struct CLoaded {
    std::vector<uint8_t> bytes;
    CLWObject object;
};

// The file under TEST_DATA_DIR/lwo is copied into bytes and its read buffer released with
// NVorn::Free. The function returns false only when the file cannot be read; parse problems still
// return true.
bool LoadFile(CLoaded& l, const std::string& name) {
    std::string path = std::string(TEST_DATA_DIR) + "/lwo/" + name;
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path.c_str(), &size);
    if (!data) return false;
    l.bytes.assign(data, data + size);
    NVorn::Free(data);
    l.object.Parse(l.bytes.data(), size, name.c_str());
    l.object.Process();
    return true;
}

// Polygons are summed over all layers, so multi-layer files such as hierarchy.lwo compare as one
// total.
int TotalPolygons(const CLWObject& o) {
    int n = 0;
    for (int i = 0; i < o.GetLayerCount(); ++i) n += o.GetLayer(i).GetPolygonCount();
    return n;
}

} // namespace

TEST(LwoFiles, CountsMatchWhatTheFilesDeclare) {
    struct Case {
        const char* file;
        int layers, points, polygons, surfaces;
    } cases[] = {
        {"boxuv.lwo", 1, 24, 6, 1},         {"simple_cube.lwo", 1, 8, 6, 1},   {"rifle.lwo", 1, 337, 572, 1},
        {"uvtest.lwo", 1, -1, 16, 16},      {"hierarchy.lwo", 4, -1, -1, 3},  {"CellShader.lwo", 1, 16, 12, -1},
        {"Subdivision.lwo", 1, -1, 0, -1},  {"ConcavePolygon.lwo", 0, -1, 0, 0},
        {"concave_polygon.lwo", 1, -1, 1, -1},
    };
    // In the table, -1 means that count is not checked for the file.
    for (const Case& c : cases) {
        CLoaded l;
        ASSERT_TRUE(LoadFile(l, c.file)) << c.file;
        EXPECT_EQ(l.object.GetLayerCount(), c.layers) << c.file;
        // GetLayer(0) is skipped when points is -1, so files with zero layers, such as
        // ConcavePolygon.lwo, never index a layer.
        if (c.points >= 0) {
            EXPECT_EQ(l.object.GetLayer(0).GetPointCount(), c.points) << c.file;
        }
        if (c.polygons >= 0) {
            EXPECT_EQ(TotalPolygons(l.object), c.polygons) << c.file;
        }
        if (c.surfaces >= 0) {
            EXPECT_EQ(l.object.GetSurfaceCount(), c.surfaces) << c.file;
        }
    }
    CLoaded rifle;
    ASSERT_TRUE(LoadFile(rifle, "rifle.lwo"));
    // Every polygon of the rifle is expected to carry the triangle flag.
    for (int i = 0; i < rifle.object.GetLayer(0).GetPolygonCount(); ++i) EXPECT_TRUE(rifle.object.GetLayer(0).GetPolygon(i).triangle);
    CLoaded concave;
    ASSERT_TRUE(LoadFile(concave, "concave_polygon.lwo"));
    // The file holds a single 66-corner polygon, kept whole rather than split.
    EXPECT_EQ(concave.object.GetLayer(0).GetPolygon(0).cornerCount, 66);
}

TEST(LwoFiles, GeometryIsFiniteAndEveryPolygonTagNamesASurface) {
    const char* files[] = {"boxuv.lwo", "uvtest.lwo", "earth_uv_cylindrical_y.lwo", "hierarchy.lwo", "rifle.lwo",
                           "QuickDraw--Chasis.lwo", "ModoExport_vertNormals.lwo", "box_2vc_1unused.lwo"};
    for (const char* f : files) {
        CLoaded l;
        ASSERT_TRUE(LoadFile(l, f)) << f;
        for (int li = 0; li < l.object.GetLayerCount(); ++li) {
            const NVorn::CLWLayer& layer = l.object.GetLayer(li);
            for (int i = 0; i < layer.GetPolygonCount(); ++i) {
                const NVorn::CLWPolygon& p = layer.GetPolygon(i);
                // Tag 0 is accepted even when no surface carries it; any other tag must match a
                // surface.
                EXPECT_TRUE(p.surfaceTag == 0 || l.object.HasSurfaceWithTag(p.surfaceTag)) << f;
                // Only the first three corners are checked, even on larger polygons.
                for (int k = 0; k < p.cornerCount && k < 3; ++k) {
                    const CVector3& n = layer.GetNormal(i, k);
                    ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << f;
                    float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                    // A normal may be either unit length or zero, the zero case covering corners
                    // that have no normal.
                    EXPECT_TRUE(len < 1e-6f || std::fabs(len - 1) < 1e-4f) << f << " " << len;
                }
            }
        }
    }
}

#ifdef HAVE_ASSIMP
TEST(LwoFiles, PointAndPolygonCountsAgreeWithAssimp) {
    const char* files[] = {"boxuv.lwo", "uvtest.lwo", "rifle.lwo", "QuickDraw--Chasis.lwo", "simple_cube.lwo",
                           "CellShader.lwo", "hierarchy.lwo"};
    for (const char* f : files) {
        CLoaded l;
        ASSERT_TRUE(LoadFile(l, f)) << f;
        Assimp::Importer importer;
        // Flags are 0, so Assimp runs no post-processing and the counts stay as its reader
        // produced them.
        const aiScene* scene = importer.ReadFile(std::string(TEST_DATA_DIR) + "/lwo/" + f, 0);
        ASSERT_TRUE(scene) << f << importer.GetErrorString();
        // Assimp unshares corners: its vertex count is our corner count.
        size_t faces = 0, vertices = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            faces += scene->mMeshes[m]->mNumFaces;
            vertices += scene->mMeshes[m]->mNumVertices;
        }
        size_t corners = 0;
        for (int li = 0; li < l.object.GetLayerCount(); ++li)
            for (int i = 0; i < l.object.GetLayer(li).GetPolygonCount(); ++i)
                corners += l.object.GetLayer(li).GetPolygon(i).cornerCount;
        // Polygons are compared with faces and corners with vertices, totalled over all layers and
        // meshes.
        EXPECT_EQ(size_t(TotalPolygons(l.object)), faces) << f;
        EXPECT_EQ(corners, vertices) << f;
    }
}
#endif
