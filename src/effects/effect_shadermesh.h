// effect_shadermesh.h - "shadermesh": an MD5 mesh prepared for skinning on
// the graphics card. It splits the mesh into joint-usage groups of at most 8
// joints (cached in "data/robot/<mesh>_Usage.bin"), rewrites each vertex's
// first four weights to the slots of their joints and keeps them in weight
// streams and one interleaved vertex buffer with the bind-pose normals; it
// publishes itself, and "bones" draws it with a posed skeleton.
//
// Interleaved vertex (96 bytes): PosWeight0..3 (joint-space position and
// bias; zeros for a missing weight), Joints (slot of each weight, 0 when
// missing), Normal (x, y, z, 0).
// Depends on: effect base, joint usage, MD5 mesh and skeleton, device
// (programs, vertex buffers), GLEW.
#pragma once

#include "timeline/effect.h"
#include "formats/md5meshusage.h"
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>
#include <vorn/math/vecmath.h>

struct CProgram;
struct CVertexBuffer;

// How a shadermesh feeds its program: -1 (the default) by the GL vendor
// string (client arrays of "PosWeight%d" and "Joint%d" on a vendor string
// beginning with "ATI", else the vertex buffer's "PosWeight0".."PosWeight3",
// "Joints" and "Normal"); 0 always the vertex buffer; 1 always client arrays.
// For tests and for drivers that need the other path.
void SetShaderMeshArrayPath(int path);

class CEffect_ShaderMesh : public CEffect {
public:
    static const int kWeightStreams = 4;

    ~CEffect_ShaderMesh() override;
    // Resolves "<mesh>.md5mesh" and "shader"; prepares the streams only when
    // both are found (and a GL context exists); publishes itself; passive.
    void Init(CContainer& node) override;
    // Draws the mesh posed by instance with the program current; the caller
    // set the matrices and textures. Nothing before a successful preparation.
    void Draw(const CSkeletonInstance& instance);

private:
    void Prepare();
    // Stream d holds each vertex's weight d (position and bias, the joint as
    // a float, a present flag); weights beyond the fourth are not drawn.
    // Joint ids become slot indices.
    void FillWeightStreams();
    void BindVertexBuffer();
    void BindClientArrays();

    NVorn::String m_meshName;
    const CMD5Mesh* m_mesh = nullptr;
    CProgram* m_program = nullptr;
    CJointUsage m_usage;
    NVorn::CDynamicArray<CVector4> m_posWeight[kWeightStreams];
    NVorn::CDynamicArray<float> m_joint[kWeightStreams]; // slot indices after remapping
    NVorn::CDynamicArray<int> m_present[kWeightStreams];
    int m_posWeightLocation[kWeightStreams] = {-1, -1, -1, -1};
    int m_jointLocation[kWeightStreams] = {-1, -1, -1, -1};
    CVertexBuffer* m_buffer = nullptr;
    bool m_ready = false;
};
