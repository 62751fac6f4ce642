// effect_animmodel.cpp - "animmodel": skins an MD5 mesh on the processor
// every frame into a drawable mesh ("default", near black), published as a
// model under the empty value name for "object" effects to draw, and draws
// the vertex normals as short lines (black at the vertex, red at the tip).
// The pose is the layers' animations evaluated on the mesh's skeleton under
// a root matrix of rotation (in turns) and scale.
// Depends on: effect base, MD5 layers and skinning helpers, published
// objects, model, MD5 mesh and skeleton, device (state), GLEW.
#include "timeline/effect.h"
#include "effects/effect_md5layers.h"
#include "effects/published.h"
#include "effects/effect_registry.h"

#include "timeline/demosystem.h"
#include "formats/model.h"
#include "gfx/ogldevice.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

using NVorn::String;

namespace {

class CEffect_AnimModel : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("mesh", m_meshName, "");
        node.GetFloat("scale", m_scale, 1.0f);
        node.GetVec3("rotation", m_rotation, CVector3(0, 0, 0));
        m_rotation = m_rotation * kTurn;
        m_layers.Read(*this, node);
        Prepare(KeyLine(node, "mesh"));
        SetValue("", PublishedObject(&m_model));
    }

    void Update(float t, float a) override {
        CEffect::Update(t, a);
        // Prepared at Init or never: effects found later would not match the
        // arrays sized then.
        if (!m_mesh || !m_skeleton) return;
        int layers = m_layers.Resolve(*this);
        // Without a layer nothing is evaluated: the mesh keeps its last pose
        // (the bind pose at first) rather than being skinned by matrices
        // that were never computed.
        if (layers == 0) return;
        m_skeleton->Update(m_instance, m_layers.GetRecords(), layers, SkeletalRootMatrix(m_rotation, m_scale));
        if (m_instance.GetJointCount() != m_skeleton->GetJointCount()) return;
        Skin();
    }

    void Render(float, float) override {
        g_device->ResetState();
        CMesh* mesh = m_drawable;
        if (!mesh) return;
        glBegin(GL_LINES);
        for (int v = 0; v < mesh->m_positions.Count(); ++v) {
            const CVector3& p = mesh->m_positions[v];
            CVector3 tip = p + mesh->m_normals[v] * 0.75f;
            glColor4f(0, 0, 0, 1);
            glVertex3f(p.x, p.y, p.z);
            glColor4f(1, 0, 0, 1);
            glVertex3f(tip.x, tip.y, tip.z);
        }
        glEnd();
    }

private:
    // line: the script line of the "mesh" key. The skeleton is looked for
    // only beside a mesh found, so that a bad name is reported once.
    void Prepare(int line) {
        if (m_meshName.IsEmpty()) return;
        String meshPath = String::Formatted("%s.md5mesh", m_meshName.CStr());
        String skeletonPath = String::Formatted("%s.skeleton", m_meshName.CStr());
        m_mesh = FindPublished<const CMD5Mesh>(*this, "mesh", meshPath, line, "ANIMMODEL");
        if (m_mesh) m_skeleton = FindPublished<const CSkeleton>(*this, "mesh", skeletonPath, line, "ANIMMODEL");
        if (!m_mesh || !m_skeleton) {
            m_mesh = nullptr;
            m_skeleton = nullptr;
            return;
        }
        m_instance.Init(*m_skeleton);
        m_instance.m_flags |= CSkeletonInstance::FlagKeepRoot;
        CMesh* mesh = VORN_NEW(CMesh);
        mesh->m_name = "default";
        mesh->m_color = CVector4(0.05f, 0.05f, 0.05f, 1.0f);
        mesh->m_indices = m_mesh->m_indices;
        ComputeBindPose(*m_mesh, mesh->m_positions);
        ComputeVertexNormals(mesh->m_positions, mesh->m_indices, m_bindNormals);
        mesh->m_normals = m_bindNormals;
        mesh->m_texCoords.SetCount(m_mesh->m_vertices.Count());
        for (int v = 0; v < m_mesh->m_vertices.Count(); ++v) mesh->m_texCoords[v] = m_mesh->m_vertices[v].uv;
        m_model.AddMesh(mesh);
        m_drawable = mesh;
    }

    // Position: the sum over a vertex's weights of bias * (world * weight
    // position); normal: the sum of bias * (skinning rotation * bind-pose
    // normal). The skinning matrix is the instance's: world times the
    // conjugate of the joint's bind orientation. Its translation is left out
    // of the normals (it would move a direction).
    void Skin() {
        const CMD5Mesh& mesh = *m_mesh;
        CMesh& out = *m_drawable;
        int joints = m_instance.GetJointCount();
        for (int v = 0; v < mesh.m_vertices.Count(); ++v) {
            const CMD5Vertex& vertex = mesh.m_vertices[v];
            CVector3 position(0, 0, 0), normal(0, 0, 0);
            for (int k = 0; k < vertex.weightCount; ++k) {
                int w = vertex.firstWeight + k;
                if (w < 0 || w >= mesh.m_weights.Count()) break;
                const CMD5Weight& weight = mesh.m_weights[w];
                if (weight.joint < 0 || weight.joint >= joints) continue;
                position += m_instance.m_world[weight.joint].TransformPoint(weight.position) * weight.bias;
                normal += m_instance.m_skin[weight.joint].TransformVector(m_bindNormals[v]) * weight.bias;
            }
            out.m_positions[v] = position;
            out.m_normals[v] = normal;
            out.m_texCoords[v] = vertex.uv;
        }
    }

    String m_meshName;
    float m_scale = 1.0f;
    CVector3 m_rotation; // radians
    CAnimLayers m_layers;
    const CMD5Mesh* m_mesh = nullptr;
    const CSkeleton* m_skeleton = nullptr;
    CSkeletonInstance m_instance;
    NVorn::CDynamicArray<CVector3> m_bindNormals;
    CModel m_model;
    CMesh* m_drawable = nullptr; // owned by m_model
};

} // namespace

NVorn::CRegistered* NewEffect_AnimModel() { return VORN_NEW(CEffect_AnimModel); }
