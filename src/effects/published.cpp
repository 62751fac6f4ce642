// published.cpp - the typed look-up of published objects and its messages.
// Depends on: effect base, demo system, container (key lines), effect values
// (kind names), problem channel, log.
#include "effects/published.h"

#include "effects/effect_values.h"
#include "script/container.h"
#include "timeline/demosystem.h"

#include <vorn/base/log.h>
#include <vorn/base/problem.h>

#include <cstring>

using NVorn::String;

namespace {

// The first effect named like path up to its first dot (as the demo system's
// value look-up finds it); valueName is what follows the dot, "" without
// one. Compares in place: references are resolved every frame.
CEffect* FindNamedEffect(const CDemoSystem& demo, const char* path, const char*& valueName) {
    // Splits at the first dot only. For example, "bones.skelinst" compares the 5-character name
    // "bones" and leaves valueName "skelinst"; a path without a dot compares whole and leaves
    // valueName "".
    const char* dot = strchr(path, '.');
    valueName = dot ? dot + 1 : "";
    size_t length = dot ? static_cast<size_t>(dot - path) : strlen(path);
    // The effects are scanned in the demo system's order and the first match is returned, so of
    // several effects with one name only the earliest is ever found.
    for (CEffect* effect : demo.GetEffects()) {
        const String& name = effect->name;
        if (static_cast<size_t>(name.Length()) == length && !strncmp(name.CStr(), path, length)) return effect;
    }
    return nullptr;
}

// The publishers string is a space-separated keyword list. An empty keyword matches nothing.
bool IsPublisher(const CPublishedKind& kind, const char* keyword) {
    size_t length = strlen(keyword);
    if (!length) return false;
    for (const char* p = kind.publishers; *p;) {
        const char* end = strchr(p, ' ');
        size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        if (n == length && !strncmp(p, keyword, n)) return true;
        // Steps past the word just compared and then past any run of spaces. For example, keyword
        // "skel" against "bones  skel" fails on "bones" (5 characters, not 4), skips both spaces
        // and then matches.
        p += n;
        while (*p == ' ') ++p;
    }
    return false;
}

// Gives the effect's keyword with its quoted name, or the keyword alone when the effect is
// unnamed; an empty keyword reads as "effect".
String Describe(const CEffect& effect) {
    const char* keyword = effect.GetKeyword();
    if (!keyword[0]) keyword = "effect";
    return effect.name.IsEmpty() ? String(keyword) : String::Formatted("%s '%s'", keyword, effect.name.CStr());
}

// A line of 0 or less (as KeyLine gives for an absent key) falls back to the reading effect's own
// script line.
int LineOf(const CEffect& reader, int line) { return line > 0 ? line : reader.sourceLine; }

void ReportWrongKind(CEffect& reader, const char* key, const char* path, int line, const char* found,
                     const CPublishedKind& wanted) {
    NVorn::ReportProblem(NVorn::ESeverity::Error, reader.sourceFile.CStr(), LineOf(reader, line), 0,
                         "%s: %s '%s' %s, not %s", Describe(reader).CStr(), key, path, found, wanted.kind.what);
}

// Only writes a log line; unlike ReportWrongKind, it raises no problem.
void LogMissing(CEffect& reader, const char* key, const char* path, int line, const CPublishedKind& wanted,
                const char* tag, const char* why) {
    NVorn::LogF("[%s] %s:%d: can't use %s '%s' as %s: %s\n", tag, reader.sourceFile.CStr(), LineOf(reader, line), key,
                path, wanted.kind.what, why);
}

} // namespace

int KeyLine(CContainer& node, const char* key) {
    CContainer* line = node.Find(key);
    return line ? line->GetLine() : 0;
}

// Returns the object only when the value is a pointer whose object kind is the very descriptor in
// kind, compared by address. Every other outcome returns nullptr, and with report false nothing is
// said.
void* FindPublishedObject(CEffect& reader, const char* key, const char* path, int line, const CPublishedKind& kind,
                          const char* missingTag, bool report, bool* reported) {
    if (!path || !path[0] || !reader.owner) return nullptr;
    const char* valueName = nullptr;
    CEffect* effect = FindNamedEffect(*reader.owner, path, valueName);
    if (!effect) {
        // A missing effect is logged only when missingTag is given; reported is set only when
        // something was written.
        if (report && missingTag) {
            LogMissing(reader, key, path, line, kind, missingTag,
                       "no such effect (effects are found only after they were created)");
            if (reported) *reported = true;
        }
        return nullptr;
    }
    const char* keyword = effect->GetKeyword();
    CVariant value;
    // When the value is absent, an effect whose keyword is not among kind's publishers is an
    // error. A publisher is only logged, and only with a tag; otherwise nothing is reported and
    // reported stays untouched.
    if (!effect->GetValue(valueName, value)) {
        if (!report) return nullptr;
        if (!IsPublisher(kind, keyword)) {
            String found = valueName[0]
                               ? String::Formatted("names a '%s' effect, which publishes nothing under '%s'", keyword,
                                                   valueName)
                               : String::Formatted("names a '%s' effect, which publishes no object under its name",
                                                   keyword);
            ReportWrongKind(reader, key, path, line, found, kind);
        } else if (missingTag) {
            LogMissing(reader, key, path, line, kind, missingTag, "no such value");
        } else {
            return nullptr;
        }
        if (reported) *reported = true;
        return nullptr;
    }
    if (value.GetKind() == CVariant::kPointer && value.GetObjectKind() == &kind.kind) return value.ToPointer();
    if (report) {
        const CObjectKind* other = value.GetObjectKind();
        // Names what was found instead: the object kind's own description, "an untyped pointer",
        // or for example "a matrix value".
        String what = other ? String(other->what)
                            : value.GetKind() == CVariant::kPointer ? String("an untyped pointer")
                                                                     : String::Formatted("%s value", VariantKindName(value.GetKind()));
        ReportWrongKind(reader, key, path, line,
                        String::Formatted("is %s from a '%s' effect", what.CStr(), keyword[0] ? keyword : "?"), kind);
        if (reported) *reported = true;
    }
    return nullptr;
}

void CPublishedRef::Set(const char* key, const String& path, int line, const char* missingTag) {
    m_key = key;
    m_path = path;
    m_line = line;
    m_missingTag = missingTag;
    // Resets the flag along with the new reference.
    m_reported = false;
}
