// effect_problem.cpp - located problems of an effect's keys.
#include "effects/effect_problem.h"

#include <vorn/base/sys.h>

#include <cstdarg>

namespace {
// The key's own line when key is non-null and the node has one; otherwise the node itself, so
// every problem still gets a file, line and column.
const CContainer& Where(const CContainer& node, const char* key) {
    const CContainer* line = key ? node.KeyLine(key) : nullptr;
    return line ? *line : node;
}
} // namespace

void ReportAtKey(const CContainer& node, const char* key, NVorn::ESeverity severity, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    // Formatted once into a 1024-byte buffer, then passed through "%s" so that a '%' in the
    // finished text is not read as a format again.
    NVorn::StrFormatV(message, sizeof message, format, args);
    va_end(args);
    const CContainer& at = Where(node, key);
    NVorn::ReportProblem(severity, at.GetFile().CStr(), at.GetLine(), at.GetColumn(), "%s", message);
}

// Takes the text as it is, with no formatting step, and locates it as ReportAtKey does.
void RecordAtKey(const CContainer& node, const char* key, NVorn::ESeverity severity, const char* message) {
    const CContainer& at = Where(node, key);
    NVorn::RecordProblem(severity, at.GetFile().CStr(), at.GetLine(), at.GetColumn(), message);
}
