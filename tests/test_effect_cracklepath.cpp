// test_effect_cracklepath.cpp - the crackle-path effect on the real device:
// cracks along a scene object's key path, lit by the spot that runs the
// path over its key time; palette colour and texture; missing scenes,
// objects and short lines.
//
// The text show's scene "scenes/path.lws" has the null "Bend", whose keys
// go from the origin 6 along x (0-3 s), then 6 along -z (3-6 s): two main
// crack segments in the ground plane. With two segments the trail set's spot
// lights their joint, brightening to 1 at 3 s (half way through the key
// time) and back to 0 at 6 s, each segment fading from the joint to its far
// end; strips below 0.1 are not drawn (alpha test). A point 90 % of the way
// to the joint glows at 0.9 times the joint's brightness.
#include "support/capture_sink.h"
#include "support/effect_show.h"
#include "support/view_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/text";

std::string Show(const std::string& extra, const std::string& objects = "    sc Bend\n") {
    return "palette {\n  white (1 1 1 1)\n  black (0 0 0 1)\n  orange (1 0.5 0 1)\n}\n"
           "clear {\n  prio 0\n  color black\n}\n"
           "scene {\n  name sc\n  file \"scenes/path.lws\"\n}\n"
           "texture {\n  name red\n  texturefile \"testdata/posx.tga\"\n}\n"
           "testview {\n  prio 1\n  eye (3 10 -3)\n  target (3 0 -3)\n  up (0 0 -1)\n}\n"
           "cracklepath {\n  prio 2\n  name cracks\n" + extra + "  sceneobjects {\n" + objects + "  }\n}\n";
}

class CracklePathTest : public CEffectShowTest {
protected:
    CracklePathTest() : CEffectShowTest(kShow) {}
    void SetUp() override {
        CEffectShowTest::SetUp();
        RegisterViewEffect();
        m_view = CMatrix4::LookAt(CVector3(3, 10, -3), CVector3(3, 0, -3), CVector3(0, 0, -1));
    }
    // Brightest pixel within two pixels of the point (the strip is about six
    // pixels wide here).
    CRGBA Peak(const CFrame& f, const CVector3& world) {
        float x = 0, y = 0;
        EXPECT_TRUE(ProjectToFrame(m_view, world, x, y));
        CRGBA best{0, 0, 0, 0};
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                CRGBA p = f.At(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
                if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
            }
        return best;
    }
    CMatrix4 m_view;
};

TEST_F(CracklePathTest, TheSpotRunsAlongThePathOverItsKeyTime) {
    Build(Show("  color white\n"));
    const CVector3 nearJoint(5.4f, 0, 0), farEnd(0.4f, 0, 0), secondNearJoint(6, 0, -0.6f);
    struct CCase {
        float t;
        int glow; // at 90 % of the way to the joint
    };
    const CCase cases[] = {{0, 0}, {1.5f, 115}, {3, 230}, {4.5f, 115}, {20, 0}};
    for (const CCase& c : cases) {
        Frame(c.t);
        CFrame f = ReadTestFrame();
        EXPECT_NEAR(Peak(f, nearJoint).g, c.glow, 40) << c.t;
        EXPECT_NEAR(Peak(f, secondNearJoint).g, c.glow, 40) << c.t;
        EXPECT_LT(Peak(f, farEnd).g, 40) << c.t;
    }
}

// The palette colour tints the cracks, the texture multiplies it (the
// test face is solid red); without "color" they are green.
TEST_F(CracklePathTest, ColourAndTextureTintTheCracks) {
    struct CCase {
        const char* extra;
        int r, g, b; // at brightness 0.9
    };
    const CCase cases[] = {{"  color orange\n", 230, 115, 0},
                           {"  color white\n  texture \"red\"\n", 230, 0, 0},
                           {"", 0, 230, 0}};
    for (const CCase& c : cases) {
        Build(Show(c.extra));
        Frame(3);
        CRGBA p = Peak(ReadTestFrame(), CVector3(5.4f, 0, 0));
        EXPECT_TRUE(Near(p, c.r, c.g, c.b, 40)) << c.extra << ": " << p.r << " " << p.g << " " << p.b;
    }
}

// A scene that does not resolve is logged and skipped, the other lines still
// grow their cracks; an unknown object is logged; a line with one value is
// not read (a check reports it).
TEST_F(CracklePathTest, MissingScenesAndObjectsAreLoggedAndSkipped) {
    CCaptureSink sink;
    Build(Show("  color white\n", "    nosc Bend\n    sc Nothing\n    sc\n    sc Bend\n"));
    EXPECT_TRUE(sink.Contains("ERROR, SCENE MISSING: nosc\n")) << sink.Text();
    EXPECT_TRUE(sink.Contains("[CRACKLEPATH] 'cracks' (test.txt:")) << sink.Text();
    EXPECT_TRUE(sink.Contains("object 'Nothing' of scene 'sc' missing")) << sink.Text();
    bool unread = false;
    for (int i = 0; i < demo->GetUnreadLines().Count(); ++i) unread |= demo->GetUnreadLines()[i].text == "sc";
    EXPECT_TRUE(unread);
    Frame(3);
    EXPECT_NEAR(Peak(ReadTestFrame(), CVector3(5.4f, 0, 0)).g, 230, 40);
}

TEST_F(CracklePathTest, WithoutAnyPathNothingIsDrawn) {
    Build(Show("  color white\n", ""));
    Frame(3);
    CFrame f = ReadTestFrame();
    int lit = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) lit += !Near(f.At(x, y), 0, 0, 0, 0);
    EXPECT_EQ(lit, 0);
}

} // namespace
