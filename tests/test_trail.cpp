// test_trail.cpp - the trail set: paths taken from scene objects' keys, the
// grown main chain and its random branches (their rules checked over the
// whole tree), the mitred strips, the running spot's brightness, the vertex
// colours, and the strips drawn on the real device seen from above and below.
#include "formats/lwscene.h"
#include "gfx/ogldevice.h"
#include <vorn/math/random.h>
#include "support/gl_fixture.h"
#include "formats/trail.h"
#include "effects/trail_draw.h"

#include <vorn/func/dynamicarray.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct CKey {
    float x, y, z, time;
};

// A scene with one null object "Crack" keyed at the given places (linear
// keys; rotation 0 and scale 1 keyed once, at the first key's time).
std::string PathScene(const std::vector<CKey>& keys) {
    std::string text = "LWSC\n3\n\nFirstFrame 1\n\nAddNullObject Crack\nObjectMotion\nNumChannels 9\n";
    char line[256];
    for (int c = 0; c < 9; ++c) {
        text += "Channel " + std::to_string(c) + "\n{ Envelope\n";
        if (c < 3) {
            text += "  " + std::to_string(keys.size()) + "\n";
            for (const CKey& k : keys) {
                float v = c == 0 ? k.x : c == 1 ? k.y : k.z;
                snprintf(line, sizeof line, "  Key %.9g %.9g 3 0 0 0 0 0 0\n", v, k.time);
                text += line;
            }
        } else {
            snprintf(line, sizeof line, "  1\n  Key %d %.9g 3 0 0 0 0 0 0\n", c < 6 ? 0 : 1, keys[0].time);
            text += line;
        }
        text += "  Behaviors 1 1\n}\n";
    }
    return text;
}

void LoadScene(CScene& scene, const std::string& text) { scene.LoadText(text.c_str(), static_cast<int>(text.size())); }

NVorn::CDynamicArray<CVector3> Points(const std::vector<CVector3>& list) {
    NVorn::CDynamicArray<CVector3> points;
    for (const CVector3& p : list) points.Add(p);
    return points;
}

CVector3 Vertex(const CTrail& trail, int k) {
    const float* v = trail.GetVertex(k);
    return CVector3(v[0], v[1], v[2]);
}

// Distance of p from the line through a and b, in the x-z plane.
float DistanceXZ(const CVector3& p, const CVector3& a, const CVector3& b) {
    float dx = b.x - a.x, dz = b.z - a.z;
    float l = std::sqrt(dx * dx + dz * dz);
    return std::fabs((p.x - a.x) * dz - (p.z - a.z) * dx) / l;
}

int Depth(const CTrailNode& node) {
    int depth = 0;
    for (const CTrailNode* n = &node; n->parent && !n->continuation; n = n->parent) ++depth;
    return depth;
}

// Five keys along x, four main segments of 4 units, keyed 1 s apart from 0.
std::vector<CKey> StraightKeys() { return {{0, 0, 0, 0}, {4, 0, 0, 1}, {8, 0, 0, 2}, {12, 0, 0, 3}, {16, 0, 0, 4}}; }

TEST(TrailSet, APathComesFromTheObjectsKeysRelativeToTheFirstWithZTurned) {
    CScene scene;
    LoadScene(scene, PathScene({{5, 1, 2, 1}, {7, 1, 4, 3}}));
    CTrailSet set;
    EXPECT_FALSE(set.AddPath(scene, "Nobody"));
    EXPECT_EQ(set.GetTrailCount(), 0);
    ResetRandom();
    ASSERT_TRUE(set.AddPath(scene, "Crack"));
    ASSERT_EQ(set.GetTrailCount(), 1);
    EXPECT_EQ(set.GetScene(), &scene);
    CTrail& trail = set.GetTrail(0);
    ASSERT_EQ(trail.GetMainCount(), 1);
    const CTrailNode& main = trail.GetNode(0);
    EXPECT_FLOAT_EQ(main.start.x, 0);
    EXPECT_FLOAT_EQ(main.end.x, 2);
    EXPECT_FLOAT_EQ(main.end.y, 0);
    EXPECT_FLOAT_EQ(main.end.z, -2);
    EXPECT_EQ(main.continuation, 0);
    EXPECT_EQ(main.parent, nullptr);
    EXPECT_FLOAT_EQ(trail.startTime, 1);
    EXPECT_FLOAT_EQ(trail.duration, 2);
    EXPECT_FLOAT_EQ(main.duration, 2);
    CMatrix4 placement = scene.GetObjectMatrix(0, "Crack", false);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(trail.placement[i], placement[i]) << i;
    EXPECT_EQ(trail.GetVertexCount(), 4 * trail.GetNodeCount());
    EXPECT_EQ(trail.GetIndexCount(), 6 * trail.GetNodeCount());
}

TEST(TrailSet, AnObjectWithOneKeyGivesATrailWithoutNodes) {
    CScene scene;
    LoadScene(scene, PathScene({{5, 1, 2, 1}}));
    CTrailSet set;
    ASSERT_TRUE(set.AddPath(scene, "Crack"));
    EXPECT_EQ(set.GetTrail(0).GetNodeCount(), 0);
    set.Build();
    set.Update(0.5f); // nothing to light, nothing to break
    EXPECT_EQ(set.GetTrail(0).GetIndexCount(), 0);
}

// The main chain in path order, then branches whose every field follows
// from their parent: width, start on the parent, start offset, fraction.
TEST(TrailGrowth, BranchesFollowFromTheirParents) {
    CScene scene;
    LoadScene(scene, PathScene(StraightKeys()));
    CTrailSet set;
    ResetRandom();
    ASSERT_TRUE(set.AddPath(scene, "Crack"));
    CTrail& trail = set.GetTrail(0);
    ASSERT_EQ(trail.GetMainCount(), 4);
    ASSERT_GT(trail.GetNodeCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const CTrailNode& n = trail.GetNode(i);
        EXPECT_FLOAT_EQ(n.start.x, 4.0f * i);
        EXPECT_FLOAT_EQ(n.end.x, 4.0f * (i + 1));
        EXPECT_EQ(n.continuation, i > 0 ? 1 : 0);
        EXPECT_EQ(n.parent, i > 0 ? &trail.GetNode(i - 1) : nullptr);
        EXPECT_FLOAT_EQ(n.duration, 1);
        EXPECT_FLOAT_EQ(n.startOffset, static_cast<float>(i));
        EXPECT_GT(n.width, 0.075f - 1e-6f);
        EXPECT_LE(n.width, 0.15f);
    }
    int maxDepth = 0;
    for (int i = 4; i < trail.GetNodeCount(); ++i) {
        const CTrailNode& n = trail.GetNode(i);
        ASSERT_NE(n.parent, nullptr) << i;
        const CTrailNode& p = *n.parent;
        EXPECT_EQ(n.continuation, 0);
        bool listed = false;
        for (int k = 0; k < p.children.Count(); ++k) listed |= p.children[k] == &n;
        EXPECT_TRUE(listed) << i;
        EXPECT_GT(n.width, p.width * 0.25f - 1e-6f) << i;
        EXPECT_LE(n.width, p.width * 0.5f + 1e-6f) << i;
        EXPECT_FLOAT_EQ(n.duration, p.duration);
        EXPECT_NEAR(n.startOffset, p.startOffset + n.fraction * p.duration, 1e-5f);
        CVector3 on = p.start + (p.end - p.start) * n.fraction;
        EXPECT_NEAR((n.start - on).Length(), 0, 1e-4f) << i;
        // Forward of the parent, at most 63 degrees off (b >= 0.5, s <= 0.6).
        EXPECT_GT(n.direction.Dot(p.direction), 0.44f) << i;
        float length = (n.end - n.start).Length();
        float parentLength = (p.end - p.start).Length();
        EXPECT_GE(length, 0.1f * parentLength - 1e-4f) << i;
        EXPECT_LE(length, 0.7f * parentLength + 1e-4f) << i;
        maxDepth = std::max(maxDepth, Depth(n));
    }
    // A branch sprouts only with a sub-factor of 2, its own branches get at
    // most 1: the tree is never deeper than two below the main chain.
    EXPECT_GE(maxDepth, 1);
    EXPECT_LE(maxDepth, 2);
}

// Factor 2 gives every branch a sub-factor of 1, which sprouts nothing;
// factor 1 gives 0, which adds no branch at all.
TEST(TrailGrowth, ASubFactorOfOneSproutsNothingFurther) {
    NVorn::CDynamicArray<CVector3> points = Points({{0, 0, 0}, {5, 0, 0}, {10, 0, -5}, {15, 0, -5}});
    for (int factor : {1, 2}) {
        CTrail trail;
        ResetRandom();
        trail.Grow(points, factor, 4, 3, 0.15f);
        ASSERT_EQ(trail.GetMainCount(), 3);
        if (factor == 1) {
            EXPECT_EQ(trail.GetNodeCount(), 3);
        } else {
            EXPECT_GT(trail.GetNodeCount(), 3);
        }
        for (int i = 3; i < trail.GetNodeCount(); ++i) {
            EXPECT_EQ(trail.GetNode(i).children.Count(), 0) << i;
            const CTrailNode* parent = trail.GetNode(i).parent;
            EXPECT_TRUE(parent == &trail.GetNode(0) || parent == &trail.GetNode(1) || parent == &trail.GetNode(2)) << i;
        }
    }
}

// The side counter: once two branches of a node lean the same way, the
// next leans the other way.
TEST(TrailGrowth, ThreeBranchesInARowNeverLeanTheSameWay) {
    std::vector<CVector3> list;
    for (int i = 0; i <= 40; ++i) list.push_back(CVector3(4.0f * i, 0, (i % 2) * 1.5f));
    NVorn::CDynamicArray<CVector3> points = Points(list);
    CTrail trail;
    ResetRandom();
    trail.Grow(points, 3, 4, 40, 0.15f);
    int runsOfTwo = 0;
    for (int m = 0; m < trail.GetMainCount(); ++m) {
        const CTrailNode& node = trail.GetNode(m);
        CVector3 perp(-node.direction.z, 0, node.direction.x);
        int run = 0, last = 0;
        for (int k = 0; k < node.children.Count(); ++k) {
            const CTrailNode* child = node.children[k];
            if (child->continuation) continue;
            int lean = child->direction.Dot(perp) > 0 ? 1 : -1;
            run = lean == last ? run + 1 : 1;
            last = lean;
            EXPECT_LE(run, 2) << "main node " << m;
            runsOfTwo += run == 2;
        }
    }
    EXPECT_GT(runsOfTwo, 0); // the counter was put to the test
}

// A right-angled joint: each edge of the second strip meets the first's
// same edge where their lines cross, and the first strip's end corners are
// the second's start corners.
TEST(TrailMesh, ContinuationJointsAreMitred) {
    NVorn::CDynamicArray<CVector3> points = Points({{0, 0, 0}, {2, 0, 0}, {2, 0, -2}});
    CTrail trail;
    ResetRandom();
    trail.Grow(points, 1, 4, 2, 0.15f); // factor 1: no branches
    ASSERT_EQ(trail.GetNodeCount(), 2);
    trail.SizeBuffers();
    trail.Build();
    float w0 = trail.GetNode(0).width, w1 = trail.GetNode(1).width;
    // Node 0 runs along +x (side vector +z), node 1 along -z (side +x).
    struct CWant {
        int vertex;
        CVector3 p;
    };
    const CWant want[] = {
        {0, {0, 0, -w0}}, {1, {0, 0, w0}}, {2, {2 - w1, 0, -w0}}, {3, {2 + w1, 0, w0}},
        {4, {2 - w1, 0, -w0}}, {5, {2 + w1, 0, w0}}, {6, {2 - w1, 0, -2}}, {7, {2 + w1, 0, -2}},
    };
    for (const CWant& c : want) {
        CVector3 v = Vertex(trail, c.vertex);
        EXPECT_NEAR(v.x, c.p.x, 1e-5f) << c.vertex;
        EXPECT_NEAR(v.y, c.p.y, 1e-5f) << c.vertex;
        EXPECT_NEAR(v.z, c.p.z, 1e-5f) << c.vertex;
    }
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(trail.GetTexCoord(k)[0], uv[k % 4][0]);
        EXPECT_FLOAT_EQ(trail.GetTexCoord(k)[1], uv[k % 4][1]);
    }
    const uint32_t indices[12] = {0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(trail.GetIndices()[k], indices[k]);
    // Built once: a second Build leaves the corners alone.
    trail.Build();
    EXPECT_NEAR(Vertex(trail, 4).x, 2 - w1, 1e-5f);
}

// A joint that turns back on itself has no crossing: plain corners stay, and
// the strips still meet.
TEST(TrailMesh, StripsAlwaysMeetAndBranchesStartOnTheirParentsLine) {
    CScene scene;
    LoadScene(scene, PathScene({{0, 0, 0, 0}, {3, 0, 1, 1}, {6, 0, -1, 2}, {6.5f, 0, 3, 3}, {2, 0, 3.2f, 4}}));
    CTrailSet set;
    ResetRandom();
    ASSERT_TRUE(set.AddPath(scene, "Crack"));
    set.Build();
    CTrail& trail = set.GetTrail(0);
    ASSERT_TRUE(trail.IsBuilt());
    for (int i = 1; i < trail.GetMainCount(); ++i) {
        for (int k = 0; k < 2; ++k) {
            CVector3 end = Vertex(trail, (i - 1) * 4 + 2 + k), start = Vertex(trail, i * 4 + k);
            EXPECT_EQ(end.x, start.x) << i;
            EXPECT_EQ(end.z, start.z) << i;
        }
    }
    int moved = 0;
    for (int i = trail.GetMainCount(); i < trail.GetNodeCount(); ++i) {
        const CTrailNode& n = trail.GetNode(i);
        CVector3 side = CVector3(-n.direction.z, 0, n.direction.x) * n.width;
        for (int k = 0; k < 2; ++k) {
            CVector3 v = Vertex(trail, i * 4 + k);
            CVector3 plain = k == 0 ? n.start - side : n.start + side;
            bool onParent = DistanceXZ(v, n.parent->start, n.parent->end) < 1e-4f && v.y == 0;
            bool unmoved = (v - plain).Length() < 1e-6f;
            EXPECT_TRUE(onParent || unmoved) << "node " << i << " corner " << k;
            moved += onParent && !unmoved;
        }
    }
    EXPECT_GT(moved, 0);
}

class TrailBrightnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadScene(scene, PathScene(StraightKeys()));
        ResetRandom();
        ASSERT_TRUE(set.AddPath(scene, "Crack"));
        set.SetColor(1, 0.5f, 0.25f, 0.8f);
        set.Build();
    }
    CTrail& Trail() { return set.GetTrail(0); }
    float Start(int i) { return Trail().GetNode(i).startBrightness; }
    float End(int i) { return Trail().GetNode(i).endBrightness; }
    bool IsMain(const CTrailNode* node) {
        for (int i = 0; i < Trail().GetMainCount(); ++i)
            if (node == &Trail().GetNode(i)) return true;
        return false;
    }
    // Every branch lit from its parent: from a main node, the parent's
    // brightness where it leaves it; from a branch, the brightness that
    // branch had along its whole length while it was being lit. The chain's
    // two ends are darkened after the lighting, so they are left out.
    void ExpectBranchesFollow() {
        const CTrailNode* first = &Trail().GetNode(0);
        const CTrailNode* last = &Trail().GetNode(Trail().GetMainCount() - 1);
        for (int i = Trail().GetMainCount(); i < Trail().GetNodeCount(); ++i) {
            const CTrailNode& n = Trail().GetNode(i);
            const CTrailNode& p = *n.parent;
            EXPECT_FLOAT_EQ(n.endBrightness, 0) << i;
            if (&p == first || &p == last) continue;
            float d = IsMain(&p) ? p.startBrightness + (p.endBrightness - p.startBrightness) * n.fraction : p.startBrightness;
            EXPECT_NEAR(n.startBrightness, d, 1e-5f) << i;
        }
    }
    CScene scene;
    CTrailSet set;
};

// Main count 4, a = 0.375: the spot half way along main node 1.
TEST_F(TrailBrightnessTest, TheSpotLightsTheMainNodeItIsOn) {
    set.Update(1.5f);
    EXPECT_FLOAT_EQ(Start(1), 0.5f);
    EXPECT_FLOAT_EQ(End(1), 0.5f);
    EXPECT_FLOAT_EQ(Start(2), 0.5f);
    EXPECT_FLOAT_EQ(End(0), 0.5f);
    EXPECT_FLOAT_EQ(Start(0), 0); // the ends of the chain stay dark
    EXPECT_FLOAT_EQ(End(2), 0);
    EXPECT_FLOAT_EQ(Start(3), 0);
    EXPECT_FLOAT_EQ(End(3), 0);
    // Branches of node 1 start at 0.5 and fade to nothing.
    int litBranches = 0;
    for (int k = 0; k < Trail().GetNode(1).children.Count(); ++k) {
        const CTrailNode* child = Trail().GetNode(1).children[k];
        if (child->continuation) continue;
        EXPECT_FLOAT_EQ(child->startBrightness, 0.5f);
        EXPECT_FLOAT_EQ(child->endBrightness, 0);
        for (int g = 0; g < child->children.Count(); ++g) EXPECT_FLOAT_EQ(child->children[g]->startBrightness, 0.5f);
        ++litBranches;
    }
    EXPECT_GT(litBranches, 0);
    set.Update(2.25f); // a = 0.5625: b = 2, f = 0.25
    EXPECT_FLOAT_EQ(Start(2), 0.75f);
    EXPECT_FLOAT_EQ(End(2), 0.25f);
    EXPECT_FLOAT_EQ(Start(3), 0.25f);
    EXPECT_FLOAT_EQ(End(1), 0.75f);
    EXPECT_FLOAT_EQ(Start(1), 0);
    ExpectBranchesFollow();
}

// Before a = -c and after a = 1 + c everything is dark; within one main
// duration of either end only the branches of the end node are lit.
TEST_F(TrailBrightnessTest, TheSpotFadesInBeforeTheStartAndOutAfterTheEnd) {
    for (float t : {-1.1f, -4.0f, 5.1f, 9.0f}) {
        set.Update(1.5f); // something lit first: the dark must be recomputed
        set.Update(t);
        for (int i = 0; i < Trail().GetNodeCount(); ++i) {
            EXPECT_FLOAT_EQ(Start(i), 0) << t << " node " << i;
            EXPECT_FLOAT_EQ(End(i), 0) << t << " node " << i;
        }
    }
    struct CCase {
        float t;
        int node;            // the main node whose branches are lit
        float first, second; // brightness at its start and end before the ends go dark
    };
    for (const CCase& c : {CCase{-0.5f, 0, 0.5f, 0}, CCase{4.5f, 3, 0, 0.5f}}) {
        set.Update(c.t);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(Start(i), 0) << c.t;
            EXPECT_FLOAT_EQ(End(i), 0) << c.t;
        }
        const CTrailNode& node = Trail().GetNode(c.node);
        for (int k = 0; k < node.children.Count(); ++k) {
            const CTrailNode* child = node.children[k];
            if (child->continuation) continue;
            EXPECT_NEAR(child->startBrightness, c.first + (c.second - c.first) * child->fraction, 1e-5f) << c.t;
        }
    }
}

TEST_F(TrailBrightnessTest, ATrailWithoutDurationStaysDark) {
    Trail().duration = 0;
    for (float t : {-1.0f, 0.0f, 2.0f}) {
        set.Update(t);
        for (int i = 0; i < Trail().GetNodeCount(); ++i) {
            EXPECT_FLOAT_EQ(Start(i), 0) << t;
            EXPECT_FLOAT_EQ(End(i), 0) << t;
        }
    }
}

// Main vertices take the node's own brightness; a branch's start corners
// take its parent's brightness where they project onto the parent.
TEST_F(TrailBrightnessTest, VertexColoursCarryTheBrightnessAsAlpha) {
    set.Update(1.5f);
    Trail().FillColors();
    for (int i = 0; i < Trail().GetNodeCount(); ++i) {
        const CTrailNode& n = Trail().GetNode(i);
        for (int k = 0; k < 4; ++k) {
            const float* c = Trail().GetVertexColor(i * 4 + k);
            EXPECT_FLOAT_EQ(c[0], 1);
            EXPECT_FLOAT_EQ(c[1], 0.5f);
            EXPECT_FLOAT_EQ(c[2], 0.25f);
            float want = k >= 2 ? n.endBrightness : n.startBrightness;
            if (k < 2 && i >= Trail().GetMainCount()) {
                const CTrailNode& p = *n.parent;
                CVector3 v = Vertex(Trail(), i * 4 + k);
                float t = p.direction.Dot(v - p.start) / (p.end - p.start).Length();
                want = p.startBrightness + t * (p.endBrightness - p.startBrightness);
            }
            EXPECT_NEAR(c[3], want, 1e-5f) << i << " " << k;
        }
    }
}

// --- on the device ---------------------------------------------------------------

// The straight trail seen from above (or below) in an orthographic view of
// x in [-2, 18], z in [-7.5, 7.5]: 32 pixels per unit, world x to the right.
class TrailDrawTest : public TrailBrightnessTest {
protected:
    void SetUp() override {
        TrailBrightnessTest::SetUp();
        device = OpenTestDevice();
        ASSERT_NE(device, nullptr) << "no OpenGL device (run under xvfb-run)";
        set.SetColor(1, 1, 1, 1);
    }
    void TearDown() override {
        if (!device) return;
        device->ResetState();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    CFrame Draw(float t, bool fromBelow) {
        glViewport(0, 0, 640, 480);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 18, -7.5, 7.5, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(fromBelow ? -90.0f : 90.0f, 1, 0, 0);
        set.Update(t);
        DrawTrails(set);
        return ReadTestFrame();
    }
    static int Px(float x) { return static_cast<int>(std::lround((x + 2) * 32)); }
    COGLDevice* device = nullptr;
};

TEST_F(TrailDrawTest, TheLitNodeGlowsAndTheDarkOnesAreCutByTheAlphaTest) {
    for (bool fromBelow : {false, true}) {
        CFrame f = Draw(1.5f, fromBelow);
        // Main node 1 (x 4 to 8) at brightness 0.5 throughout: half white,
        // more where a branch crosses it.
        CRGBA lit = f.At(Px(6), 240);
        EXPECT_GE(lit.r, 124) << (fromBelow ? "below" : "above");
        EXPECT_LE(lit.g, 255);
        // Main node 3 is dark, and no branch reaches its far end.
        for (float x = 14.5f; x < 16; x += 0.25f) {
            for (int dy = -4; dy <= 4; ++dy) {
                CRGBA got = f.At(Px(x), 240 + dy);
                EXPECT_TRUE(Near(got, 0, 0, 0, 0)) << "x " << x << " dy " << dy << ": " << got.r;
            }
        }
    }
    // Long before the start nothing shows at all.
    CFrame dark = Draw(-3.0f, false);
    int litPixels = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) litPixels += !Near(dark.At(x, y), 0, 0, 0, 0);
    EXPECT_EQ(litPixels, 0);
}

} // namespace
