// vorntool effects [KEYWORD] [-markdown] - the effect reference: every
// script keyword with its keys (type, default, meaning) and the values it
// publishes; -markdown writes docs/EFFECTS.md.
#include "command.h"

#include "effects/effect_reference.h"

#include <cstdio>
#include <cstring>

namespace {

int RunEffects(int argc, char** argv) {
    const char* keyword = nullptr;
    bool markdown = false;
    for (int i = 0; i < argc; ++i) {
        if (!strcmp(argv[i], "-markdown")) markdown = true;
        else if (!keyword && argv[i][0] != '-') keyword = argv[i];
        else {
            fprintf(stderr, "usage: vorntool effects [KEYWORD] [-markdown]\n");
            return 1;
        }
    }
    if (markdown && keyword) {
        fprintf(stderr, "vorntool effects: -markdown writes the whole reference\n");
        return 1;
    }
    if (markdown) {
        PrintEffectReferenceMarkdown(stdout);
        return 0;
    }
    if (!PrintEffectReference(stdout, keyword)) {
        fprintf(stderr, "vorntool effects: no effect has the keyword '%s'\n", keyword);
        return 1;
    }
    return 0;
}

} // namespace

static CToolCommand g_effects("effects", "effects [KEYWORD] [-markdown]",
                              "every effect keyword with its keys, types, defaults and published values", RunEffects);
