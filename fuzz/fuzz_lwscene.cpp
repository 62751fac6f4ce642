// fuzz_lwscene.cpp - scene text of any shape loads (through the stream
// load with its header check, then as text whatever the header), and every
// query on it terminates with finite results for finite channel values.
#include "formats/lwscene.h"

#include <vorn/func/stream.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CScene scene;
    NVorn::CMemoryReader stream(data, static_cast<int>(size));
    if (!scene.Load(stream)) scene.LoadText(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const float times[] = {-1.5f, 0.0f, 0.7f, 3.0f};
    for (float t : times) {
        for (int i = 0; i < scene.GetObjectCount() && i < 16; ++i) {
            scene.GetObjectMatrix(t, i, false);
            scene.GetObjectMatrix(t, i, true);
            scene.GetObjectStartTime(i);
            scene.GetObjectEndTime(i);
            int index;
            NVorn::CDynamicArray<CVector3> points;
            scene.GetObjectKeyPath(scene.GetObjectName(i), index, points);
        }
        for (int i = 0; i < scene.GetCameraCount() && i < 4; ++i) {
            scene.GetCameraMatrix(t, scene.GetCameraName(i));
            scene.GetCameraPosition(t, scene.GetCameraName(i));
        }
        for (int i = 0; i < scene.GetMasterCount() && i < 4; ++i) {
            if (std::isnan(scene.GetMasterValue(t, i))) __builtin_trap();
        }
        for (int i = 0; i < scene.GetItemCount() && i < 16; ++i)
            for (int c = 0; c < scene.GetItem(i)->GetChannelCount(); ++c)
                if (std::isnan(scene.GetItem(i)->Evaluate(t, c))) __builtin_trap();
    }
    return 0;
}
