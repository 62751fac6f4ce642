// vorntool - the asset inspector: subcommands that load show assets the way
// the player does and print what they hold.
#include "command.h"

#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/problem.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {
CToolCommand* g_commands = nullptr;

// Engine log lines go to standard error so that standard output stays the
// report alone.
class CStderrSink : public NVorn::CLogSink {
public:
    void Write(const char* text) override { fputs(text, stderr); }
};

// Keeps the first error for the command's own error line.
class CFirstProblem : public NVorn::CProblemSink {
public:
    void OnProblem(const NVorn::SProblem& problem) override {
        if (problem.severity != NVorn::ESeverity::Error || m_text[0]) return;
        snprintf(m_text, sizeof m_text, "%s", problem.message);
        snprintf(m_suffix, sizeof m_suffix, ": %s", problem.message);
    }
    char m_text[1024] = "";
    char m_suffix[1030] = "";
};
CFirstProblem g_firstProblem;

int Usage(FILE* out) {
    fprintf(out, "usage: vorntool COMMAND [ARGS]\n\ncommands:\n");
    // Sorted by name for a stable listing whatever the link order.
    const CToolCommand* last = nullptr;
    for (;;) {
        const CToolCommand* best = nullptr;
        for (const CToolCommand* c = g_commands; c; c = c->next) {
            if (last && strcmp(c->name, last->name) <= 0) continue;
            if (!best || strcmp(c->name, best->name) < 0) best = c;
        }
        if (!best) break;
        fprintf(out, "  %-32s %s\n", best->usage, best->summary);
        last = best;
    }
    return out == stdout ? 0 : 1;
}
} // namespace

const char* FirstProblem() { return g_firstProblem.m_text; }
const char* ProblemSuffix() { return g_firstProblem.m_suffix; }

CToolCommand::CToolCommand(const char* n, const char* u, const char* s, Runner r)
    : name(n), usage(u), summary(s), run(r), next(g_commands) {
    g_commands = this;
}

int main(int argc, char** argv) {
    // Static storage never destroyed: the leak report at exit still logs.
    alignas(CStderrSink) static unsigned char storage[sizeof(CStderrSink)];
    NVorn::AddLogSink(new (storage) CStderrSink());
    NVorn::AddProblemSink(&g_firstProblem);
    if (argc < 2) return Usage(stderr);
    if (!strcmp(argv[1], "-h") || !strcmp(argv[1], "--help") || !strcmp(argv[1], "help")) return Usage(stdout);
    for (const CToolCommand* c = g_commands; c; c = c->next) {
        if (strcmp(c->name, argv[1]) != 0) continue;
        try {
            return c->run(argc - 2, argv + 2);
        } catch (const NVorn::CError& e) {
            fprintf(stdout, "error: %s\n", e.Text());
            return 1;
        }
    }
    fprintf(stderr, "vorntool: unknown command '%s'\n", argv[1]);
    return Usage(stderr);
}
