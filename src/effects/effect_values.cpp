// effect_values.cpp - numbers read by value path, with the key's default
// where the path gives no number.
// Depends on: effect base, demo system.
#include "effects/effect_values.h"

#include "timeline/demosystem.h"

float LookupNumber(CEffect& reader, const char* key, const NVorn::String& path, float defaultValue) {
    (void)key;
    CVariant value;
    if (!reader.owner || !reader.owner->LookupValue(path, value)) return defaultValue;
    int kind = value.GetKind();
    if (kind == CVariant::kInt || kind == CVariant::kFloat) return value.ToFloat();
    return defaultValue;
}
