// fuzz_trail.cpp - crack patterns grown from the key paths of scene text of
// any shape: growth, meshing and the running spot terminate, stay inside
// their arrays, and keep four vertices and six indices per node.
#include "formats/lwscene.h"
#include <vorn/math/random.h>
#include "formats/trail.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetRandom();
    CScene scene;
    scene.LoadText(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CTrailSet set;
    for (int i = 0; i < scene.GetObjectCount() && i < 8; ++i) set.AddPath(scene, scene.GetObjectName(i));
    set.SetColor(1, 1, 1, 1);
    set.Build();
    const float times[] = {-100.0f, -0.5f, 0.0f, 0.7f, 3.0f, 1e30f};
    for (float t : times) {
        set.Update(t);
        for (int i = 0; i < set.GetTrailCount(); ++i) {
            CTrail& trail = set.GetTrail(i);
            trail.FillColors();
            if (trail.GetVertexCount() != 4 * trail.GetNodeCount()) __builtin_trap();
            if (trail.GetIndexCount() != 6 * trail.GetNodeCount()) __builtin_trap();
            for (int k = 0; k < trail.GetIndexCount(); ++k)
                if (trail.GetIndices()[k] >= static_cast<uint32_t>(trail.GetVertexCount())) __builtin_trap();
        }
    }
    return 0;
}
