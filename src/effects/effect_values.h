// effect_values.h - reading numbers other effects publish, by value path,
// for the effects whose parameters follow another effect every frame.
// Depends on: effect base, demo system, container (located script errors).
#pragma once

#include "timeline/effect.h"

#include <vorn/func/string.h>

// The number published under path ("effect.value"), converted to float. A
// value that is neither an integer nor a float (a missing one included)
// raises "Variant type error", located at the reading effect's script line,
// after one "SCRIPT:" log line naming the key and the path.
float LookupNumber(CEffect& reader, const char* key, const NVorn::String& path);

// "an integer", "a matrix"... for a variant kind, in messages.
const char* VariantKindName(int kind);
