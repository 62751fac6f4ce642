// vorntool timeline FILE - builds the effect tree from a script with every
// registered effect class, without sound or display, and prints each effect
// with its resolved times (on its parent's clock, then on the show's clock,
// "end" for the end of the show, "never" for an effect that never runs) and
// the script line that made it; then what the author should look at: lines
// no effect read, effect blocks whose keyword has no class, parse warnings.
// Exit status 2 when there is any such finding.
#include "command.h"

#include "timeline/demosystem.h"
#include "effects/effect_group.h"
#include "effects/effect_registry.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

// A time as printed: seconds, or "end" for the end of the show.
std::string Time(double t) {
    if (t >= kEndOfShow - 0.0005) return "end";
    char text[32];
    snprintf(text, sizeof(text), "%.3f", t);
    return text;
}

// Show times of an effect whose parent runs from parentStart to parentEnd
// on the show's clock: its own span, cut off where the parent's ends.
void PrintEffect(CEffect* e, int depth, double parentStart, double parentEnd, std::set<CEffect*>& seen) {
    seen.insert(e);
    double start = parentStart + e->starttime;
    double end = std::min(parentEnd, e->endtime >= kEndOfShow ? double(kEndOfShow) : parentStart + e->endtime);
    bool never = e->passive || start >= end || start >= kEndOfShow;
    std::string show = never ? "never" : Time(start) + " to " + Time(end);
    std::string where;
    if (e->sourceLine > 0) where = " " + std::string(e->sourceFile.CStr()) + ":" + std::to_string(e->sourceLine);
    printf("%*s%s \"%s\" prio %d start %.3f end %s duration %s show %s passive %s%s\n", depth * 2, "", e->GetKeyword(),
           e->name.CStr(), e->prio, e->starttime, Time(e->endtime).c_str(), Time(e->duration).c_str(), show.c_str(),
           e->passive ? "yes" : "no", where.c_str());
    CEffect_Group* group = dynamic_cast<CEffect_Group*>(e);
    if (!group) return;
    for (CEffect* child : group->GetChildren()) {
        if (never) PrintEffect(child, depth + 1, kEndOfShow, kEndOfShow, seen);
        else PrintEffect(child, depth + 1, start, end, seen);
    }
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
    PrintEffect(demo.GetRoot(), 0, 0, kEndOfShow, seen);
    // Effects made by effects other than groups hang outside the tree.
    for (CEffect* e : demo.GetEffects()) {
        if (!seen.count(e)) PrintEffect(e, 0, 0, kEndOfShow, seen);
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
