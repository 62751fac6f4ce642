// effect_shadermesh.cpp - "shadermesh": the joint-usage groups, weight
// streams and interleaved vertex buffer of an MD5 mesh skinned on the
// graphics card, and the draw "bones" calls with its posed skeleton.
// Depends on: effect base, MD5 layers (bind pose and normals), published
// objects, joint usage, MD5 mesh, device (programs, vertex buffers, state),
// GLEW, log.
#include "effects/effect_shadermesh.h"
#include "formats/cachepolicy.h"

#include "effects/effect_gl.h"
#include "effects/effect_md5layers.h"
#include "effects/effect_registry.h"
#include "effects/effect_texture.h"
#include "effects/md5meshusage_draw.h"
#include "effects/published.h"

#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstring>

using NVorn::String;

namespace {

int g_arrayPath = -1;

// Joints a group may use: the matrix arrays of the skinning program.
const int kJointsPerGroup = 8;
const int kWeightStreams = CEffect_ShaderMesh::kWeightStreams;

struct CSkinVertex {
    float posWeight[kWeightStreams][4];
    float joints[kWeightStreams];
    float normal[4];
};
static_assert(sizeof(CSkinVertex) == 96, "the program reads 96-byte vertices");

} // namespace

void SetShaderMeshArrayPath(int path) { g_arrayPath = path < 0 ? -1 : (path > 0 ? 1 : 0); }

CEffect_ShaderMesh::~CEffect_ShaderMesh() {
    g_device->DestroyVertexBuffer(m_buffer);
}

void CEffect_ShaderMesh::Init(CContainer& node) {
    CEffect::Init(node);
    node.GetString("mesh", m_meshName, "");
    String shader;
    node.GetString("shader", shader, "");
    if (!m_meshName.IsEmpty())
        m_mesh = FindPublished<const CMD5Mesh>(*this, "mesh", String::Formatted("%s.md5mesh", m_meshName.CStr()),
                                               KeyLine(node, "mesh"), "ANIMMODEL");
    m_program = FindPublished<CProgram>(*this, "shader", shader, KeyLine(node, "shader"), "ANIMMODEL");
    if (m_mesh && m_program && HaveGLContext()) Prepare();
    SetValue("", PublishedObject(this));
    MakePassive(*this);
}

// Draws the mesh posed by instance with the program current; the caller
// set the matrices and textures.
void CEffect_ShaderMesh::Draw(const CSkeletonInstance& instance) {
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

void CEffect_ShaderMesh::Prepare() {
    const CMD5Mesh& mesh = *m_mesh;
    String usagePath = String::Formatted("data/robot/%s_Usage.bin", m_meshName.CStr());
    // The cache is keyed by name only: one that does not fit the mesh is rebuilt.
    if (!m_usage.Load(usagePath) || m_usage.GetIndexCount() != mesh.m_indices.Count() || !m_usage.Matches(mesh)) {
        NVorn::LogF("Making joint usage for %s\n", m_meshName.CStr());
        m_usage.Build(mesh, kJointsPerGroup);
        if (CacheWritingAllowed()) m_usage.Save(usagePath);
    }
    GLhandleARB handle = m_program->handle;
    for (int d = 0; d < kWeightStreams; ++d) {
        // A program that did not link has no attributes (and no handle).
        m_posWeightLocation[d] = handle ? glGetAttribLocationARB(handle, String::Formatted("PosWeight%d", d)) : -1;
        m_jointLocation[d] = handle ? glGetAttribLocationARB(handle, String::Formatted("Joint%d", d)) : -1;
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
void CEffect_ShaderMesh::FillWeightStreams() {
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

void CEffect_ShaderMesh::BindVertexBuffer() {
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

void CEffect_ShaderMesh::BindClientArrays() {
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

NVorn::CRegistered* NewEffect_ShaderMesh() { return VORN_NEW(CEffect_ShaderMesh); }
