// effect_object_refs.cpp - published objects found by value path and checked
// against the effect kinds that publish them.
// Depends on: effect base, demo system, log.
#include "effects/effect_object_refs.h"

#include "timeline/demosystem.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>

#include <cstring>

using NVorn::String;

namespace {

struct CPublisher {
    const char* const* keywords; // null-terminated
    const char* valueName;
    const char* what;            // for messages
};

const char* const kModelKeywords[] = {"model", "animmodel", nullptr};
const char* const kTextureKeywords[] = {"texture", "gitstexture", "cubemap", "generatedcubemap", "monitor", nullptr};
const char* const kProgramKeywords[] = {"shader", nullptr};
const char* const kAnimationKeywords[] = {"md5anim", nullptr};
const char* const kMeshKeywords[] = {"md5mesh", nullptr};
const char* const kShaderMeshKeywords[] = {"shadermesh", nullptr};

// Indexed by EPublishedKind.
const CPublisher kPublishers[] = {
    {kModelKeywords, "", "a model"},
    {kTextureKeywords, "", "a texture"},
    {kProgramKeywords, "", "a shader program"},
    {kAnimationKeywords, "", "an MD5 animation"},
    {kMeshKeywords, "md5mesh", "an MD5 mesh"},
    {kMeshKeywords, "skeleton", "a skeleton"},
    {kShaderMeshKeywords, "", "a shadermesh"},
};

bool IsPublisher(const CPublisher& p, const char* keyword) {
    for (const char* const* k = p.keywords; *k; ++k)
        if (!strcmp(*k, keyword)) return true;
    return false;
}

// Splits "effect.value" at the first dot; without a dot the value name is
// empty. Returns the first effect of that name (as the demo system's look-up
// does), null when there is none. Compares in place: this runs every frame.
CEffect* FindNamedEffect(const CDemoSystem* demo, const char* path, const char*& valueName) {
    const char* dot = strchr(path, '.');
    valueName = dot ? dot + 1 : "";
    size_t length = dot ? static_cast<size_t>(dot - path) : strlen(path);
    for (CEffect* effect : demo->GetEffects()) {
        const NVorn::String& name = effect->name;
        if (static_cast<size_t>(name.Length()) == length && !strncmp(name.CStr(), path, length)) return effect;
    }
    return nullptr;
}

// Why path gives no object of that kind; null when it gives one (out set).
const char* Explain(const CDemoSystem* demo, const char* path, EPublishedKind kind, void*& out,
                    String& publisher) {
    out = nullptr;
    if (!demo || !path || !path[0]) return "the reference is empty";
    const CPublisher& p = kPublishers[kind];
    const char* valueName = nullptr;
    CEffect* effect = FindNamedEffect(demo, path, valueName);
    if (!effect) return "no such effect (effects are found only after they were created)";
    publisher = effect->GetKeyword();
    if (!IsPublisher(p, effect->GetKeyword()) || strcmp(valueName, p.valueName) != 0) return "wrong kind";
    CVariant value;
    if (!effect->GetValue(valueName, value) || value.GetKind() != CVariant::kPointer) return "no such value";
    out = value.ToPointer();
    return out ? nullptr : "nothing loaded";
}

} // namespace

void* FindPublished(const CDemoSystem* demo, const char* path, EPublishedKind kind) {
    void* out = nullptr;
    String publisher;
    Explain(demo, path, kind, out, publisher);
    return out;
}

void CObjectRef::Set(const char* key, const String& path, EPublishedKind kind) {
    m_key = key;
    m_path = path;
    m_kind = kind;
    m_warned = false;
}

void* ResolvePublished(CEffect& reader, const char* key, const char* path, EPublishedKind kind, const char* tag,
                       bool& warned) {
    if (!path || !path[0]) return nullptr;
    void* out = nullptr;
    String publisher;
    const char* why = Explain(reader.owner, path, kind, out, publisher);
    // A null object: its publisher failed to load it and said so itself.
    if (out || warned || !strcmp(why, "nothing loaded")) return out;
    warned = true;
    const char* what = kPublishers[kind].what;
    if (!strcmp(why, "wrong kind")) {
        NVorn::LogProblem(NVorn::ESeverity::Error, reader.sourceFile.CStr(), reader.sourceLine, 0, "[%s] %s:%d: can't use %s '%s': a '%s' effect's value there is not %s\n", tag,
                    reader.sourceFile.CStr(), reader.sourceLine, key, path, publisher.CStr(), what);
    } else {
        NVorn::LogProblem(NVorn::ESeverity::Error, reader.sourceFile.CStr(), reader.sourceLine, 0, "[%s] %s:%d: can't use %s '%s' as %s: %s\n", tag, reader.sourceFile.CStr(), reader.sourceLine, key,
                    path, what, why);
    }
    return nullptr;
}

void* CObjectRef::Resolve(CEffect& reader, const char* tag) {
    return ResolvePublished(reader, m_key, m_path, m_kind, tag, m_warned);
}
