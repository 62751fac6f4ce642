// test_effect_scene_capture.cpp - the scene test show run by the real
// programs: captured by the player, the box of the scene, the bar skinned on
// the graphics card and the bar skinned on the processor are each where the
// scene and the skeleton, evaluated here directly, put them at the times the
// show's script gives; a second run reads every cache and gives the same
// frames; the player's check finds nothing; vorntool builds the tree
// without a display.
#include "test_effect_scene_fixture.h"

#include "formats/lwscene.h"
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"

#include <vorn/func/filestream.h>
#include <vorn/func/image.h>

#include "support/captured_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kFps = 4;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SceneCaptureTest : public ::testing::Test {
protected:
    // Captures the show (windowed, 0 to 12 s) into folder; returns the
    // player's status and its log.
    static int Capture(const std::string& folder, std::string& logText) {
        std::string command = "cd '" + s_show + "' && '" TIDEWATER_BIN "' -windowed -capture '" + folder + "' -fps " +
                              std::to_string(kFps) + " -to 12 -log '" + folder + ".log' > /dev/null 2>&1";
        int status = system(command.c_str());
        logText = ReadText(folder + ".log");
        return status;
    }
    static void SetUpTestSuite() {
        s_show = MakeSceneShowCopy(s_root);
        s_status = Capture(s_root + "/first", s_log);
    }
    static void TearDownTestSuite() {
        std::string command = "rm -rf '" + s_root + "'";
        if (!s_root.empty() && system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", s_root.c_str());
    }
    void SetUp() override {
        ASSERT_EQ(s_status, 0) << "the player failed; its log:\n" << s_log;
        NVorn::CFileReader reader((s_show + "/data/scenes/orbit.lws").c_str());
        ASSERT_TRUE(m_scene.Load(reader));
        ASSERT_TRUE(LoadMD5Mesh((s_show + "/data/md5/bar.md5mesh").c_str(), m_mesh));
        ASSERT_TRUE(LoadMD5Anim((s_show + "/data/md5/bar.md5anim").c_str(), m_anim));
        m_skeleton.Build(m_mesh);
        m_instance.Init(m_skeleton);
    }

    static CCapturedFrame FrameAt(float seconds, const char* run = "first") {
        char name[64];
        snprintf(name, sizeof name, "/%s/frame_%06d.tga", run, static_cast<int>(seconds * kFps + 0.5f));
        CCapturedFrame frame;
        EXPECT_TRUE(frame.Load(s_root + name)) << name;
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

    static std::string s_root;
    static std::string s_show;
    static std::string s_log;
    static int s_status;
};

std::string SceneCaptureTest::s_root;
std::string SceneCaptureTest::s_show;
std::string SceneCaptureTest::s_log;
int SceneCaptureTest::s_status = -1;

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
        EXPECT_NE(s_log.find(line), std::string::npos) << line << "\n" << s_log;
    std::string log;
    ASSERT_EQ(Capture(s_root + "/second", log), 0) << log;
    for (const char* line : {"Material:", "MD5Load", "Making joint usage"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    int worst = 0;
    for (float t = 0; t < 12; t += 0.25f) {
        CCapturedFrame a = FrameAt(t), b = FrameAt(t, "second");
        for (size_t i = 0; i < a.Data().size() && i < b.Data().size(); ++i)
            worst = std::max(worst, std::abs(a.Data()[i] - b.Data()[i]));
    }
    EXPECT_EQ(worst, 0);
}

TEST_F(SceneCaptureTest, PlayerCheckOfTheShowIsClean) {
    std::string command = "cd '" + s_show + "' && '" TIDEWATER_BIN "' -windowed -check > '" + s_root + "/check.log' 2>&1";
    int status = system(command.c_str());
    EXPECT_EQ(status, 0) << ReadText(s_root + "/check.log");
}

TEST_F(SceneCaptureTest, ToolBuildsTheTreeWithoutADisplay) {
    std::string command = "cd '" + s_show + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" VORNTOOL_BIN
                          "' timeline data/script.txt > '" + s_root + "/timeline.txt' 2> /dev/null";
    int status = system(command.c_str());
    std::string text = ReadText(s_root + "/timeline.txt");
    EXPECT_EQ(status, 0) << text;
    for (const char* line : {"model \"box\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
                             "md5mesh \"bar\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
                             "md5anim \"walk\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
                             "shadermesh \"barshader\" prio 100 start -1.000 end -1.000 duration 0.000 show never passive yes",
                             "scene \"orbit\" prio 100 start 0.000 end end", "animmodel \"skinned\"", "bones \"\"",
                             "object \"\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
