// test_effect_scene.cpp - the scene, model and object effects on the real
// device: the scene's published cameras, objects and master channels against
// the same scene evaluated directly (time scale and offset included, value
// names, cameras whose names contain each other), the model's object file,
// cache and materials, and the object drawn where its transform puts it with
// its materials and shader uniforms, pixels read back.
#include "test_effect_scene_fixture.h"

#include "formats/lwscene.h"
#include "formats/model.h"
#include "support/capture_sink.h"

#include <vorn/func/filestream.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class SceneEffectTest : public CSceneShowTest {};

// The scene of the show, read directly.
void LoadScene(CScene& scene, const char* path) {
    NVorn::CFileReader reader(path);
    ASSERT_TRUE(scene.Load(reader)) << path;
}

TEST_F(SceneEffectTest, PublishedValuesAreTheSceneEvaluatedAtScaledAndOffsetTime) {
    CScene scene;
    LoadScene(scene, "data/scenes/orbit.lws");
    CCaptureSink sink;
    Build("scene {\n  name orbit\n  file \"scenes/orbit.lws\"\n  timescale 2\n  timeoffset 1\n}\n");
    EXPECT_TRUE(sink.Contains("[SCENE] 'data/scenes/orbit.lws' Loaded, ")) << sink.Text();
    for (const char* line : {"object 0: Box\n", "object 1: Marker\n", "object 2: Stage\n", "master 0: Fade\n"})
        EXPECT_TRUE(sink.Contains(line)) << line;
    CScene* published = ObjectAt<CScene>("orbit.sceneobj");
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->GetObjectCount(), 3);
    // Local time 0 before any frame (the values exist from Init on), then
    // frames; local 0.5 is scene time (0.5 + 1) * 2 = 3.
    for (float local : {-1.0f, 0.5f, 1.25f, 3.0f}) {
        if (local >= 0) Frame(local);
        float t = ((local < 0 ? 0 : local) + 1) * 2;
        std::string at = " at local time " + std::to_string(local);
        ExpectMatrixNear(Value("orbit.camera.transform").ToMatrix(), scene.GetCameraMatrix(t, "Camera"), 1e-6f, "camera" + at);
        ExpectMatrixNear(Value("orbit.Cam2.transform").ToMatrix(), scene.GetCameraMatrix(t, "Cam2"), 1e-6f, "Cam2" + at);
        CVector3 pos = Value("orbit.camera.pos").ToVector3(), want = scene.GetCameraPosition(t, "Camera");
        EXPECT_FLOAT_EQ(pos.x, want.x);
        EXPECT_FLOAT_EQ(pos.y, want.y);
        EXPECT_FLOAT_EQ(pos.z, want.z);
        EXPECT_EQ(Value("orbit.Cam2.pos").GetKind(), CVariant::kVector3);
        const char* objects[] = {"orbit.Box", "orbit.Marker", "orbit.Stage"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(Value(objects[i]).GetKind(), CVariant::kMatrix) << objects[i];
            ExpectMatrixNear(Value(objects[i]).ToMatrix(), scene.GetObjectMatrix(t, i, false), 1e-6f, objects[i] + at);
        }
        ASSERT_EQ(Value("orbit.Fade").GetKind(), CVariant::kFloat);
        EXPECT_FLOAT_EQ(Value("orbit.Fade").ToFloat(), scene.GetMasterValue(t, 0)) << at;
    }
    // At scene time 3 the box is at x = 1 and the fade at 0.75.
    Frame(0.5f);
    EXPECT_NEAR(Value("orbit.Box").ToMatrix().m[12], 1.0f, 1e-5f);
    EXPECT_NEAR(Value("orbit.Fade").ToFloat(), 0.75f, 1e-6f);
    // Only a camera named exactly "Camera" is renamed.
    EXPECT_EQ(Value("orbit.Camera.transform").GetKind(), CVariant::kNone);
    EXPECT_EQ(Value("orbit.cam2.transform").GetKind(), CVariant::kNone);
}

// Sections of a small scene: a null at (x, 0, 0), a camera at (x, 0, -z) in
// LightWave's axes, optionally aimed at object 0.
std::string Channels(int count, const float* values) {
    std::string s = "NumChannels " + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        s += "Channel " + std::to_string(i) + "\n{ Envelope\n  1\n  Key " + std::to_string(values[i]) +
             " 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
    return s;
}
std::string NullItem(const char* name, float x) {
    float v[9] = {x, 0, 0, 0, 0, 0, 1, 1, 1};
    return std::string("AddNullObject ") + name + "\nObjectMotion\n" + Channels(9, v) + "\n";
}
std::string CameraItem(const char* name, float x, float z, bool aimed) {
    float v[6] = {x, 0.5f, z, 0.3f, 0, 0};
    std::string s = std::string("AddCamera\nCameraName ") + name + "\nCameraMotion\n" + Channels(6, v);
    if (aimed) s += "HController 1\nPController 1\nTargetItem 10000000\n";
    return s + "\n";
}

// Every camera publishes its own view, also when its name is part of an
// earlier camera's (the scene's name query would find that earlier one);
// items named alike publish under their numbered names.
TEST_F(SceneEffectTest, EveryCameraPublishesItsOwnViewAndAlikeNamesAreNumbered) {
    std::string header = "LWSC\n3\n\n";
    std::string objects = NullItem("Null", -1) + NullItem("Null", 2);
    WriteFile("data/scenes/names.lws", header + objects + CameraItem("Camera", 0, -5, false) + CameraItem("Cam", 3, -4, false) +
                                           CameraItem("Cam2", -3, -4, true) + CameraItem("Ca", 1, -6, true));
    // The same aimed camera alone, for the reference of the aimed case.
    WriteFile("data/scenes/alone.lws", header + objects + CameraItem("Ca", 1, -6, true));
    CScene scene, alone;
    LoadScene(scene, "data/scenes/names.lws");
    LoadScene(alone, "data/scenes/alone.lws");
    ASSERT_EQ(scene.GetCameraCount(), 4);
    Build("scene {\n  name s\n  file \"scenes/names.lws\"\n}\n");
    Frame(0);
    ExpectMatrixNear(Value("s.camera.transform").ToMatrix(), scene.GetCamera(0)->GetMatrix(0, true), 1e-6f, "Camera");
    ExpectMatrixNear(Value("s.Cam.transform").ToMatrix(), scene.GetCamera(1)->GetMatrix(0, true), 1e-6f, "Cam");
    ExpectMatrixNear(Value("s.Cam2.transform").ToMatrix(), scene.GetCameraMatrix(0, "Cam2"), 1e-6f, "Cam2");
    ExpectMatrixNear(Value("s.Ca.transform").ToMatrix(), alone.GetCameraMatrix(0, "Ca"), 1e-6f, "Ca (aimed)");
    // Cam's view is not Camera's.
    EXPECT_GT(std::fabs(Value("s.Cam.transform").ToMatrix().m[12] - Value("s.camera.transform").ToMatrix().m[12]), 1.0f);
    EXPECT_NEAR(Value("s.Cam.pos").ToVector3().x, 3.0f, 1e-6f);
    EXPECT_NEAR(Value("s.Ca.pos").ToVector3().x, 1.0f, 1e-6f);
    EXPECT_NEAR(Value("s.Null (1)").ToMatrix().m[12], -1.0f, 1e-6f);
    EXPECT_NEAR(Value("s.Null (2)").ToMatrix().m[12], 2.0f, 1e-6f);
    EXPECT_EQ(Value("s.Null").GetKind(), CVariant::kNone);
}

TEST_F(SceneEffectTest, WithoutASceneNoValuesAndTheShowGoesOn) {
    struct CCase {
        const char* lines;
        const char* logged;
    };
    const CCase cases[] = {{"  file \"scenes/none.lws\"\n", "Error loading 'data/scenes/none.lws'\n"},
                           {"", "No filename given\n"}};
    for (const CCase& c : cases) {
        CCaptureSink sink;
        Build(std::string("palette {\n  red (1 0 0 1)\n}\nscene {\n  name s\n") + c.lines +
              "}\nclear {\n  color red\n}\n");
        EXPECT_TRUE(sink.Contains(c.logged)) << sink.Text();
        Frame(0.5f);
        EXPECT_EQ(PointerAt("s.sceneobj"), nullptr);
        EXPECT_EQ(Value("s.camera.transform").GetKind(), CVariant::kNone);
        EXPECT_TRUE(Near(ReadTestFrame().At(320, 240), 255, 0, 0));
    }
}

class ModelEffectTest : public CSceneShowTest {};

TEST_F(ModelEffectTest, ConvertsTheObjectOnceAndPrefersItsCacheAfterwards) {
    CCaptureSink sink;
    Build("model {\n  name box\n  modelfile \"objects/Box.lwo\"\n}\n");
    CModel* model = ObjectAt<CModel>("box");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetMeshCount(), 2);
    EXPECT_STREQ(model->GetMesh(0)->m_name, "Side");
    EXPECT_STREQ(model->GetMesh(1)->m_name, "Cap");
    EXPECT_EQ(model->GetMesh(0)->m_indices.Count(), 8 * 3);
    EXPECT_EQ(model->GetMesh(1)->m_indices.Count(), 4 * 3);
    EXPECT_TRUE(sink.Contains("Material: Side (0, 0)\n")) << sink.Text();
    ASSERT_TRUE(Exists("data/objects/Box.lwo.bin"));
    EXPECT_TRUE(Named("box")->passive);
    EXPECT_FLOAT_EQ(Named("box")->starttime, -1);

    // A cache of another model (one triangle) under the same name: the
    // object file is not read again.
    CModel other;
    CMesh* mesh = VORN_NEW(CMesh);
    mesh->m_name = "Tri";
    mesh->AddTriangle(mesh->AddVertex(CVector3(0, 0, 0), CVector3(0, 0, 1), CVector2(0, 0)),
                      mesh->AddVertex(CVector3(1, 0, 0), CVector3(0, 0, 1), CVector2(1, 0)),
                      mesh->AddVertex(CVector3(0, 1, 0), CVector3(0, 0, 1), CVector2(0, 1)));
    other.AddMesh(mesh);
    other.SaveBin("data/objects/Box.lwo.bin");
    sink.Clear();
    Build("model {\n  name box\n  modelfile \"objects/Box.lwo\"\n}\n");
    model = ObjectAt<CModel>("box");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetMeshCount(), 1);
    EXPECT_STREQ(model->GetMesh(0)->m_name, "Tri");
    EXPECT_FALSE(sink.Contains("Material:")) << sink.Text();
}

TEST_F(ModelEffectTest, MaterialLinesGoToTheMeshesTheyName) {
    Build("palette {\n  red (1 0 0 1)\n}\n"
          "model {\n  name box\n  modelfile \"objects/Box.lwo\"\n  materials {\n"
          "    Cap {\n      color red\n      texture \"crate\"\n      shader \"lit\"\n      blend 1\n      zwrite 0\n    }\n"
          "    Nothing {\n      color red\n    }\n  }\n}\n");
    CModel* model = ObjectAt<CModel>("box");
    ASSERT_NE(model, nullptr);
    const CMesh* side = model->FindMesh("Side");
    const CMesh* cap = model->FindMesh("Cap");
    ASSERT_TRUE(side && cap);
    EXPECT_FLOAT_EQ(cap->m_color.x, 1);
    EXPECT_FLOAT_EQ(cap->m_color.y, 0);
    EXPECT_STREQ(cap->m_texture, "crate");
    EXPECT_STREQ(cap->m_shader, "lit");
    EXPECT_EQ(cap->m_blend, 1);
    EXPECT_EQ(cap->m_depthWrite, 0);
    EXPECT_TRUE(side->m_texture.IsEmpty());
    EXPECT_EQ(side->m_depthWrite, 1);
    // The line naming no mesh is left to the check, which reports it.
    bool reported = false;
    for (const CScriptFinding& f : demo->GetUnreadLines()) reported |= f.text == "Nothing";
    EXPECT_TRUE(reported);
}

TEST_F(ModelEffectTest, AFileThatIsNoObjectOrIsMissingGivesAnEmptyModelAndNoCache) {
    WriteFile("data/objects/bad.lwo", "FORM this is not an object");
    struct CCase {
        const char* file;
        const char* logged;
    };
    const CCase cases[] = {{"objects/bad.lwo", "[MODEL] 'data/objects/bad.lwo' holds no surfaces"},
                           {"objects/none.lwo", "[MODEL] Couldn't open 'data/objects/none.lwo' (model 'm')"}};
    for (const CCase& c : cases) {
        CCaptureSink sink;
        Build(std::string("model {\n  name m\n  modelfile \"") + c.file + "\"\n}\n");
        CModel* model = ObjectAt<CModel>("m");
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetMeshCount(), 0);
        EXPECT_TRUE(sink.Contains(c.logged)) << sink.Text();
        EXPECT_FALSE(Exists(std::string("data/") + c.file + ".bin"));
    }
}

class ObjectEffectTest : public CSceneShowTest {
protected:
    // The box of the scene, red on every face, filmed by the scene's camera.
    void BuildRedBox(const std::string& extraObjectLines = "") {
        Build("palette {\n  red (1 0 0 1)\n  navy (0 0 0.3 1)\n}\n"
              "model {\n  name box\n  modelfile \"objects/Box.lwo\"\n  materials {\n"
              "    Side {\n      color red\n    }\n    Cap {\n      color red\n    }\n  }\n}\n"
              "scene {\n  name orbit\n  file \"scenes/orbit.lws\"\n}\n"
              "clear {\n  color navy\n}\ncamera {\n  transform \"orbit.camera\"\n}\n"
              "object {\n  transform \"orbit.Box\"\n  model \"box\"\n" +
              extraObjectLines + "}\n");
    }
};

// The box's centre and a point clear of it (the box's mirror image across
// the middle, 1.5 units off) land where the scene's matrices put them.
TEST_F(ObjectEffectTest, DrawsTheModelWhereItsTransformPutsIt) {
    CScene scene;
    LoadScene(scene, "data/scenes/orbit.lws");
    BuildRedBox();
    for (float t : {0.5f, 1.6f, 3.5f}) {
        Frame(t);
        CFrame f = ReadTestFrame();
        CMatrix4 view = scene.GetCameraMatrix(t, "Camera");
        CMatrix4 box = scene.GetObjectMatrix(t, 0, false);
        CPixelPos centre = ProjectToPixel(CameraProjection(), view * box, CVector3(0, 0, 0));
        EXPECT_TRUE(Near(f.At(centre.x, centre.y), 255, 0, 0)) << "t " << t << " at " << centre.x << "," << centre.y;
        CVector3 at = box.GetTranslation();
        CPixelPos clear = ProjectToPixel(CameraProjection(), view, CVector3(at.x > 0 ? at.x - 1.5f : at.x + 1.5f, 0, 0));
        EXPECT_TRUE(Near(f.At(clear.x, clear.y), 0, 0, 77)) << "t " << t << " at " << clear.x << "," << clear.y;
        // The winding set for the model is given back.
        GLint front = 0;
        glGetIntegerv(GL_FRONT_FACE, &front);
        EXPECT_EQ(front, GL_CCW);
    }
}

// The "lit" program shows its uniforms as colour: red = texture red * (0.5 +
// 0.5 * intensity), green = range / 10, blue = light height / 3 (the
// Marker, 1.5 above the box).
TEST_F(ObjectEffectTest, ShaderGetsTheLightPositionRangeAndIntensity) {
    struct CCase {
        const char* lines;
        int red, green, blue;
    };
    // At t = 2 the scene's Fade is 0.5.
    const CCase cases[] = {
        {"  lightintensity \"orbit.Fade\"\n  lightrange 7\n", 191, 179, 128},
        {"  lightrange 7\n", 128, 179, 128}, // no intensity: 0
        {"  lightintensity \"half.value\"\n", 191, 128, 128},
    };
    for (const CCase& c : cases) {
        CCaptureSink sink;
        Build("texture {\n  name crate\n  texturefile \"testdata/posx.tga\"\n}\n"
              "shader {\n  name lit\n  shaderfile \"shaders/lit.glsl\"\n}\n"
              "testvalue {\n  name half\n  value 0.5\n}\n"
              "model {\n  name box\n  modelfile \"objects/Box.lwo\"\n  materials {\n"
              "    Side {\n      texture \"crate\"\n      shader \"lit\"\n    }\n"
              "    Cap {\n      texture \"crate\"\n      shader \"lit\"\n    }\n  }\n}\n"
              "scene {\n  name orbit\n  file \"scenes/orbit.lws\"\n}\n"
              "camera {\n  transform \"orbit.camera\"\n}\n"
              "light {\n  name lamp\n  transform \"orbit.Marker\"\n}\n"
              "object {\n  transform \"orbit.Box\"\n  model \"box\"\n  light \"lamp\"\n" +
              std::string(c.lines) + "}\n");
        Fill(0, 0, 0); // colour and depth of the case before
        Frame(2.0f);
        CRGBA got = ReadTestFrame().At(320, 300); // the box at x = 0, below the screen's centre
        EXPECT_TRUE(Near(got, c.red, c.green, c.blue, 3)) << c.lines << "got " << got.r << " " << got.g << " " << got.b << "\n" << sink.Text();
    }
}

// A name that finds nothing is logged under the effect's tag; one that finds
// something else is a located error naming what it found.
TEST_F(ObjectEffectTest, ReferencesToNothingOrToTheWrongKindDrawNothingAndSaySoOnce) {
    struct CCase {
        const char* model;
        const char* said;
    };
    const CCase cases[] = {
        {"nobody", "[OBJECT] test.txt:24: can't use model 'nobody' as a model: no such effect"},
        {"orbit", "test.txt:24: error: object: model 'orbit' names a 'scene' effect, which publishes no object under "
                  "its name, not a model"},
        {"cratetex", "test.txt:24: error: object: model 'cratetex' is a texture from a 'texture' effect, not a model"},
        // The model effect is passive: it never publishes its time.
        {"box.localtime", "[OBJECT] test.txt:24: can't use model 'box.localtime' as a model: no such value"},
    };
    for (const CCase& c : cases) {
        const char* model = c.model;
        CCaptureSink sink;
        Build(std::string("palette {\n  navy (0 0 0.3 1)\n}\n") + "texture {\n  name cratetex\n  texturefile \"testdata/posx.tga\"\n}\n" +
              "model {\n  name box\n  modelfile \"objects/Box.lwo\"\n}\n" +
              "scene {\n  name orbit\n  file \"scenes/orbit.lws\"\n}\n" + "clear {\n  color navy\n}\n" +
              "camera {\n  transform \"orbit.camera\"\n}\n" + "object {\n  transform \"orbit.Box\"\n  model \"" + model +
              "\"\n}\n");
        Frame(2);
        Frame(2.5f);
        CFrame f = ReadTestFrame();
        int drawn = 0;
        for (int y = 0; y < 480; y += 4)
            for (int x = 0; x < 640; x += 4) drawn += !Near(f.At(x, y), 0, 0, 77);
        EXPECT_EQ(drawn, 0) << model;
        std::string text = sink.Text();
        size_t first = text.find(c.said);
        EXPECT_NE(first, std::string::npos) << model << "\n" << text;
        EXPECT_EQ(text.find(c.said, first + 1), std::string::npos) << "logged twice:\n" << text;
        EXPECT_EQ(text.find("[OBJECT]"), text.rfind("[OBJECT]")) << "more than one line:\n" << text;
    }
}

// A mesh whose texture or shader reference finds nothing is drawn without
// it, in its colour.
TEST_F(ObjectEffectTest, MeshesWithUnresolvedTextureOrShaderAreDrawnPlain) {
    // Reported when the object is made (a check sees it), drawn plain after.
    CCaptureSink sink;
    Build("palette {\n  red (1 0 0 1)\n}\n"
          "model {\n  name box\n  modelfile \"objects/Box.lwo\"\n  materials {\n"
          "    Side {\n      color red\n      texture \"nosuchtexture\"\n      shader \"nosuchshader\"\n    }\n"
          "    Cap {\n      color red\n      texture \"box\"\n    }\n  }\n}\n"
          "scene {\n  name orbit\n  file \"scenes/orbit.lws\"\n}\n"
          "camera {\n  transform \"orbit.camera\"\n}\n"
          "object {\n  transform \"orbit.Box\"\n  model \"box\"\n}\n");
    Frame(2);
    Frame(2.25f);
    EXPECT_TRUE(Near(ReadTestFrame().At(320, 300), 255, 0, 0));
    for (const char* line : {"can't use texture 'nosuchtexture'", "can't use shader 'nosuchshader'",
                             "texture 'box' is a model from a 'model' effect, not a texture"}) {
        std::string text = sink.Text();
        size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << line;
    }
}

} // namespace
