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
#include <vorn/base/problem.h>
#include <vorn/base/sys.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

#include <algorithm>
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
            if (!m_program) NVorn::LogProblem(NVorn::ESeverity::Error, kProgramPath, 0, 0, "[METABALLS] Couldn't load '%s': the balls are not drawn\n", kProgramPath);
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
        // The lens: the near distance and the vertical field of view the camera
        // publishes (a camera's own defaults where it publishes none).
        float n = LookupNumber(*this, "camera", m_nearPath, 1.0f);
        float fov = LookupNumber(*this, "camera", m_fovPath, 90.0f);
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

        // Only pixels whose rays meet a ball's bounding sphere can show a
        // ball (the program discards the others): the quad is cut to their
        // screen rectangle, which spares the program most of the frame.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        int box[4];
        if (!ScreenBox(view, eye, n, t, viewport, box)) return;

        g_device->ResetState();
        glEnable(GL_SCISSOR_TEST);
        glScissor(box[0], box[1], box[2], box[3]);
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
        glDisable(GL_SCISSOR_TEST);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }

private:
    // The window rectangle (x, y, width, height) that holds every ball's
    // bounding sphere as the program sees it (radius squared 3 w / level),
    // with a pixel of margin; the whole viewport when a sphere reaches the
    // near plane. False when no sphere lies in front of the camera.
    bool ScreenBox(const CMatrix4& worldToCamera, const CVector3& eye, float n, float t, const GLint viewport[4], int box[4]) const {
        float level = kThreshold > 0.0001f ? kThreshold : 0.0001f;
        float tx = t * kAspect;
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        bool any = false, whole = false;
        for (int i = 0; i < kBalls && !whole; ++i) {
            const CBall& b = m_balls[i];
            float r = std::sqrt(3.0f * b.radius * b.radius / level);
            CVector3 p = worldToCamera.TransformVector(b.centre - eye); // camera space, looking down -z
            float depth = -p.z;
            if (depth + r < 0) continue; // wholly behind the eye: its rays all miss
            any = true;
            if (depth - r <= n || !std::isfinite(depth + p.x + p.y + r)) {
                whole = true;
                break;
            }
            // x / depth over the sphere's bounding cube: a conservative box.
            float dn = depth - r, df = depth + r;
            float xl = p.x - r, xh = p.x + r, yl = p.y - r, yh = p.y + r;
            x0 = std::min(x0, std::min(xl / dn, xl / df) / tx);
            x1 = std::max(x1, std::max(xh / dn, xh / df) / tx);
            y0 = std::min(y0, std::min(yl / dn, yl / df) / t);
            y1 = std::max(y1, std::max(yh / dn, yh / df) / t);
        }
        if (!any) return false;
        if (whole) {
            box[0] = viewport[0];
            box[1] = viewport[1];
            box[2] = viewport[2];
            box[3] = viewport[3];
            return true;
        }
        // From -1..1 across the view to window pixels, one pixel of margin.
        auto toPixel = [](float ndc, int origin, int size) {
            float v = origin + (ndc * 0.5f + 0.5f) * static_cast<float>(size);
            float lo = static_cast<float>(origin), hi = static_cast<float>(origin + size);
            return static_cast<int>(std::max(lo, std::min(hi, v)));
        };
        int left = toPixel(x0, viewport[0], viewport[2]) - 1;
        int right = toPixel(x1, viewport[0], viewport[2]) + 2;
        int bottom = toPixel(y0, viewport[1], viewport[3]) - 1;
        int top = toPixel(y1, viewport[1], viewport[3]) + 2;
        left = std::max(left, static_cast<int>(viewport[0]));
        bottom = std::max(bottom, static_cast<int>(viewport[1]));
        right = std::min(right, static_cast<int>(viewport[0] + viewport[2]));
        top = std::min(top, static_cast<int>(viewport[1] + viewport[3]));
        if (right <= left || top <= bottom) return false;
        box[0] = left;
        box[1] = bottom;
        box[2] = right - left;
        box[3] = top - bottom;
        return true;
    }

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
