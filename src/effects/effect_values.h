// effect_values.h - reading numbers other effects publish, by value path,
// for the effects whose parameters follow another effect every frame.
// Depends on: effect base, demo system, container (located script errors).
#pragma once

#include "timeline/effect.h"

#include <vorn/func/string.h>

// The number published under path ("effect.value"), converted to float. A
// value of another kind raises "Variant type error", located at the reading
// effect's script line, after one "SCRIPT:" log line naming the key and the
// path. A value that is not published (its effect is missing, or failed to
// load the file it publishes from) is reported once per reading effect and
// key, and fallback stands in for it: the show goes on.
float LookupNumber(CEffect& reader, const char* key, const NVorn::String& path, float fallback = 0.0f);

// "an integer", "a matrix"... for a variant kind, in messages.
const char* VariantKindName(int kind);
