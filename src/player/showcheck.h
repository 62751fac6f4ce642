// showcheck.h - what -check reports about a loaded show: error lines the load
// logged, script lines no effect read, effect blocks without a class, and
// shader files whose compile or link left an info log.
// Depends on: log (a sink), demo system (findings), the device (shaders).
#pragma once

#include <vorn/base/log.h>
#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

class CDemoSystem;

// Collects, while it is registered, every complete log line that reports a
// failure (see IsErrorLine).
class CErrorLineSink : public NVorn::CLogSink {
public:
    CErrorLineSink();
    ~CErrorLineSink() override;
    CErrorLineSink(const CErrorLineSink&) = delete;
    CErrorLineSink& operator=(const CErrorLineSink&) = delete;
    void Write(const char* text) override;
    // Ends a pending partial line and stops collecting.
    void Stop();
    int GetCount() const { return m_lines.Count(); }
    const char* GetLine(int i) const { return m_lines[i].CStr(); }

private:
    NVorn::String m_pending;
    bool m_registered = true;
    NVorn::CDynamicArray<NVorn::String> m_lines;
};

// True for a log line that reports a failure: errors, missing or unreadable
// files, script complaints. Performance warnings and timings are not.
bool IsErrorLine(const char* line);

// Logs the "[CHECK]" report; returns the number of problems (0: clean).
// earlier: problems the caller already listed, counted in the summary.
int ReportShowCheck(const CDemoSystem& demo, const CErrorLineSink& errors, int earlier = 0);
