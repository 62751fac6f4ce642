// effect_problem.h - problems an effect finds with what its script block
// names (a file that cannot be loaded, a name that resolves to nothing),
// reported through the problem channel at the line of the key that names it.
// Depends on: container, problem channel.
#pragma once

#include "script/container.h"

#include <vorn/base/problem.h>

// Located at node's key line, or at node's own line when the key is absent.
void ReportAtKey(const CContainer& node, const char* key, NVorn::ESeverity severity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same without logging: for fixed log texts that are written as they are.
void RecordAtKey(const CContainer& node, const char* key, NVorn::ESeverity severity, const char* message);
