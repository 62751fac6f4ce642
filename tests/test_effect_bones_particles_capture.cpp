// test_effect_bones_particles_capture.cpp - a "bones" effect driving a
// particle "jointemitter", run by the real player: the bar of the scene test
// show walks on the scene's turning Stage, skinned on the graphics card, and
// red particles burst from its "head" joint. In captured frames the
// particles sit where the skeleton, evaluated here directly, puts that joint
// under the same transform the bar is drawn with; nothing lights the
// skeleton's origin, where particles without a placed joint would pile up.
#include "test_effect_scene_fixture.h"

#include "formats/lwscene.h"
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"

#include <vorn/func/filestream.h>

#include "support/captured_frame.h"
#include "support/player_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

using namespace PlayerRun;

namespace {

const int kFps = 4;

// Particles live 0.35 s and are drawn after one 0.25 s step: each frame
// shows only the burst of that frame (25 particles, each with alpha 0.1,
// added up to full red), all at the joint (no position jitter). A burst is
// a square larger than the bar around the joint: the bar lies in the
// burst's plane and hides what overlaps it, so the red shows around it.
const char* const kScript = R"(palette {
  black (0 0 0 1)
  red (1 0 0 1)
}
shader {
  name skin
  shaderfile "shaders/skin.glsl"
}
md5mesh {
  name bar
  meshfile "md5/bar.md5mesh"
}
md5anim {
  name walk
  animationfile "md5/bar.md5anim"
}
shadermesh {
  name barshader
  mesh bar
  shader "skin"
}
scene {
  name orbit
  file "scenes/orbit.lws"
}
group {
  name g
  starttime 0
  endtime 8
  clear {
    color black
  }
  camera {
    transform "orbit.camera"
  }
  bones {
    name rig
    mesh bar
    shadermesh "barshader"
    transform "orbit.Stage"
    layer0 "walk" "g.localtime" 1
  }
  particles {
    maxparticles 100
    particlespersec 100
    size 1.5
    transform "orbit.camera.transform"
    extratransform "rig.bonestrans"
    jointemitter {
      joint head
      bones rig
      animseq walk
      lifetime 0.35
      lifetimemodifier 0
      color red
    }
  }
}
)";

class BonesParticlesCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_scratch.reset(new CScratchFolder("bones_particles"));
        s_show = CopyTestShow(*s_scratch, "scene");
        if (s_show.empty()) return;
        std::ofstream(s_show + "/data/script.txt", std::ios::binary) << kScript;
        CCapture capture;
        capture.show = s_show;
        capture.frames = *s_scratch / "frames";
        capture.fps = kFps;
        capture.to = 8;
        s_run = RunCapture(capture);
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

    static CCapturedFrame FrameAt(float seconds) {
        std::string path = FramePath(*s_scratch / "frames", PlayerRun::FrameAt(seconds, kFps));
        CCapturedFrame frame;
        EXPECT_TRUE(frame.Load(path)) << path;
        return frame;
    }
    CPixelPos Project(float t, const CMatrix4& model, const CVector3& p) {
        return ProjectToPixel(CameraProjection(), m_scene.GetCameraMatrix(t, "Camera") * model, p);
    }
    // Poses the skeleton as the bones effect does at show time t (its layer
    // runs on the group's local time, which is the show time here).
    void Pose(float t) {
        CAnimLayer layer;
        layer.anim = &m_anim;
        layer.time = t;
        m_skeleton.Update(m_instance, &layer, 1, CMatrix4());
    }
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

    CScene m_scene;
    CMD5Mesh m_mesh;
    CMD5Anim m_anim;
    CSkeleton m_skeleton;
    CSkeletonInstance m_instance;

    static std::unique_ptr<CScratchFolder> s_scratch;
    static std::string s_show;
    static CProgramRun s_run;
};

std::unique_ptr<CScratchFolder> BonesParticlesCaptureTest::s_scratch;
std::string BonesParticlesCaptureTest::s_show;
CProgramRun BonesParticlesCaptureTest::s_run;

TEST_F(BonesParticlesCaptureTest, ParticlesBurstFromTheHeadJointOfTheWalkingBar) {
    int head = m_anim.FindJoint("head");
    ASSERT_GE(head, 0);
    for (float t : {1.0f, 3.0f, 5.0f, 7.0f}) {
        SCOPED_TRACE(t);
        CCapturedFrame f = FrameAt(t);
        Pose(t);
        CMatrix4 stage = m_scene.GetObjectMatrix(t, 2, false);
        CPixelPos joint = Project(t, stage, m_instance.m_world[head].GetTranslation());
        CPixelPos origin = Project(t, stage, CVector3(0, 0, 0));
        // The burst: every red pixel (over black or over the blue bar).
        int red = 0, x0 = f.Width(), y0 = f.Height(), x1 = -1, y1 = -1;
        for (int y = 0; y < f.Height(); ++y)
            for (int x = 0; x < f.Width(); ++x) {
                if (f.At(x, y).r <= 128) continue;
                ++red;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        ASSERT_GE(red, 100) << "no burst in the frame";
        // A square around the joint, drawn with the bar's own transform.
        EXPECT_NEAR((x0 + x1) * 0.5, joint.x, 4) << "burst x " << x0 << ".." << x1;
        EXPECT_NEAR((y0 + y1) * 0.5, joint.y, 4) << "burst y " << y0 << ".." << y1;
        EXPECT_NEAR(x1 - x0, y1 - y0, 4);
        EXPECT_GT(x1 - x0, 30);
        // Nothing at the skeleton's origin, where particles without a placed
        // joint would pile up.
        int half = (x1 - x0) / 2 + 5;
        ASSERT_GT(std::max(std::abs(origin.x - joint.x), std::abs(origin.y - joint.y)), half)
            << "the origin must lie outside the burst for the test to tell them apart";
        EXPECT_LT(f.At(origin).r, 50) << "particles at the skeleton's origin: " << Describe(f.At(origin));
        // The bar is drawn with the same transform: the centre of each of
        // its triangles shows the cube map's blue, under red where the burst
        // lies in front of it.
        for (int k = 0; k < 4; ++k) {
            CPixel p = f.At(Project(t, stage, PosedCentre(k)));
            EXPECT_TRUE(p.b >= 250 && p.g <= 5) << "triangle " << k << ": " << Describe(p);
        }
    }
}

TEST_F(BonesParticlesCaptureTest, PlayerCheckOfThePairIsClean) {
    CProgramRun check = RunCheck(s_show);
    EXPECT_TRUE(check.Succeeded()) << check;
}

} // namespace
