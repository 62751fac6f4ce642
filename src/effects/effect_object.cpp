// effect_object.cpp - "object": draws a published model (a static "model" or
// the skinned mesh of an "animmodel") with a published transform, each mesh
// with its material: colour, blending, depth writes, texture on unit 0 and
// GLSL program, whose "light" uniform gets the light's position and range and
// "intensity" a published number.
// Depends on: effect base, demo system (value look-ups), object references,
// effect values, model, device (state, textures, programs), GLEW.
#include "timeline/effect.h"
#include "effects/effect_object_refs.h"
#include "effects/effect_registry.h"
#include "effects/effect_values.h"

#include "timeline/demosystem.h"
#include "formats/model.h"
#include "effects/model_draw.h"
#include "gfx/ogldevice.h"

#include <vorn/func/classregistry.h>

#include <GL/glew.h>

using NVorn::String;

namespace {

class CEffect_Object : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("transform", m_transformPath, "");
        String model;
        node.GetString("model", model, "");
        m_model.Set("model", model, kPublishedModel);
        node.GetString("light", m_lightPath, "");
        // Without a light the path would name the first unnamed effect.
        if (!m_lightPath.IsEmpty()) m_lightPath.Append(".lightpos");
        node.GetString("lightintensity", m_intensityPath, "");
        node.GetFloat("lightrange", m_lightRange, 5.0f);
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        m_transform = CMatrix4();
        if (!m_transformPath.IsEmpty()) m_transform = owner->LookupValue(m_transformPath).ToMatrix();
    }

    void Render(float, float) override {
        g_device->ResetState();
        CModel* model = static_cast<CModel*>(m_model.Resolve(*this, "OBJECT"));
        if (!model) return;
        // Read before any state changes: a path that holds no number raises.
        float intensity = m_intensityPath.IsEmpty() ? 0.0f : LookupNumber(*this, "lightintensity", m_intensityPath);
        CVector3 light(0, 0, 0);
        if (!m_lightPath.IsEmpty()) light = owner->LookupValue(m_lightPath).ToVector3();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(m_transform.m);
        glEnable(GL_DEPTH_TEST);
        // LightWave's front faces wind clockwise.
        glFrontFace(GL_CW);
        // One warning flag per mesh reference, so that a bad one is logged once.
        if (m_warned.Count() < model->GetMeshCount() * 2) m_warned.SetCount(model->GetMeshCount() * 2, false);
        for (int i = 0; i < model->GetMeshCount(); ++i) DrawMesh(*model->GetMesh(i), light, intensity, &m_warned[i * 2]);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        g_device->UseProgram(nullptr);
        // The winding is no part of the state reset: give later effects the
        // default back.
        glFrontFace(GL_CCW);
    }

private:
    // A texture or shader reference that does not resolve is skipped (and
    // logged once); the mesh is drawn without it.
    void DrawMesh(const CMesh& mesh, const CVector3& light, float intensity, bool* warned) {
        g_device->ResetArrays();
        g_device->BindTexture(0, nullptr);
        void* texture = ResolvePublished(*this, "texture", mesh.m_texture, kPublishedTexture, "OBJECT", warned[0]);
        if (texture) g_device->BindTexture(0, static_cast<CTexture*>(texture));
        CProgram* program = static_cast<CProgram*>(
            ResolvePublished(*this, "shader", mesh.m_shader, kPublishedProgram, "OBJECT", warned[1]));
        g_device->UseProgram(program);
        if (program) {
            g_device->SetUniform(4, "light", light.x, light.y, light.z, m_lightRange);
            g_device->SetUniform(1, "intensity", intensity);
        }
        ::DrawMesh(mesh);
    }

    String m_transformPath;
    CObjectRef m_model;
    String m_lightPath;
    String m_intensityPath;
    float m_lightRange = 5.0f;
    CMatrix4 m_transform;
    NVorn::CDynamicArray<bool> m_warned;
};

} // namespace

void RegisterEffect_object() { NVorn::Register("CEffect_Object", "object", VORN_CLASS_FACTORY(CEffect_Object)); }
