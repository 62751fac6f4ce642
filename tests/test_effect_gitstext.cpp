// test_effect_gitstext.cpp - the greets effect on the real device: greets
// placed along the path object at their share of its key time, with the
// generator's draws in order; letters typed over the greet's share of time
// with the cursor flying in and out; beams while a column prints; the ring at
// the cursor; colours, drift, too-close greets and missing parts.
//
// The text show's scene "scenes/path.lws" has the null "Path" going from the
// origin to (0, 0, -20) over 10 s, turned half round (its z axis is -z). The
// font's glyphs are 5 x 8 pixels in the top-left corner of 16 x 16 cells, so
// with letters 5 wide and 4 high the ink of letter i covers x from 5i to
// 5i + 1.5625 and y from 2.25 (A) or 2 (the block) to 4.
#include "support/capture_sink.h"
#include "support/effect_show.h"
#include "support/scene_values.h"
#include "support/view_effect.h"

#include "formats/lwscene.h"
#include <vorn/math/random.h>

#include <vorn/func/filestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/text";

// Everything a greets effect needs, then the view and the effect with the
// given extra lines and text block.
// The ring is invisible (alpha 0) unless a colour is given.
std::string Show(const std::string& eye, const std::string& target, const std::string& extra, const std::string& text,
                 const std::string& colours = "    red\n", const std::string& ring = "(0.2 0.2 1 0)") {
    return "palette {\n  red (1 0 0 1)\n  blue (0 0 1 1)\n  green (0 1 0 1)\n  black (0 0 0 1)\n}\n"
           "clear {\n  prio 0\n  color black\n}\n"
           "testscene {\n  name sc\n  file \"scenes/path.lws\"\n}\n"
           "gitstexture {\n  name font\n  texturefile \"data/textures/smallfont.tga\"\n}\n"
           "testring {\n  name ring\n  color " + ring + "\n}\n"
           "testview {\n  prio 1\n  eye " + eye + "\n  target " + target + "\n}\n"
           "gitstext {\n  name greets\n  prio 2\n  texture \"font\"\n  ringmodel \"ring\"\n  generatepath \"sc\"\n"
           "  generateobject \"Path\"\n" + extra + "  textcolors {\n" + colours + "  }\n  text {\n" + text + "  }\n}\n";
}

struct CColourTest {
    int r, g, b; // -1: any
    bool Match(const CRGBA& p) const {
        return (r < 0 || std::abs(p.r - r) <= 40) && (g < 0 || std::abs(p.g - g) <= 40) && (b < 0 || std::abs(p.b - b) <= 40);
    }
};
const CColourTest kRed{255, 0, 0}, kWhite{255, 255, 255}, kBlue{0, 0, 255};

class GitsTextTest : public CEffectShowTest {
protected:
    GitsTextTest() : CEffectShowTest(kShow) {}
    void SetUp() override {
        CEffectShowTest::SetUp();
        RegisterViewEffect();
        RegisterSceneValueEffects();
    }
    void Look(const CVector3& eye, const CVector3& target) { m_view = CMatrix4::LookAt(eye, target, CVector3(0, 1, 0)); }
    // Pixels of the colour inside the projection of the world rectangle
    // (x0, y0)-(x1, y1) at depth z, one pixel in from its edges.
    int Count(const CFrame& f, float x0, float y0, float x1, float y1, float z, const CColourTest& colour) {
        float px[4], py[4];
        const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(ProjectToFrame(m_view, CVector3(xs[i], ys[i], z), px[i], py[i]));
        int left = static_cast<int>(std::ceil(*std::min_element(px, px + 4))) + 1;
        int right = static_cast<int>(std::floor(*std::max_element(px, px + 4))) - 1;
        int top = static_cast<int>(std::ceil(*std::min_element(py, py + 4))) + 1;
        int bottom = static_cast<int>(std::floor(*std::max_element(py, py + 4))) - 1;
        int n = 0;
        for (int y = std::max(top, 0); y <= std::min(bottom, 479); ++y)
            for (int x = std::max(left, 0); x <= std::min(right, 639); ++x) n += colour.Match(f.At(x, y));
        return n;
    }
    // Ink of letter i's glyph, and of a cursor block starting at x.
    int Letter(const CFrame& f, int i, const CColourTest& c, float dx = 0, float z = 0) {
        return Count(f, 5.0f * i + dx, 2.3f, 5.0f * i + 1.5f + dx, 3.9f, z, c);
    }
    int Block(const CFrame& f, float x, const CColourTest& c) { return Count(f, x + 0.1f, 2.1f, x + 1.8f, 3.9f, 0, c); }
    int Everywhere(const CFrame& f, const CColourTest& c) {
        int n = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) n += c.Match(f.At(x, y));
        return n;
    }
    CMatrix4 m_view;
};

// One line "AB": start 0, typing over 2 letters x 5 wide x time scale 1 /
// 10 s = 1 s. Letters before the cursor show their glyph, later ones the
// block; the cursor block sits at 2 x p x 5 while typing and leaves to the
// right at ((p - 1) x 3 + 1) x 10 afterwards. A block fills its 6 x 8 corner
// of the cell; a glyph leaves some of it empty.
TEST_F(GitsTextTest, TypesTheLettersUnderTheCursorOverItsShareOfTime) {
    Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n", "    \"AB\"\n"));
    Look(CVector3(5, 2, 12), CVector3(5, 2, 0));
    Frame(0.25f);
    CFrame f = ReadTestFrame();
    int full = Block(f, 2.5f, kRed); // the cursor block at 2 x 0.25 x 5
    ASSERT_GT(full, 500);
    EXPECT_GT(Letter(f, 0, kRed), 20);          // A shown up to the cursor: its ink lies left of it
    EXPECT_GT(Block(f, 5, kRed), full * 9 / 10); // B waits as a block
    EXPECT_EQ(Block(f, 7.5f, kRed), 0);

    Frame(0.75f);
    f = ReadTestFrame();
    EXPECT_GT(Block(f, 7.5f, kRed), full * 9 / 10); // the cursor in B, past its ink
    EXPECT_GT(Letter(f, 0, kRed), 20);
    int b = Block(f, 5, kRed);
    EXPECT_GT(b, 20);
    EXPECT_LT(b, full * 8 / 10); // B's glyph, no block
    EXPECT_EQ(Block(f, 2.5f, kRed), 0);

    Frame(1.05f); // typed: the cursor leaves three times as fast, at 11.5
    f = ReadTestFrame();
    EXPECT_GT(Block(f, 11.5f, kRed), full * 9 / 10);
    EXPECT_LT(Block(f, 0, kRed), full * 8 / 10);
    EXPECT_LT(Block(f, 5, kRed), full * 8 / 10);

    Frame(3.0f); // the cursor at 70, out of view; the text stays
    f = ReadTestFrame();
    EXPECT_GT(Letter(f, 0, kRed), 20);
    EXPECT_GT(Letter(f, 1, kRed), 20);
    EXPECT_EQ(Count(f, 10.2f, 0.1f, 16, 3.9f, 0, kRed), 0);
}

// Two lines of two letters start at 0 and 5 s; the second greet stands half
// way along the path, at z = -10. Seen from above and behind, it waits as
// two blocks, then shows its glyphs once typed (5 to 6 s).
TEST_F(GitsTextTest, LaterGreetsWaitAsBlocksUntilTheirTurn) {
    Build(Show("(5 20 10)", "(5 0 -5)", "  posradius 0\n  closest 0\n", "    \"AB\"\n    \"CD\"\n"));
    Look(CVector3(5, 20, 10), CVector3(5, 0, -5));
    Frame(2.5f);
    CFrame f = ReadTestFrame();
    int full = Count(f, 0.1f, 2.1f, 1.8f, 3.9f, -10, kRed);
    EXPECT_GT(full, 40);
    EXPECT_GT(Count(f, 5.1f, 2.1f, 6.8f, 3.9f, -10, kRed), full * 9 / 10);
    EXPECT_GT(Letter(f, 0, kRed), 0); // the first greet, typed, in front
    Frame(6.5f);
    f = ReadTestFrame();
    int c = Count(f, 0.1f, 2.1f, 1.8f, 3.9f, -10, kRed);
    EXPECT_GT(c, 5);
    EXPECT_LT(c, full * 8 / 10);
}

// Placement replays the generator: per attempt r1, r2 for the direction in
// the path's x-y frame and one for the distance; then the colour, the random
// factor and the velocity jitter of the placed greet.
TEST_F(GitsTextTest, PlacementFollowsTheGeneratorDrawsInOrder) {
    CScene scene;
    NVorn::CFileReader reader((std::string(kShow) + "/data/scenes/path.lws").c_str());
    ASSERT_TRUE(scene.Load(reader));
    int path = scene.FindObject("Path");
    CMatrix4 m0 = scene.GetObjectMatrix(0, path, false);
    CVector3 axis0(m0[0], m0[1], m0[2]), axis1(m0[4], m0[5], m0[6]), axis2(m0[8], m0[9], m0[10]);
    float span = (scene.GetObjectMatrix(1e10f, path, false).GetTranslation() - m0.GetTranslation()).Length();
    ASSERT_NEAR(span, 20, 1e-3);

    ResetRandom();
    Build(Show("(0 20 10)", "(0 0 -7)", "  posradius 3\n  closest 0\n", "    \"AB\"\n    \"CD\"\n    \"EF\"\n",
               "    red\n    blue\n    green\n"));
    Look(CVector3(0, 20, 10), CVector3(0, 0, -7));
    // The test's own replay of the draws.
    ResetRandom();
    const CColourTest colours[3] = {kRed, kBlue, CColourTest{0, 255, 0}};
    CVector3 spots[3];
    int picked[3];
    for (int g = 0; g < 3; ++g) {
        float r1 = RandomFloat(), r2 = RandomFloat();
        CVector3 offset = (axis1 * (r1 - 0.5f) + axis0 * (r2 - 0.5f)).Normalized();
        spots[g] = m0.GetTranslation() + offset * ((RandomFloat() - 0.5f) * 3 * 2) + axis2 * (span * g / 3.0f);
        picked[g] = static_cast<int>(RandomFloat() * 3) % 3;
        RandomFloat(); // random factor
        RandomFloat(); // velocity jitter
    }
    Frame(9.9f);
    CFrame f = ReadTestFrame();
    for (int g = 0; g < 3; ++g) {
        int in = Count(f, spots[g].x, spots[g].y + 2.3f, spots[g].x + 1.5f, spots[g].y + 3.9f, spots[g].z, colours[picked[g]]);
        EXPECT_GT(in, 10) << "greet " << g << " at " << spots[g].x << " " << spots[g].y << " " << spots[g].z;
    }
}

// Greets closer than closest^2 in the x-y plane are dropped with the log
// line after 100 attempts; the path's own axis (z) does not count.
TEST_F(GitsTextTest, GreetsTooCloseInTheXYPlaneAreMissed) {
    {
        CCaptureSink sink;
        Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n  closest 2\n", "    \"AB\"\n    \"CD\"\n    \"EF\"\n"));
        std::string text = sink.Text();
        size_t first = text.find("ERROR ERROR MISSED A GREET!!!\n");
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_NE(text.find("ERROR ERROR MISSED A GREET!!!\n", first + 1), std::string::npos) << text;
        EXPECT_EQ(text.find("ERROR ERROR MISSED A GREET!!!\n", text.find("ERROR ERROR MISSED A GREET!!!\n", first + 1) + 1),
                  std::string::npos);
    }
    CCaptureSink sink;
    Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n  closest 0\n", "    \"AB\"\n    \"CD\"\n    \"EF\"\n"));
    EXPECT_FALSE(sink.Contains("MISSED")) << sink.Text();
}

// An empty colour list paints every greet white; a name missing from the
// palette is green.
TEST_F(GitsTextTest, ColoursComeFromTheListWhiteWhenItIsEmpty) {
    Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n", "    \"AB\"\n", ""));
    Look(CVector3(5, 2, 12), CVector3(5, 2, 0));
    Frame(3);
    EXPECT_GT(Letter(ReadTestFrame(), 0, kWhite), 20);
    Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n", "    \"AB\"\n", "    nosuchcolour\n"));
    Frame(3);
    EXPECT_GT(Letter(ReadTestFrame(), 0, CColourTest{0, 255, 0}), 20);
}

// Each greet drifts by localtime x velocity; "baserot" turns its letters
// about y (a quarter turn stands them along the z axis at x = 0).
TEST_F(GitsTextTest, GreetsDriftWithTheirVelocityAndTurnByTheBaseRotation) {
    Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n  velocity (0.5 0 0)\n", "    \"AB\"\n"));
    Look(CVector3(5, 2, 12), CVector3(5, 2, 0));
    Frame(4);
    CFrame f = ReadTestFrame();
    EXPECT_GT(Letter(f, 0, kRed, 2.0f), 20);
    EXPECT_EQ(Letter(f, 0, kRed, 0.0f), 0);
    Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n  baserot (0 0.25 0)\n", "    \"AB\"\n"));
    Frame(3);
    f = ReadTestFrame();
    EXPECT_EQ(Letter(f, 1, kRed), 0);
    EXPECT_GT(Everywhere(f, kRed), 40);
}

// The "position" value carries every greet: here a frame that shifts them
// 2 along x (the view matrix of an eye at (-2, 0, 0) looking down -z).
TEST_F(GitsTextTest, ThePositionValueCarriesTheGreets) {
    Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n  position \"mover.transform\"\n", "    \"AB\"\n") +
          "testview {\n  name mover\n  prio 3\n  eye (-2 0 0)\n  target (-2 0 -1)\n}\n");
    Look(CVector3(5, 2, 12), CVector3(5, 2, 0));
    Frame(3);
    CFrame f = ReadTestFrame();
    EXPECT_GT(Letter(f, 0, kRed, 2.0f), 20);
    EXPECT_EQ(Letter(f, 0, kRed, 0.0f), 0);
}

// Beams: when the cursor enters a column of 'A' with ink (column 0 at the
// start), red lines run from the ring's slots to the pixels; 0.08 s later,
// in a column without ink, they are gone. Blue letters keep them apart.
TEST_F(GitsTextTest, BeamsPrintTheInkedPixelsOfTheColumnForAMoment) {
    Build(Show("(5 2 12)", "(5 2 0)", "  posradius 0\n", "    \"AB\"\n", "    blue\n"));
    Frame(0);
    EXPECT_GT(Everywhere(ReadTestFrame(), kRed), 30);
    Frame(0.25f);
    EXPECT_EQ(Everywhere(ReadTestFrame(), kRed), 0);
    Frame(3);
    EXPECT_EQ(Everywhere(ReadTestFrame(), kRed), 0);
}

// Seen from +x the ring (a square in its y-z plane) is face on, centred on
// the cursor: at the cursor while typing, gone once the cursor has left.
TEST_F(GitsTextTest, TheRingRidesTheCursor) {
    Build(Show("(20 2 0)", "(0 2 0)", "  posradius 0\n", "    \"AB\"\n", "    red\n", "(0.2 0.2 1 1)"));
    Look(CVector3(20, 2, 0), CVector3(0, 2, 0));
    Frame(0.5f); // cursor at x 5
    CFrame f = ReadTestFrame();
    float x = 0, y = 0; // inside the square, off the letters' plane (edge on here)
    ASSERT_TRUE(ProjectToFrame(m_view, CVector3(5, 2, 1.5f), x, y));
    EXPECT_TRUE(Near(f.At(static_cast<int>(x), static_cast<int>(y)), 51, 51, 255, 3))
        << f.At(static_cast<int>(x), static_cast<int>(y)).b;
    Frame(3);
    EXPECT_FALSE(Near(ReadTestFrame().At(static_cast<int>(x), static_cast<int>(y)), 51, 51, 255, 3));
}

// Missing parts place nothing, with one line naming what is missing.
TEST_F(GitsTextTest, MissingPartsPlaceNothingAndSaySo) {
    struct CCase {
        const char* from; // replaced in the script
        const char* to;
        const char* logged;
    };
    const CCase cases[] = {
        {"generatepath \"sc\"", "generatepath \"nosc\"", "scene missing"},
        {"generateobject \"Path\"", "generateobject \"Nothing\"", "object 'Nothing' missing from the scene"},
        {"ringmodel \"ring\"", "ringmodel \"\"", "ring model missing"},
        {"texture \"font\"", "texture \"nofont\"", "font image missing"},
        {"  text {\n    \"AB\"\n  }\n", "", "\"text\" block missing"},
    };
    for (const CCase& c : cases) {
        std::string script = Show("(5 2 12)", "(5 2 0)", "  posradius 0\n", "    \"AB\"\n");
        size_t at = script.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        script.replace(at, strlen(c.from), c.to);
        CCaptureSink sink;
        Build(script);
        EXPECT_TRUE(sink.Contains(std::string("[GITSTEXT] 'greets' (test.txt:")) && sink.Contains(c.logged))
            << c.logged << "\n" << sink.Text();
        Fill(0, 0, 0);
        Frame(3);
        EXPECT_EQ(Everywhere(ReadTestFrame(), CColourTest{-1, -1, -1}) - Everywhere(ReadTestFrame(), CColourTest{0, 0, 0}),
                  0)
            << c.logged;
    }
}

} // namespace
