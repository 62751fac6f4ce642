// test_frame_effects.cpp - clear, palette, camera, light and nullobj in a
// real demo system on a real GL context: scripts are parsed and built, frames
// updated and rendered on a fixed clock, and the frame read back.
#include "timeline/demosystem.h"
#include "effects/effect_registry.h"
#include "gfx/builtinfiles.h"
#include "gfx/ogldevice.h"
#include "player/screenhooks.h"
#include "timeline/showclocks.h"
#include "support/capture_sink.h"
#include "support/gl_fixture.h"

#include <vorn/func/classregistry.h>
#include <vorn/func/stream.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Publishes "transform" (a translation by its "offset" key, after a quarter
// turn about z when "turn" is present) and "pos": a stand-in for the scene
// effects that move things.
class CTestMover : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        CVector3 offset;
        node.GetVec3("offset", offset, CVector3());
        CMatrix4 m = CMatrix4::Translation(offset.x, offset.y, offset.z);
        if (node.Find("turn")) m = m * CMatrix4::RotationZ(1.5707964f);
        SetValue("transform", CVariant(m));
        SetValue("pos", CVariant(offset));
    }
    void Update(float, float) override {}
};

void RegisterOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEffectClasses();
    NVorn::Register("CTestMover", "testmover", VORN_CLASS_FACTORY(CTestMover));
}

class FrameEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = OpenTestDevice();
        ASSERT_NE(device, nullptr) << "no OpenGL device (run under xvfb-run)";
        RegisterOnce();
        ResetTestFrame();
    }
    void TearDown() override {
        if (demo) demo->ReleaseEffects();
        device->ResetState();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Builds the show from script text on a fixed clock at time 0.
    void Build(const std::string& script) {
        demo.reset(new CDemoSystem);
        demo->SetClock(&clock);
        CContainer root;
        NVorn::CMemoryReader reader(script.data(), static_cast<int>(script.size()));
        root.Parse(reader, "test.txt");
        ASSERT_TRUE(demo->Build(root));
    }
    // One frame: update, then render.
    void Frame() {
        demo->Update();
        demo->Render();
    }
    CEffect* Named(const char* name) {
        int i = demo->FindEffect(name);
        return i < 0 ? nullptr : demo->GetEffects()[i];
    }

    COGLDevice* device = nullptr;
    CFixedStepClock clock{0, 30};
    std::unique_ptr<CDemoSystem> demo;
};

TEST_F(FrameEffectsTest, ClearFillsTheFrameWithItsPaletteColour) {
    Build("palette {\n  sky (0.2 0.4 1 1)\n  sky (1 0 0 1)\n}\nclear {\n  color sky\n}\n");
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    Frame();
    CFrame frame = ReadTestFrame();
    // The first "sky" wins; every pixel is cleared.
    for (int y : {0, 240, 479})
        for (int x : {0, 320, 639}) EXPECT_TRUE(Near(frame.At(x, y), 51, 102, 255)) << x << "," << y;
    // Depth is cleared too.
    float depth = 0;
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
}

TEST_F(FrameEffectsTest, ClearWithoutAKnownColourIsOpaqueGreen) {
    Build("clear {\n  prio 1\n}\n");
    Frame();
    EXPECT_TRUE(Near(ReadTestFrame().At(100, 100), 0, 255, 0));
    Build("clear {\n  color nosuchcolour\n}\n");
    Frame();
    EXPECT_TRUE(Near(ReadTestFrame().At(100, 100), 0, 255, 0));
}

TEST_F(FrameEffectsTest, PaletteTakesVector4sOnly) {
    CCaptureSink sink;
    Build("palette {\n  a (1 0 0 1)\n  b (0 1 0)\n  c 5\n  bare\n}\n");
    const auto& palette = demo->GetPalette();
    ASSERT_EQ(palette.Count(), 3);
    EXPECT_STREQ(palette[0].name, "a");
    EXPECT_FLOAT_EQ(palette[0].r, 1);
    EXPECT_FLOAT_EQ(palette[0].a, 1);
    // A vector3 or a number adds transparent black.
    EXPECT_STREQ(palette[1].name, "b");
    EXPECT_FLOAT_EQ(palette[1].g, 0);
    EXPECT_FLOAT_EQ(palette[1].a, 0);
    EXPECT_STREQ(palette[2].name, "c");
    // A colour without a value is skipped with a line naming it.
    EXPECT_TRUE(sink.Contains("SCRIPT: test.txt:5: palette colour 'bare' has no value; skipped")) << sink.Text();
}

TEST_F(FrameEffectsTest, CameraReplacesProjectionAndView) {
    Build("testmover {\n  name mover\n  offset (0 0 -20)\n}\n"
          "camera {\n  name cam\n  transform mover\n  fov 60\n  nearplane 1\n  farplane 50\n}\n");
    Frame();
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    float h = std::tan(30.0f * 3.14159265f / 180.0f);
    float w = h * 1.3333334f;
    // Half-height tan(30 degrees), half-width 4/3 of it, at near 1.
    EXPECT_NEAR(projection[0], 1.0f / w, 1e-4f);
    EXPECT_NEAR(projection[5], 1.0f / h, 1e-4f);
    EXPECT_NEAR(projection[10], (1 + 50) / (1.0f - 50), 1e-4f);
    EXPECT_NEAR(projection[11], -1, 1e-6f);
    EXPECT_NEAR(projection[14], 2 * 1 * 50 / (1.0f - 50), 1e-4f);
    EXPECT_NEAR(projection[15], 1, 1e-6f);
    // The mover's transform is the view matrix as it is.
    EXPECT_NEAR(modelview[14], -20, 1e-5f);
    EXPECT_NEAR(modelview[0], 1, 1e-6f);

    CEffect* camera = Named("cam");
    ASSERT_NE(camera, nullptr);
    CVariant value;
    ASSERT_TRUE(camera->GetValue("fov", value));
    EXPECT_FLOAT_EQ(value.ToFloat(), 60);
    ASSERT_TRUE(camera->GetValue("nearplane", value));
    EXPECT_FLOAT_EQ(value.ToFloat(), 1);
    ASSERT_TRUE(camera->GetValue("farplane", value));
    EXPECT_FLOAT_EQ(value.ToFloat(), 50);
    ASSERT_TRUE(camera->GetValue("transform", value));
    EXPECT_FLOAT_EQ(value.ToMatrix().m[14], -20);
    ASSERT_TRUE(camera->GetValue("pos", value));
    EXPECT_FLOAT_EQ(value.ToVector3().z, -20);
    EXPECT_FALSE(camera->GetValue("localtime", value)) << "the camera does not publish the base values";
}

TEST_F(FrameEffectsTest, CameraProjectionPlacesPointsOnScreen) {
    // Seen through the camera, a point 10 units ahead and 2 up (in the
    // mover's frame) lands where the frustum puts it.
    Build("testmover {\n  name mover\n  offset (0 0 0)\n}\n"
          "camera {\n  transform mover\n  fov 90\n  nearplane 1\n}\n"
          "clear {\n  prio 1\n  color nothing\n}\n");
    Frame();
    glPointSize(3);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_POINTS);
    glVertex3f(0, 2, -10);
    glEnd();
    device->ResetState();
    CFrame frame = ReadTestFrame();
    // Clip w = 1 - z = 11; y_ndc = (2 / tan 45) / 11; the point sits above centre.
    int y = static_cast<int>(std::lround(240 - (2.0 / 11.0) * 240));
    EXPECT_TRUE(Near(frame.At(320, y), 255, 0, 0)) << frame.At(320, y).r << " " << frame.At(320, y).g;
}

TEST_F(FrameEffectsTest, CameraWithoutASourceLeavesTheMatrices) {
    Build("camera {\n  name cam\n  transform nothing\n}\n");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2, 2, 2);
    glMatrixMode(GL_MODELVIEW);
    Frame();
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[0], 2);
    CVariant value;
    ASSERT_TRUE(Named("cam")->GetValue("transform", value));
    EXPECT_EQ(value.GetKind(), CVariant::kMatrix);
    EXPECT_FLOAT_EQ(value.ToMatrix().m[0], 1);
    ASSERT_TRUE(Named("cam")->GetValue("pos", value));
    EXPECT_FLOAT_EQ(value.ToVector3().x, 0);
}

TEST_F(FrameEffectsTest, LightPublishesItsTransformsPosition) {
    Build("testmover {\n  name mover\n  offset (1 2 3)\n}\n"
          "light {\n  name lamp\n  transform \"mover.transform\"\n}\n"
          "light {\n  name lost\n  transform \"nobody.transform\"\n}\n");
    Frame();
    CVariant value;
    ASSERT_TRUE(Named("lamp")->GetValue("lightpos", value));
    ASSERT_EQ(value.GetKind(), CVariant::kVector3);
    CVector3 p = value.ToVector3();
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 3);
    EXPECT_FALSE(Named("lamp")->GetValue("localtime", value));
    // Others read it by path.
    EXPECT_FLOAT_EQ(demo->LookupValue("lamp.lightpos").ToVector3().y, 2);
    ASSERT_TRUE(Named("lost")->GetValue("lightpos", value));
    EXPECT_FLOAT_EQ(value.ToVector3().x, 0);
}

TEST_F(FrameEffectsTest, NullObjDrawsTheTransformsAxes) {
    // Orthographic view of x, y in [-10, 10]: the mover sits at (2, 3),
    // turned a quarter about z, so its x axis points up the screen.
    Build("testmover {\n  name mover\n  offset (2 3 0)\n  turn\n}\n"
          "nullobj {\n  name axes\n  transform \"mover.transform\"\n}\n");
    glViewport(80, 0, 480, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    // The frame's state reset leaves matrices alone; render the tree only.
    demo->Update();
    demo->GetRoot()->Render(0, 0);
    glViewport(0, 0, 640, 480);
    CFrame frame = ReadTestFrame();
    auto px = [](float x) { return 80 + static_cast<int>((x + 10) * 24); };
    auto py = [](float y) { return static_cast<int>((10 - y) * 24); };
    // A line on a pixel boundary lands on either side of it.
    auto lineAt = [&frame](int x, int y, bool vertical, int r, int g, int b) {
        for (int d = -1; d <= 1; ++d) {
            if (Near(vertical ? frame.At(x + d, y) : frame.At(x, y + d), r, g, b, 4)) return true;
        }
        return false;
    };
    // Red: from (2, 3) to (2, 4), up the screen; green: to (1, 3), left.
    EXPECT_TRUE(lineAt(px(2), py(3.5f), true, 255, 0, 0));
    EXPECT_TRUE(lineAt(px(1.5f), py(3), false, 0, 255, 0));
    EXPECT_FALSE(lineAt(px(2), py(2.5f), true, 255, 0, 0)) << "the red axis points up, not down";
    EXPECT_TRUE(Near(frame.At(px(2.5f), py(3)), 0, 0, 0, 4)) << "nothing to the right";
    CVariant value;
    EXPECT_FALSE(Named("axes")->GetValue("localtime", value)) << "nullobj publishes nothing";
}

TEST_F(FrameEffectsTest, ScreenHooksEndTheFrameWithTheCleanSlate) {
    // After the tree: ResetState, then Begin2D/End2D, which leave depth
    // testing and culling off.
    Build("clear {\n  color x\n}\n");
    CScreenHooks hooks;
    demo->SetHooks(&hooks);
    glEnable(GL_BLEND);
    Frame();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    demo->SetHooks(nullptr);
}

TEST_F(FrameEffectsTest, ScreenHooksSurviveAShowWithoutItsAssets) {
    // The build folder holds no data/: font and test images are the
    // player's built-in copies.
    CDemoSystem empty;
    CScreenHooks hooks;
    CCaptureSink sink;
    hooks.OnLoad(empty);
    ASSERT_NE(hooks.GetFont(), nullptr);
    EXPECT_EQ(hooks.GetFont()->width, 256);
    ASSERT_NE(g_testCubeMap, nullptr);
    EXPECT_NE(g_testTexture, nullptr);
    EXPECT_FALSE(sink.Contains("Couldn't load")) << sink.Text();
    // Without the built-in copies either: each missing file is named.
    UseBuiltinFiles(false);
    CScreenHooks bare;
    bare.OnLoad(empty);
    UseBuiltinFiles(true);
    EXPECT_EQ(bare.GetFont(), nullptr);
    EXPECT_TRUE(sink.Contains("Couldn't load the small font 'data/textures/smallfont.tga'")) << sink.Text();
    EXPECT_TRUE(sink.Contains("Couldn't load the test cube map face 'data/testdata/posx.tga'")) << sink.Text();
    // Debug text without a font draws nothing and does not crash.
    Build("clear {\n  color x\n}\n");
    demo->SetHooks(&bare);
    float y = 10;
    demo->GetRoot()->PrintInfo(y, 0);
    EXPECT_GT(y, 10);
    demo->SetHooks(nullptr);
}

// Records the seeks the hooks ask for.
struct CSeekRecorder : public CShowClock {
    void Start() override {}
    int GetTimeMs() override { return ms; }
    void SetTimeMs(int t) override {
        ms = t;
        ++seeks;
    }
    int ms = 20000;
    int seeks = 0;
};

void PushKey(SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    SDL_PushEvent(&event);
    g_device->PumpMessages();
}

TEST_F(FrameEffectsTest, SeekKeysActOnThePressEdge) {
    Build("clear {\n  color x\n}\n");
    CSeekRecorder recorder;
    demo->SetClock(&recorder);
    CScreenHooks hooks;
    demo->SetHooks(&hooks);
    Frame(); // show time 20 s
    // Held down: the key repeats, as a real keyboard does.
    for (int i = 0; i < 5; ++i) {
        PushKey(SDL_SCANCODE_L, true);
        Frame();
    }
    EXPECT_EQ(recorder.seeks, 1) << "a held key seeks once";
    EXPECT_EQ(recorder.ms, 30000);
    PushKey(SDL_SCANCODE_L, false);
    Frame();
    PushKey(SDL_SCANCODE_L, true);
    Frame();
    EXPECT_EQ(recorder.seeks, 2);
    EXPECT_EQ(recorder.ms, 40000);
    PushKey(SDL_SCANCODE_L, false);
    PushKey(SDL_SCANCODE_K, true);
    Frame();
    EXPECT_EQ(recorder.ms, 42000);
    PushKey(SDL_SCANCODE_K, false);
    PushKey(SDL_SCANCODE_J, true);
    Frame();
    EXPECT_EQ(recorder.ms, 37000);
    PushKey(SDL_SCANCODE_J, false);
    // Disabled (capture and check runs): no seeks at all.
    hooks.SetSeekKeysEnabled(false);
    PushKey(SDL_SCANCODE_K, true);
    Frame();
    EXPECT_EQ(recorder.seeks, 4);
    PushKey(SDL_SCANCODE_K, false);
    demo->SetHooks(nullptr);
}

} // namespace
