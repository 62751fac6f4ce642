// effect_values.h - reading numbers other effects publish, by value path,
// for the effects whose parameters follow another effect every frame.
// Depends on: effect base, demo system.
#pragma once

#include "timeline/effect.h"

#include <vorn/func/string.h>

// The number published under path ("effect.value"), converted to float; the
// key's default when the path names nothing (yet) or a value that is not a
// number. A running show never stops for a path: the load's name check
// (effect_namecheck) reports a path that names nothing, or names a value of
// another kind, once, at the key's line.
float LookupNumber(CEffect& reader, const char* key, const NVorn::String& path, float defaultValue);

// "an integer", "a matrix"... for a variant kind, in messages.
const char* VariantKindName(int kind);
