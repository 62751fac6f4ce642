// test_effect_scene_capture.cpp - the scene test show captured by the real
// player: the box of the scene, the bar skinned on the graphics card and the
// bar skinned on the processor are each where the scene and the skeleton,
// evaluated here directly, put them at the times the show's script gives; a
// second run reads every cache and gives the same frames. The show's -check
// and vorntool runs are in test_show_checks.cpp.
#include "test_effect_scene_fixture.h"

#include "formats/lwscene.h"
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"

#include <vorn/func/filestream.h>
#include <vorn/func/image.h>

#include "support/captured_frame.h"
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace PlayerRun;

namespace {

const int kFps = 4;

class SceneCaptureTest : public ::testing::Test {
protected:
    // Captures the show (windowed, 0 to 12 s) into the scratch folder.
    static CProgramRun Capture(const std::string& name) {
        CCapture capture;
        capture.show = s_show;
        capture.frames = *s_scratch / name;
        capture.fps = kFps;
        capture.to = 12;
        return RunCapture(capture);
    }
    static void SetUpTestSuite() {
        s_scratch.reset(new CScratchFolder("scene"));
        s_show = CopyTestShow(*s_scratch, "scene");
        s_run = Capture("first");
    }
    static void TearDownTestSuite() { s_scratch.reset(); }
    void SetUp() override {
        ASSERT_FALSE(s_show.empty()) << "cannot copy the scene show";
        ASSERT_TRUE(s_run.Succeeded()) << "the player failed: " << s_run;
        NVorn::CFileReader reader((s_show + "/data/scenes/orbit.lws").c_str());
        ASSERT_TRUE(m_scene.Load(reader));
        ASSERT_TRUE(LoadMD5Mesh((s_show + "/data/md5/bar.md5mesh").c_str(), m_mesh));
        ASSERT_TRUE(LoadMD5Anim((s_show + "/data/md5/bar.md5anim").c_str(), m_anim));
        m_skeleton.Build(m_mesh);
        m_instance.Init(m_skeleton);
    }

    static CCapturedFrame FrameAt(float seconds, const char* run = "first") {
        std::string path = FramePath(*s_scratch / run, PlayerRun::FrameAt(seconds, kFps));
        CCapturedFrame frame;
        EXPECT_TRUE(frame.Load(path)) << path;
        return frame;
    }
    // Every group films through the scene's camera with the camera effect's
    // default projection.
    CPixelPos Project(float t, const CMatrix4& model, const CVector3& p) {
        return ProjectToPixel(CameraProjection(), m_scene.GetCameraMatrix(t, "Camera") * model, p);
    }
    // The centre of triangle k of the bar posed at animation time a.
    CVector3 PosedCentre(int k) {
        CVector3 sum(0, 0, 0);
        for (int c = 0; c < 3; ++c) {
            const CMD5Vertex& v = m_mesh.m_vertices[m_mesh.m_indices[k * 3 + c]];
            for (int w = 0; w < v.weightCount; ++w) {
                const CMD5Weight& weight = m_mesh.m_weights[v.firstWeight + w];
                sum += m_instance.m_world[weight.joint].TransformPoint(weight.position) * weight.bias;
            }
        }
        return sum * (1.0f / 3);
    }
    void Pose(float animationTime, const CMatrix4& root) {
        CAnimLayer layer;
        layer.anim = &m_anim;
        layer.time = animationTime;
        m_skeleton.Update(m_instance, &layer, 1, root);
    }

    CScene m_scene;
    CMD5Mesh m_mesh;
    CMD5Anim m_anim;
    CSkeleton m_skeleton;
    CSkeletonInstance m_instance;

    static std::unique_ptr<CScratchFolder> s_scratch;
    static std::string s_show;
    static CProgramRun s_run;
};

std::unique_ptr<CScratchFolder> SceneCaptureTest::s_scratch;
std::string SceneCaptureTest::s_show;
CProgramRun SceneCaptureTest::s_run;

// 0-4 s: the box where the scene puts it, its sides in the lit program's
// colours (red 255 * (0.5 + 0.5 * Fade), green range 5 / 10, blue the
// Marker's height 1.5 / 3); navy beside it.
TEST_F(SceneCaptureTest, BoxOfTheSceneWithItsLitSidesAtOneAndThreeSeconds) {
    for (float t : {1.0f, 3.0f}) {
        CCapturedFrame f = FrameAt(t);
        CMatrix4 box = m_scene.GetObjectMatrix(t, 0, false);
        float fade = m_scene.GetMasterValue(t, 0);
        int red = static_cast<int>(255 * (0.5f + 0.5f * fade) + 0.5f);
        CPixel centre = f.At(Project(t, box, CVector3(0, 0, 0)));
        EXPECT_TRUE(Near(centre, red, 128, 128)) << "t " << t << ": " << Describe(centre);
        CVector3 at = box.GetTranslation();
        CPixel beside = f.At(Project(t, CMatrix4(), CVector3(-at.x, 0, 0)));
        EXPECT_TRUE(Near(beside, 0, 0, 77)) << "t " << t << ": " << Describe(beside);
    }
}

// 4-8 s: the bar skinned on the graphics card on the turning Stage, its
// surface the cube map's +Z face (blue), over grey.
TEST_F(SceneCaptureTest, BarSkinnedOnTheGraphicsCardAtFiveAndSevenSeconds) {
    for (float t : {5.0f, 7.0f}) {
        CCapturedFrame f = FrameAt(t);
        Pose(t - 4, CMatrix4());
        CMatrix4 stage = m_scene.GetObjectMatrix(t, 2, false);
        for (int k = 0; k < 4; ++k) {
            CPixel p = f.At(Project(t, stage, PosedCentre(k)));
            EXPECT_TRUE(Near(p, 0, 0, 255)) << "t " << t << " triangle " << k << ": " << Describe(p);
        }
        CPixel corner = f.At(CPixelPos{20, 20});
        EXPECT_TRUE(Near(corner, 128, 128, 128)) << Describe(corner);
    }
}

// 8-12 s: the bar skinned on the processor, an eighth of a turn about y,
// drawn by an object in near black (0.05) over pale blue.
TEST_F(SceneCaptureTest, BarSkinnedOnTheProcessorAtNineAndElevenSeconds) {
    m_instance.m_flags |= CSkeletonInstance::FlagKeepRoot;
    for (float t : {9.0f, 11.0f}) {
        CCapturedFrame f = FrameAt(t);
        Pose(t - 8, CMatrix4::RotationY(0.125f * 6.2831855f));
        for (int k = 0; k < 4; ++k) {
            CPixel p = f.At(Project(t, CMatrix4(), PosedCentre(k)));
            EXPECT_TRUE(Near(p, 13, 13, 13)) << "t " << t << " triangle " << k << ": " << Describe(p);
        }
        CPixel corner = f.At(CPixelPos{20, 20});
        EXPECT_TRUE(Near(corner, 179, 204, 255)) << Describe(corner);
    }
}

// A second run finds every cache (model file, binary mesh, joint usage),
// converts nothing, and draws the same frames.
TEST_F(SceneCaptureTest, ASecondRunReadsTheCachesAndDrawsTheSameFrames) {
    for (const char* line : {"Material: Side (0, 0)", "MD5Load: ", "Making joint usage for bar"})
        EXPECT_NE(s_run.log.find(line), std::string::npos) << line << "\n" << LastLines(s_run.log);
    CProgramRun second = Capture("second");
    ASSERT_TRUE(second.Succeeded()) << second;
    for (const char* line : {"Material:", "MD5Load", "Making joint usage"})
        EXPECT_EQ(second.log.find(line), std::string::npos) << line << "\n" << LastLines(second.log);
    int worst = 0;
    for (float t = 0; t < 12; t += 0.25f) {
        CCapturedFrame a = FrameAt(t), b = FrameAt(t, "second");
        for (size_t i = 0; i < a.Data().size() && i < b.Data().size(); ++i)
            worst = std::max(worst, std::abs(a.Data()[i] - b.Data()[i]));
    }
    EXPECT_EQ(worst, 0);
}

} // namespace
