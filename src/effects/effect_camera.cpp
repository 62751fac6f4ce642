// effect_camera.cpp - "camera" films through a transform another effect
// publishes: it loads a perspective projection of its own and uses the
// transform directly as the view matrix, for the effects rendered after it.
// Depends on: effect base, demo system (value look-ups), maths, GL.
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "timeline/effect.h"

#include <vorn/base/sys.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

namespace {

class CEffect_Camera : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("transform", source, "");
        // Looked up every frame: the paths are built once.
        m_transformPath = NVorn::String::Formatted("%s.transform", source.CStr());
        m_posPath = NVorn::String::Formatted("%s.pos", source.CStr());
        node.GetFloat("nearplane", nearPlane, 1.0f);
        node.GetFloat("farplane", farPlane, 100.0f);
        node.GetFloat("fov", fov, 90.0f);
        // Slots for what Update publishes: its first call adds no entries.
        for (const char* value : {"nearplane", "farplane", "fov", "transform", "pos"}) ReserveValue(value);
    }

    // Publishes the lens and the source's transform and position; the base
    // values are not published.
    void Update(float, float) override {
        SetValue("nearplane", CVariant(nearPlane));
        SetValue("farplane", CVariant(farPlane));
        SetValue("fov", CVariant(fov));
        CVariant transform, position;
        if (owner) {
            owner->LookupValue(m_transformPath, transform);
            owner->LookupValue(m_posPath, position);
        }
        SetValue("transform", CVariant(transform.ToMatrix()));
        SetValue("pos", CVariant(position.ToVector3()));
    }

    // Only when the source publishes a transform: projection and view.
    void Render(float, float) override {
        CVariant transform;
        if (!owner || !owner->LookupValue(m_transformPath, transform)) return;
        float h = NVorn::Tan(fov * 0.5f * 0.017453292f) * nearPlane;
        float w = h * 1.3333334f;
        CMatrix4 projection = CMatrix4::Frustum(nearPlane, farPlane, w, -w, h, -h);
        CMatrix4 view = transform.ToMatrix();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glLoadMatrixf(projection.m);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMultMatrixf(view.m);
    }

    NVorn::String source;
    NVorn::String m_transformPath, m_posPath;
    float nearPlane = 1.0f;
    float farPlane = 100.0f;
    float fov = 90.0f; // vertical, degrees
};

} // namespace

NVorn::CRegistered* NewEffect_Camera() { return VORN_NEW(CEffect_Camera); }
