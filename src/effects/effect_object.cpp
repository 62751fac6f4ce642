// effect_object.cpp - "object": draws a published model (a static "model" or
// the skinned mesh of an "animmodel") with a published transform, each mesh
// with its material: colour, blending, depth writes, texture on unit 0 and
// GLSL program, whose "light" uniform gets the light's position and range and
// "intensity" a published number.
// Depends on: effect base, demo system (value look-ups), published objects,
// effect values, model, device (state, textures, programs), GLEW.
#include "timeline/effect.h"
#include "effects/published.h"
#include "effects/effect_registry.h"
#include "effects/effect_values.h"

#include "timeline/demosystem.h"
#include "formats/model.h"
#include "effects/model_draw.h"
#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>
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
        m_model.Set("model", model, KeyLine(node, "model"), "OBJECT");
        CheckReferences();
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
        CModel* model = m_model.Find<CModel>(*this);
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
        // One reference pair per mesh, so that a bad one is reported once.
        if (m_meshRefs.Count() < model->GetMeshCount() * 2) m_meshRefs.SetCount(model->GetMeshCount() * 2);
        for (int i = 0; i < model->GetMeshCount(); ++i) DrawMesh(*model->GetMesh(i), light, intensity, &m_meshRefs[i * 2]);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        g_device->UseProgram(nullptr);
        // The winding is no part of the state reset: give later effects the
        // default back.
        glFrontFace(GL_CCW);
    }

private:
    // The model and its meshes' texture and shader references are resolved
    // while drawing; one of the wrong kind is reported already here, so that
    // a check of the script sees it.
    void CheckReferences() {
        m_model.CheckKind<CModel>(*this);
        CModel* model = m_model.Peek<CModel>(*this);
        if (!model) return;
        m_meshRefs.SetCount(model->GetMeshCount() * 2);
        for (int i = 0; i < model->GetMeshCount(); ++i) {
            const CMesh& mesh = *model->GetMesh(i);
            m_meshRefs[i * 2].Set("texture", mesh.m_texture, 0, "OBJECT");
            m_meshRefs[i * 2 + 1].Set("shader", mesh.m_shader, 0, "OBJECT");
            m_meshRefs[i * 2].CheckKind<CTexture>(*this);
            m_meshRefs[i * 2 + 1].CheckKind<CProgram>(*this);
        }
    }

    // A texture or shader reference that does not resolve is skipped (and
    // logged once); the mesh is drawn without it.
    // refs[0] and refs[1]: the mesh's texture and shader references, set
    // again whenever the material's paths change (another model published
    // under the name).
    void DrawMesh(const CMesh& mesh, const CVector3& light, float intensity, CPublishedRef* refs) {
        g_device->ResetArrays();
        g_device->BindTexture(0, nullptr);
        if (refs[0].GetPath() != mesh.m_texture) refs[0].Set("texture", mesh.m_texture, 0, "OBJECT");
        if (refs[1].GetPath() != mesh.m_shader) refs[1].Set("shader", mesh.m_shader, 0, "OBJECT");
        if (CTexture* texture = refs[0].Find<CTexture>(*this)) g_device->BindTexture(0, texture);
        CProgram* program = refs[1].Find<CProgram>(*this);
        g_device->UseProgram(program);
        if (program) {
            g_device->SetUniform(4, "light", light.x, light.y, light.z, m_lightRange);
            g_device->SetUniform(1, "intensity", intensity);
        }
        ::DrawMesh(mesh);
    }

    String m_transformPath;
    CPublishedRef m_model;
    String m_lightPath;
    String m_intensityPath;
    float m_lightRange = 5.0f;
    CMatrix4 m_transform;
    NVorn::CDynamicArray<CPublishedRef> m_meshRefs;
};

} // namespace

NVorn::CRegistered* NewEffect_Object() { return VORN_NEW(CEffect_Object); }
