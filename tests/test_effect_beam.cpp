// test_effect_beam.cpp - the beam: its segment frames and ribbon quads
// (checked as numbers), the fixed ring of recorded points, and the effect on
// the real device following a transform another effect publishes (pixels
// read back from the frame).
#include "effects/effect_beam.h"
#include "support/effect_show.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

void ExpectNear(const CVector3& got, const CVector3& want, const char* what, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

CVector3 Row(const CMatrix4& m, int r) { return CVector3(m[r], m[4 + r], m[8 + r]); }

// Rows of the rotation: side x, up y, and the heading -d (from "from" to
// "to"); translation "to".
TEST(BeamGeometry, SegmentFrameHoldsSideUpAndHeading) {
    struct CCase {
        CVector3 from, to;
        CVector3 side, up, heading;
    };
    const CCase cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, -3}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        // Straight up: the z axis stands in for up, the ribbons keep a side.
        {{0, 0, 0}, {0, 2, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 5, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        // A zero-length segment: no axes at all, no division.
        {{2, 2, 2}, {2, 2, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const CCase& c : cases) {
        CMatrix4 f = BeamSegmentFrame(c.from, c.to);
        ExpectNear(f.GetTranslation(), c.to, "translation");
        ExpectNear(Row(f, 0), c.side, "side");
        ExpectNear(Row(f, 1), c.up, "up");
        ExpectNear(Row(f, 2), c.heading, "heading");
        EXPECT_FLOAT_EQ(f[15], 1);
    }
    // Any heading: the rows stay perpendicular and the heading is the unit
    // segment direction.
    CMatrix4 f = BeamSegmentFrame(CVector3(1, 1, 1), CVector3(2, 3, 4));
    CVector3 d = CVector3(1, 2, 3) * (1.0f / std::sqrt(14.0f));
    ExpectNear(Row(f, 2), d, "heading");
    EXPECT_NEAR(Row(f, 0).Dot(d), 0, 1e-5f);
    EXPECT_NEAR(Row(f, 1).Dot(d), 0, 1e-5f);
    EXPECT_NEAR(Row(f, 0).Dot(Row(f, 1)), 0, 1e-5f);
}

TEST(BeamGeometry, FewerThanFourPointsDrawNothing) {
    CBeamHistory history;
    std::vector<CBeamVertex> out(CBeamHistory::kMaxVertices);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(history.BuildRibbons(1, 1, 1, 1, out.data()), 0) << i << " points";
        history.Add(CVector3(static_cast<float>(i), 0, 0));
    }
    EXPECT_EQ(history.BuildRibbons(1, 1, 1, 1, out.data()), 0);
    history.Add(CVector3(3, 0, 0));
    EXPECT_EQ(history.BuildRibbons(1, 1, 1, 1, out.data()), 8);
}

// Four points along x: one segment (points 1 to 2; point 3, the newest, is
// not used): an upright ribbon across the up axis and a flat one across the
// side axis, alpha 1 at the newer end and 0.975 at the older.
TEST(BeamGeometry, OneSegmentMakesTwoCrossedQuads) {
    CBeamHistory history;
    for (int i = 0; i < 4; ++i) history.Add(CVector3(static_cast<float>(i), 0, 0));
    CBeamVertex out[CBeamHistory::kMaxVertices];
    ASSERT_EQ(history.BuildRibbons(0.25f, 0.5f, 0.75f, 0.5f, out), 8);
    struct CWant {
        float s, t, a;
        CVector3 p;
    };
    const CWant want[8] = {
        {0, 1, 1, {2, -0.5f, 0}},     {1, 1, 1, {2, 0.5f, 0}},      {1, 0, 0.975f, {1, 0.5f, 0}},
        {0, 0, 0.975f, {1, -0.5f, 0}}, {0, 0, 1, {2, 0, 0.5f}},     {1, 0, 1, {2, 0, -0.5f}},
        {1, 1, 0.975f, {1, 0, -0.5f}}, {0, 1, 0.975f, {1, 0, 0.5f}},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(out[i].s, want[i].s) << i;
        EXPECT_FLOAT_EQ(out[i].t, want[i].t) << i;
        EXPECT_NEAR(out[i].a, want[i].a, 1e-6f) << i;
        ExpectNear(CVector3(out[i].x, out[i].y, out[i].z), want[i].p, "corner");
        EXPECT_FLOAT_EQ(out[i].r, 0.25f);
        EXPECT_FLOAT_EQ(out[i].g, 0.5f);
        EXPECT_FLOAT_EQ(out[i].b, 0.75f);
    }
}

// About forty of the newest points are drawn, alpha falling by 0.025 per
// point from 1, newest first; older points are not reached.
TEST(BeamGeometry, RibbonsFadeOverTheNewestFortyPoints) {
    CBeamHistory history;
    for (int i = 0; i < 100; ++i) history.Add(CVector3(static_cast<float>(i), 0, 0));
    std::vector<CBeamVertex> out(CBeamHistory::kMaxVertices);
    int count = history.BuildRibbons(1, 1, 1, 1, out.data());
    ASSERT_EQ(count % 8, 0);
    int segments = count / 8;
    EXPECT_GE(segments, 39);
    EXPECT_LE(segments, 40);
    for (int k = 0; k < segments; ++k) {
        const CBeamVertex* v = &out[k * 8];
        EXPECT_NEAR(v[0].a, 1.0f - 0.025f * k, 1e-4f) << k;
        EXPECT_NEAR(v[2].a, v[0].a - 0.025f, 1e-6f) << k;
        EXPECT_FLOAT_EQ(v[0].x, 98.0f - k); // point 99, the newest, is not drawn
        EXPECT_FLOAT_EQ(v[2].x, 97.0f - k);
    }
    EXPECT_GE(out[count - 1].a, -1e-4f);
}

// The ring keeps the newest points in order, and what is drawn from it is
// exactly what a history of only those points draws.
TEST(BeamGeometry, LongRunsKeepTheNewestPointsInAFixedRing) {
    CBeamHistory history, fresh;
    const int total = 1000;
    for (int i = 0; i < total; ++i) history.Add(CVector3(static_cast<float>(i), std::sin(i * 0.1f), 0));
    EXPECT_EQ(history.GetCount(), CBeamHistory::kKept);
    for (int i = 0; i < history.GetCount(); ++i)
        EXPECT_FLOAT_EQ(history.GetPoint(i).x, static_cast<float>(total - CBeamHistory::kKept + i));
    for (int i = total - CBeamHistory::kKept; i < total; ++i) fresh.Add(CVector3(static_cast<float>(i), std::sin(i * 0.1f), 0));
    std::vector<CBeamVertex> a(CBeamHistory::kMaxVertices), b(CBeamHistory::kMaxVertices);
    int n = history.BuildRibbons(1, 0, 0, 0.3f, a.data());
    ASSERT_EQ(n, fresh.BuildRibbons(1, 0, 0, 0.3f, b.data()));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].a, b[i].a);
    }
}

// --- the effect on the device ----------------------------------------------------

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/particles";

// Eye space at z = -9 under the test projection: 24 pixels per unit.
int ScreenX(float x) { return static_cast<int>(std::lround(320 + 24 * x)); }
int ScreenY(float y) { return static_cast<int>(std::lround(240 - 24 * y)); }

class BeamEffectTest : public CEffectShowTest {
protected:
    BeamEffectTest() : CEffectShowTest(kShow) {}

    void BuildBeam(const char* extra = "") {
        Build(std::string("palette {\n  green (0 1 0 1)\n}\ntestvalue {\n  name mover\n}\n"
                          "beam {\n  transform \"mover.m\"\n  scale 0.5\n  color green\n") +
              extra + "}\n");
    }
    // One frame per step of the demo system's fixed clock (the beam samples
    // its path in those steps), with the transform at where(i) for frame i;
    // the last frame is the one read.
    template <class F>
    void Run(int frames, F where) {
        for (int i = 0; i < frames; ++i) {
            CVector3 p = where(i);
            Named("mover")->SetValue("m", CVariant(CMatrix4::Translation(p.x, p.y, p.z)));
            Fill(0, 0, 0);
            Frame(static_cast<float>((i + 1) * CDemoSystem::kTickSeconds));
        }
    }
};

// Moving right along x at eye depth 9: an upright band 1 unit high along the
// path, brightest near the head, nothing ahead of the newest drawn point.
TEST_F(BeamEffectTest, AHorizontalPathLeavesAFadingBandBehindTheTransform) {
    BuildBeam();
    Run(41, [](int i) { return CVector3(-4 + 0.2f * i, 0, -9); });
    CFrame f = ReadTestFrame();
    // Point 39 (x = 3.8) is the newest drawn, at alpha 1; each older point
    // 0.025 less. The fade texture is fully opaque in its middle half.
    struct CSample {
        float x;
        float alpha;
    };
    for (const CSample& s : {CSample{3.7f, 0.9875f}, CSample{2.0f, 0.775f}, CSample{-2.0f, 0.275f}}) {
        CRGBA got = f.At(ScreenX(s.x), ScreenY(0.1f));
        int want = static_cast<int>(255 * s.alpha + 0.5f);
        EXPECT_TRUE(Near(got, 0, want, 0, 6)) << "x " << s.x << ": " << got.r << " " << got.g << " " << got.b;
    }
    // Above and below the band, ahead of it and behind its oldest point.
    for (auto p : {std::make_pair(2.0f, 0.7f), std::make_pair(2.0f, -0.7f), std::make_pair(4.2f, 0.0f),
                   std::make_pair(-4.0f, 0.1f)}) {
        CRGBA got = f.At(ScreenX(p.first), ScreenY(p.second));
        EXPECT_TRUE(Near(got, 0, 0, 0, 1)) << p.first << "," << p.second << ": " << got.g;
    }
    // The band's edge takes the fade texture's falling alpha.
    int edge = f.At(ScreenX(2.0f), ScreenY(0.45f)).g;
    EXPECT_GT(edge, 5);
    EXPECT_LT(edge, f.At(ScreenX(2.0f), ScreenY(0.1f)).g - 30);
}

// Straight up: the side ribbon faces the viewer, a band 1 unit wide.
TEST_F(BeamEffectTest, AVerticalPathStillShowsARibbon) {
    BuildBeam();
    Run(41, [](int i) { return CVector3(0, -4 + 0.2f * i, -9); });
    CFrame f = ReadTestFrame();
    EXPECT_GT(f.At(ScreenX(0.1f), ScreenY(2.0f)).g, 150);
    EXPECT_TRUE(Near(f.At(ScreenX(0.7f), ScreenY(2.0f)), 0, 0, 0, 1));
    EXPECT_TRUE(Near(f.At(ScreenX(0.1f), ScreenY(4.2f)), 0, 0, 0, 1));
}

// A transform that stays put records one place again and again: no segment
// has a direction, nothing is drawn. So does a transform that is missing.
TEST_F(BeamEffectTest, AStillOrMissingTransformDrawsNothing) {
    for (const char* path : {"mover.m", "nobody.m"}) {
        Build(std::string("palette {\n  green (0 1 0 1)\n}\ntestvalue {\n  name mover\n}\n"
                          "beam {\n  transform \"") +
              path + "\"\n  scale 0.5\n  color green\n}\n");
        Run(20, [](int) { return CVector3(1, 1, -9); });
        CFrame f = ReadTestFrame();
        int lit = 0;
        for (int y = 0; y < 480; y += 4)
            for (int x = 0; x < 640; x += 4) lit += !Near(f.At(x, y), 0, 0, 0, 1);
        EXPECT_EQ(lit, 0) << path;
    }
}

// A seek backwards starts a new path: the one recorded lies in the future.
TEST_F(BeamEffectTest, TimeRunningBackwardsStartsANewPath) {
    BuildBeam();
    Run(41, [](int i) { return CVector3(-4 + 0.2f * i, 0, -9); });
    ASSERT_GT(ReadTestFrame().At(ScreenX(2.0f), ScreenY(0.1f)).g, 100);
    Named("mover")->SetValue("m", CVariant(CMatrix4::Translation(0, 3, -9)));
    Fill(0, 0, 0);
    Frame(0.1f);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(f.At(ScreenX(2.0f), ScreenY(0.1f)), 0, 0, 0, 1));
    EXPECT_TRUE(Near(f.At(ScreenX(-2.0f), ScreenY(0.1f)), 0, 0, 0, 1));
}

TEST_F(BeamEffectTest, WithoutAColourTheBeamIsGreenAndScaleDefaultsToNothing) {
    Build("testvalue {\n  name mover\n}\nbeam {\n  transform \"mover.m\"\n  scale 0.5\n}\n");
    Run(41, [](int i) { return CVector3(-4 + 0.2f * i, 0, -9); });
    CRGBA got = ReadTestFrame().At(ScreenX(3.7f), ScreenY(0.1f));
    EXPECT_TRUE(Near(got, 0, 252, 0, 6)) << got.r << " " << got.g << " " << got.b;
    Build("testvalue {\n  name mover\n}\nbeam {\n  transform \"mover.m\"\n}\n");
    Run(41, [](int i) { return CVector3(-4 + 0.2f * i, 0, -9); });
    EXPECT_TRUE(Near(ReadTestFrame().At(ScreenX(3.7f), ScreenY(0.0f)), 0, 0, 0, 1));
}

} // namespace
