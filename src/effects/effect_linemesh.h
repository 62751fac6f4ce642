// effect_linemesh.h - the line-mesh graph behind "linemesh": the unique
// vertices and edges of a LightWave object's polygon outlines, each vertex's
// neighbours, and the binary ".linemesh" cache that holds them.
//
// Cache file (little-endian, no header): vertex count V (int32) and V
// positions of three float32; edge index count (int32, twice the edges) and
// that many int32 vertex indices; adjacency list count (int32, equal to V),
// then per vertex its neighbour count (int32) and that many int32 indices.
// Depends on: vecmath, vorn arrays, the LightWave object reader.
#pragma once

#include <vorn/math/vecmath.h>

#include <vorn/func/dynamicarray.h>

#include <cstdint>

namespace NVorn {
class CLWObject;
}

struct CLineMeshGraph {
    NVorn::CDynamicArray<CVector3> vertices;
    // Two vertex indices per edge; each unordered pair at most once.
    NVorn::CDynamicArray<int32_t> edges;
    // The neighbours of vertex v are neighbours[neighbourStart[v]] up to
    // neighbours[neighbourStart[v + 1]] (V + 1 offsets).
    NVorn::CDynamicArray<int32_t> neighbourStart;
    NVorn::CDynamicArray<int32_t> neighbours;

    int VertexCount() const { return vertices.Count(); }
    int Degree(int v) const { return neighbourStart[v + 1] - neighbourStart[v]; }
    int Neighbour(int v, int k) const { return neighbours[neighbourStart[v] + k]; }
    void Clear();
};

// Vertices closer than this in every coordinate are one vertex.
const float kLineMeshWeld = 0.00001f;

// The outline edges of every polygon of every layer with at least two
// corners: corner j to j + 1, without the closing edge from the last corner
// to the first. Edges joining a vertex to itself are left out.
void BuildLineMeshGraph(const NVorn::CLWObject& object, CLineMeshGraph& graph);
// Each edge makes its two ends neighbours (in edge order).
void BuildLineMeshAdjacency(CLineMeshGraph& graph);

// Parses a cache already in memory. Every count and index is checked
// against the data and the vertex count, and the data must end exactly
// where the adjacency ends; false (graph cleared) with the reason in why.
bool ReadLineMeshCache(const uint8_t* data, int size, CLineMeshGraph& graph, const char** why);
// Writes through a temporary file renamed into place; false when it cannot.
bool WriteLineMeshCache(const char* path, const CLineMeshGraph& graph);

// The graph of the object at path: from "<path>.linemesh" when that reads,
// else from the object, writing the cache. A damaged cache is logged and
// replaced. False (graph empty) when neither exists.
bool LoadLineMesh(const char* path, CLineMeshGraph& graph);
