// test_effect_shader.cpp - the shader and post-processing effects on the
// real device: a shader effect publishes a working program (null for a
// missing file, a program all the same for a failing compile) and never
// runs; bloom adds a blurred glow around bright parts, leaves black black
// and scales its glow by the numbers "factor", "factorfrom" and
// "factormodifyer" give; motion blur mixes each frame into a history that
// starts black and keeps 80 % of itself per frame.
#include "effects/effect_group.h"
#include "gfx/ogldevice.h"
#include "support/capture_sink.h"
#include "gfx/builtinfiles.h"
#include "support/effect_show.h"

#include <vorn/base/error.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/effects";

class ShaderEffectTest : public CEffectShowTest {
protected:
    ShaderEffectTest() : CEffectShowTest(kShow) {}
};

TEST_F(ShaderEffectTest, PublishesAWorkingProgramAndNeverRuns) {
    CCaptureSink sink;
    Build("shader {\n  name tint\n  starttime 0\n  endtime 50\n  shaderfile \"shaders/tint.glsl\"\n}\n");
    EXPECT_TRUE(sink.Contains("[OPENGL] Compiling shader 'data/shaders/tint.glsl'... ok")) << sink.Text();
    CProgram* program = ObjectAt<CProgram>("tint");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(PointerAt("tint."), program);
    CEffect* effect = Named("tint");
    EXPECT_FLOAT_EQ(effect->starttime, -1);
    EXPECT_FLOAT_EQ(effect->endtime, -1);
    Frame(1);
    EXPECT_EQ(static_cast<CEffect_Group*>(demo->GetRoot())->GetActive().Count(), 0);

    // Drawing with it: white times the tint.
    device->ResetState();
    device->Begin2D(640, 480);
    device->UseProgram(program);
    device->SetUniform(4, "tint", 1.0f, 0.5f, 0.25f, 1.0f);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex3f(0, 0, -1);
    glVertex3f(50, 0, -1);
    glVertex3f(50, 50, -1);
    glVertex3f(0, 50, -1);
    glEnd();
    device->End2D();
    device->ResetState();
    EXPECT_TRUE(Near(ReadTestFrame().At(25, 25), 255, 128, 64));
}

TEST_F(ShaderEffectTest, MissingFileGivesNullAndAFailingCompileStillGivesAProgram) {
    CCaptureSink sink;
    Build("shader {\n  name gone\n  shaderfile \"shaders/gone.glsl\"\n}\n"
          "shader {\n  name broken\n  shaderfile \"shaders/broken.glsl\"\n}\n"
          "shader {\n  name unnamed\n}\n"
          "picture {\n  size (16 16)\n}\n");
    CVariant v;
    ASSERT_TRUE(demo->LookupValue("gone", v));
    EXPECT_EQ(v.GetKind(), CVariant::kPointer);
    EXPECT_EQ(v.ToPointer(), nullptr);
    EXPECT_TRUE(sink.Contains("data/shaders/gone.glsl")) << sink.Text();
    EXPECT_NE(PointerAt("broken"), nullptr);
    // The compiler's message follows the file's name.
    EXPECT_TRUE(sink.Contains("\ndata/shaders/broken.glsl:\n")) << sink.Text();
    ASSERT_TRUE(demo->LookupValue("unnamed", v));
    EXPECT_EQ(v.ToPointer(), nullptr);
    Frame(0);
    EXPECT_TRUE(Near(ReadTestFrame().At(8, 8), 0, 255, 0));
}

// --- bloom -------------------------------------------------------------------

class BloomFixture : public CEffectShowTest {
protected:
    explicit BloomFixture(const char* folder) : CEffectShowTest(folder) {}

    // A black frame with a white 20 x 20 spot centred at (320, 240), then
    // bloom with the given lines.
    void BuildSpot(const std::string& bloomLines, const std::string& extra = "") {
        Build("palette {\n  black (0 0 0 1)\n  white (1 1 1 1)\n}\n" + extra +
              "clear {\n  color black\n}\n"
              "picture {\n  start (310 230)\n  size (20 20)\n  color white\n}\n"
              "bloom {\n" + bloomLines + "}\n");
    }
    // The glow 15 pixels right of the spot's edge.
    int GlowAt(const std::string& bloomLines, const std::string& extra = "") {
        BuildSpot(bloomLines, extra);
        Frame(0);
        return ReadTestFrame().At(345, 240).g;
    }
};

class BloomTest : public BloomFixture {
protected:
    BloomTest() : BloomFixture(kShow) {}
};

TEST_F(BloomTest, BrightSpotGlowsIntoItsSurroundingsInBothDirections) {
    BuildSpot("  factor 1\n");
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(f.At(320, 240), 255, 255, 255, 3));
    // Around the spot: brighter than the black it was, fading with distance.
    int right = f.At(340, 240).g, below = f.At(320, 260).g, left = f.At(299, 240).g, above = f.At(320, 219).g;
    for (int glow : {right, below, left, above}) EXPECT_GT(glow, 8);
    EXPECT_GT(right, f.At(360, 240).g);
    EXPECT_GT(below, f.At(320, 280).g);
    // Far away nothing changes.
    for (auto p : {std::make_pair(40, 40), std::make_pair(600, 440), std::make_pair(320, 420)})
        EXPECT_TRUE(Near(f.At(p.first, p.second), 0, 0, 0, 1)) << p.first << "," << p.second;
}

TEST_F(BloomTest, BlackFrameStaysBlack) {
    Build("palette {\n  black (0 0 0 1)\n}\nclear {\n  color black\n}\nbloom {\n  factor 4\n}\n");
    Frame(0);
    CFrame f = ReadTestFrame();
    int lit = 0;
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3) lit += !Near(f.At(x, y), 0, 0, 0, 0);
    EXPECT_EQ(lit, 0);
}

// "factorfrom" replaces "factor" and "factormodifyer" multiplies it, every
// frame; integers count as numbers.
TEST_F(BloomTest, FactorFollowsTheValuesItsPathsName) {
    int one = GlowAt("  factor 1\n");
    ASSERT_GT(one, 10);
    ASSERT_LT(one, 80); // room to double without saturating
    const std::string two = "testvalue {\n  name two\n  value 2.0\n}\n";
    const std::string half = "testvalue {\n  name half\n  value 0.5\n}\n";
    const std::string zero = "testvalue {\n  name zero\n  value 0\n}\n";
    struct CCase {
        std::string bloom, extra;
        float times;
    };
    const CCase cases[] = {
        {"  factor 2\n", "", 2},
        {"  factor 5\n  factorfrom \"two.value\"\n", two, 2},
        {"  factor 5\n  factorfrom \"two.value\"\n  factormodifyer \"half.value\"\n", two + half, 1},
        {"  factor 4\n  factormodifyer \"half.value\"\n", half, 2},
        {"  factor 4\n  factormodifyer \"zero.value\"\n", zero, 0},
    };
    for (const CCase& c : cases) {
        int want = static_cast<int>(one * c.times + 0.5f);
        int got = GlowAt(c.bloom, c.extra);
        EXPECT_NEAR(got, want, 3 + want / 10) << c.bloom;
    }
}

TEST_F(BloomTest, FactorChangesFrameByFrame) {
    BuildSpot("  factormodifyer \"knob.value\"\n", "testvalue {\n  name knob\n  value 1.0\n}\n");
    Frame(0);
    int first = ReadTestFrame().At(345, 240).g;
    Named("knob")->SetValue("value", CVariant(2.0f));
    Frame(0.05f);
    int second = ReadTestFrame().At(345, 240).g;
    EXPECT_NEAR(second, 2 * first, 3 + first / 5);
}

TEST_F(BloomTest, AFactorPathToSomethingElseRaises) {
    CCaptureSink sink;
    BuildSpot("  factorfrom \"word.value\"\n", "testvalue {\n  name word\n  value \"loud\"\n}\n");
    EXPECT_THROW(Frame(0), NVorn::CError);
    EXPECT_TRUE(sink.Contains("Variant type error")) << sink.Text();
    EXPECT_TRUE(sink.Contains("\"factorfrom\" names 'word.value'")) << sink.Text();
}

// Run where data/shaders/ does not exist: the player's built-in programs
// stand in (each named once in the log) and the glow is blurred.
class BloomOnBuiltInProgramsTest : public BloomFixture {
protected:
    BloomOnBuiltInProgramsTest() : BloomFixture(TEST_SOURCE_DIR "/tests") {}
};

TEST_F(BloomOnBuiltInProgramsTest, AShowWithoutBloomProgramsGlowsOnTheBuiltInOnes) {
    CCaptureSink sink;
    BuildSpot("  factor 1\n");
    EXPECT_TRUE(sink.Contains("The show has no 'data/shaders/bloom.glsl': using the player's built-in copy"))
        << sink.Text();
    EXPECT_TRUE(sink.Contains("The show has no 'data/shaders/bloom_pre.glsl'")) << sink.Text();
    EXPECT_FALSE(sink.Contains("[BLOOM] Couldn't open")) << sink.Text();
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(f.At(320, 240), 255, 255, 255, 3));
    EXPECT_TRUE(Near(f.At(40, 40), 0, 0, 0, 1));
    EXPECT_GT(f.At(345, 240).g, 10) << "blurred beyond the spot";
}

// Neither the show's programs nor the built-in ones: each missing file is
// named, the passes still run (fixed-function, so the glow is the squeezed
// frame itself, unblurred), black stays black, and the GL sees no error.
class BloomWithoutProgramsTest : public BloomFixture {
protected:
    BloomWithoutProgramsTest() : BloomFixture(TEST_SOURCE_DIR "/tests") {}
    void SetUp() override {
        UseBuiltinFiles(false);
        BloomFixture::SetUp();
    }
    void TearDown() override {
        BloomFixture::TearDown();
        UseBuiltinFiles(true);
    }
};

TEST_F(BloomWithoutProgramsTest, GlowPassesRunWithoutTheProgram) {
    CCaptureSink sink;
    BuildSpot("  factor 1\n");
    EXPECT_TRUE(sink.Contains("[BLOOM] Couldn't open 'data/shaders/bloom.glsl'")) << sink.Text();
    EXPECT_TRUE(sink.Contains("[BLOOM] Couldn't open 'data/shaders/bloom_pre.glsl'")) << sink.Text();
    Frame(0);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(f.At(320, 240), 255, 255, 255, 3));
    EXPECT_TRUE(Near(f.At(40, 40), 0, 0, 0, 1));
    EXPECT_TRUE(Near(f.At(345, 240), 0, 0, 0, 1));
}

// --- motion blur ---------------------------------------------------------------

class MotionBlurTest : public CEffectShowTest {
protected:
    MotionBlurTest() : CEffectShowTest(kShow) {}
};

// Frame k shows 0.8 x history + frame x frame, per channel in 0..1.
TEST_F(MotionBlurTest, FirstFrameMixesWithBlackAndLaterFramesKeep80PercentOfTheHistory) {
    // (1, 0.5, 0.25) for the first frame, black after it.
    Build("palette {\n  warm (1 0.5 0.25 1)\n  black (0 0 0 1)\n}\n"
          "clear {\n  color warm\n  endtime 0.1\n}\n"
          "clear {\n  color black\n  starttime 0.1\n}\n"
          "motionblur {\n  name blur\n}\n");
    const float times[] = {0, 0.1f, 0.2f, 0.3f};
    const int want[4][3] = {{255, 64, 16}, {204, 51, 13}, {163, 41, 10}, {131, 33, 8}};
    for (int i = 0; i < 4; ++i) {
        Frame(times[i]);
        CFrame f = ReadTestFrame();
        // The whole 640 x 480 frame, corners included.
        for (auto p : {std::make_pair(0, 0), std::make_pair(639, 479), std::make_pair(320, 240), std::make_pair(639, 0)}) {
            CRGBA c = f.At(p.first, p.second);
            EXPECT_TRUE(Near(c, want[i][0], want[i][1], want[i][2], 3))
                << "frame " << i << " at " << p.first << "," << p.second << ": " << c.r << " " << c.g << " " << c.b;
        }
    }
}

// A steady grey 0.5 accumulates: 0.25, then 0.8 x 0.25 + 0.25, ...
TEST_F(MotionBlurTest, SteadyInputAccumulatesTowardsItsLimit) {
    Build("palette {\n  grey (0.5 0.5 0.5 1)\n}\nclear {\n  color grey\n}\nmotionblur {\n  name blur\n}\n");
    const int want[] = {64, 115, 156, 189};
    for (int i = 0; i < 4; ++i) {
        Frame(0.1f * i);
        CRGBA c = ReadTestFrame().At(100, 100);
        EXPECT_TRUE(Near(c, want[i], want[i], want[i], 3)) << "frame " << i << ": " << c.r;
    }
}

// Something that moves leaves a fading trail: a spot that jumps right every
// frame still shows where it was, dimmer the longer ago.
TEST_F(MotionBlurTest, MovingSpotLeavesAFadingTrail) {
    Build("palette {\n  black (0 0 0 1)\n  white (1 1 1 1)\n}\n"
          "clear {\n  color black\n}\n"
          "picture {\n  start (100 100)\n  size (20 20)\n  color white\n  endtime 0.1\n}\n"
          "picture {\n  start (200 100)\n  size (20 20)\n  color white\n  starttime 0.1\n  endtime 0.2\n}\n"
          "picture {\n  start (300 100)\n  size (20 20)\n  color white\n  starttime 0.2\n}\n"
          "motionblur {\n  name blur\n}\n");
    for (int i = 0; i < 3; ++i) Frame(0.1f * i);
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(f.At(310, 110), 255, 255, 255, 3));
    EXPECT_TRUE(Near(f.At(210, 110), 204, 204, 204, 3));
    EXPECT_TRUE(Near(f.At(110, 110), 163, 163, 163, 3));
    EXPECT_TRUE(Near(f.At(410, 110), 0, 0, 0, 1));
}

} // namespace
