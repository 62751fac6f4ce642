// view_effect.cpp - the "testview" effect and the frame projection helper.
#include "support/view_effect.h"

#include "script/container.h"
#include "timeline/effect.h"

#include <vorn/base/sys.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

namespace {

// Builds its view matrix once in Init; Render only loads it.
class CTestView : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        CVector3 eye, target, up;
        node.GetVec3("eye", eye, CVector3(0, 0, 10));
        node.GetVec3("target", target, CVector3(0, 0, 0));
        node.GetVec3("up", up, CVector3(0, 1, 0));
        // With the defaults, the eye sits at (0, 0, 10) looking at the origin with +y up.
        m_view = CMatrix4::LookAt(eye, target, up);
        // Published so tests can read the same matrix and pass it to ProjectToFrame.
        SetValue("transform", CVariant(m_view));
    }
    void Render(float, float) override {
        glMatrixMode(GL_MODELVIEW);
        // Replaces the model-view matrix outright, so effects rendered after this one start from
        // this view.
        glLoadMatrixf(m_view.m);
    }

private:
    CMatrix4 m_view;
};

} // namespace

void RegisterViewEffect() {
    static bool done = false;
    if (done) return;
    done = true;
    NVorn::Register("CTestView", "testview", VORN_CLASS_FACTORY(CTestView));
}

bool ProjectToFrame(const CMatrix4& view, const CVector3& world, float& x, float& y) {
    // h is the half-height at the near plane 0.0001, tan(pi/4) times near. Widths use 4/3, the 640
    // / 480 aspect.
    float h = NVorn::Tan(0.7853982f) * 0.0001f;
    CMatrix4 projection = CMatrix4::Frustum(0.0001f, 100.0f, h * 1.3333334f, -h * 1.3333334f, h, -h);
    CVector4 clip = (projection * view).Transform(CVector4(world.x, world.y, world.z, 1));
    // A point at or behind the eye has w <= 0.
    if (clip.w <= 0) return false;
    // Maps normalised -1..1 to pixels, so x/w = 0 gives 320. y is flipped, so +1 lands on row 0.
    x = (clip.x / clip.w * 0.5f + 0.5f) * 640.0f;
    y = (1.0f - (clip.y / clip.w * 0.5f + 0.5f)) * 480.0f;
    return true;
}
