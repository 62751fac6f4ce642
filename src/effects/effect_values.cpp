// effect_values.cpp - numbers read by value path, with the key's default
// where the path gives no number.
// Depends on: effect base, demo system.
#include "effects/effect_values.h"

#include "timeline/demosystem.h"

const char* VariantKindName(int kind) {
    static const char* const kNames[] = {"nothing", "an integer", "a float",  "a 2-vector", "a 3-vector",
                                         "a 4-vector", "a matrix", "a string", "a pointer"};
    return kind >= 0 && kind <= CVariant::kPointer ? kNames[kind] : "unknown";
}

float LookupNumber(CEffect& reader, const char* key, const NVorn::String& path, float defaultValue) {
    (void)key;
    CVariant value;
    if (!reader.owner || !reader.owner->LookupValue(path, value)) return defaultValue;
    int kind = value.GetKind();
    if (kind == CVariant::kInt || kind == CVariant::kFloat) return value.ToFloat();
    return defaultValue;
}
