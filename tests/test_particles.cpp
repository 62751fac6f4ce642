// test_particles.cpp - the particle system's rules without a display: the
// emission clock, the pool limit and slot reuse, fading in and out, the
// attractors, the emitters' random draws and what they make of them, the
// joint emitter's look-ups, and the quads handed to the draw call. Random
// sequences are replayed from ResetRandom.
#include "script/container.h"
#include "timeline/demosystem.h"
#include "formats/md5skeleton.h"
#include "effects/particles.h"
#include <vorn/math/random.h>
#include "support/effect_show.h"
#include "support/problem_capture.h"
#include "effects/published.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A parsed script fragment; its first line is the node the test reads.
struct CScript {
    explicit CScript(const std::string& text) {
        NVorn::CMemoryReader reader(text.data(), static_cast<int>(text.size()));
        root.Parse(reader, "test.txt");
    }
    // Marked read, as the effect's Find marks the blocks it reads.
    CContainer& First() {
        root.GetChild(0)->MarkRead();
        return *root.GetChild(0);
    }
    CContainer root;
};

class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRandom();
        demo.AddColor("white", 1, 1, 1, 1);
        demo.AddColor("clear", 1, 1, 1, 0);
        demo.AddColor("red", 1, 0, 0, 0.5f);
    }
    // Sets the system up and gives it a plain emitter from the block text.
    void Make(int maxParticles, float rate, float size, const std::string& emitterKeys) {
        ASSERT_TRUE(system.Setup(maxParticles, rate, size));
        CScript script("emitter {\n" + emitterKeys + "}\n");
        system.CreateEmitter(script.First(), demo);
    }
    void Step(float t) { system.Step(CMatrix4(), t); }
    CParticle& Live(int i) { return system.GetParticle(system.GetLiveIndex(i)); }

    CDemoSystem demo;
    CParticleSystem system;
};

// Fixed particles: no jitter, a long life.
const char* const kSteady = "  lifetime 100\n  lifetimemodifier 0\n  color white\n";

TEST_F(ParticleSystemTest, EmissionClockStartsAtTheFirstStepAndDropsTheRemainder) {
    Make(100, 10, 1, kSteady);
    struct CStep {
        float t;
        int live; // after the step
    };
    // 0.05 starts the clock; 0.16 reaches 1.1 particles: one, and the clock
    // restarts at 0.16 (the 0.1 is dropped), so the next is due at 0.26.
    const CStep steps[] = {{0.05f, 0}, {0.1f, 0}, {0.149f, 0}, {0.16f, 1}, {0.2f, 1},
                           {0.255f, 1}, {0.265f, 2}, {0.48f, 4}};
    for (const CStep& s : steps) {
        Step(s.t);
        EXPECT_EQ(system.GetLiveCount(), s.live) << "at " << s.t;
    }
}

TEST_F(ParticleSystemTest, PoolLimitsTheLiveCountAndSlotsComeBackLastFreedFirst) {
    Make(3, 1000, 1, "  lifetime 1\n  lifetimemodifier 0\n");
    Step(0.01f);
    Step(0.02f); // ten due, three slots
    ASSERT_EQ(system.GetLiveCount(), 3);
    // Popped from the top of the free stack: the last slot first.
    EXPECT_EQ(system.GetLiveIndex(0), 2);
    EXPECT_EQ(system.GetLiveIndex(1), 1);
    EXPECT_EQ(system.GetLiveIndex(2), 0);
    Step(0.5f);
    EXPECT_EQ(system.GetLiveCount(), 3); // nothing new while all live
    Step(1.03f);                         // all three die (life 1 - 1.01)
    EXPECT_EQ(system.GetLiveCount(), 0);
    Step(1.04f);
    ASSERT_EQ(system.GetLiveCount(), 3);
    // Freed in live order 2, 1, 0, so slot 0 is on top now.
    EXPECT_EQ(system.GetLiveIndex(0), 0);
    EXPECT_EQ(system.GetLiveIndex(1), 1);
    EXPECT_EQ(system.GetLiveIndex(2), 2);
}

TEST_F(ParticleSystemTest, DeadParticlesLeaveAndTheOthersKeepTheirOrder) {
    // Lives 0.5 + r1 spread the deaths; survivors stay in emission order.
    Make(50, 20, 1, "  lifetime 0.5\n  lifetimemodifier 1\n");
    float t = 0.01f;
    Step(t);
    bool sawDeath = false;
    for (int frame = 0; frame < 40; ++frame) {
        t += 0.05f;
        std::vector<int> before;
        for (int i = 0; i < system.GetLiveCount(); ++i) before.push_back(system.GetLiveIndex(i));
        Step(t);
        std::vector<int> after;
        for (int i = 0; i < system.GetLiveCount(); ++i) after.push_back(system.GetLiveIndex(i));
        // The survivors of "before" lead "after" in the same order.
        std::vector<int> survivors;
        for (int slot : before)
            if (std::find(after.begin(), after.end(), slot) != after.end()) survivors.push_back(slot);
        sawDeath |= survivors.size() < before.size();
        ASSERT_LE(survivors.size(), after.size());
        EXPECT_TRUE(std::equal(survivors.begin(), survivors.end(), after.begin()));
        for (size_t i = 0; i < after.size(); ++i) EXPECT_GE(Live(static_cast<int>(i)).life, 0.0f);
    }
    EXPECT_TRUE(sawDeath);
}

TEST_F(ParticleSystemTest, AParticleOfHalfASecondFadesLinearlyToZero) {
    Make(10, 10, 1, "  lifetime 0.5\n  lifetimemodifier 0\n  color white\n");
    Step(0.01f);
    Step(0.12f); // one particle, 0.11 s after the previous step
    ASSERT_EQ(system.GetLiveCount(), 1);
    int first = system.GetLiveIndex(0); // later ones line up behind it
    EXPECT_NEAR(Live(0).color[3], 0.39f, 1e-5f);
    for (float t = 0.2f; t < 0.55f; t += 0.1f) {
        Step(t);
        ASSERT_EQ(system.GetLiveIndex(0), first);
        // alpha = min(1 + dt, life): the life itself.
        EXPECT_NEAR(Live(0).color[3], Live(0).life, 1e-6f);
        EXPECT_NEAR(Live(0).life, 0.5f - (t - 0.01f), 1e-5f);
    }
    Step(0.62f);
    ASSERT_GT(system.GetLiveCount(), 0);
    EXPECT_NE(system.GetLiveIndex(0), first);
}

TEST_F(ParticleSystemTest, BlendInTimeIsTheTimeToGrowAlphaByOne) {
    Make(10, 10, 1, "  lifetime 10\n  lifetimemodifier 0\n  color clear\n");
    system.SetBlendInTime(2.0f);
    Step(0.01f);
    Step(0.2f); // emitted here; it ages from the step before
    ASSERT_EQ(system.GetLiveCount(), 1);
    EXPECT_NEAR(Live(0).color[3], 0.095f, 1e-5f);
    Step(0.6f);
    Step(1.01f);
    EXPECT_NEAR(Live(0).color[3], 0.5f, 1e-5f); // 1 s of the 2
    Step(2.01f);
    EXPECT_NEAR(Live(0).color[3], 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Live(0).baseColor[3], 0.0f); // the base colour stays
}

TEST_F(ParticleSystemTest, AttractorsAddTheirForcesInOrderBeforeThePositionStep) {
    struct CCase {
        const char* block;
        CVector3 acceleration;
    };
    const CCase cases[] = {
        {"gravity {\n}\n", {0, 0, 0}},                                        // no force key: none
        {"gravity {\n force (0 -10 1)\n}\n", {0, -10, 1}},
        {"ball {\n position (1 2 3)\n force (2 5 7)\n falloff 4\n}\n", {2, 2, 2}}, // x in every axis
        {"gravity {\n force (0 -1 0)\n}\nball {\n force (3 0 0)\n}\n", {3, 2, 3}},
        {"magnet {\n force (9 9 9)\n}\n", {0, 0, 0}}, // unknown kind: accepted, no effect
    };
    for (const CCase& c : cases) {
        CParticleSystem s;
        ASSERT_TRUE(s.Setup(4, 10, 1));
        CScript attractors(std::string("attractors {\n") + c.block + "}\n");
        CContainer& block = attractors.First();
        for (int i = 0; i < block.GetChildCount(); ++i) s.AddAttractor(CreateAttractor(*block.GetChild(i)));
        CScript emitter("emitter {\n  lifetime 100\n  lifetimemodifier 0\n  basevelocity (1 0 0)\n}\n");
        s.CreateEmitter(emitter.First(), demo);
        s.Step(CMatrix4(), 0.01f);
        s.Step(CMatrix4(), 0.12f);
        ASSERT_EQ(s.GetLiveCount(), 1) << c.block;
        CParticle& p = s.GetParticle(s.GetLiveIndex(0));
        CVector3 v0 = p.velocity, x0 = p.position;
        s.Step(CMatrix4(), 0.62f);
        const float dt = 0.5f;
        CVector3 v = CVector3(1, 0, 0) + c.acceleration * (0.11f + dt);
        EXPECT_NEAR(p.velocity.x, v.x, 1e-4f) << c.block;
        EXPECT_NEAR(p.velocity.y, v.y, 1e-4f) << c.block;
        EXPECT_NEAR(p.velocity.z, v.z, 1e-4f) << c.block;
        // The position moves with the velocity the attractors already changed.
        CVector3 x = x0 + (v0 + c.acceleration * dt) * dt;
        EXPECT_NEAR(p.position.x, x.x, 1e-4f) << c.block;
        EXPECT_NEAR(p.position.y, x.y, 1e-4f) << c.block;
        EXPECT_NEAR(p.position.z, x.z, 1e-4f) << c.block;
        EXPECT_NEAR(p.previousPosition.x, x0.x, 1e-6f) << c.block;
    }
}

TEST_F(ParticleSystemTest, AttractorKeysAreReadPerKindAndAnUnknownKindLeavesItsKeysUnread) {
    CScript script("attractors {\n"
                   "  gravity {\n    force (0 -4 0)\n    positionmodifier \"a.m\"\n  }\n"
                   "  ball {\n    position (1 2 3)\n    force (6 0 0)\n    falloff 0.5\n  }\n"
                   "  magnet {\n    force (9 9 9)\n  }\n"
                   "}\n");
    CContainer& block = script.First();
    CParticleAttractor* gravity = CreateAttractor(*block.GetChild(0));
    CParticleAttractor* ball = CreateAttractor(*block.GetChild(1));
    CParticleAttractor* magnet = CreateAttractor(*block.GetChild(2));
    EXPECT_FLOAT_EQ(gravity->position.y, -10000000.0f);
    EXPECT_FLOAT_EQ(gravity->force.y, -4);
    EXPECT_STREQ(gravity->positionModifier.CStr(), "a.m");
    EXPECT_FLOAT_EQ(ball->position.z, 3);
    EXPECT_FLOAT_EQ(ball->force.z, 6);
    EXPECT_FLOAT_EQ(ball->falloff, 0.5f);
    EXPECT_FLOAT_EQ(magnet->force.x, 0);
    NVorn::CDynamicArray<CScriptFinding> unread;
    script.root.CollectUnread(unread);
    EXPECT_EQ(unread.Count(), 1); // a check names the line an author got wrong
    if (unread.Count() > 0) {
        EXPECT_EQ(unread[0].line, 12);
    }
    VORN_DELETE(gravity);
    VORN_DELETE(ball);
    VORN_DELETE(magnet);
}

// An emission draws r1, r2, r3 for position, velocity and life, one more for
// the rotation speed, and a fifth (dropped) when that speed is not zero.
TEST_F(ParticleSystemTest, EmitterDrawsFourOrFiveNumbersAndPlacesTheParticleFromThem) {
    struct CCase {
        const char* rotation;
        int draws;
    };
    const CCase cases[] = {{"  rotspeed 0\n  rotspeedmodifier 0\n", 4},
                           {"  rotspeed 1.5\n  rotspeedmodifier 0\n", 5},
                           {"  rotspeed 0\n  rotspeedmodifier 2\n", 5}};
    for (const CCase& c : cases) {
        CParticleEmitter emitter;
        CScript script(std::string("emitter {\n  position (10 20 30)\n  posmodifier (2 4 6)\n"
                                   "  basevelocity (1 1 1)\n  velmodifier (8 10 12)\n  lifetime 3\n"
                                   "  lifetimemodifier 2\n  color red\n") +
                       c.rotation + "}\n");
        emitter.Init(script.First(), demo);
        ResetRandom();
        float r[6];
        for (float& x : r) x = RandomFloat();
        ResetRandom();
        CParticle p;
        emitter.Emit(p);
        EXPECT_EQ(RandomFloat(), r[c.draws]) << c.rotation;
        float r1 = r[0] - 0.5f, r2 = r[1] - 0.5f, r3 = r[2] - 0.5f;
        EXPECT_NEAR(p.position.x, 10 + r1 * 2, 1e-5f);
        EXPECT_NEAR(p.position.y, 20 + r2 * 4, 1e-5f);
        EXPECT_NEAR(p.position.z, 30 + r3 * 6, 1e-5f);
        EXPECT_NEAR(p.previousPosition.z, p.position.z, 1e-6f);
        EXPECT_NEAR(p.velocity.x, 1 + r1 * 8, 1e-5f);
        EXPECT_NEAR(p.velocity.y, 1 + r2 * 10, 1e-5f);
        EXPECT_NEAR(p.velocity.z, 1 + r3 * 12, 1e-5f);
        EXPECT_NEAR(p.life, 3 + r1 * 2, 1e-5f);
        EXPECT_NEAR(p.rotationSpeed, emitter.rotSpeed + (r[3] - 0.5f) * emitter.rotSpeedModifier, 1e-5f);
        EXPECT_FLOAT_EQ(p.color[0], 1);
        EXPECT_FLOAT_EQ(p.color[3], 0.5f);
        EXPECT_FLOAT_EQ(p.baseColor[3], 0.5f);
    }
}

TEST_F(ParticleSystemTest, EmitterDefaultsAndAnUnknownColourIsWhite) {
    CParticleEmitter emitter;
    CScript script("emitter {\n  color nosuchcolour\n}\n");
    emitter.Init(script.First(), demo);
    EXPECT_FLOAT_EQ(emitter.lifetime, 5.0f);
    EXPECT_FLOAT_EQ(emitter.lifetimeModifier, 1.0f);
    EXPECT_FLOAT_EQ(emitter.rotSpeed, 0);
    EXPECT_FLOAT_EQ(emitter.frame[12], 0);
    for (float c : emitter.color) EXPECT_FLOAT_EQ(c, 1.0f);
}

TEST_F(ParticleSystemTest, QuadsAreScreenAlignedSquaresOfTheSizeAroundTheTransformedPosition) {
    Make(4, 10, 2, "  position (1 2 3)\n  lifetime 100\n  lifetimemodifier 0\n  color red\n");
    CMatrix4 m = CMatrix4::Translation(10, 0, -20) * CMatrix4::RotationY(1.5707964f);
    system.Step(m, 0.01f);
    system.Step(m, 0.12f);
    ASSERT_EQ(system.GetLiveCount(), 1);
    CVector3 p = m.TransformPoint(CVector3(1, 2, 3));
    const float want[4][2] = {{p.x - 1, p.y + 1}, {p.x + 1, p.y + 1}, {p.x + 1, p.y - 1}, {p.x - 1, p.y - 1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(system.GetVertex(k)[0], want[k][0], 1e-4f) << k;
        EXPECT_NEAR(system.GetVertex(k)[1], want[k][1], 1e-4f) << k;
        EXPECT_NEAR(system.GetVertex(k)[2], p.z, 1e-4f) << k;
        EXPECT_FLOAT_EQ(system.GetTexCoord(k)[0], uv[k][0]);
        EXPECT_FLOAT_EQ(system.GetTexCoord(k)[1], uv[k][1]);
        EXPECT_FLOAT_EQ(system.GetVertexColor(k)[0], 1);
        EXPECT_FLOAT_EQ(system.GetVertexColor(k)[3], Live(0).color[3]);
    }
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(system.GetIndices()[k], indices[k]);
}

// A turning particle: A = h cos(rotation), B = h sin(rotation), each corner
// at distance h from the centre.
TEST_F(ParticleSystemTest, ATurningParticlesCornersLieAtHalfTheSizeFromItsCentre) {
    Make(4, 1, 2, "  lifetime 100\n  lifetimemodifier 0\n  rotspeed 3\n  rotspeedmodifier 0\n");
    Step(0.01f);
    Step(1.2f);
    Step(1.5f);
    ASSERT_EQ(system.GetLiveCount(), 1);
    float rotation = Live(0).rotation;
    EXPECT_NEAR(rotation, 3 * 1.49f, 1e-4f); // 0 at emission, then aged with its own step
    float a = std::cos(rotation), b = std::sin(rotation);
    const float want[4][2] = {{-a, b}, {b, a}, {a, -b}, {-b, -a}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(system.GetVertex(k)[0], want[k][0], 1e-4f) << k;
        EXPECT_NEAR(system.GetVertex(k)[1], want[k][1], 1e-4f) << k;
        EXPECT_NEAR(std::hypot(system.GetVertex(k)[0], system.GetVertex(k)[1]), 1.0f, 1e-4f);
    }
}

TEST_F(ParticleSystemTest, AnEmptyPoolOrNoEmitterNeverEmits) {
    for (int max : {0, -5}) {
        CParticleSystem empty;
        EXPECT_FALSE(empty.Setup(max, 100, 1));
        EXPECT_EQ(empty.GetCapacity(), 0);
        empty.Step(CMatrix4(), 0.01f);
        empty.Step(CMatrix4(), 1.0f);
        EXPECT_EQ(empty.GetLiveCount(), 0);
    }
    CParticleSystem silent;
    ASSERT_TRUE(silent.Setup(10, 100, 1));
    silent.Step(CMatrix4(), 0.01f);
    silent.Step(CMatrix4(), 1.0f);
    EXPECT_EQ(silent.GetLiveCount(), 0);
}

// A seek backwards: nothing ages in that step, and emission carries on from
// the new time instead of waiting for the show to come back.
TEST_F(ParticleSystemTest, TimeRunningBackwardsRestartsTheClocks) {
    Make(100, 10, 1, kSteady);
    Step(1.0f);
    Step(2.05f);
    ASSERT_EQ(system.GetLiveCount(), 10);
    float life = Live(0).life;
    Step(0.5f);
    EXPECT_EQ(system.GetLiveCount(), 10);
    EXPECT_FLOAT_EQ(Live(0).life, life);
    Step(0.62f);
    EXPECT_EQ(system.GetLiveCount(), 11);
    EXPECT_NEAR(Live(0).life, life - 0.12f, 1e-5f);
}

TEST_F(ParticleSystemTest, HugeRatesEmitNoMoreThanThePool) {
    Make(5, 1e30f, 1, kSteady);
    Step(0.5f);
    Step(1.0f);
    EXPECT_EQ(system.GetLiveCount(), 5);
    CParticleSystem nan;
    ASSERT_TRUE(nan.Setup(5, std::nanf(""), 1));
    CScript script("emitter {\n}\n");
    nan.CreateEmitter(script.First(), demo);
    nan.Step(CMatrix4(), 0.5f);
    nan.Step(CMatrix4(), 1.0f);
    EXPECT_EQ(nan.GetLiveCount(), 0);
}

// --- the joint emitter ---------------------------------------------------------

class JointEmitterTest : public ParticleSystemTest {
protected:
    void SetUp() override {
        ParticleSystemTest::SetUp();
        RegisterEffectsForTests();
        instance.m_world.SetCount(3);
        instance.m_world[2] = CMatrix4::Translation(5, 6, 7);
        anim.m_jointNames.Add("root");
        anim.m_jointNames.Add("spine");
        anim.m_jointNames.Add("hand");
    }
    void TearDown() override { demo.ReleaseEffects(); }
    // A value holder named name, publishing pointers (or anything else).
    CEffect* Publisher(const char* name) {
        CScript script(std::string("testvalue {\n  name ") + name + "\n}\n");
        return demo.CreateEffect("testvalue", script.First());
    }
    // Publishes what a "bones" effect does: the posed instance as an
    // object, its transform as a matrix and that transform's motion as a
    // vector; and the animation that names the joints.
    void PublishRig(bool withTransforms = true) {
        CEffect* rig = Publisher("rig");
        rig->SetValue("skelinst", PublishedObject(&instance));
        if (withTransforms) rig->SetValue("bonestrans", CVariant(transform));
        rig->SetValue("velocity", CVariant(velocity));
        Publisher("walk")->SetValue("", PublishedObject(&anim));
    }
    CParticle EmitFrom(const char* joint, const char* bones = "rig", const char* animseq = "walk") {
        CJointEmitter emitter;
        CScript script(std::string("jointemitter {\n  joint ") + joint + "\n  bones " + bones + "\n  animseq " +
                       animseq + "\n  posmodifier (2 2 2)\n}\n");
        emitter.Init(script.First(), demo);
        lastIndex = emitter.jointIndex;
        CParticle p;
        p.position = CVector3(-1, -1, -1);
        emitter.Emit(p);
        return p;
    }

    CSkeletonInstance instance;
    CMatrix4 transform;
    CVector3 velocity;
    CMD5Anim anim;
    int lastIndex = -2;
};

TEST_F(JointEmitterTest, EmitsAtTheJointsWorldPositionPlusJitter) {
    PublishRig();
    ResetRandom();
    float r1 = RandomFloat() - 0.5f, r2 = RandomFloat() - 0.5f, r3 = RandomFloat() - 0.5f;
    ResetRandom();
    CParticle p = EmitFrom("hand");
    EXPECT_EQ(lastIndex, 2);
    EXPECT_NEAR(p.position.x, 5 + 2 * r1, 1e-5f);
    EXPECT_NEAR(p.position.y, 6 + 2 * r2, 1e-5f);
    EXPECT_NEAR(p.position.z, 7 + 2 * r3, 1e-5f);
    EXPECT_NEAR(p.previousPosition.y, p.position.y, 1e-6f);
}

TEST_F(JointEmitterTest, WithoutAUsableJointTheSlotKeepsItsPosition) {
    struct CCase {
        const char* joint;
        const char* bones;
        const char* animseq;
        bool transforms;
        int index;
    };
    const CCase cases[] = {
        {"elbow", "rig", "walk", true, -1},   // no such joint
        {"hand", "nobody", "walk", true, 2},  // no skeleton published
        {"hand", "rig", "nobody", true, -1},  // no animation to find the joint in
        {"hand", "rig", "walk", false, 2},    // no bone transforms
    };
    for (const CCase& c : cases) {
        demo.ReleaseEffects();
        PublishRig(c.transforms);
        ResetRandom();
        CParticle p = EmitFrom(c.joint, c.bones, c.animseq);
        EXPECT_EQ(lastIndex, c.index) << c.joint << " " << c.bones << " " << c.animseq;
        EXPECT_FLOAT_EQ(p.position.x, -1) << c.joint << " " << c.bones << " " << c.animseq;
        // The draws are made all the same: the sequence stays in step.
        ResetRandom();
        for (int i = 0; i < 4; ++i) RandomFloat();
        float fifth = RandomFloat();
        ResetRandom();
        EmitFrom(c.joint, c.bones, c.animseq);
        EXPECT_EQ(RandomFloat(), fifth);
    }
}

// The animation names more joints than the posed skeleton has: the index
// would read past the pose, so the slot keeps its position.
TEST_F(JointEmitterTest, AJointBeyondThePoseIsNotRead) {
    instance.m_world.SetCount(2);
    PublishRig();
    CParticle p = EmitFrom("hand");
    EXPECT_EQ(lastIndex, 2);
    EXPECT_FLOAT_EQ(p.position.x, -1);
}

TEST_F(JointEmitterTest, AFullRigIsFoundWithEveryValue) {
    PublishRig();
    CJointEmitter emitter;
    CScript script("jointemitter {\n  joint hand\n  bones rig\n  animseq walk\n}\n");
    emitter.Init(script.First(), demo);
    EXPECT_EQ(emitter.skeletonInstance, &instance);
    EXPECT_TRUE(emitter.hasBoneTransforms);
    EXPECT_TRUE(emitter.hasJointVelocity);
    EXPECT_EQ(emitter.jointIndex, 2);
}

// Values of the wrong kind count as missing; the instance and the animation
// (objects another effect must publish) are each reported once, at the line
// of their key.
TEST_F(JointEmitterTest, ValuesOfTheWrongKindCountAsMissingAndObjectsAreReported) {
    CEffect* rig = Publisher("rig");
    rig->SetValue("skelinst", CVariant(3.0f));
    rig->SetValue("bonestrans", PublishedObject(&instance));
    rig->SetValue("velocity", CVariant(transform));
    Publisher("walk")->SetValue("", PublishedObject(&instance));
    CProblemCapture problems;
    CJointEmitter emitter;
    CScript script("jointemitter {\n  joint hand\n  bones rig\n  animseq walk\n}\n");
    emitter.Init(script.First(), demo);
    EXPECT_EQ(emitter.skeletonInstance, nullptr);
    EXPECT_FALSE(emitter.hasBoneTransforms);
    EXPECT_FALSE(emitter.hasJointVelocity);
    EXPECT_EQ(emitter.jointIndex, -1);
    std::vector<CProblemCapture::CEntry> found = problems.Entries();
    ASSERT_EQ(found.size(), 2u) << problems.Text();
    EXPECT_EQ(found[0].line, 3);
    EXPECT_NE(found[0].message.find("bones 'rig.skelinst' is a float value"), std::string::npos) << found[0].message;
    EXPECT_NE(found[0].message.find("not a posed skeleton"), std::string::npos) << found[0].message;
    EXPECT_EQ(found[1].line, 4);
    EXPECT_NE(found[1].message.find("animseq 'walk' is a posed skeleton"), std::string::npos) << found[1].message;
    EXPECT_NE(found[1].message.find("not an MD5 animation"), std::string::npos) << found[1].message;
}

} // namespace
