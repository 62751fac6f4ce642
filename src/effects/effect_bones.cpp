// effect_bones.cpp - "shadermesh" and "bones": an MD5 mesh skinned on the
// graphics card. The shadermesh (passive) splits the mesh into joint-usage
// groups of at most 8 joints (cached in "data/robot/<mesh>_Usage.bin"),
// rewrites each vertex's first four weights to the slots of their joints and
// keeps them in weight streams and one interleaved vertex buffer with the
// bind-pose normals; it publishes itself. "bones" evaluates its layers on the
// mesh's skeleton every frame, publishes the instance ("skelinst"), the
// transform it is drawn with ("bonestrans") and that transform's motion
// ("velocity"), and draws the shadermesh with a cube map on unit 0.
//
// Interleaved vertex (96 bytes): PosWeight0..3 (joint-space position and
// bias; zeros for a missing weight), Joints (slot of each weight, 0 when
// missing), Normal (x, y, z, 0).
// Depends on: effect base, MD5 layers and skinning helpers, object
// references, joint usage, MD5 mesh and skeleton, device (programs, vertex
// buffers, textures, state), GLEW, log.
#include "effects/effect_bones.h"

#include "timeline/effect.h"
#include "effects/effect_gl.h"
#include "effects/effect_md5layers.h"
#include "effects/effect_object_refs.h"
#include "effects/effect_registry.h"
#include "effects/effect_texture.h"

#include "timeline/demosystem.h"
#include "formats/md5meshusage.h"
#include "effects/md5meshusage_draw.h"
#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

#include <cstring>

using NVorn::String;

namespace {

int g_arrayPath = -1;

// Joints a group may use: the matrix arrays of the skinning program.
const int kJointsPerGroup = 8;
const int kWeightStreams = 4;

struct CSkinVertex {
    float posWeight[kWeightStreams][4];
    float joints[kWeightStreams];
    float normal[4];
};
static_assert(sizeof(CSkinVertex) == 96, "the program reads 96-byte vertices");

class CEffect_ShaderMesh : public CEffect {
public:
    ~CEffect_ShaderMesh() override {
        g_device->DestroyVertexBuffer(m_buffer);
    }

    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("mesh", m_meshName, "");
        String shader;
        node.GetString("shader", shader, "");
        bool warned = false;
        String meshPath = String::Formatted("%s.md5mesh", m_meshName.CStr());
        if (!m_meshName.IsEmpty())
            m_mesh = static_cast<const CMD5Mesh*>(ResolvePublished(*this, "mesh", meshPath, kPublishedMD5Mesh, "ANIMMODEL", warned));
        warned = false;
        m_program = static_cast<CProgram*>(ResolvePublished(*this, "shader", shader, kPublishedProgram, "ANIMMODEL", warned));
        if (m_mesh && m_program && HaveGLContext()) Prepare();
        SetValue("", CVariant(static_cast<void*>(this)));
        MakePassive(*this);
    }

    // Draws the mesh posed by instance with the program current; the caller
    // set the matrices and textures.
    void Draw(const CSkeletonInstance& instance) {
        if (!m_ready) return;
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        g_device->UseProgram(m_program);
        bool clientArrays = g_arrayPath == 1;
        if (g_arrayPath < 0) {
            const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
            clientArrays = vendor && !strncmp(vendor, "ATI", 3);
        }
        if (clientArrays) BindClientArrays();
        else BindVertexBuffer();
        DrawJointUsage(m_usage, instance);
        g_device->ResetArrays();
    }

private:
    void Prepare() {
        const CMD5Mesh& mesh = *m_mesh;
        String usagePath = String::Formatted("data/robot/%s_Usage.bin", m_meshName.CStr());
        // The cache is keyed by name only: one that does not fit the mesh is rebuilt.
        if (!m_usage.Load(usagePath) || m_usage.GetIndexCount() != mesh.m_indices.Count() || !m_usage.Matches(mesh)) {
            NVorn::LogF("Making joint usage for %s\n", m_meshName.CStr());
            m_usage.Build(mesh, kJointsPerGroup);
            m_usage.Save(usagePath);
        }
        GLhandleARB handle = m_program->handle;
        for (int d = 0; d < kWeightStreams; ++d) {
            m_posWeightLocation[d] = glGetAttribLocationARB(handle, String::Formatted("PosWeight%d", d));
            m_jointLocation[d] = glGetAttribLocationARB(handle, String::Formatted("Joint%d", d));
        }
        FillWeightStreams();
        NVorn::CDynamicArray<CVector3> positions, normals;
        ComputeBindPose(mesh, positions);
        ComputeVertexNormals(positions, mesh.m_indices, normals);
        int count = mesh.m_vertices.Count();
        CSkinVertex* vertices = VORN_ALLOC_ARRAY(CSkinVertex, count > 0 ? count : 1);
        for (int v = 0; v < count; ++v) {
            CSkinVertex& out = vertices[v];
            for (int d = 0; d < kWeightStreams; ++d) {
                const CVector4& pw = m_posWeight[d][v];
                out.posWeight[d][0] = pw.x;
                out.posWeight[d][1] = pw.y;
                out.posWeight[d][2] = pw.z;
                out.posWeight[d][3] = pw.w;
                out.joints[d] = m_present[d][v] ? m_joint[d][v] : 0.0f;
            }
            out.normal[0] = normals[v].x;
            out.normal[1] = normals[v].y;
            out.normal[2] = normals[v].z;
            out.normal[3] = 0;
        }
        m_buffer = g_device->CreateVertexBuffer(vertices, count * static_cast<int>(sizeof(CSkinVertex)));
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        VORN_FREE(vertices);
        m_ready = m_buffer != nullptr;
    }

    // Stream d holds each vertex's weight d (position and bias, the joint as
    // a float, a present flag); weights beyond the fourth are not drawn.
    // Joint ids become slot indices.
    void FillWeightStreams() {
        const CMD5Mesh& mesh = *m_mesh;
        int count = mesh.m_vertices.Count();
        for (int d = 0; d < kWeightStreams; ++d) {
            m_posWeight[d].SetCount(count, CVector4(0, 0, 0, 0));
            m_joint[d].SetCount(count, 0.0f);
            m_present[d].SetCount(count, 0);
        }
        for (int v = 0; v < count; ++v) {
            const CMD5Vertex& vertex = mesh.m_vertices[v];
            for (int d = 0; d < kWeightStreams && d < vertex.weightCount; ++d) {
                int w = vertex.firstWeight + d;
                if (w < 0 || w >= mesh.m_weights.Count()) break;
                const CMD5Weight& weight = mesh.m_weights[w];
                m_posWeight[d][v] = CVector4(weight.position.x, weight.position.y, weight.position.z, weight.bias);
                m_joint[d][v] = static_cast<float>(weight.joint);
                m_present[d][v] = 1;
            }
        }
        for (int d = 0; d < kWeightStreams; ++d) m_usage.RemapJoints(m_joint[d].Data(), m_present[d].Data(), count);
        m_usage.CheckSlots();
    }

    void BindVertexBuffer() {
        static const char* const kPosWeight[kWeightStreams] = {"PosWeight0", "PosWeight1", "PosWeight2", "PosWeight3"};
        const int stride = static_cast<int>(sizeof(CSkinVertex));
        for (int d = 0; d < kWeightStreams; ++d)
            g_device->SetVertexAttribute(kPosWeight[d], m_buffer, 4, GL_FLOAT, false, stride,
                                         reinterpret_cast<const void*>(static_cast<intptr_t>(16 * d)));
        g_device->SetVertexAttribute("Joints", m_buffer, 4, GL_FLOAT, false, stride, reinterpret_cast<const void*>(64));
        g_device->SetVertexAttribute("Normal", m_buffer, 4, GL_FLOAT, false, stride, reinterpret_cast<const void*>(80));
        // A compatibility context draws only while attribute 0 or the vertex
        // array is fed; the linker need not have put a weight stream at 0.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_buffer->name);
        glVertexPointer(4, GL_FLOAT, stride, nullptr);
        glEnableClientState(GL_VERTEX_ARRAY);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }

    void BindClientArrays() {
        for (int d = 0; d < kWeightStreams; ++d) {
            if (m_posWeightLocation[d] >= 0) {
                glVertexAttribPointerARB(m_posWeightLocation[d], 4, GL_FLOAT, GL_FALSE, 0, m_posWeight[d].Data());
                glEnableVertexAttribArrayARB(m_posWeightLocation[d]);
            }
            if (m_jointLocation[d] >= 0) {
                glVertexAttribPointerARB(m_jointLocation[d], 1, GL_FLOAT, GL_FALSE, 0, m_joint[d].Data());
                glEnableVertexAttribArrayARB(m_jointLocation[d]);
            }
        }
        glVertexPointer(4, GL_FLOAT, 0, m_posWeight[0].Data());
        glEnableClientState(GL_VERTEX_ARRAY);
    }

    String m_meshName;
    const CMD5Mesh* m_mesh = nullptr;
    CProgram* m_program = nullptr;
    CJointUsage m_usage;
    NVorn::CDynamicArray<CVector4> m_posWeight[kWeightStreams];
    NVorn::CDynamicArray<float> m_joint[kWeightStreams]; // slot indices after remapping
    NVorn::CDynamicArray<int> m_present[kWeightStreams];
    GLint m_posWeightLocation[kWeightStreams] = {-1, -1, -1, -1};
    GLint m_jointLocation[kWeightStreams] = {-1, -1, -1, -1};
    CVertexBuffer* m_buffer = nullptr;
    bool m_ready = false;
};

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
        bool warned = false;
        if (!mesh.IsEmpty()) {
            String skeletonPath = String::Formatted("%s.skeleton", mesh.CStr());
            m_skeleton = static_cast<const CSkeleton*>(
                ResolvePublished(*this, "mesh", skeletonPath, kPublishedSkeleton, "ANIMMODEL", warned));
            if (m_skeleton) m_instance.Init(*m_skeleton);
        }
        warned = false;
        m_shaderMesh = static_cast<CEffect_ShaderMesh*>(
            ResolvePublished(*this, "shadermesh", shaderMesh, kPublishedShaderMesh, "ANIMMODEL", warned));
        SetValue("skelinst", CVariant(static_cast<void*>(&m_instance)));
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

void SetShaderMeshArrayPath(int path) { g_arrayPath = path < 0 ? -1 : (path > 0 ? 1 : 0); }

void RegisterEffect_bones() {
    NVorn::Register("CEffect_ShaderMesh", "shadermesh", VORN_CLASS_FACTORY(CEffect_ShaderMesh));
    NVorn::Register("CEffect_Bones", "bones", VORN_CLASS_FACTORY(CEffect_Bones));
}
