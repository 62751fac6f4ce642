// vorntool timeline FILE - builds the effect tree from a script with every
// registered effect class, without sound or display, and prints each effect
// with its resolved times, then what the author should look at: lines no
// effect read, effect blocks whose keyword has no class, parse warnings.
// Exit status 2 when there is any such finding.
#include "command.h"

#include "timeline/demosystem.h"
#include "effects/effect_group.h"
#include "effects/effect_registry.h"

#include <vorn/base/problem.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

void PrintEffect(CEffect* e, int depth, std::set<CEffect*>& seen) {
    seen.insert(e);
    printf("%*s%s \"%s\" prio %d start %.3f end %.3f duration %.3f passive %s\n", depth * 2, "", e->GetKeyword(),
           e->name.CStr(), e->prio, e->starttime, e->endtime, e->duration, e->passive ? "yes" : "no");
    CEffect_Group* group = dynamic_cast<CEffect_Group*>(e);
    if (!group) return;
    for (CEffect* child : group->GetChildren()) PrintEffect(child, depth + 1, seen);
}

// The load's warnings and errors, worded as the player and its -check word
// them (the problem channel's located lines).
class CFindings : public NVorn::CProblemSink {
public:
    CFindings() { NVorn::AddProblemSink(this); }
    ~CFindings() override { NVorn::RemoveProblemSink(this); }
    void OnProblem(const NVorn::SProblem& problem) override {
        if (problem.severity == NVorn::ESeverity::Info) return;
        char text[1700];
        lines.push_back(NVorn::FormatProblem(problem, text, sizeof text));
    }
    std::vector<std::string> lines;
};

int RunTimeline(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: vorntool timeline FILE\n");
        return 1;
    }
    RegisterEffectClasses();
    CDemoSystem demo;
    CFindings findings;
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
    for (const std::string& line : findings.lines) printf("%s\n", line.c_str());
    demo.ReleaseEffects();
    return findings.lines.empty() ? 0 : 2;
}

} // namespace

static CToolCommand g_timeline("timeline", "timeline FILE", "effect tree with resolved times, unread lines and unknown effects", RunTimeline);
