// test_effect_scene_fixture.h - the fixture of the scene and skeletal effect
// tests: a fresh copy of tests/shows/scene for every test (the effects write
// caches next to their sources: model files, binary meshes, joint-usage
// files), with tests/data reachable from it by the same relative paths as
// from the original folder; small file helpers; the projection of points to
// frame pixels; and "testmatrix", a test effect that publishes a matrix.
#pragma once

#include "support/effect_show.h"

#include <vorn/func/classregistry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Publishes "transform": a translation by "offset" after "turn" turns about
// y, fixed at Init (tests change it with SetValue).
class CTestMatrix : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        CVector3 offset;
        float turn = 0;
        node.GetVec3("offset", offset, CVector3());
        node.GetFloat("turn", turn, 0);
        SetValue("transform", CVariant(CMatrix4::Translation(offset.x, offset.y, offset.z) *
                                       CMatrix4::RotationY(turn * 6.2831855f)));
    }
    void Update(float, float) override {}
};

// A copy of the scene show in a fresh temporary folder: <tmp>/tests/shows/scene,
// with <tmp>/tests/data linking to the repository's test data.
inline std::string MakeSceneShowCopy(std::string& root) {
    char pattern[] = "/tmp/tidewater_scene_XXXXXX";
    if (!mkdtemp(pattern)) return "/nonexistent";
    root = pattern;
    std::string show = root + "/tests/shows/scene";
    std::string command = "mkdir -p '" + root + "/tests/shows' && cp -r '" TEST_SOURCE_DIR "/tests/shows/scene' '" + show +
                          "' && find '" + show + "' -name '*.bin' -delete && ln -s '" TEST_SOURCE_DIR "/tests/data' '" +
                          root + "/tests/data'";
    if (system(command.c_str()) != 0) return "/nonexistent";
    return show;
}

class CSceneShowTest : public CEffectShowTest {
protected:
    CSceneShowTest() : CEffectShowTest(MakeSceneShowCopy(s_lastRoot).c_str()), m_root(s_lastRoot) {
        static bool registered = false;
        if (!registered) {
            registered = true;
            RegisterEffectsForTests();
            NVorn::Register("CTestMatrix", "testmatrix", VORN_CLASS_FACTORY(CTestMatrix));
        }
    }
    ~CSceneShowTest() override {
        std::string command = "rm -rf '" + m_root + "'";
        if (!m_root.empty() && system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", m_root.c_str());
    }

    // Paths are relative to the show folder (the working directory in a test).
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool Exists(const std::string& path) {
        struct stat s;
        return stat(path.c_str(), &s) == 0;
    }

    CVariant Value(const char* path) { return demo->LookupValue(path); }

    static void ExpectMatrixNear(const CMatrix4& got, const CMatrix4& want, float tolerance, const std::string& what) {
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.m[i], tolerance) << what << " element " << i;
    }

    std::string m_root;

private:
    static std::string s_lastRoot;
};

inline std::string CSceneShowTest::s_lastRoot;

// The projection of the camera effect with its defaults (near 1, far 100,
// 90 degrees) and of the test fixture's frame (near 0.0001).
inline CMatrix4 CameraProjection(float nearPlane = 1.0f, float fovDegrees = 90.0f) {
    float h = std::tan(fovDegrees * 0.5f * 0.017453292f) * nearPlane;
    float w = h * 1.3333334f;
    return CMatrix4::Frustum(nearPlane, 100.0f, w, -w, h, -h);
}

// The frame pixel (x right, y down from the top row) a point lands on.
struct CPixelPos {
    int x, y;
};
inline CPixelPos ProjectToPixel(const CMatrix4& projection, const CMatrix4& modelView, const CVector3& p) {
    CVector4 clip = (projection * modelView).Transform(CVector4(p.x, p.y, p.z, 1));
    float nx = clip.x / clip.w, ny = clip.y / clip.w;
    return CPixelPos{static_cast<int>(std::floor((nx + 1) * 0.5f * 640)), static_cast<int>(std::floor((1 - ny) * 0.5f * 480))};
}
