// test_effect_skeletal.cpp - the skeletal effects on the real device: the
// mesh and animation loaders (binary mesh cache, move length, shift, play
// mode), the animated model's pose against the skeleton evaluated directly
// (on the show's bar and on a real character), its layers and their errors,
// and "bones" drawing the pose on the graphics card through a "shadermesh"
// (both array paths, the joint-usage cache, four weights of five), its
// published instance, transform and velocity; missing files everywhere.
#include "test_effect_scene_fixture.h"

#include "effects/effect_shadermesh.h"
#include "formats/md5mesh.h"
#include "formats/md5meshusage.h"
#include "formats/md5skeleton.h"
#include "formats/model.h"
#include "support/capture_sink.h"

#include <vorn/base/error.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A mesh, its skeleton and animations read directly, for the reference pose.
struct CReference {
    CMD5Mesh mesh;
    CSkeleton skeleton;
    CMD5Anim anim;
    CMD5Anim second;
    CSkeletonInstance instance;

    void Load(const char* meshPath, const char* animPath) {
        ASSERT_TRUE(LoadMD5Mesh(meshPath, mesh)) << meshPath;
        ASSERT_TRUE(LoadMD5Anim(animPath, anim)) << animPath;
        skeleton.Build(mesh);
        instance.Init(skeleton);
    }
    void Pose(const std::vector<CAnimLayer>& layers, const CMatrix4& root) {
        skeleton.Update(instance, layers.data(), static_cast<int>(layers.size()), root);
    }
    // The sum over all of a vertex's weights of bias * (world * position).
    CVector3 Vertex(int v) const {
        CVector3 sum(0, 0, 0);
        const CMD5Vertex& vertex = mesh.m_vertices[v];
        for (int k = 0; k < vertex.weightCount; ++k) {
            const CMD5Weight& w = mesh.m_weights[vertex.firstWeight + k];
            sum += instance.m_world[w.joint].TransformPoint(w.position) * w.bias;
        }
        return sum;
    }
};

CAnimLayer Layer(const CMD5Anim& anim, float time, float weight = 1) {
    CAnimLayer layer;
    layer.anim = &anim;
    layer.time = time;
    layer.weight = weight;
    return layer;
}

const char* const kBar = "md5mesh {\n  name bar\n  meshfile \"md5/bar.md5mesh\"\n}\n"
                         "md5anim {\n  name walk\n  animationfile \"md5/bar.md5anim\"\n}\n";

class SkeletalTest : public CSceneShowTest {
protected:
    const CMesh* Skinned(const char* name) {
        CModel* model = ObjectAt<CModel>(name);
        return model && model->GetMeshCount() == 1 ? model->GetMesh(0) : nullptr;
    }
    void ExpectPose(const CMesh* mesh, const CReference& ref, float tolerance, const std::string& what) {
        ASSERT_NE(mesh, nullptr) << what;
        ASSERT_EQ(mesh->m_positions.Count(), ref.mesh.m_vertices.Count()) << what;
        for (int v = 0; v < mesh->m_positions.Count(); ++v) {
            CVector3 want = ref.Vertex(v), got = mesh->m_positions[v];
            float scale = std::max(1.0f, std::max(std::fabs(want.x), std::max(std::fabs(want.y), std::fabs(want.z))));
            EXPECT_NEAR(got.x, want.x, tolerance * scale) << what << " vertex " << v;
            EXPECT_NEAR(got.y, want.y, tolerance * scale) << what << " vertex " << v;
            EXPECT_NEAR(got.z, want.z, tolerance * scale) << what << " vertex " << v;
        }
    }
};

// --- md5mesh and md5anim ---------------------------------------------------------

TEST_F(SkeletalTest, TextMeshIsCachedAndTheCacheIsReadAfterwards) {
    CCaptureSink sink;
    Build("md5mesh {\n  name bar\n  meshfile \"md5/bar.md5mesh\"\n  binarymeshfile \"robot/bar.bin\"\n}\n");
    CMD5Mesh* mesh = ObjectAt<CMD5Mesh>("bar.md5mesh");
    CSkeleton* skeleton = ObjectAt<CSkeleton>("bar.skeleton");
    ASSERT_TRUE(mesh && skeleton);
    EXPECT_EQ(mesh->m_joints.Count(), 3);
    EXPECT_STREQ(mesh->m_joints[2].name, "head");
    EXPECT_EQ(mesh->m_vertices.Count(), 6);
    EXPECT_EQ(skeleton->GetJointCount(), 3);
    EXPECT_TRUE(sink.Contains("MD5Load: "));
    EXPECT_TRUE(Named("bar")->passive);
    ASSERT_TRUE(Exists("data/robot/bar.bin"));

    // With the cache present the text file is not read, even when missing.
    sink.Clear();
    Build("md5mesh {\n  name bar\n  meshfile \"md5/none.md5mesh\"\n  binarymeshfile \"robot/bar.bin\"\n}\n");
    mesh = ObjectAt<CMD5Mesh>("bar.md5mesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_vertices.Count(), 6);
    EXPECT_EQ(mesh->m_indices.Count(), 12);
    EXPECT_STREQ(mesh->m_joints[2].name, ""); // names are not cached
    EXPECT_NEAR(mesh->m_weights[4].position.y, 1.0f, 1e-6f);
    EXPECT_EQ(ObjectAt<CSkeleton>("bar.skeleton")->GetJointCount(), 3);
    EXPECT_FALSE(sink.Contains("MD5Load")) << sink.Text();
}

TEST_F(SkeletalTest, MeshFailuresLeaveItEmptyWithoutACacheOfNothing) {
    WriteFile("data/robot/wrong.bin", std::string("M5DM\x02\0\0\0", 8) + std::string(16, '\0'));
    WriteFile("data/md5/twojoints.md5mesh", "numJoints 2\njoints {\n  \"a\" -1 ( 0 0 0 ) ( 0 0 0 )\n"
                                            "  \"b\" 0 ( 0 0 0 ) ( 0 0 0 )\n  \"c\" 0 ( 0 0 0 ) ( 0 0 0 )\n}\n");
    struct CCase {
        const char* mesh;
        const char* binary;
        const char* logged;
        bool cacheAfter;
    };
    const CCase cases[] = {
        // A missing text file: reported, and no cache written.
        {"md5/none.md5mesh", "robot/none.bin", "[ANIMMODEL] Couldn't open 'data/md5/none.md5mesh' (md5mesh 'm')", false},
        // A reader error: the reader's message, and no cache.
        {"md5/twojoints.md5mesh", "robot/two.bin", "Wrong number of joints", false},
        // A cache of another version: the mesh stays empty, the text file is not tried.
        {"md5/bar.md5mesh", "robot/wrong.bin", "'data/robot/wrong.bin' is no binary mesh file", true},
    };
    for (const CCase& c : cases) {
        CCaptureSink sink;
        Build(std::string("md5mesh {\n  name m\n  meshfile \"") + c.mesh + "\"\n  binarymeshfile \"" + c.binary + "\"\n}\n");
        CMD5Mesh* mesh = ObjectAt<CMD5Mesh>("m.md5mesh");
        ASSERT_NE(mesh, nullptr) << c.mesh;
        EXPECT_EQ(mesh->m_vertices.Count(), 0) << c.mesh;
        EXPECT_EQ(mesh->m_joints.Count(), 0) << c.mesh;
        EXPECT_EQ(ObjectAt<CSkeleton>("m.skeleton")->GetJointCount(), 0);
        EXPECT_TRUE(sink.Contains(c.logged)) << sink.Text();
        EXPECT_FALSE(sink.Contains("MD5Load") && c.cacheAfter) << "text file read despite the cache";
        EXPECT_EQ(Exists(std::string("data/") + c.binary), c.cacheAfter) << c.binary;
    }
}

TEST_F(SkeletalTest, AnimationMoveLengthShiftAndPlayMode) {
    struct CCase {
        const char* lines;
        float shiftX;
        int mode;
    };
    const CCase cases[] = {{"", 0, CMD5Anim::ModeLoop},
                           {"  flags \"ONCE\"\n", 0, CMD5Anim::ModeOnce},
                           {"  flags \"PLAY ONCE PLEASE\"\n", 0, CMD5Anim::ModeOnce},
                           {"  flags \"once\"\n", 0, CMD5Anim::ModeLoop},
                           {"  shift (-1.75 0 0)\n", -1.75f, CMD5Anim::ModeLoop}};
    for (const CCase& c : cases) {
        CCaptureSink sink;
        Build(std::string("md5anim {\n  name walk\n  animationfile \"md5/bar.md5anim\"\n") + c.lines + "}\n");
        EXPECT_TRUE(sink.Contains("Move Length: (1.750000 0.000000 0.000000)\n")) << sink.Text();
        CMD5Anim* anim = ObjectAt<CMD5Anim>("walk");
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->m_playMode, c.mode) << c.lines;
        ASSERT_EQ(anim->GetFrameCount(), 8);
        // Frame f of 8 moves the hips (the first position-animated joint) by f / 8 of the shift.
        for (int f = 0; f < 8; ++f) EXPECT_NEAR(anim->m_frames[f].positions[0].x, 0.25f * f + c.shiftX * f / 8, 1e-6f) << c.lines;
        EXPECT_TRUE(Named("walk")->passive);
    }
    // Once: past its end the animation holds its last frame; a loop wraps.
    Build("md5anim {\n  name a\n  animationfile \"md5/bar.md5anim\"\n  flags \"ONCE\"\n}\n"
          "md5anim {\n  name b\n  animationfile \"md5/bar.md5anim\"\n}\n");
    EXPECT_FLOAT_EQ(ObjectAt<CMD5Anim>("a")->MapTime(3.5f), 2.0f);
    EXPECT_FLOAT_EQ(ObjectAt<CMD5Anim>("b")->MapTime(3.5f), 1.5f);

    CCaptureSink sink;
    Build("md5anim {\n  name walk\n  animationfile \"md5/none.md5anim\"\n  shift (1 2 3)\n}\n");
    EXPECT_TRUE(sink.Contains("[ANIMMODEL] Couldn't open 'data/md5/none.md5anim' (md5anim 'walk')")) << sink.Text();
    EXPECT_TRUE(sink.Contains("Move Length: (0.000000 0.000000 0.000000)\n")) << sink.Text();
    ASSERT_NE(PointerAt("walk"), nullptr);
    EXPECT_EQ(ObjectAt<CMD5Anim>("walk")->GetFrameCount(), 0);
}

// --- animmodel -------------------------------------------------------------------

TEST_F(SkeletalTest, AnimatedModelPoseIsTheSkeletonEvaluatedDirectly) {
    CReference ref;
    ref.Load("data/md5/bar.md5mesh", "data/md5/bar.md5anim");
    ref.instance.m_flags |= CSkeletonInstance::FlagKeepRoot;
    Build(std::string(kBar) + "testvalue {\n  name clock\n  value 0.3\n}\n"
                              "animmodel {\n  name skinned\n  mesh bar\n  scale 1.5\n  rotation (0.25 0 0)\n"
                              "  layer0 \"walk\" \"clock.value\" 1\n}\n");
    CMatrix4 root = CMatrix4::RotationY(1.5707964f) * CMatrix4::Scale(1.5f, 1.5f, 1.5f);
    for (float t : {0.3f, 1.1f, 2.6f}) {
        Named("clock")->SetValue("value", CVariant(t));
        Frame(0.5f);
        ref.Pose({Layer(ref.anim, t)}, root);
        ExpectPose(Skinned("skinned"), ref, 1e-5f, "time " + std::to_string(t));
    }
    // A quarter turn about y: the hips' left vertex (-0.5, 0, 0) goes to
    // (0, 0, 0.75) at time 0 (hips at x = 0), and its normal (0, 0, 1) to +x.
    Named("clock")->SetValue("value", CVariant(0.0f));
    Frame(0.75f);
    const CMesh* mesh = Skinned("skinned");
    EXPECT_NEAR(mesh->m_positions[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(mesh->m_positions[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(mesh->m_positions[0].z, 0.75f, 1e-5f);
    CVector3 n = mesh->m_normals[0].Normalized();
    EXPECT_NEAR(n.x, 1.0f, 1e-5f);
    EXPECT_NEAR(n.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(mesh->m_color.x, 0.05f);
    EXPECT_STREQ(mesh->m_name, "default");
}

// A real character: every vertex of the last mesh of the file, at a time
// between frames, against the direct evaluation.
TEST_F(SkeletalTest, AnimatedModelPoseOfARealCharacter) {
    CReference ref;
    ref.Load("../../data/md5/Bob.md5mesh", "../../data/md5/Bob.md5anim");
    ref.instance.m_flags |= CSkeletonInstance::FlagKeepRoot;
    Build("md5mesh {\n  name bob\n  meshfile \"../../../data/md5/Bob.md5mesh\"\n}\n"
          "md5anim {\n  name bobanim\n  animationfile \"../../../data/md5/Bob.md5anim\"\n}\n"
          "animmodel {\n  name skinned\n  mesh bob\n  layer0 \"bobanim\" 2.3 1\n}\n");
    Frame(0);
    ref.Pose({Layer(ref.anim, 2.3f)}, CMatrix4());
    ASSERT_GT(ref.mesh.m_vertices.Count(), 10);
    ExpectPose(Skinned("skinned"), ref, 1e-4f, "Bob at 2.3 s");
}

// Two layers, the second weighted by a value; an unresolved animation's
// layer is left out (the next one becomes the first).
TEST_F(SkeletalTest, LayersBlendAndUnresolvedAnimationsAreLeftOut) {
    CReference ref;
    ref.Load("data/md5/bar.md5mesh", "data/md5/bar.md5anim");
    ref.instance.m_flags |= CSkeletonInstance::FlagKeepRoot;
    CCaptureSink sink;
    Build(std::string(kBar) + "md5anim {\n  name still\n  animationfile \"md5/bar.md5anim\"\n  flags \"ONCE\"\n}\n" +
          "testvalue {\n  name w\n  value 0.25\n}\n"
          "animmodel {\n  name blended\n  mesh bar\n  layer0 \"walk\" 0.6 1\n  layer1 \"still\" 1.9 \"w.value\"\n}\n"
          "animmodel {\n  name skipped\n  mesh bar\n  layer0 \"nobody\" 0 1\n  layer1 \"walk\" 1.4 0.5\n}\n");
    ASSERT_TRUE(ref.second.m_frames.Count() == 0);
    ASSERT_TRUE(LoadMD5Anim("data/md5/bar.md5anim", ref.second));
    ref.second.m_playMode = CMD5Anim::ModeOnce;
    Frame(0);
    ref.Pose({Layer(ref.anim, 0.6f), Layer(ref.second, 1.9f, 0.25f)}, CMatrix4());
    ExpectPose(Skinned("blended"), ref, 1e-5f, "blended");
    ref.Pose({Layer(ref.anim, 1.4f, 0.5f)}, CMatrix4());
    ExpectPose(Skinned("skipped"), ref, 1e-5f, "skipped");
    EXPECT_TRUE(sink.Contains("[ANIMMODEL] test.txt:")) << sink.Text();
    EXPECT_TRUE(sink.Contains("can't use layer0 'nobody' as an MD5 animation")) << sink.Text();
}

TEST_F(SkeletalTest, ALayerLineWithTheWrongValueCountEndsTheList) {
    CCaptureSink sink;
    Build(std::string(kBar) + "animmodel {\n  name a\n  mesh bar\n  layer0 \"walk\" 1.0 1\n  layer1 \"walk\" 1\n"
                              "  layer2 \"walk\" 0.5 1\n}\n");
    EXPECT_TRUE(sink.Contains("[ANIMMODEL] Layer error\n")) << sink.Text();
    EXPECT_TRUE(sink.Contains("test.txt:13: \"layer1\"")) << sink.Text();
    // layer2 was never read, and the check says so.
    bool reported = false;
    for (const CScriptFinding& f : demo->GetUnreadLines()) reported |= f.text == "layer2";
    EXPECT_TRUE(reported);
    // The first layer alone poses the model.
    CReference ref;
    ref.Load("data/md5/bar.md5mesh", "data/md5/bar.md5anim");
    ref.instance.m_flags |= CSkeletonInstance::FlagKeepRoot;
    Frame(0);
    ref.Pose({Layer(ref.anim, 1.0f)}, CMatrix4());
    ExpectPose(Skinned("a"), ref, 1e-5f, "layer0 only");

    // Without any layer the model keeps its bind pose.
    Build(std::string(kBar) + "animmodel {\n  name a\n  mesh bar\n  layer0 \"walk\" 1.0\n}\n");
    Frame(0);
    const CMesh* mesh = Skinned("a");
    ASSERT_NE(mesh, nullptr);
    EXPECT_NEAR(mesh->m_positions[4].x, -0.5f, 1e-6f);
    EXPECT_NEAR(mesh->m_positions[4].y, 2.0f, 1e-6f);
}

TEST_F(SkeletalTest, ALayerTimeOrWeightThatIsNoNumberOrPathRaises) {
    for (const char* line : {"  layer0 \"walk\" (1 2) 1\n", "  layer0 \"walk\" 1 (1 2 3)\n"}) {
        try {
            Build(std::string(kBar) + "animmodel {\n  name a\n  mesh bar\n" + line + "}\n");
            ADD_FAILURE() << "no error for " << line;
        } catch (const CScriptError& e) {
            EXPECT_STREQ(e.Text(), "Variant type error");
            EXPECT_EQ(e.line, 12) << line;
        }
    }
    // A path whose value is no number raises when the frame reads it.
    Build(std::string(kBar) + "animmodel {\n  name a\n  mesh bar\n  layer0 \"walk\" \"bar.md5mesh\" 1\n}\n");
    EXPECT_THROW(Frame(0), NVorn::CError);
}

// The normals as lines from each vertex (black) 0.75 along its normal (red):
// half way along a line the colour is half red.
TEST_F(SkeletalTest, AnimatedModelDrawsItsNormalsAsLines) {
    Build(std::string("palette {\n  white (1 1 1 1)\n}\n") + kBar + "testmatrix {\n  name eye\n  offset (0 -1 -3)\n}\n" +
          "clear {\n  color white\n}\ncamera {\n  transform \"eye\"\n}\n" +
          "animmodel {\n  name a\n  mesh bar\n  rotation (0.125 0 0)\n  layer0 \"walk\" 0 1\n}\n");
    Frame(0);
    CFrame f = ReadTestFrame();
    const CMesh* mesh = Skinned("a");
    ASSERT_NE(mesh, nullptr);
    CMatrix4 view = CMatrix4::Translation(0, -1, -3);
    int found = 0;
    for (int v = 0; v < mesh->m_positions.Count(); ++v) {
        CVector3 middle = mesh->m_positions[v] + mesh->m_normals[v] * 0.375f;
        CPixelPos p = ProjectToPixel(CameraProjection(), view, middle);
        bool hit = false;
        for (int dy = -2; dy <= 2 && !hit; ++dy)
            for (int dx = -2; dx <= 2 && !hit; ++dx) {
                CRGBA c = f.At(p.x + dx, p.y + dy);
                hit = c.r > 80 && c.r < 180 && c.g < 40 && c.b < 40;
            }
        found += hit;
    }
    EXPECT_EQ(found, mesh->m_positions.Count());
}

// An "object" draws the skinned mesh: near black (0.05) where the posed
// triangles are, the background where only the bind pose would be.
TEST_F(SkeletalTest, ObjectDrawsTheSkinnedMeshWhereThePoseIsAndNotWhereTheBindPoseWas) {
    CReference ref;
    ref.Load("data/md5/bar.md5mesh", "data/md5/bar.md5anim");
    ref.instance.m_flags |= CSkeletonInstance::FlagKeepRoot;
    Build(std::string("palette {\n  white (1 1 1 1)\n}\n") + kBar + "testmatrix {\n  name eye\n  offset (0 -1 -3)\n}\n" +
          "clear {\n  color white\n}\ncamera {\n  transform \"eye\"\n}\n" +
          "animmodel {\n  name a\n  mesh bar\n  layer0 \"walk\" 1.75 1\n}\nobject {\n  model \"a\"\n}\n");
    Frame(0);
    ref.Pose({Layer(ref.anim, 1.75f)}, CMatrix4());
    CFrame f = ReadTestFrame();
    CMatrix4 view = CMatrix4::Translation(0, -1, -3);
    for (int t = 0; t < 4; ++t) {
        const int* tri = &ref.mesh.m_indices[t * 3];
        CVector3 c = (ref.Vertex(tri[0]) + ref.Vertex(tri[1]) + ref.Vertex(tri[2])) * (1.0f / 3);
        CPixelPos p = ProjectToPixel(CameraProjection(), view, c);
        EXPECT_TRUE(Near(f.At(p.x, p.y), 13, 13, 13)) << "triangle " << t;
    }
    // The bind pose's top (0, 2, 0): the head has bent away from it.
    CPixelPos top = ProjectToPixel(CameraProjection(), view, CVector3(0, 1.9f, 0));
    EXPECT_TRUE(Near(f.At(top.x, top.y), 255, 255, 255));
}

// --- shadermesh and bones ------------------------------------------------------------

const char* const kGpuBar = "shader {\n  name skin\n  shaderfile \"shaders/skin.glsl\"\n}\n"
                            "shadermesh {\n  name barshader\n  mesh bar\n  shader \"skin\"\n}\n"
                            "testmatrix {\n  name place\n  offset (0.2 -1 -3)\n  turn 0.05\n}\n";

class BonesTest : public SkeletalTest {
protected:
    void TearDown() override {
        SetShaderMeshArrayPath(-1);
        SkeletalTest::TearDown();
    }
    // Frames the bar posed at each time (the layer's time is a number) and
    // checks, for each triangle, that its posed centre shows the colour;
    // at the last time also that the bind-pose top is background.
    void CheckGpuPose(const std::string& shaderLines, int r, int g, int b) {
        CReference ref;
        ref.Load("data/md5/bar.md5mesh", "data/md5/bar.md5anim");
        CMatrix4 place = CMatrix4::Translation(0.2f, -1, -3) * CMatrix4::RotationY(0.05f * 6.2831855f);
        // The frame's own projection (the fixture's): 90 degrees, near 0.0001.
        CMatrix4 projection = CameraProjection(0.0001f);
        for (float t : {0.3f, 1.1f, 1.7f}) {
            Build(std::string(kBar) + shaderLines + "bones {\n  mesh bar\n  shadermesh \"barshader\"\n"
                                                    "  transform \"place.transform\"\n  layer0 \"walk\" " +
                  std::to_string(t) + " 1\n}\n");
            Fill(0, 0, 0);
            Frame(0);
            ref.Pose({Layer(ref.anim, t)}, CMatrix4());
            CFrame f = ReadTestFrame();
            for (int k = 0; k < 4; ++k) {
                const int* tri = &ref.mesh.m_indices[k * 3];
                CVector3 c = (ref.Vertex(tri[0]) + ref.Vertex(tri[1]) + ref.Vertex(tri[2])) * (1.0f / 3);
                CPixelPos p = ProjectToPixel(projection, place, c);
                CRGBA got = f.At(p.x, p.y);
                EXPECT_TRUE(Near(got, r, g, b)) << "time " << t << " triangle " << k << " at " << p.x << "," << p.y
                                                << ": " << got.r << " " << got.g << " " << got.b;
            }
            if (t > 1.5f) {
                CPixelPos top = ProjectToPixel(projection, place, CVector3(0, 1.9f, 0));
                EXPECT_TRUE(Near(f.At(top.x, top.y), 0, 0, 0)) << "the bind pose's top is covered";
            }
        }
    }
};

// The skin program shows the cube map's +Z face (blue) along the bar's normal.
TEST_F(BonesTest, DrawsThePoseOnTheGraphicsCardFromTheVertexBuffer) {
    SetShaderMeshArrayPath(0);
    CheckGpuPose(kGpuBar, 0, 0, 255);
}

TEST_F(BonesTest, DrawsThePoseOnTheGraphicsCardFromClientArrays) {
    SetShaderMeshArrayPath(1);
    CheckGpuPose("shader {\n  name skin\n  shaderfile \"shaders/skin_client.glsl\"\n}\n"
                 "shadermesh {\n  name barshader\n  mesh bar\n  shader \"skin\"\n}\n"
                 "testmatrix {\n  name place\n  offset (0.2 -1 -3)\n  turn 0.05\n}\n",
                 255, 255, 255);
}

TEST_F(BonesTest, JointUsageIsMadeOnceAndRemadeWhenItDoesNotFitTheMesh) {
    CCaptureSink sink;
    Build(std::string(kBar) + kGpuBar);
    EXPECT_TRUE(sink.Contains("Making joint usage for bar\n")) << sink.Text();
    ASSERT_TRUE(Exists("data/robot/bar_Usage.bin"));
    std::string usage = ReadFile("data/robot/bar_Usage.bin");
    EXPECT_TRUE(Named("barshader")->passive);
    EXPECT_EQ(PointerAt("barshader"), Named("barshader"));

    sink.Clear();
    Build(std::string(kBar) + kGpuBar);
    EXPECT_FALSE(sink.Contains("Making joint usage")) << sink.Text();

    // A usage of one triangle: its index count differs from the bar's 12.
    CMD5Mesh small;
    small.m_joints.SetCount(1);
    small.m_vertices.SetCount(3);
    small.m_weights.SetCount(1);
    for (int i = 0; i < 3; ++i) {
        small.m_vertices[i].weightCount = 1;
        small.m_indices.Add(i);
    }
    CJointUsage other;
    other.Build(small, 8);
    other.Save("data/robot/bar_Usage.bin");
    ASSERT_NE(ReadFile("data/robot/bar_Usage.bin"), usage);
    sink.Clear();
    Build(std::string(kBar) + kGpuBar);
    EXPECT_TRUE(sink.Contains("Making joint usage for bar\n")) << sink.Text();
    EXPECT_EQ(ReadFile("data/robot/bar_Usage.bin"), usage);
}

// A mesh of five joints at the origin and one triangle whose first vertex
// has five weights: four of bias 0.25 at the joint (together nothing) and a
// fifth of bias 1 at (2, 0, 0). The processor skins it from all five, the
// graphics card from the first four.
TEST_F(BonesTest, AVertexWithFiveWeightsIsDrawnFromItsFirstFourOnTheGraphicsCard) {
    std::string joints = "joints {\n";
    for (int j = 0; j < 5; ++j) joints += "  \"j" + std::to_string(j) + "\" " + std::to_string(j - 1) + " ( 0 0 0 ) ( 0 0 0 )\n";
    WriteFile("data/md5/five.md5mesh",
              "numJoints 5\nnumMeshes 1\n" + joints + "}\nmesh {\n  numverts 3\n  vert 0 ( 0 0 ) 0 5\n"
              "  vert 1 ( 0 0 ) 5 1\n  vert 2 ( 0 0 ) 6 1\n  numtris 1\n  tri 0 0 1 2\n  numweights 7\n"
              "  weight 0 0 0.25 ( 0 0 0 )\n  weight 1 1 0.25 ( 0 0 0 )\n  weight 2 2 0.25 ( 0 0 0 )\n"
              "  weight 3 3 0.25 ( 0 0 0 )\n  weight 4 4 1 ( 0.4 0 0 )\n  weight 5 0 1 ( 0 0.2 0 )\n"
              "  weight 6 0 1 ( -0.2 0 0 )\n}\n");
    std::string hierarchy = "hierarchy {\n", base = "baseframe {\n";
    for (int j = 0; j < 5; ++j) {
        hierarchy += "  \"j" + std::to_string(j) + "\" " + std::to_string(j - 1) + " 0 0\n";
        base += "  ( 0 0 0 ) ( 0 0 0 )\n";
    }
    WriteFile("data/md5/five.md5anim", "numFrames 1\nnumJoints 5\nframeRate 1\nnumAnimatedComponents 0\n" + hierarchy +
                                           "}\n" + base + "}\n");
    Build("md5mesh {\n  name five\n  meshfile \"md5/five.md5mesh\"\n}\n"
          "md5anim {\n  name still\n  animationfile \"md5/five.md5anim\"\n}\n"
          "shader {\n  name skin\n  shaderfile \"shaders/skin.glsl\"\n}\n"
          "shadermesh {\n  name fiveshader\n  mesh five\n  shader \"skin\"\n}\n"
          "testmatrix {\n  name place\n  offset (0 0 -3)\n}\n"
          "animmodel {\n  name cpu\n  mesh five\n  layer0 \"still\" 0 1\n}\n"
          "bones {\n  mesh five\n  shadermesh \"fiveshader\"\n  transform \"place.transform\"\n  layer0 \"still\" 0 1\n}\n");
    Fill(0, 0, 0);
    Frame(0);
    const CMesh* cpu = Skinned("cpu");
    ASSERT_NE(cpu, nullptr);
    EXPECT_NEAR(cpu->m_positions[0].x, 2.0f, 1e-6f);
    EXPECT_NEAR(cpu->m_positions[0].y, 0.0f, 1e-6f);
    CFrame f = ReadTestFrame();
    CMatrix4 projection = CameraProjection(0.0001f), place = CMatrix4::Translation(0, 0, -3);
    // The graphics card's triangle (0, 0), (0, 1), (-1, 0): a point inside it
    // is drawn; a point only the processor's triangle holds is not.
    CPixelPos inside = ProjectToPixel(projection, place, CVector3(-0.3f, 0.3f, 0));
    CPixelPos cpuOnly = ProjectToPixel(projection, place, CVector3(0.8f, 0.2f, 0));
    EXPECT_FALSE(Near(f.At(inside.x, inside.y), 0, 0, 0)) << "the triangle is not drawn";
    EXPECT_TRUE(Near(f.At(cpuOnly.x, cpuOnly.y), 0, 0, 0)) << "drawn from the fifth weight";
}

TEST_F(BonesTest, PublishesItsInstanceTransformAndVelocity) {
    CReference ref;
    ref.Load("data/md5/bar.md5mesh", "data/md5/bar.md5anim");
    Build(std::string(kBar) + kGpuBar + "bones {\n  name b\n  mesh bar\n  shadermesh \"barshader\"\n  scale 2\n"
                                        "  rotation (0.1 0.2 0.3)\n  transform \"place.transform\"\n"
                                        "  layer0 \"walk\" \"b.localtime\" 1\n}\n");
    CSkeletonInstance* instance = ObjectAt<CSkeletonInstance>("b.skelinst");
    ASSERT_NE(instance, nullptr);
    Frame(0.9f);
    CMatrix4 root = CMatrix4::RotationY(0.1f * 6.2831855f) * CMatrix4::RotationX(0.2f * 6.2831855f) *
                    CMatrix4::RotationZ(0.3f * 6.2831855f) * CMatrix4::Scale(2, 2, 2);
    ref.Pose({Layer(ref.anim, 0.9f)}, root);
    ASSERT_EQ(instance->GetJointCount(), 3);
    for (int j = 0; j < 3; ++j) ExpectMatrixNear(instance->m_world[j], ref.instance.m_world[j], 1e-5f, "joint " + std::to_string(j));
    ExpectMatrixNear(Value("b.bonestrans").ToMatrix(), Value("place.transform").ToMatrix(), 0, "bonestrans");

    // Velocity: this frame's translation minus the last one, unless the last
    // one was (0, 0, 0), which leaves the velocity as it was. The first
    // frame counted from the start's (0, 0, 0): no velocity yet.
    CVector3 v = Value("b.velocity").ToVector3();
    EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0);
    struct CStep {
        CVector3 at, velocity;
    };
    const CStep steps[] = {{CVector3(1, 2, 3), CVector3(0.8f, 3, 6)},
                           {CVector3(1.5f, 2, 2), CVector3(0.5f, 0, -1)},
                           {CVector3(0, 0, 0), CVector3(-1.5f, -2, -2)},
                           {CVector3(1, 1, 1), CVector3(-1.5f, -2, -2)}};
    float t = 1.0f;
    for (const CStep& s : steps) {
        Named("place")->SetValue("transform", CVariant(CMatrix4::Translation(s.at.x, s.at.y, s.at.z)));
        Frame(t += 0.1f);
        v = Value("b.velocity").ToVector3();
        EXPECT_NEAR(v.x, s.velocity.x, 1e-5f) << t;
        EXPECT_NEAR(v.y, s.velocity.y, 1e-5f) << t;
        EXPECT_NEAR(v.z, s.velocity.z, 1e-5f) << t;
    }
}

// Every file missing or every reference unresolved: the loaders publish
// empty objects, the drawing effects draw nothing, the frame is the clear's.
TEST_F(BonesTest, MissingFilesAndReferencesLetTheShowGoOn) {
    CCaptureSink sink;
    Build("palette {\n  red (1 0 0 1)\n}\nclear {\n  color red\n}\n"
          "md5mesh {\n  name m\n  meshfile \"md5/none.md5mesh\"\n  binarymeshfile \"robot/none.bin\"\n}\n"
          "md5anim {\n  name a\n  animationfile \"md5/none.md5anim\"\n}\n"
          "shader {\n  name s\n  shaderfile \"shaders/none.glsl\"\n}\n"
          "shadermesh {\n  name sm\n  mesh m\n  shader \"s\"\n}\n"
          "shadermesh {\n  name sm2\n  mesh nobody\n  shader \"nothing\"\n}\n"
          "model {\n  name box\n  modelfile \"objects/none.lwo\"\n}\n"
          "scene {\n  name sc\n  file \"scenes/none.lws\"\n}\n"
          "animmodel {\n  name am\n  mesh m\n  layer0 \"a\" 0.5 1\n}\n"
          "animmodel {\n  name am2\n  mesh nobody\n  layer0 \"nothing\" 0.5 1\n}\n"
          "bones {\n  mesh m\n  shadermesh \"sm\"\n  transform \"sc.Box\"\n  layer0 \"a\" 0.5 1\n}\n"
          "bones {\n  mesh nobody\n  shadermesh \"nothing\"\n  layer0 \"nothing\" 0.5 1\n}\n"
          "object {\n  model \"am\"\n  transform \"sc.Box\"\n}\n"
          "object {\n  model \"box\"\n  light \"nothing\"\n}\n");
    for (float t : {0.0f, 0.5f, 1.5f}) {
        Frame(t);
        CFrame f = ReadTestFrame();
        int other = 0;
        for (int y = 0; y < 480; y += 8)
            for (int x = 0; x < 640; x += 8) other += !Near(f.At(x, y), 255, 0, 0);
        EXPECT_EQ(other, 0) << "at " << t;
    }
    for (const char* line : {"Couldn't open 'data/md5/none.md5mesh'", "Couldn't open 'data/md5/none.md5anim'",
                             "Couldn't open 'data/shaders/none.glsl'", "Couldn't open 'data/objects/none.lwo'",
                             "Error loading 'data/scenes/none.lws'", "can't use mesh 'nobody.md5mesh'",
                             "can't use shadermesh 'nothing'"})
        EXPECT_TRUE(sink.Contains(line)) << line << "\n" << sink.Text();
    EXPECT_FALSE(Exists("data/robot/none.bin"));
    EXPECT_FALSE(sink.Contains("Making joint usage")) << sink.Text();
}

} // namespace
