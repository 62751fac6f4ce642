// effect_object_refs.h - typed look-ups of the objects effects publish
// (models, textures, programs, MD5 meshes, skeletons, animations, skinned
// mesh preparations) by value path.
//
// A published pointer carries no type: a path that names the wrong effect
// would hand a texture to code expecting a model. Each look-up here accepts a
// pointer only from the effect kinds that publish that object, under the
// value name they use, and says once per reference, with the script line,
// why a non-empty reference gave nothing.
// Depends on: effect base, demo system, log.
#pragma once

#include "timeline/effect.h"

#include <vorn/func/string.h>

class CDemoSystem;

enum EPublishedKind {
    kPublishedModel,      // CModel*: "model", "animmodel" under ""
    kPublishedTexture,    // CTexture*: the texture effects and "monitor" under ""
    kPublishedProgram,    // CProgram*: "shader" under ""
    kPublishedAnimation,  // CMD5Anim*: "md5anim" under ""
    kPublishedMD5Mesh,    // CMD5Mesh*: "md5mesh" under "md5mesh"
    kPublishedSkeleton,   // CSkeleton*: "md5mesh" under "skeleton"
    kPublishedShaderMesh, // the shadermesh effect itself: "shadermesh" under ""
};

// The object published under path ("effect.value", or "effect" for the value
// under the empty name) when it is a non-null pointer of that kind; null
// otherwise (an empty path included). Silent.
void* FindPublished(const CDemoSystem* demo, const char* path, EPublishedKind kind);

// The same for a reference a script line gives: when a non-empty path gives
// nothing and warned is false, one line (under tag, naming the reader's
// script line and the key) says why, and warned becomes true.
void* ResolvePublished(CEffect& reader, const char* key, const char* path, EPublishedKind kind, const char* tag,
                       bool& warned);

// One script reference to a published object, resolved on demand; the first
// failure of a non-empty reference is logged with the effect's script line.
class CObjectRef {
public:
    CObjectRef() = default;
    void Set(const char* key, const NVorn::String& path, EPublishedKind kind);
    const NVorn::String& GetPath() const { return m_path; }
    bool IsEmpty() const { return m_path.IsEmpty(); }
    // The object, or null (logged once per reference, under tag).
    void* Resolve(CEffect& reader, const char* tag);

private:
    NVorn::String m_key;
    NVorn::String m_path;
    EPublishedKind m_kind = kPublishedModel;
    bool m_warned = false;
};
