// test_effect_destructoroad.cpp - the road effect on the real device: the
// segments along the path object, each box breaking loose at its own time
// (the generator's draws in order), falling by time squared, gone after its
// fall lifetime; the boxes about to break in the loose colour; the outline;
// a seek back restoring the road; a missing scene.
//
// The text show's scene "scenes/path.lws" has the null "Road" going from the
// origin to (0, 0, -18) over 9 s: with 8 segments, s = 9 / 9 = 1 s, segment i
// spans z from -2i to -2i - 2, its box 2i x from 0 to the width and its
// mirror 2i + 1 x from -width to 0, both from y = -height up to 0. The view
// looks at the road's side from +x.
#include "support/capture_sink.h"
#include "support/effect_show.h"
#include "support/view_effect.h"

#include "formats/lwscene.h"
#include <vorn/math/random.h>

#include <vorn/func/filestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/text";
const int kSegments = 8;
const float kStep = 1.0f;

std::string Show(const std::string& extra, const std::string& scene = "sc", const std::string& object = "Road") {
    return "palette {\n  black (0 0 0 1)\n  grey (0.5 0.5 0.5 1)\n  red (1 0 0 1)\n  orange (1 0.5 0.2 1)\n}\n"
           "clear {\n  prio 0\n  color black\n}\n"
           "scene {\n  name sc\n  file \"scenes/path.lws\"\n}\n"
           "testview {\n  prio 1\n  eye (15 -0.25 -8)\n  target (0 -0.25 -8)\n}\n"
           "destructoroad {\n  prio 2\n  name road\n  sceneobj \"" + scene + "\"\n  lwobject \"" + object + "\"\n"
           "  numsegs 8\n  cubewidth 1\n  cubeheight 0.5\n  colorfixcube grey\n  colordyncube red\n"
           "  colorline orange\n" + extra + "}\n";
}

// The draws the road makes while it is built: per segment six for box 2i
// (fall r0, r1, r2, tumble r3, r4, r5), six for box 2i + 1, then the two
// destruction times.
struct CReplay {
    float destruct[kSegments * 2];
    float fall[kSegments * 2][3]; // r0, r1, r2
    explicit CReplay(float offset) {
        ResetRandom();
        for (int i = 0; i < kSegments; ++i) {
            for (int box = 0; box < 2; ++box) {
                for (int k = 0; k < 3; ++k) fall[2 * i + box][k] = RandomFloat();
                for (int k = 0; k < 3; ++k) RandomFloat();
            }
            destruct[2 * i] = offset + (RandomFloat() - 0.5f + i) * kStep;
            destruct[2 * i + 1] = offset + (RandomFloat() - 0.5f + i) * kStep;
        }
    }
};

class DestructoRoadTest : public CEffectShowTest {
protected:
    DestructoRoadTest() : CEffectShowTest(kShow) {}
    void SetUp() override {
        CEffectShowTest::SetUp();
        RegisterViewEffect();
        ResetRandom(); // the replays start from the generator's first value
        m_view = CMatrix4::LookAt(CVector3(15, -0.25f, -8), CVector3(0, -0.25f, -8), CVector3(0, 1, 0));
    }
    CRGBA At(const CFrame& f, const CVector3& world) {
        float x = 0, y = 0;
        EXPECT_TRUE(ProjectToFrame(m_view, world, x, y));
        return f.At(static_cast<int>(x), static_cast<int>(y));
    }
    // The middle of segment i's outer side face.
    CVector3 Side(int i) { return CVector3(1, -0.25f, -2.0f * i - 1); }
    CMatrix4 m_view;
};

// Destruction times lie within half a step of i * s; each segment is whole
// until its first box breaks and gone once both have fallen for their
// lifetime. Frames run every 0.05 s, as a show would.
TEST_F(DestructoRoadTest, SegmentsBreakAtTheirOwnTimesAndVanishAfterTheirFall) {
    Build(Show("  falllifetime 1\n"));
    CReplay replay(0);
    for (int i = 0; i < kSegments; ++i)
        for (int box = 0; box < 2; ++box) {
            EXPECT_GE(replay.destruct[2 * i + box], i - 0.5f);
            EXPECT_LT(replay.destruct[2 * i + box], i + 0.5f);
        }
    bool seenWhole[kSegments] = {}, seenGone[kSegments] = {};
    for (int frame = 0; frame <= 220; ++frame) {
        float t = frame * 0.05f;
        Frame(t);
        CFrame f = ReadTestFrame();
        for (int i = 0; i < kSegments; ++i) {
            float first = std::min(replay.destruct[2 * i], replay.destruct[2 * i + 1]);
            float last = std::max(replay.destruct[2 * i], replay.destruct[2 * i + 1]);
            CRGBA p = At(f, Side(i));
            if (t < first) {
                EXPECT_FALSE(Near(p, 0, 0, 0, 0)) << "segment " << i << " at " << t;
                seenWhole[i] = true;
            } else if (t > last + 1.05f) {
                EXPECT_TRUE(Near(p, 0, 0, 0, 0)) << "segment " << i << " at " << t;
                seenGone[i] = true;
            }
        }
    }
    for (int i = 0; i < kSegments; ++i) {
        EXPECT_TRUE(seenGone[i]) << i;
        if (i > 0) {
            EXPECT_TRUE(seenWhole[i]) << i; // segment 0 may break before 0
        }
    }
}

// At the start nothing has broken: the first pair is the loose window (drawn
// one by one in the loose colour), the rest rests in its own colour.
TEST_F(DestructoRoadTest, TheNextPairToBreakIsDrawnInTheLooseColour) {
    Build(Show("  destructoffset 20\n"));
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(At(f, Side(0)), 255, 0, 0, 2));
    for (int i = 1; i < kSegments; ++i) EXPECT_TRUE(Near(At(f, Side(i)), 128, 128, 128, 2)) << i;
    // The rails (top edges) in the line colour, just above the top.
    EXPECT_TRUE(Near(At(f, CVector3(1, 0.02f, -7)), 255, 128, 51, 3));
}

// A loose box's centre moves by d^2 times its fall vector: 1.5 s after it
// broke, segment 4's outer box has dropped at least 2.25 below its rest, well
// clear of the road (its lifetime is long: still opaque). Where it would be
// had it risen as far, there is nothing.
TEST_F(DestructoRoadTest, ALooseBoxFallsByTimeSquared) {
    Build(Show("  falllifetime 3\n  accamount 1\n"));
    CReplay replay(0);
    int box = 2 * 4;
    float t = replay.destruct[box] + 1.5f;
    for (float s = 0; s < t; s += 0.05f) Frame(s);
    Frame(t);
    CFrame f = ReadTestFrame();
    // Fall vector: (r1 - 0.5) along the path (0, 0, -1) + 0.5 r2 along x +
    // (0, -1 - r0, 0).
    const float* r = replay.fall[box];
    CVector3 fall((0.5f * r[2]), -1 - r[0], -(r[1] - 0.5f));
    CVector3 rest(0.5f, -0.25f, -9);
    CVector3 centre = rest + fall * 2.25f;
    // The box, or its outline crossing there (orange at half alpha over red).
    CRGBA p = At(f, centre);
    EXPECT_TRUE(p.r >= 250 && p.g <= 140 && p.b <= 60) << p.r << " " << p.g << " " << p.b;
    CVector3 risen = rest + CVector3(fall.x, -fall.y, fall.z) * 2.25f;
    EXPECT_TRUE(Near(At(f, risen), 0, 0, 0, 0));
}

// Seeking back restores the road from the new time on.
TEST_F(DestructoRoadTest, SeekingBackRestoresTheRoad) {
    Build(Show("  falllifetime 1\n"));
    for (int frame = 0; frame <= 220; ++frame) Frame(frame * 0.05f);
    EXPECT_TRUE(Near(At(ReadTestFrame(), Side(5)), 0, 0, 0, 0));
    Frame(0.1f);
    Frame(0.15f);
    CFrame f = ReadTestFrame();
    for (int i = 2; i < kSegments; ++i) EXPECT_TRUE(Near(At(f, Side(i)), 128, 128, 128, 2)) << i;
}

TEST_F(DestructoRoadTest, AMissingSceneOrObjectBuildsNothing) {
    struct CCase {
        const char* scene;
        const char* object;
        const char* logged;
    };
    const CCase cases[] = {{"nosc", "Road", "scene 'nosc' missing"}, {"sc", "Nothing", "object 'Nothing' missing"}};
    for (const CCase& c : cases) {
        CCaptureSink sink;
        Build(Show("", c.scene, c.object));
        EXPECT_TRUE(sink.Contains(std::string("[DESTRUCTOROAD] 'road' (test.txt:")) && sink.Contains(c.logged))
            << sink.Text();
        Frame(0);
        CFrame f = ReadTestFrame();
        int lit = 0;
        for (int y = 0; y < 480; y += 2)
            for (int x = 0; x < 640; x += 2) lit += !Near(f.At(x, y), 0, 0, 0, 0);
        EXPECT_EQ(lit, 0) << c.logged;
    }
}

} // namespace
