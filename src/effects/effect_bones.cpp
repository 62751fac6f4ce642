// effect_bones.cpp - "bones": a skeleton instance posed every frame from
// its animation layers and drawn through a shadermesh with a cube map on
// unit 0. It publishes the posed instance ("skelinst", a published object),
// the transform it is drawn with ("bonestrans", a matrix value) and that
// transform's motion per frame ("velocity", a 3-vector value): a particle
// joint emitter reads all three.
// Depends on: effect base, MD5 layers, published objects, shadermesh, MD5
// skeleton, device (textures, state), GLEW.
#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_md5layers.h"
#include "effects/effect_shadermesh.h"
#include "effects/published.h"
#include "effects/effect_registry.h"
#include "effects/effect_texture.h"

#include "timeline/demosystem.h"
#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

#include <cstring>

using NVorn::String;

namespace {

class CEffect_Bones : public CEffect {
public:
    ~CEffect_Bones() override { ReleaseTexture(m_cubeMap); }

    void Init(CContainer& node) override {
        CEffect::Init(node);
        if (HaveGLContext())
            m_cubeMap = g_device->LoadCubeMap("data/testdata/posx.tga", "data/testdata/negx.tga", "data/testdata/posy.tga",
                                              "data/testdata/negy.tga", "data/testdata/posz.tga", "data/testdata/negz.tga");
        node.GetFloat("scale", m_scale, 1.0f);
        node.GetVec3("rotation", m_rotation, CVector3(0, 0, 0));
        m_rotation = m_rotation * kTurn;
        node.GetString("transform", m_transformPath, "");
        m_layers.Read(*this, node);
        String mesh, shaderMesh;
        node.GetString("mesh", mesh, "");
        node.GetString("shadermesh", shaderMesh, "");
        if (!mesh.IsEmpty()) {
            m_skeleton = FindPublished<const CSkeleton>(*this, "mesh", String::Formatted("%s.skeleton", mesh.CStr()),
                                                        KeyLine(node, "mesh"), "ANIMMODEL");
            if (m_skeleton) m_instance.Init(*m_skeleton);
        }
        m_shaderMesh =
            FindPublished<CEffect_ShaderMesh>(*this, "shadermesh", shaderMesh, KeyLine(node, "shadermesh"), "ANIMMODEL");
        SetValue("skelinst", PublishedObject(&m_instance));
        SetValue("bonestrans", CVariant(m_transform));
        SetValue("velocity", CVariant(m_velocity));
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        int layers = m_layers.Resolve(*this);
        // Without a skeleton there is nothing to pose; without a layer the
        // instance keeps its last pose.
        if (m_skeleton && layers > 0) {
            m_skeleton->Update(m_instance, m_layers.GetRecords(), layers, SkeletalRootMatrix(m_rotation, m_scale));
            m_posed = true;
        }
        m_transform = m_transformPath.IsEmpty() ? CMatrix4() : owner->LookupValue(m_transformPath).ToMatrix();
        SetValue("bonestrans", CVariant(m_transform));
        CVector3 translation = m_transform.GetTranslation();
        if (m_previous.x != 0 || m_previous.y != 0 || m_previous.z != 0) m_velocity = translation - m_previous;
        m_previous = translation;
        SetValue("velocity", CVariant(m_velocity));
        const CMD5Anim* first = m_layers.GetFirstAnimation();
        if (m_layers.GetLayerCount() > 0 && first) {
            int head = first->FindJoint("head");
            // A joint the animation lacks, or the instance does not hold,
            // leaves the head where it was.
            if (head >= 0 && head < m_instance.GetJointCount()) m_head = m_instance.m_world[head].GetTranslation();
        }
    }

    // Drawn once a pose was evaluated: before that the instance's matrices
    // are identities, which would heap every vertex at its joint's origin.
    void Render(float, float) override {
        if (!m_skeleton || !m_posed) return;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(m_transform.m);
        g_device->ResetState();
        g_device->BindTexture(0, m_cubeMap);
        if (m_shaderMesh) m_shaderMesh->Draw(m_instance);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

private:
    CTexture* m_cubeMap = nullptr;
    float m_scale = 1.0f;
    CVector3 m_rotation; // radians
    String m_transformPath;
    CAnimLayers m_layers;
    const CSkeleton* m_skeleton = nullptr;
    CEffect_ShaderMesh* m_shaderMesh = nullptr;
    CSkeletonInstance m_instance;
    CMatrix4 m_transform;
    CVector3 m_velocity;
    CVector3 m_previous; // last frame's transform translation
    CVector3 m_head;     // world position of the "head" joint
    bool m_posed = false; // the instance holds an evaluated pose
};

} // namespace

NVorn::CRegistered* NewEffect_Bones() { return VORN_NEW(CEffect_Bones); }
