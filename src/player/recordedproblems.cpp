// recordedproblems.cpp - problems the check's line collector cannot see.
#include "player/recordedproblems.h"

#include <cstring>

CRecordedProblems::CRecordedProblems() { NVorn::AddProblemSink(this); }

CRecordedProblems::~CRecordedProblems() { Stop(); }

void CRecordedProblems::Stop() {
    if (!m_registered) return;
    NVorn::RemoveProblemSink(this);
    m_registered = false;
}

// Called under the problem lock: the string and array allocate through the
// tracked allocator, which takes only its own lock.
void CRecordedProblems::OnProblem(const NVorn::SProblem& problem) {
    if (problem.severity == NVorn::ESeverity::Info) return;
    char text[1400];
    NVorn::FormatProblem(problem, text, sizeof text);
    m_located.Add(NVorn::String(text));
}

int CRecordedProblems::ReportUnlogged(const CErrorLineSink& logged) const {
    int count = 0;
    for (int i = 0; i < m_located.Count(); ++i) {
        bool shown = false;
        for (int k = 0; k < logged.GetCount() && !shown; ++k) shown = strstr(logged.GetLine(k), m_located[i].CStr()) != nullptr;
        if (shown) continue;
        NVorn::LogF("[CHECK] recorded: %s\n", m_located[i].CStr());
        ++count;
    }
    return count;
}
