// effect_values.cpp - numbers read by value path, with a located error when
// the path names something that is not a number.
// Depends on: effect base, demo system, container, log.
#include "effects/effect_values.h"

#include "script/container.h"
#include "timeline/demosystem.h"

#include <vorn/base/log.h>

const char* VariantKindName(int kind) {
    static const char* const kNames[] = {"nothing", "an integer", "a float",  "a 2-vector", "a 3-vector",
                                         "a 4-vector", "a matrix", "a string", "a pointer"};
    return kind >= 0 && kind <= CVariant::kPointer ? kNames[kind] : "unknown";
}

float LookupNumber(CEffect& reader, const char* key, const NVorn::String& path) {
    CVariant value;
    bool found = reader.owner && reader.owner->LookupValue(path, value);
    int kind = value.GetKind();
    if (kind == CVariant::kInt || kind == CVariant::kFloat) return value.ToFloat();
    // The raised text stays the constant one; the log line and the error's
    // location tell the author which line to fix.
    NVorn::String detail = NVorn::String::Formatted(
        "\"%s\" names '%s', which %s", key, path.CStr(),
        found ? NVorn::String::Formatted("holds %s, not a number", VariantKindName(kind)).CStr()
              : "is not published (no such effect or value yet)");
    CScriptError error("Variant type error", reader.sourceFile, reader.sourceLine, 0, detail);
    error.effect = reader.GetKeyword();
    error.effectName = reader.name;
    NVorn::LogF("SCRIPT: %s (in effect '%s' named '%s')\n", error.Describe().CStr(), error.effect.CStr(),
                error.effectName.CStr());
    error.logged = true;
    throw error;
}
