// test_effect_grid.cpp - the grid effect on the real device, seen from above:
// grey lines every 5 units on the ground plane, the two through the origin
// brighter, from -100 to 95 (no line at +100), each 200 units long.
#include "support/effect_show.h"
#include "support/view_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/text";

class GridTest : public CEffectShowTest {
protected:
    GridTest() : CEffectShowTest(kShow) {}
    void SetUp() override {
        CEffectShowTest::SetUp();
        RegisterViewEffect();
    }
    // Brightest red channel within one pixel of the point's projection (lines
    // are one pixel wide; rasterisation may put them on either neighbour).
    int Peak(const CFrame& f, const CVector3& world) {
        float x = 0, y = 0;
        EXPECT_TRUE(ProjectToFrame(m_view, world, x, y));
        int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y)), best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (px + dx >= 0 && px + dx < 640 && py + dy >= 0 && py + dy < 480)
                    best = std::max(best, f.At(px + dx, py + dy).r);
        return best;
    }
    CMatrix4 m_view = CMatrix4::LookAt(CVector3(0, 80, 0), CVector3(0, 0, 0), CVector3(0, 0, -1));
};

TEST_F(GridTest, LinesEveryFiveUnitsTheAxesBrighter) {
    Build("testview {\n  prio 1\n  eye (0 80 0)\n  target (0 0 0)\n  up (0 0 -1)\n}\ngrid {\n  prio 2\n}\n");
    Fill(0, 0, 0);
    Frame(0);
    CFrame f = ReadTestFrame();
    // Along each axis line, and where no other line crosses (2.5 off a line).
    EXPECT_NEAR(Peak(f, CVector3(12.5f, 0, 0)), 128, 2);
    EXPECT_NEAR(Peak(f, CVector3(0, 0, -32.5f)), 128, 2);
    for (float a : {5.0f, -5.0f, 35.0f, -60.0f}) {
        EXPECT_NEAR(Peak(f, CVector3(a, 0, 12.5f)), 38, 2) << "line x = " << a;
        EXPECT_NEAR(Peak(f, CVector3(17.5f, 0, a)), 38, 2) << "line z = " << a;
    }
    // Between the lines the background stays.
    for (float a : {2.5f, 17.5f, -42.5f}) EXPECT_EQ(Peak(f, CVector3(a, 0, a + 5)), 0) << a;
}

// The lines run from -100 to 100, and the last one is at 95: beyond x = 100
// (and at x = 100 itself) there is no line; at x = -100 there is one.
TEST_F(GridTest, ExtentIsMinusHundredToHundredWithoutALineAtHundred) {
    Build("testview {\n  prio 1\n  eye (0 80 0)\n  target (0 0 0)\n  up (0 0 -1)\n}\ngrid {\n  prio 2\n}\n");
    Fill(0, 0, 0);
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_NEAR(Peak(f, CVector3(97.5f, 0, 0)), 128, 2);
    EXPECT_EQ(Peak(f, CVector3(102.5f, 0, 0)), 0);
    EXPECT_NEAR(Peak(f, CVector3(-97.5f, 0, 0)), 128, 2);
    EXPECT_EQ(Peak(f, CVector3(-102.5f, 0, 0)), 0);
    EXPECT_NEAR(Peak(f, CVector3(-100, 0, 22.5f)), 38, 2);
    EXPECT_EQ(Peak(f, CVector3(100, 0, 22.5f)), 0);
    EXPECT_NEAR(Peak(f, CVector3(95, 0, 22.5f)), 38, 2);
}

// The grid starts from a reset state: a texture or blending left on by an
// earlier effect does not reach its lines.
TEST_F(GridTest, DrawsUntexturedOverWhateverCameBefore) {
    Build("palette {\n  white (1 1 1 1)\n}\n"
          "testview {\n  prio 1\n  eye (0 80 0)\n  target (0 0 0)\n  up (0 0 -1)\n}\ngrid {\n  prio 3\n}\n"
          "monitor {\n  prio 0\n  noisecolor white\n}\n");
    Fill(0, 0, 0);
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_NEAR(Peak(f, CVector3(12.5f, 0, 0)), 128, 2);
    EXPECT_NEAR(Peak(f, CVector3(5, 0, -12.5f)), 38, 2);
}

} // namespace
