// trail.h - CTrailSet: flat, branching "crack" patterns grown along the key
// paths of scene objects. Each object's keys become a chain of main segments
// that randomly sprout side branches, which sprout further ones; the whole
// pattern is meshed once as mitred strips in the x-z plane, and every frame a
// bright spot runs along the main chain, lighting the branches that leave it.
//
// Growth draws from RandomFloat, the program's one random sequence, so the
// pattern follows from the order of calls. Times are seconds on the owning
// effect's clock; the spot takes the object's key span to run the chain.
// Drawing is the effect's (effects/trail_draw.h); the texture is only carried.
// Depends on: lwscene (key paths, world matrices), vecmath, random.
#pragma once

#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>

#include <cstdint>

class CScene;
struct CTexture;

// One straight segment of a trail.
struct CTrailNode {
    CVector3 start;
    CVector3 end;
    CVector3 direction;           // unit end - start (zero for a point)
    float startBrightness = 0;    // recomputed every frame
    float endBrightness = 0;
    NVorn::CDynamicArray<CTrailNode*> children; // not owned: the trail owns all nodes
    CTrailNode* parent = nullptr;
    int continuation = 0;         // 1: a main node continuing its predecessor
    float duration = 0;           // seconds the spot spends on it
    float startOffset = 0;        // seconds from the trail's start to its start
    float width = 0;              // half-width of the strip
    float fraction = 0;           // where along its parent a branch starts
};

class CTrail {
public:
    CTrail();
    ~CTrail();
    CTrail(const CTrail&) = delete;
    CTrail& operator=(const CTrail&) = delete;

    // Main chain through the points (one node per pair), then its branches.
    void Grow(const NVorn::CDynamicArray<CVector3>& points, int branchFactor, int branchCount, float duration,
              float width);
    // Four vertices and six indices per node.
    void SizeBuffers();
    // Strips with mitred joints; once (later calls do nothing).
    void Build();
    // Brightness of every node for time t.
    void Update(float t);
    // The vertex colours from the brightness (before each draw).
    void FillColors();

    int GetNodeCount() const { return m_nodes.Count(); }
    CTrailNode& GetNode(int i) { return *m_nodes[i]; }
    int GetMainCount() const { return m_mainCount; }
    const float* GetVertex(int k) const { return &m_vertices[k * 3]; }
    const float* GetTexCoord(int k) const { return &m_texCoords[k * 2]; }
    const float* GetVertexColor(int k) const { return &m_colors[k * 4]; }
    const uint32_t* GetIndices() const { return m_indices.Data(); }
    int GetVertexCount() const { return m_vertexCount; }
    int GetIndexCount() const { return m_indexCount; }
    bool IsBuilt() const { return m_built; }

    CMatrix4 placement;        // the object's world matrix at time 0
    float color[4] = {1, 1, 1, 1}; // alpha not drawn: brightness is the alpha
    CTexture* texture = nullptr;
    float startTime = 0;       // earliest key time
    float duration = 0;        // latest - earliest key time
    // The random spreads of growth, as fractions of the full value.
    float branchCountJitter = 0.5f;
    float branchSpawnJitter = 0.5f;
    float widthJitter = 0.5f;
    float spareJitter = 0.5f;

private:
    void Branch(CTrailNode* node, int factor, int count, int side, int depth);
    CVector3 Side(const CVector3& dir, int& side);
    void AddBranch(CTrailNode* parent, const CVector3& from, const CVector3& to, int sub, int count, int side,
                   float fraction, int depth);
    CTrailNode* AddNode(const CVector3& from, const CVector3& to);
    void MeshNode(int i);
    void Light(CTrailNode* node);
    float BrightnessAlong(const CTrailNode& node, const float* vertex) const;

    NVorn::CDynamicArrayOwned<CTrailNode> m_nodes; // main chain first, then branches
    NVorn::CDynamicArray<float> m_vertices;        // 3 floats each
    NVorn::CDynamicArray<float> m_texCoords;       // 2 floats each
    NVorn::CDynamicArray<float> m_colors;          // 4 floats each
    NVorn::CDynamicArray<uint32_t> m_indices;
    bool m_buffersSized = false;
    int m_vertexCount = 0;
    int m_indexCount = 0;
    int m_mainCount = 0;
    bool m_built = false;
};

class CTrailSet {
public:
    // Growth as the crack pattern is built: branches per node, sub-branch
    // factor, main strip half-width.
    static constexpr int kBranchFactor = 3;
    static constexpr int kBranchCount = 4;
    static constexpr float kWidth = 0.15f;

    CTrailSet() = default;
    CTrailSet(const CTrailSet&) = delete;
    CTrailSet& operator=(const CTrailSet&) = delete;

    // One trail from the position keys of the scene's object; false (nothing
    // added) when the object is unknown or has no usable position keys.
    bool AddPath(const CScene& scene, const char* object);
    void SetTexture(CTexture* texture);
    void SetColor(float r, float g, float b, float a);
    void Build();
    void Update(float t);

    int GetTrailCount() const { return m_trails.Count(); }
    CTrail& GetTrail(int i) { return *m_trails[i]; }
    const CScene* GetScene() const { return m_scene; }

private:
    NVorn::CDynamicArrayOwned<CTrail> m_trails;
    const CScene* m_scene = nullptr; // of the last path added
};
