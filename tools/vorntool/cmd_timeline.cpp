// vorntool timeline FILE - builds the effect tree from a script with every
// registered effect class, without sound or display, and prints each effect
// with its resolved times, then what the author should look at: lines no
// effect read, effect blocks whose keyword has no class, parse warnings.
// Exit status 2 when there is any such finding.
#include "command.h"
#include "formats/cachepolicy.h"

#include "timeline/demosystem.h"
#include "effects/effect_group.h"
#include "effects/effect_registry.h"

#include <cstdio>
#include <set>

namespace {

void PrintEffect(CEffect* e, int depth, std::set<CEffect*>& seen) {
    seen.insert(e);
    printf("%*s%s \"%s\" prio %d start %.3f end %.3f duration %.3f passive %s\n", depth * 2, "", e->GetKeyword(),
           e->name.CStr(), e->prio, e->starttime, e->endtime, e->duration, e->passive ? "yes" : "no");
    CEffect_Group* group = dynamic_cast<CEffect_Group*>(e);
    if (!group) return;
    for (CEffect* child : group->GetChildren()) PrintEffect(child, depth + 1, seen);
}

void PrintFindings(const NVorn::CDynamicArray<CScriptFinding>& list, const char* what) {
    for (const CScriptFinding& f : list) {
        if (f.column > 0) printf("%s:%d:%d: %s: %s\n", f.file.CStr(), f.line, f.column, what, f.text.CStr());
        else printf("%s:%d: %s: %s\n", f.file.CStr(), f.line, what, f.text.CStr());
    }
}

int RunTimeline(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: vorntool timeline FILE\n");
        return 1;
    }
    RegisterEffectClasses();
    // An inspector never writes into the show it inspects.
    SetCacheWriting(false);
    CDemoSystem demo;
    try {
        if (!demo.LoadScript(argv[0])) {
            printf("%s\n", demo.GetLoadError().CStr());
            return 1;
        }
    } catch (const NVorn::CError&) {
        printf("%s\n", demo.GetLoadError().CStr());
        return 1;
    }
    std::set<CEffect*> seen;
    PrintEffect(demo.GetRoot(), 0, seen);
    // Effects made by effects other than groups hang outside the tree.
    for (CEffect* e : demo.GetEffects()) {
        if (!seen.count(e)) PrintEffect(e, 0, seen);
    }
    PrintFindings(demo.GetParseWarnings(), "warning");
    PrintFindings(demo.GetUnreadLines(), "unread line");
    PrintFindings(demo.GetUnknownEffects(), "unknown effect keyword");
    bool findings = demo.GetParseWarnings().Count() || demo.GetUnreadLines().Count() || demo.GetUnknownEffects().Count();
    demo.ReleaseEffects();
    return findings ? 2 : 0;
}

} // namespace

static CToolCommand g_timeline("timeline", "timeline FILE", "effect tree with resolved times, unread lines and unknown effects", RunTimeline);
