// effect_metaballs.cpp - "metaballs": three blobby spheres that merge into
// one another, drawn without geometry: one screen-filling quad whose corners
// carry, in world space, the view ray of each screen corner (start on the
// near plane as texture coordinate 0, direction as the normal), and a GLSL
// program (data/shaders/meta3d.glsl) that solves each pixel's ray against
// the field of the balls ("ball[0..2]" = centre and squared radius) and the
// iso level "threshold". Ball centres follow published transforms; the rays
// follow a camera effect's lens, orientation and position every frame.
// Depends on: effect base, effect values (camera numbers), demo system,
// device (programs, uniforms, state), GLEW.
#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_registry.h"
#include "effects/effect_values.h"

#include "timeline/demosystem.h"
#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/base/sys.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

#include <cmath>

namespace {

const char* const kProgramPath = "data/shaders/meta3d.glsl";
const int kBalls = 3;
const float kRadii[kBalls] = {1.5f, 1.25f, 1.1f};
const float kThreshold = 0.9f;
const float kDegreesToRadians = 0.017453292f;
const float kAspect = 1.3333334f; // the frame is always 4:3

class CEffect_MetaBalls : public CEffect {
public:
    ~CEffect_MetaBalls() override { ReleaseProgram(m_program); }

    void Init(CContainer& node) override {
        CEffect::Init(node);
        if (HaveGLContext()) {
            m_program = g_device->LoadProgram(kProgramPath);
            if (!m_program) NVorn::LogF("[METABALLS] Couldn't load '%s': the balls are not drawn\n", kProgramPath);
        }
        static const char* const kKeys[kBalls] = {"transform0", "transform1", "transform2"};
        for (int i = 0; i < kBalls; ++i) node.GetString(kKeys[i], m_balls[i].transform, "");
        node.GetString("camera", m_camera, "");
        // The camera's value paths, formed once: they are read every frame.
        const char* camera = m_camera.CStr();
        m_nearPath = NVorn::String::Formatted("%s.nearplane", camera);
        m_farPath = NVorn::String::Formatted("%s.farplane", camera);
        m_fovPath = NVorn::String::Formatted("%s.fov", camera);
        m_transformPath = NVorn::String::Formatted("%s.transform", camera);
        m_posPath = NVorn::String::Formatted("%s.pos", camera);
    }

    // Centres from the transforms (the origin when one is missing or no
    // matrix); the base values are not published.
    void Update(float, float) override {
        for (int i = 0; i < kBalls; ++i) {
            CVariant value;
            if (owner) owner->LookupValue(m_balls[i].transform, value);
            m_balls[i].centre = value.ToMatrix().GetTranslation();
            m_balls[i].radius = kRadii[i];
        }
    }

    void Render(float, float) override {
        // The lens: near and far distances and the vertical field of view, numbers
        // the camera must publish (anything else is a script error).
        float n = LookupNumber(*this, "camera", m_nearPath);
        // The far distance is checked like the others; the rays do not need it.
        LookupNumber(*this, "camera", m_farPath);
        float fov = LookupNumber(*this, "camera", m_fovPath);
        CVariant transform, position;
        owner->LookupValue(m_transformPath, transform);
        owner->LookupValue(m_posPath, position);
        if (!m_program) return;

        float t = NVorn::Tan(fov * kDegreesToRadians * 0.5f);
        float hn = t * n, wn = hn * kAspect;
        // Camera-space near corners: top-left, top-right, bottom-right, bottom-left.
        const CVector3 corners[4] = {CVector3(-wn, hn, -n), CVector3(wn, hn, -n), CVector3(wn, -hn, -n),
                                     CVector3(-wn, -hn, -n)};
        // The inverse of the camera's rotation: the transpose of its 3 x 3 part.
        CMatrix4 view = transform.ToMatrix();
        view.m[3] = view.m[7] = view.m[11] = 0;
        view.m[12] = view.m[13] = view.m[14] = 0;
        CMatrix4 rotation = view.Transposed();
        CVector3 eye = position.ToVector3();
        CVector3 start[4], direction[4];
        for (int i = 0; i < 4; ++i) {
            start[i] = rotation.TransformVector(corners[i]) + eye;
            direction[i] = (start[i] - eye).Normalized();
            // A lens that gives no rays (a field of view of 180 degrees or more,
            // non-numbers) draws nothing rather than garbage.
            if (!std::isfinite(start[i].x + start[i].y + start[i].z) || !(n > 0) || !(t > 0)) return;
        }

        g_device->ResetState();
        // The quad covers the frame whatever lies there; the program decides
        // per pixel, by alpha or by discarding, what shows.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 1, 1, 0, 0.1, 10);
        g_device->SetBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        g_device->UseProgram(m_program);
        static const char* const kUniforms[kBalls] = {"ball[0]", "ball[1]", "ball[2]"};
        for (int i = 0; i < kBalls; ++i) {
            const CBall& b = m_balls[i];
            g_device->SetUniform(4, kUniforms[i], b.centre.x, b.centre.y, b.centre.z, b.radius * b.radius);
        }
        g_device->SetUniform(1, "threshold", kThreshold);
        // y grows downward in this projection: the first corner is the top left.
        static const float kX[4] = {0, 1, 1, 0};
        static const float kY[4] = {0, 0, 1, 1};
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            glColor4f(1, 0, 0, 1);
            glNormal3f(direction[i].x, direction[i].y, direction[i].z);
            glMultiTexCoord3fARB(GL_TEXTURE0_ARB, start[i].x, start[i].y, start[i].z);
            glVertex3f(kX[i], kY[i], -1);
        }
        glEnd();
        g_device->UseProgram(nullptr);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }

private:
    struct CBall {
        CVector3 centre;
        float radius = 0;
        NVorn::String transform; // value path of a matrix
    };

    CProgram* m_program = nullptr;
    CBall m_balls[kBalls];
    NVorn::String m_camera;
    NVorn::String m_nearPath, m_farPath, m_fovPath, m_transformPath, m_posPath;
};

} // namespace

NVorn::CRegistered* NewEffect_MetaBalls() { return VORN_NEW(CEffect_MetaBalls); }
