// test_effect_particles.cpp - the particles effect on the real device: where
// its squares land (view matrix, "transform", "extratransform", an emitter
// following a published matrix), their colour, alpha and texture as
// additive light read back from the frame, the place of both effects in the
// keyword table, and a long run of particles and beam that keeps memory flat.
#include "support/effect_show.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/particles";

// Eye space at z = -9 under the test projection: 24 pixels per unit.
int ScreenX(float x) { return static_cast<int>(std::lround(320 + 24 * x)); }
int ScreenY(float y) { return static_cast<int>(std::lround(240 - 24 * y)); }

const char* const kPalette = "palette {\n  red (1 0 0 1)\n  dim (1 1 1 0.25)\n}\n";

// One particle of size 2 (48 pixels) that lives long and stays where it is
// emitted: the first emission comes at 1.2 s (the clock starts at 0.1).
std::string OneParticle(const std::string& effectKeys, const std::string& emitterKeys) {
    return std::string(kPalette) + "testvalue {\n  name place\n}\n" + "particles {\n  maxparticles 4\n" +
           "  particlespersec 1\n  size 2\n" + effectKeys + "  emitter {\n    lifetime 100\n" +
           "    lifetimemodifier 0\n    color red\n" + emitterKeys + "  }\n}\n";
}

class ParticlesEffectTest : public CEffectShowTest {
protected:
    ParticlesEffectTest() : CEffectShowTest(kShow) {}

    void Emit() {
        Fill(64, 64, 64);
        Frame(0.1f);
        Fill(64, 64, 64);
        Frame(1.2f);
    }
    // The square's centre and half-size in pixels: lit inside (4 pixels in
    // from each edge), background outside (4 pixels out).
    void ExpectSquare(const CFrame& f, int cx, int cy, int r, int g, int b, const char* what) {
        const int h = 24;
        for (auto p : {std::make_pair(cx - h + 4, cy), std::make_pair(cx + h - 4, cy), std::make_pair(cx, cy - h + 4),
                       std::make_pair(cx, cy + h - 4), std::make_pair(cx, cy)}) {
            CRGBA got = f.At(p.first, p.second);
            EXPECT_TRUE(Near(got, r, g, b, 3)) << what << " inside at " << p.first << "," << p.second << ": " << got.r
                                               << " " << got.g << " " << got.b;
        }
        for (auto p : {std::make_pair(cx - h - 4, cy), std::make_pair(cx + h + 4, cy), std::make_pair(cx, cy - h - 4),
                       std::make_pair(cx, cy + h + 4)}) {
            CRGBA got = f.At(p.first, p.second);
            EXPECT_TRUE(Near(got, 64, 64, 64, 1)) << what << " outside at " << p.first << "," << p.second << ": "
                                                  << got.r << " " << got.g << " " << got.b;
        }
    }
};

TEST_F(ParticlesEffectTest, AParticleIsAnAdditiveSquareOfItsSizeAtItsPlace) {
    Build(OneParticle("", "    position (0 0 -9)\n"));
    Fill(64, 64, 64);
    Frame(0.1f);
    CFrame before = ReadTestFrame();
    EXPECT_TRUE(Near(before.At(320, 240), 64, 64, 64, 1)); // the clock only started
    Fill(64, 64, 64);
    Frame(1.2f);
    ExpectSquare(ReadTestFrame(), 320, 240, 255, 64, 64, "red");
}

// Colour alpha 0.25 (growing by 1 per 1000 s): a quarter of the light added.
TEST_F(ParticlesEffectTest, AlphaScalesTheLightAdded) {
    Build(std::string(kPalette) +
          "particles {\n  particlespersec 1\n  size 2\n  blendinmod 1000\n"
          "  emitter {\n    position (1 1 -9)\n    lifetime 100\n    lifetimemodifier 0\n    color dim\n  }\n}\n");
    Emit();
    int want = static_cast<int>(64 + 255 * (0.25f + 1.1f / 1000) + 0.5f);
    ExpectSquare(ReadTestFrame(), ScreenX(1), ScreenY(1), want, want, want, "dim");
}

// The dot texture: opaque in the middle, nothing in the square's corners.
TEST_F(ParticlesEffectTest, ATextureShapesTheSquare) {
    Build(std::string("texture {\n  name dot\n  texturefile \"textures/dot.tga\"\n}\n") +
          OneParticle("  texture \"dot\"\n", "    position (0 0 -9)\n"));
    ASSERT_NE(PointerAt("dot"), nullptr);
    Emit();
    CFrame f = ReadTestFrame();
    CRGBA centre = f.At(320, 240);
    EXPECT_GT(centre.r, 200) << centre.r;
    EXPECT_TRUE(Near(f.At(320 - 21, 240 - 21), 64, 64, 64, 8)) << f.At(299, 219).r;
    EXPECT_TRUE(Near(f.At(320 + 21, 240 + 21), 64, 64, 64, 8));
    int middle = f.At(320 + 12, 240).r; // half way out: half the light
    EXPECT_GT(middle, 64 + 90);
    EXPECT_LT(middle, 64 + 170);
    // A name that is no texture: untextured squares.
    Build(OneParticle("  texture \"place.nothing\"\n", "    position (0 0 -9)\n"));
    Emit();
    ExpectSquare(ReadTestFrame(), 320, 240, 255, 64, 64, "untextured");
}

// The quads are placed by the view matrix, or by "transform" (extra
// transform applied first); a name that is no matrix counts as identity.
TEST_F(ParticlesEffectTest, TransformAndExtraTransformPlaceTheQuads) {
    struct CCase {
        const char* keys;
        float x, y; // where the particle at (0, 0, -9) lands
    };
    const CCase cases[] = {
        {"", 0, 0},
        {"  transform \"place.m\"\n", 3, 0},
        {"  transform \"place.m\"\n  extratransform \"place.e\"\n", 3, 2},
        {"  extratransform \"place.e\"\n", 0, 2},
        // The extra transform acts first: moved along x, then turned to y.
        {"  transform \"place.turn\"\n  extratransform \"place.m\"\n", 0, 3},
        {"  transform \"place.nothing\"\n", 0, 0},
        {"  transform \"place.text\"\n", 0, 0},
    };
    for (const CCase& c : cases) {
        Build(OneParticle(c.keys, "    position (0 0 -9)\n"));
        Named("place")->SetValue("m", CVariant(CMatrix4::Translation(3, 0, 0)));
        Named("place")->SetValue("e", CVariant(CMatrix4::Translation(0, 2, 0)));
        Named("place")->SetValue("turn", CVariant(CMatrix4::RotationZ(1.5707964f)));
        Named("place")->SetValue("text", CVariant("not a matrix"));
        Emit();
        ExpectSquare(ReadTestFrame(), ScreenX(c.x), ScreenY(c.y), 255, 64, 64, c.keys);
    }
    // Without "transform" the view matrix places them, whatever it is now.
    Build(OneParticle("", "    position (0 0 -9)\n"));
    Emit();
    demo->SetViewMatrix(CMatrix4::Translation(-3, 1, 0));
    Fill(64, 64, 64);
    demo->Update(); // the same time: nothing new, the quads placed again
    demo->Render();
    ExpectSquare(ReadTestFrame(), ScreenX(-3), ScreenY(1), 255, 64, 64, "view");
}

// The emitter's "positionmodifier" moves it to a published matrix's
// translation every frame (the rest of that matrix plays no part).
TEST_F(ParticlesEffectTest, TheEmitterFollowsAPublishedMatrix) {
    Build(OneParticle("", "    position (5 5 5)\n    positionmodifier \"place.m\"\n"));
    Named("place")->SetValue("m", CVariant(CMatrix4::Translation(-2, 1, -9) * CMatrix4::RotationZ(0.7f)));
    Emit();
    ExpectSquare(ReadTestFrame(), ScreenX(-2), ScreenY(1), 255, 64, 64, "followed");
    // A missing matrix puts the emitter at the origin, where the viewer is:
    // one unit in front of the eye the square fills most of the frame.
    Build(OneParticle("", "    position (0 0 -9)\n    positionmodifier \"place.nothing\"\n"));
    Emit();
    CFrame f = ReadTestFrame();
    EXPECT_TRUE(Near(f.At(320, 240), 255, 64, 64, 1));
    EXPECT_TRUE(Near(f.At(100, 40), 255, 64, 64, 1));
    EXPECT_TRUE(Near(f.At(40, 240), 64, 64, 64, 1));
}

TEST_F(ParticlesEffectTest, AnEmptyPoolDrawsNothing) {
    Build(std::string(kPalette) + "particles {\n  maxparticles 0\n  particlespersec 100\n  size 50\n"
                                  "  emitter {\n    position (0 0 -9)\n    color red\n  }\n}\n");
    Emit();
    CFrame f = ReadTestFrame();
    int lit = 0;
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) lit += !Near(f.At(x, y), 64, 64, 64, 1);
    EXPECT_EQ(lit, 0);
}

// Both classes registered under their keywords, at their places in the
// keyword table: their class ids fall between their neighbours'.
TEST(ParticlesRegistry, KeywordsClassesAndTableOrder) {
    RegisterEffectsForTests();
    struct CCase {
        const char* before;
        const char* keyword;
        const char* className;
        const char* after;
    };
    // "beam" opens the table of the classes built so far.
    const CCase cases[] = {{nullptr, "beam", "CEffect_Beam", "bloom"},
                           {"nullobj", "particles", "CEffect_Particles", "picture"}};
    for (const CCase& c : cases) {
        NVorn::CClassEntry* entry = NVorn::FindClass(c.keyword);
        ASSERT_NE(entry, nullptr) << c.keyword;
        EXPECT_STREQ(entry->className, c.className);
        EXPECT_EQ(NVorn::FindClass(c.after)->classId, entry->classId + 1) << c.keyword;
        if (c.before) {
            EXPECT_LT(NVorn::FindClass(c.before)->classId, entry->classId) << c.keyword;
        }
    }
    EXPECT_LT(NVorn::FindClass("beam")->classId, NVorn::FindClass("group")->classId);
}

// Hours of show in a few thousand frames: the pools and the beam's ring are
// sized once, so the tracked allocator holds exactly as much at the end as
// after the first frames.
TEST_F(ParticlesEffectTest, ALongRunKeepsMemoryFlat) {
    Build(std::string(kPalette) + "texture {\n  name dot\n  texturefile \"textures/dot.tga\"\n}\n" +
          "testvalue {\n  name mover\n}\n" +
          "particles {\n  maxparticles 300\n  particlespersec 400\n  size 0.3\n  texture \"dot\"\n"
          "  attractors {\n    gravity {\n      force (0 -2 0)\n    }\n    ball {\n      force (1 0 0)\n"
          "      positionmodifier \"mover.m\"\n    }\n  }\n"
          "  emitter {\n    position (0 0 -9)\n    posmodifier (4 4 1)\n    velmodifier (2 2 0)\n"
          "    lifetime 0.5\n    rotspeed 1\n    rotspeedmodifier 2\n    color red\n"
          "    positionmodifier \"mover.m\"\n  }\n}\n" +
          "beam {\n  transform \"mover.m\"\n  scale 0.2\n  color red\n}\n");
    auto frame = [&](int i) {
        float t = 0.05f + i / 60.0f;
        Named("mover")->SetValue("m", CVariant(CMatrix4::Translation(std::sin(t), std::cos(t), -9)));
        Frame(t);
    };
    for (int i = 0; i < 120; ++i) frame(i);
    int blocks = NVorn::GetLiveBlocks();
    long long bytes = NVorn::GetLiveBytes();
    for (int i = 120; i < 3120; ++i) frame(i);
    EXPECT_EQ(NVorn::GetLiveBlocks(), blocks);
    EXPECT_EQ(NVorn::GetLiveBytes(), bytes);
    // And the run really drew particles.
    CFrame f = ReadTestFrame();
    int lit = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) lit += f.At(x, y).r > 0;
    EXPECT_GT(lit, 100);
}

} // namespace
