// recordedproblems.h - problems recorded on the problem channel without a
// located log line of their own, for a check that still reads log lines.
//
// Readers whose log lines keep a fixed wording record their problems with
// RecordProblem; the check's log-line collector would miss those whose
// wording has no word it knows. This sink keeps every problem while it is
// registered, and lists those that no collected line already shows.
// Depends on: the problem channel, the check's line collector.
#pragma once

#include "player/showcheck.h"

#include <vorn/base/problem.h>
#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

class CRecordedProblems : public NVorn::CProblemSink {
public:
    CRecordedProblems();
    ~CRecordedProblems() override;
    CRecordedProblems(const CRecordedProblems&) = delete;
    CRecordedProblems& operator=(const CRecordedProblems&) = delete;
    void OnProblem(const NVorn::SProblem& problem) override;
    void Stop();
    // Logs "[CHECK] recorded: file: severity: message" for every error or
    // warning whose located text is in none of the collected lines; returns
    // how many.
    int ReportUnlogged(const CErrorLineSink& logged) const;

private:
    bool m_registered = true;
    NVorn::CDynamicArray<NVorn::String> m_located;
};
