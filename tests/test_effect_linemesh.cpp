// test_effect_linemesh.cpp - the line-mesh effect and its graph cache: the
// graph from polygon outlines (no closing edge, shared edges once, welded
// corners) and its ".linemesh" file byte for byte; the cache preferred,
// damaged caches logged and rebuilt, the parser's checks on every count and
// index; lines drawn with the vertex alphas (line ends dark), the transform
// value, and travelers that turn back at a dead end, on the real device.
//
// Every test runs in a fresh copy of the text show's objects, since the
// effect writes its cache next to the object.
#include "support/capture_sink.h"
#include "support/effect_show.h"
#include "support/view_effect.h"

#include "effects/effect_linemesh.h"
#include <vorn/math/random.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kObjects = TEST_SOURCE_DIR "/tests/shows/text/data/objects";

// A fresh show folder holding data/objects/ with the text show's objects.
std::string MakeShowCopy() {
    char pattern[] = "/tmp/tidewater_linemesh_XXXXXX";
    if (!mkdtemp(pattern)) return "/nonexistent";
    fs::create_directories(std::string(pattern) + "/data/objects");
    for (const char* name : {"quad.lwo", "shared.lwo", "segment.lwo", "lattice.lwo"})
        fs::copy_file(kObjects + "/" + name, std::string(pattern) + "/data/objects/" + name);
    return pattern;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The cache format, written out plainly.
struct CCache {
    std::vector<float> positions; // 3 per vertex
    std::vector<int32_t> edges;
    std::vector<std::vector<int32_t>> adjacency;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        auto put = [&out](int32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        };
        put(static_cast<int32_t>(positions.size() / 3));
        for (float f : positions) {
            int32_t bits;
            memcpy(&bits, &f, 4);
            put(bits);
        }
        put(static_cast<int32_t>(edges.size()));
        for (int32_t e : edges) put(e);
        put(static_cast<int32_t>(adjacency.size()));
        for (const auto& list : adjacency) {
            put(static_cast<int32_t>(list.size()));
            for (int32_t n : list) put(n);
        }
        return out;
    }
    // Parses what the effect wrote; false when the bytes do not add up.
    bool Parse(const std::vector<uint8_t>& b) {
        size_t at = 0;
        auto get = [&](int32_t& v) {
            if (at + 4 > b.size()) return false;
            v = static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
            at += 4;
            return true;
        };
        int32_t v = 0, n = 0;
        if (!get(v)) return false;
        positions.resize(static_cast<size_t>(v) * 3);
        for (float& f : positions) {
            int32_t bits;
            if (!get(bits)) return false;
            memcpy(&f, &bits, 4);
        }
        if (!get(n)) return false;
        edges.resize(n);
        for (int32_t& e : edges)
            if (!get(e)) return false;
        if (!get(n) || n != v) return false;
        adjacency.assign(n, {});
        for (auto& list : adjacency) {
            int32_t count;
            if (!get(count)) return false;
            list.resize(count);
            for (int32_t& x : list)
                if (!get(x)) return false;
        }
        return at == b.size();
    }
    // The vertex at (x, y, 0), -1 when none.
    int Find(float x, float y) const {
        for (size_t i = 0; i < positions.size() / 3; ++i)
            if (std::fabs(positions[i * 3] - x) < 1e-4f && std::fabs(positions[i * 3 + 1] - y) < 1e-4f)
                return static_cast<int>(i);
        return -1;
    }
    bool HasEdge(int a, int b) const {
        for (size_t i = 0; i + 1 < edges.size(); i += 2)
            if ((edges[i] == a && edges[i + 1] == b) || (edges[i] == b && edges[i + 1] == a)) return true;
        return false;
    }
};

// Two edges in a row from (-5, 0, 0) through the origin to (5, 0, 0).
CCache ChainCache() {
    CCache c;
    c.positions = {-5, 0, 0, 0, 0, 0, 5, 0, 0};
    c.edges = {0, 1, 1, 2};
    c.adjacency = {{1}, {0, 2}, {1}};
    return c;
}

// Made before the fixture's base class, which enters the folder.
struct CShowCopy {
    std::string m_folder = MakeShowCopy();
};

class LineMeshTest : protected CShowCopy, public CEffectShowTest {
protected:
    LineMeshTest() : CEffectShowTest(m_folder.c_str()) {}
    ~LineMeshTest() override { fs::remove_all(m_folder); }
    void SetUp() override {
        CEffectShowTest::SetUp();
        RegisterViewEffect();
    }
    std::string Cache(const char* object) { return m_folder + "/data/objects/" + object + ".linemesh"; }
    // A view of the x-y plane from +z, 12 units away, looking at (x, y).
    std::string View(float x = 0, float y = 0) {
        m_view = CMatrix4::LookAt(CVector3(x, y, 12), CVector3(x, y, 0), CVector3(0, 1, 0));
        return "testview {\n  prio 1\n  eye (" + std::to_string(x) + " " + std::to_string(y) + " 12)\n  target (" +
               std::to_string(x) + " " + std::to_string(y) + " 0)\n}\n";
    }
    CRGBA At(const CFrame& f, const CVector3& world) {
        float x = 0, y = 0;
        EXPECT_TRUE(ProjectToFrame(m_view, world, x, y));
        return f.At(static_cast<int>(x), static_cast<int>(y));
    }

    CMatrix4 m_view;
};

const char* const kPalette = "palette {\n  sky (0.4 0.8 1 1)\n  white (1 1 1 1)\n}\n";

// Corners j to j + 1 only: a quad's four corners give three edges, and its
// line ends (degree 1) are the first and last corner.
TEST_F(LineMeshTest, QuadGivesThreeEdgesWithoutTheClosingOne) {
    Build("linemesh {\n  meshfile \"objects/quad.lwo\"\n}\n");
    CCache c;
    ASSERT_TRUE(c.Parse(ReadBytes(Cache("quad.lwo"))));
    ASSERT_EQ(c.positions.size(), 12u);
    int v[4] = {c.Find(0, 0), c.Find(1, 0), c.Find(1, 1), c.Find(0, 1)};
    for (int i : v) ASSERT_GE(i, 0);
    EXPECT_EQ(c.edges.size(), 6u);
    EXPECT_TRUE(c.HasEdge(v[0], v[1]));
    EXPECT_TRUE(c.HasEdge(v[1], v[2]));
    EXPECT_TRUE(c.HasEdge(v[2], v[3]));
    EXPECT_FALSE(c.HasEdge(v[3], v[0]));
    const size_t degrees[4] = {1, 2, 2, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.adjacency[v[i]].size(), degrees[i]) << i;
}

// The second quad lists the shared edge backwards, from corners stored
// again 0.000001 away: one vertex each, one edge.
TEST_F(LineMeshTest, SharedEdgeInOppositeDirectionsIsStoredOnce) {
    Build("linemesh {\n  meshfile \"objects/shared.lwo\"\n}\n");
    CCache c;
    ASSERT_TRUE(c.Parse(ReadBytes(Cache("shared.lwo"))));
    EXPECT_EQ(c.positions.size() / 3, 6u);
    EXPECT_EQ(c.edges.size() / 2, 5u);
    int a = c.Find(1, 0), b = c.Find(1, 1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    int shared = 0;
    for (size_t i = 0; i + 1 < c.edges.size(); i += 2)
        shared += (c.edges[i] == a && c.edges[i + 1] == b) || (c.edges[i] == b && c.edges[i + 1] == a);
    EXPECT_EQ(shared, 1);
    struct CDegree {
        float x, y;
        size_t degree;
    };
    for (const CDegree& d : {CDegree{0, 0, 1}, CDegree{1, 0, 3}, CDegree{1, 1, 2}, CDegree{0, 1, 1}, CDegree{2, 0, 2},
                             CDegree{2, 1, 1}}) {
        int v = c.Find(d.x, d.y);
        ASSERT_GE(v, 0) << d.x << "," << d.y;
        EXPECT_EQ(c.adjacency[v].size(), d.degree) << d.x << "," << d.y;
    }
}

// A real object from another modeller: every corner welded to one vertex
// per point, each unordered pair once, adjacency consistent with the edges.
TEST_F(LineMeshTest, RealObjectGivesAConsistentGraph) {
    fs::copy_file(TEST_DATA_DIR "/lwo/simple_cube.lwo", m_folder + "/data/objects/simple_cube.lwo");
    Build("linemesh {\n  meshfile \"objects/simple_cube.lwo\"\n}\n");
    CCache c;
    ASSERT_TRUE(c.Parse(ReadBytes(Cache("simple_cube.lwo"))));
    EXPECT_EQ(c.positions.size() / 3, 8u);
    EXPECT_GE(c.edges.size() / 2, 9u);  // at least three of each face's four sides
    EXPECT_LE(c.edges.size() / 2, 12u); // a cube has twelve
    size_t degreeSum = 0;
    for (size_t v = 0; v < c.adjacency.size(); ++v) {
        degreeSum += c.adjacency[v].size();
        for (int32_t n : c.adjacency[v]) EXPECT_TRUE(c.HasEdge(static_cast<int>(v), n));
    }
    EXPECT_EQ(degreeSum, c.edges.size());
    for (size_t i = 0; i + 1 < c.edges.size(); i += 2)
        for (size_t j = i + 2; j + 1 < c.edges.size(); j += 2)
            EXPECT_FALSE((c.edges[i] == c.edges[j] && c.edges[i + 1] == c.edges[j + 1]) ||
                         (c.edges[i] == c.edges[j + 1] && c.edges[i + 1] == c.edges[j]));
}

// A cache that reads is used as it is: here for an object that does not
// even exist; its edges are drawn (half way to the line end at half alpha).
TEST_F(LineMeshTest, TheCacheIsPreferredToTheObject) {
    WriteBytes(Cache("ghost.lwo"), ChainCache().Bytes());
    Build(kPalette + View() + "linemesh {\n  prio 2\n  meshfile \"objects/ghost.lwo\"\n  color white\n}\n");
    Frame(0);
    EXPECT_TRUE(Near(At(ReadTestFrame(), CVector3(-2.5f, 0, 0)), 128, 128, 128, 4));
}

// Each damage is logged with the cache's name and the reason, the graph is
// built from the object again and the cache rewritten.
TEST_F(LineMeshTest, DamagedCachesAreLoggedAndRebuilt) {
    Build("linemesh {\n  meshfile \"objects/quad.lwo\"\n}\n");
    std::vector<uint8_t> good = ReadBytes(Cache("quad.lwo"));
    ASSERT_EQ(good.size(), 4u + 48 + 4 + 24 + 4 + 4 * 4 + 6 * 4);
    struct CDamage {
        const char* reason;
        std::vector<uint8_t> bytes;
    };
    auto patched = [&good](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return b;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 3), longer = good;
    longer.push_back(0);
    const CDamage damages[] = {
        {"vertex count past the end", patched(0, 0x7fffffff)},
        {"vertex count past the end", patched(0, -1)},
        {"vertex count past the end", {1, 0}},
        {"odd edge index count", patched(52, 5)},
        {"edge index count past the end", patched(52, 1000)},
        {"edge index out of range", patched(56, 4)},
        {"edge index out of range", patched(60, -1)},
        {"adjacency count differs from the vertex count", patched(80, 3)},
        {"neighbour count past the end", patched(84, 100)},
        {"neighbour index out of range", patched(88, 9)},
        {"neighbour count past the end", cut},
        {"data after the adjacency", longer},
    };
    for (const CDamage& d : damages) {
        WriteBytes(Cache("quad.lwo"), d.bytes);
        CCaptureSink sink;
        Build("linemesh {\n  meshfile \"objects/quad.lwo\"\n}\n");
        EXPECT_TRUE(sink.Contains("[LINEMESH] '" + std::string("data/objects/quad.lwo.linemesh': damaged cache (") +
                                  d.reason + "), rebuilt from the object"))
            << d.reason << "\n" << sink.Text();
        EXPECT_EQ(ReadBytes(Cache("quad.lwo")), good) << d.reason;
    }
}

// The parser alone: a cache with an isolated vertex reads; an empty one
// (no vertices, no edges) reads; nothing reads past its data.
TEST(LineMeshCache, ParserAcceptsWhatTheFormatAllows) {
    CCache isolated;
    isolated.positions = {0, 0, 0, 1, 0, 0, 5, 5, 5};
    isolated.edges = {0, 1};
    isolated.adjacency = {{1}, {0}, {}};
    std::vector<uint8_t> bytes = isolated.Bytes();
    CLineMeshGraph graph;
    const char* why = nullptr;
    ASSERT_TRUE(ReadLineMeshCache(bytes.data(), static_cast<int>(bytes.size()), graph, &why)) << why;
    EXPECT_EQ(graph.VertexCount(), 3);
    EXPECT_EQ(graph.Degree(2), 0);
    EXPECT_EQ(graph.Neighbour(1, 0), 0);
    CCache empty;
    bytes = empty.Bytes();
    EXPECT_TRUE(ReadLineMeshCache(bytes.data(), static_cast<int>(bytes.size()), graph, &why));
    EXPECT_EQ(graph.VertexCount(), 0);
    bytes = isolated.Bytes();
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_FALSE(ReadLineMeshCache(prefix.data(), static_cast<int>(n), graph, &why)) << n;
        EXPECT_EQ(graph.VertexCount(), 0);
    }
}

// Travelers on a cache with a vertex that has no neighbours stay put there
// instead of reading past its list.
TEST_F(LineMeshTest, TravelersSurviveAVertexWithoutNeighbours) {
    CCache c;
    c.positions = {-5, 0, 0, 5, 0, 0, 0, 3, 0};
    c.edges = {0, 1};
    c.adjacency = {{1}, {0}, {}};
    WriteBytes(Cache("island.lwo"), c.Bytes());
    Build(kPalette + View() + "linemesh {\n  prio 2\n  meshfile \"objects/island.lwo\"\n  numtravelers 50\n}\n");
    for (int i = 0; i < 100; ++i) {
        Fill(0, 0, 0);
        Frame(i * 0.02f);
    }
    CFrame f = ReadTestFrame();
    int lit = 0;
    for (float x = -4.5f; x <= 4.5f; x += 0.25f) lit += At(f, CVector3(x, 0, 0)).g > 0;
    EXPECT_GT(lit, 0);
}

TEST_F(LineMeshTest, AMissingObjectDrawsNothing) {
    CCaptureSink sink;
    Build(kPalette + View() + "linemesh {\n  prio 2\n  meshfile \"objects/none.lwo\"\n  numtravelers 3\n}\n");
    EXPECT_TRUE(sink.Contains("[LINEMESH] Couldn't load 'data/objects/none.lwo'")) << sink.Text();
    EXPECT_FALSE(fs::exists(Cache("none.lwo")));
    Fill(0, 0, 0);
    Frame(0);
    CFrame f = ReadTestFrame();
    int lit = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) lit += !Near(f.At(x, y), 0, 0, 0, 0);
    EXPECT_EQ(lit, 0);
}

// Without travelers line ends (degree 1) have alpha 0 and inner vertices
// the colour's: half way along the quad's first edge the line is at half
// strength, along the middle edge at full; the closing edge is not there.
TEST_F(LineMeshTest, LinesFadeToTheirEndsAndAddUp) {
    Build(kPalette + View(0.5f, 0.5f) + "linemesh {\n  prio 2\n  meshfile \"objects/quad.lwo\"\n  color sky\n}\n");
    Fill(0, 0, 0);
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(At(f, CVector3(1, 0.5f, 0)), 102, 204, 255, 3));
    // A unit is 18 pixels here: the pixel under the half-way point is up to
    // one pixel (6 % of the edge) off it.
    EXPECT_TRUE(Near(At(f, CVector3(0.5f, 0, 0)), 51, 102, 128, 8));
    EXPECT_TRUE(Near(At(f, CVector3(0.5f, 1, 0)), 51, 102, 128, 8));
    EXPECT_TRUE(Near(At(f, CVector3(0, 0.5f, 0)), 0, 0, 0, 0));
    // Additive: over grey the middle edge adds to what is there.
    Fill(100, 100, 100);
    Frame(0);
    EXPECT_TRUE(Near(At(ReadTestFrame(), CVector3(1, 0.5f, 0)), 202, 255, 255, 3));
}

// The "transform" value moves the lines: here a frame that shifts them 2
// along x (the quad's middle edge, from (1, 0) to (1, 1), lands at x = 3).
TEST_F(LineMeshTest, TheTransformValueMovesTheLines) {
    // testview publishes the view matrix of its eye as "transform": an eye
    // at (-2, 0, 0) looking down -z is a shift of +2 along x.
    Build(kPalette + View() + "testview {\n  name mover\n  prio 3\n  eye (-2 0 0)\n  target (-2 0 -1)\n}\n"
                              "linemesh {\n  prio 2\n  meshfile \"objects/quad.lwo\"\n  color white\n"
                              "  transform \"mover.transform\"\n}\n");
    Fill(0, 0, 0);
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(At(f, CVector3(3, 0.5f, 0)), 255, 255, 255, 3)) << At(f, CVector3(3, 0.5f, 0)).r;
    EXPECT_TRUE(Near(At(f, CVector3(1, 0.5f, 0)), 0, 0, 0, 0));
}

// One traveler on the segment: the test replays the rules with the same
// generator (start vertex and progress at Init; +0.025 a frame; at each end
// the only neighbour is the vertex it came from, so it turns back) and reads
// the glow at both ends: colour x alpha, alpha 0.01 at rest, the traveler's
// 0.15 shared by progress. Vertex 0 is at -5, vertex 1 at +5.
TEST_F(LineMeshTest, ATravelerTurnsBackAtADeadEnd) {
    ResetRandom();
    Build(kPalette + View() + "linemesh {\n  prio 2\n  meshfile \"objects/segment.lwo\"\n  color white\n"
                              "  numtravelers 1\n}\n");
    ResetRandom();
    int current = static_cast<int>(RandomFloat() * 2), next = 1 - current;
    float progress = RandomFloat();
    float alpha[2] = {0.01f, 0.01f};
    int turns = 0;
    for (int frame = 1; frame <= 90; ++frame) {
        alpha[current] = alpha[next] = 0;
        progress += 0.025f;
        while (progress >= 1) {
            progress -= 1;
            int previous = current;
            current = next;
            RandomFloat(); // the draw of the only neighbour
            next = previous;
            ++turns;
        }
        alpha[current] += 0.15f - progress * 0.15f;
        alpha[next] += progress * 0.15f;
        Fill(0, 0, 0);
        Frame(frame * 0.01f);
        if (frame % 15) continue;
        CFrame f = ReadTestFrame();
        const float ends[2] = {-4.9f, 4.9f};
        for (int v = 0; v < 2; ++v) {
            int want = static_cast<int>(255 * (alpha[v] * 0.99f + alpha[1 - v] * 0.01f) + 0.5f);
            EXPECT_NEAR(At(f, CVector3(ends[v], 0, 0)).r, want, 3) << "frame " << frame << " vertex " << v;
        }
    }
    EXPECT_GE(turns, 2);
}

} // namespace
