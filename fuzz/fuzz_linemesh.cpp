// fuzz_linemesh.cpp - the line-mesh cache: any bytes read or are refused;
// what reads is consistent with itself (every edge and neighbour index names
// a vertex, the neighbour lists cover exactly the neighbour array) and
// writes back to the same bytes.
#include "effects/effect_linemesh.h"

#include <vorn/func/filestream.h>
#include <vorn/base/memorymanager.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    CLineMeshGraph graph;
    const char* why = nullptr;
    if (!ReadLineMeshCache(data, static_cast<int>(size), graph, &why)) {
        if (graph.VertexCount() != 0 || graph.edges.Count() != 0 || !why) __builtin_trap();
        return 0;
    }
    int v = graph.VertexCount();
    for (int i = 0; i < graph.edges.Count(); ++i)
        if (graph.edges[i] < 0 || graph.edges[i] >= v) __builtin_trap();
    if (graph.neighbourStart.Count() != v + 1 || graph.neighbourStart[v] != graph.neighbours.Count()) __builtin_trap();
    for (int i = 0; i < v; ++i) {
        if (graph.Degree(i) < 0) __builtin_trap();
        for (int k = 0; k < graph.Degree(i); ++k)
            if (graph.Neighbour(i, k) < 0 || graph.Neighbour(i, k) >= v) __builtin_trap();
    }
    // Round trip through a file.
    char path[64];
    snprintf(path, sizeof path, "/tmp/fuzz_linemesh_%d.linemesh", static_cast<int>(getpid()));
    if (WriteLineMeshCache(path, graph)) {
        int written = 0;
        uint8_t* back = NVorn::ReadWholeFile(path, &written);
        if (!back || written != static_cast<int>(size) || memcmp(back, data, size) != 0) __builtin_trap();
        VORN_FREE(back);
        remove(path);
    }
    return 0;
}
