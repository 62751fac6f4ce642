// published.h - objects effects hand each other by name, tagged with their
// kind, and the one typed look-up every reader uses.
//
// An effect publishes an object (a texture, a program, a scene...) as a
// pointer value carrying the kind's record; a reader names it by value path
// ("effect.value", or "effect" for the value under the empty name) and asks
// for the kind it needs. A path that names something of another kind gives
// null, as a missing name does, and reports one located error naming the
// reading effect, the key, the path and the kind found; the reader goes on
// as if the name were missing.
// Depends on: effect base, demo system, variant, problem channel.
#pragma once

#include "timeline/effect.h"

#include <vorn/func/string.h>

#include <type_traits>

struct CTexture;
struct CProgram;
class CModel;
class CMD5Mesh;
class CMD5Anim;
class CSkeleton;
class CSkeletonInstance;
class CScene;
class CEffect_ShaderMesh;
class CEffect_MidiSync;
namespace NVorn {
class CImage;
}

// The kind record of every object type effects publish: what it is, for
// messages, and the keywords of the effects that publish it (to tell an
// effect that failed to load its object from an effect of another kind).
struct CPublishedKind {
    CObjectKind kind;
    const char* publishers; // keywords, space-separated
};

template <class T> struct TPublishedKind; // defined for published types only

#define TIDEWATER_PUBLISHED_KIND(Type, what, publishers)                   \
    template <> struct TPublishedKind<Type> {                                \
        static constexpr CPublishedKind record{{what}, publishers};          \
    }

TIDEWATER_PUBLISHED_KIND(CTexture, "a texture", "texture cubemap generatedcubemap gitstexture monitor");
TIDEWATER_PUBLISHED_KIND(CProgram, "a shader program", "shader");
TIDEWATER_PUBLISHED_KIND(CModel, "a model", "model animmodel");
TIDEWATER_PUBLISHED_KIND(CMD5Mesh, "an MD5 mesh", "md5mesh");
TIDEWATER_PUBLISHED_KIND(CSkeleton, "a skeleton", "md5mesh");
TIDEWATER_PUBLISHED_KIND(CMD5Anim, "an MD5 animation", "md5anim");
TIDEWATER_PUBLISHED_KIND(CSkeletonInstance, "a posed skeleton", "bones");
TIDEWATER_PUBLISHED_KIND(CScene, "a scene", "scene");
TIDEWATER_PUBLISHED_KIND(NVorn::CImage, "an image", "gitstexture");
TIDEWATER_PUBLISHED_KIND(CEffect_ShaderMesh, "a shadermesh", "shadermesh");
TIDEWATER_PUBLISHED_KIND(CEffect_MidiSync, "a MIDI sync", "midisync");

// The value an effect publishes for object (null included: a failed load).
template <class T> CVariant PublishedObject(T* object) {
    using Kind = TPublishedKind<std::remove_const_t<T>>;
    return CVariant(const_cast<void*>(static_cast<const void*>(object)), &Kind::record.kind);
}

// The untyped core of the look-ups below: the object under path when it is
// of kind, else null. A value of another kind is reported (when report is
// set; see FindPublished); a missing one is logged under missingTag when that
// is not null, else passed over in silence. Sets *reported when it said
// anything.
void* FindPublishedObject(CEffect& reader, const char* key, const char* path, int line, const CPublishedKind& kind,
                          const char* missingTag, bool report, bool* reported);

// The object of type T published under path, read for reader's script key
// (line: the key's script line, 0 for the reader's own). Null when path is
// empty, names nothing, names an effect that loaded nothing, or names a value
// of another kind; the last reports one error. reported (when given) becomes
// true when anything was said, so that a reader can leave out look-ups that
// would only repeat it.
template <class T>
T* FindPublished(CEffect& reader, const char* key, const char* path, int line = 0, const char* missingTag = nullptr,
                 bool* reported = nullptr) {
    using Kind = TPublishedKind<std::remove_const_t<T>>;
    return static_cast<T*>(FindPublishedObject(reader, key, path, line, Kind::record, missingTag, true, reported));
}

// The script line of node's key, 0 when there is none.
int KeyLine(CContainer& node, const char* key);

// A reference resolved again every frame: it says what is wrong with it
// once, not once per frame.
class CPublishedRef {
public:
    // missingTag: the log tag a missing name is reported under (null: silent).
    void Set(const char* key, const NVorn::String& path, int line = 0, const char* missingTag = nullptr);
    const NVorn::String& GetPath() const { return m_path; }
    bool IsEmpty() const { return m_path.IsEmpty(); }
    template <class T> T* Find(CEffect& reader) {
        using Kind = TPublishedKind<std::remove_const_t<T>>;
        return static_cast<T*>(FindPublishedObject(reader, m_key, m_path, m_line, Kind::record, m_missingTag,
                                                   !m_reported, &m_reported));
    }
    // For a reference resolved only while the show runs: reports a wrong
    // kind already at Init, so that a check of the script sees it. A name
    // not found yet is no fault here (its effect may come later).
    template <class T> void CheckKind(CEffect& reader) {
        using Kind = TPublishedKind<std::remove_const_t<T>>;
        FindPublishedObject(reader, m_key, m_path, m_line, Kind::record, nullptr, !m_reported, &m_reported);
    }
    // The object if it is there now, without any message.
    template <class T> T* Peek(CEffect& reader) const {
        using Kind = TPublishedKind<std::remove_const_t<T>>;
        return static_cast<T*>(FindPublishedObject(reader, m_key, m_path, m_line, Kind::record, nullptr, false, nullptr));
    }

private:
    NVorn::String m_key;
    NVorn::String m_path;
    int m_line = 0;
    const char* m_missingTag = nullptr;
    bool m_reported = false;
};
