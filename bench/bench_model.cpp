// bench_model.cpp - converting a 100,000-triangle LightWave object into a
// welded mesh, against parsing the same object; assimp's reader with its
// identical-vertex join, on the same file, as the peer.
#include "formats/model.h"

#include "../tests/support/lwo_builder.h"

#include <vorn/ext/loader/lwo/lwo.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

// A 250 x 200 grid of quads, each split into two triangles: 100,000
// triangles over 50,451 shared points, with per-point UVs and one surface.
const std::vector<uint8_t>& GridObject() {
    // Cache: the object is built on the first call, and later calls return it at once because it
    // is no longer empty.
    static std::vector<uint8_t> file;
    if (!file.empty()) return file;
    const int w = 250, h = 200;
    CLwoBuilder b;
    b.Tags({"Grid"});
    b.Surface("Grid", "UV");
    std::vector<std::vector<float>> pts;
    std::vector<std::tuple<uint32_t, float, float>> uvs;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            // The height (x * 7 + y * 3) % 11 * 0.05 ranges from 0 to 0.5, so the grid is not
            // flat. For example, x = 1, y = 1 gives 10 * 0.05 = 0.5.
            pts.push_back({float(x) * 0.1f, 0.05f * float((x * 7 + y * 3) % 11), float(y) * 0.1f});
            // Point index y * (w + 1) + x, with UVs spanning 0 to 1 across the grid.
            uvs.emplace_back(uint32_t(y * (w + 1) + x), float(x) / w, float(y) / h);
        }
    std::vector<std::vector<uint32_t>> tris;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // a is the quad's corner at (x, y) and c the corner one row up. For example, x = 0, y
            // = 1 gives a = 251 and c = 502.
            uint32_t a = uint32_t(y * (w + 1) + x), c = a + uint32_t(w + 1);
            // Both triangles share the diagonal from a to c + 1, so every interior point is used
            // by several triangles and must be welded.
            tris.push_back({a, a + 1, c + 1});
            tris.push_back({a, c + 1, c});
        }
    b.Layer(0);
    b.Points(pts);
    b.Faces(tris);
    b.VertexMap(uvs);
    file = b.File();
    return file;
}

// Times parsing plus Process together, the baseline the conversion is set against.
void BM_ParseLWO(benchmark::State& state) {
    const std::vector<uint8_t>& file = GridObject();
    for (auto _ : state) {
        NVorn::CLWObject o;
        o.Parse(file.data(), int(file.size()), "grid.lwo");
        o.Process();
        benchmark::DoNotOptimize(o.GetLayer(0).GetPolygonCount());
    }
}
BENCHMARK(BM_ParseLWO)->Unit(benchmark::kMillisecond);

void BM_ConvertLWO(benchmark::State& state) {
    const std::vector<uint8_t>& file = GridObject();
    // The object is parsed once, outside the loop, so only ConvertLWO is timed.
    NVorn::CLWObject o;
    o.Parse(file.data(), int(file.size()), "grid.lwo");
    o.Process();
    int vertices = 0;
    for (auto _ : state) {
        CModel model;
        model.ConvertLWO(o);
        // The mesh's position count after welding; the counter shows how many of the corners
        // merged.
        vertices = model.GetMesh(0)->m_positions.Count();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_ConvertLWO)->Unit(benchmark::kMillisecond);

// The same corners through AddVertex alone (no per-point hints): the cost
// of the spatial hash by itself.
void BM_AddVertexOnly(benchmark::State& state) {
    const std::vector<uint8_t>& file = GridObject();
    NVorn::CLWObject o;
    o.Parse(file.data(), int(file.size()), "grid.lwo");
    o.Process();
    const NVorn::CLWLayer& layer = o.GetLayer(0);
    int vertices = 0;
    for (auto _ : state) {
        CMesh mesh;
        // Each polygon is read as three corners; the grid is made only of triangles.
        for (int i = 0; i < layer.GetPolygonCount(); ++i) {
            int c[3];
            for (int k = 0; k < 3; ++k) {
                const CVector3& p = layer.GetPosition(i, k);
                const CVector3& n = layer.GetNormal(i, k);
                const CVector2& t = layer.GetUV(i, k);
                // AddVertex returns the index of the matching or newly added vertex; those indices
                // form the triangle.
                c[k] = mesh.AddVertex(p, n, t);
            }
            mesh.AddTriangle(c[0], c[1], c[2]);
        }
        vertices = mesh.m_positions.Count();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_AddVertexOnly)->Unit(benchmark::kMillisecond);

#ifdef HAVE_ASSIMP
// Assimp reads from a path, so the object is written to the working directory first and removed at
// the end.
void BM_AssimpReadAndJoin(benchmark::State& state) {
    const std::vector<uint8_t>& file = GridObject();
    std::string path = "bench_grid.lwo";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    unsigned vertices = 0;
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
        vertices = 0;
        // Vertices are summed over all meshes. A failed read leaves scene null and the count at 0,
        // which is reported as an error after the loop.
        for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m) vertices += scene->mMeshes[m]->mNumVertices;
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = vertices;
    if (!vertices) state.SkipWithError("assimp read no vertices");
    std::remove(path.c_str());
}
BENCHMARK(BM_AssimpReadAndJoin)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
