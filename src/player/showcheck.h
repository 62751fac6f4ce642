// showcheck.h - what -check reports about a loaded show: every problem the
// load raised through the problem channel (script parse errors and warnings,
// lines no effect read, unknown effect keywords, names that resolve to
// nothing, missing or damaged files, shader compiler messages), printed one
// located line each, then a summary; or the same as a JSON array.
// Depends on: problem (a sink), log, dynamic array, string.
#pragma once

#include <vorn/base/problem.h>
#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

#include <cstdio>

// One finding as -check prints it.
struct CCheckFinding {
    NVorn::ESeverity severity = NVorn::ESeverity::Error;
    NVorn::String file;
    int line = 0;
    int column = 0;
    NVorn::String message;
};

// Collects, while it is registered, every warning and error reported through
// the problem channel (notes are not findings). A problem reported twice in
// the same words at the same place is kept once.
class CCheckCollector : public NVorn::CProblemSink {
public:
    CCheckCollector();
    ~CCheckCollector() override;
    CCheckCollector(const CCheckCollector&) = delete;
    CCheckCollector& operator=(const CCheckCollector&) = delete;
    void OnProblem(const NVorn::SProblem& problem) override;
    // Stops collecting (the report itself raises nothing).
    void Stop();
    int GetCount() const { return m_findings.Count(); }
    const CCheckFinding& Get(int i) const { return m_findings[i]; }
    int CountOf(NVorn::ESeverity severity) const;

private:
    bool m_registered = true;
    NVorn::CDynamicArray<CCheckFinding> m_findings;
};

// The summary line: "[CHECK] clean" or "[CHECK] 2 errors, 1 warning".
NVorn::String CheckSummary(const CCheckCollector& findings);

// Writes one located line per finding and the summary to out; the summary
// also goes to the log. Returns the number of findings.
int PrintShowCheck(const CCheckCollector& findings, FILE* out);
// Writes the findings as a JSON array of objects with the members file,
// line, column, severity and message.
void PrintShowCheckJson(const CCheckCollector& findings, FILE* out);
