// model.h - CMesh, the drawable mesh, and CModel, a list of them (one per
// material).
//
// Static models come from LightWave objects, split by surface into meshes
// with welded vertices, and are cached in the program's own binary model
// file ("data/%s.bin"), preferred on later runs. The animated-model effect
// fills CMesh arrays itself each frame. Material fields (texture, shader,
// colour, blend, depth write) come from the script, never from the file:
// the model effect reads them (effects/model_material.h) and draws the mesh
// (effects/model_draw.h).
// Depends on: vecmath, vorn arrays/streams, the LWO reader.
#pragma once

#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

namespace NVorn {
class CLWObject;
}

class CMesh {
public:
    CMesh();
    ~CMesh();
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    // Index of the first earlier vertex whose position, normal and texture
    // coordinates all lie strictly within 1e-6 per component, or of the
    // appended new vertex. Uses a spatial index over positions that lives
    // until ReleaseWeldIndex (or the next change of the vertex count by
    // other means, which rebuilds it).
    int AddVertex(const CVector3& position, const CVector3& normal, const CVector2& uv);
    void AddTriangle(int a, int b, int c);
    // Room for about n vertices, so that welding them does not regrow.
    void ReserveVertices(int n);
    // Frees the welding index (the mesh is complete).
    void ReleaseWeldIndex();

    NVorn::String m_name;
    NVorn::String m_texture; // value reference to a texture pointer, empty for none
    NVorn::String m_shader;  // value reference to a program pointer, empty for none
    CVector4 m_color;
    int m_blend = 0;
    int m_depthWrite = 1;
    NVorn::CDynamicArray<CVector3> m_positions;
    NVorn::CDynamicArray<CVector2> m_texCoords;
    NVorn::CDynamicArray<CVector3> m_normals;
    NVorn::CDynamicArray<int> m_indices;

private:
    struct CWeldIndex;
    CWeldIndex* m_weld = nullptr;
    int m_reserve = 0;
};

class CModel {
public:
    CModel() = default;
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // The model file; false if it cannot be opened, or if it is truncated or
    // corrupt (one log line; the model is then empty, as if there were no
    // cache, so that the caller converts the source again).
    bool LoadBin(const char* path);
    // Silently does nothing when the file cannot be created.
    void SaveBin(const char* path) const;
    // Reads, parses and converts a LightWave object; false if it cannot be
    // opened. A wrong header gives a model with no meshes.
    bool LoadLWO(const char* path);
    // One mesh per surface from the object's first layer's triangles.
    void ConvertLWO(const NVorn::CLWObject& object);
    // Parses a model file already in memory (what LoadBin does after reading).
    bool ReadBin(const unsigned char* data, int size, const char* name);
    void Clear() { m_meshes.Clear(); }

    int GetMeshCount() const { return m_meshes.Count(); }
    CMesh* GetMesh(int i) const { return m_meshes[i]; }
    // The first mesh of that name, or null.
    CMesh* FindMesh(const char* name) const;
    void AddMesh(CMesh* mesh) { m_meshes.Add(mesh); }

private:
    NVorn::CDynamicArrayOwned<CMesh> m_meshes;
};
