// fuzz_envelope.cpp - any envelope block reads without fault and never
// evaluates to NaN, at ordinary and extreme times.
#include "formats/lwscene_envelope.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    CEnvelope e;
    if (!e.ReadEnvelope(CSceneText(text, text + size))) return 0;
    const float times[] = {-1e30f, -100.0f, -2.5f, -1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 3.0f, 7.77f, 1e6f, 1e30f};
    for (float t : times)
        if (std::isnan(e.Evaluate(t))) __builtin_trap();
    for (int i = 0; i < e.GetKeyCount(); ++i) {
        float t = e.GetKey(i).time;
        if (std::isnan(e.Evaluate(t)) || std::isnan(e.Evaluate(t + 0.01f))) __builtin_trap();
    }
    return 0;
}
