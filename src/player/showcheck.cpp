// showcheck.cpp - the check report of a loaded show.
#include "player/showcheck.h"

#include "timeline/demosystem.h"
#include "gfx/ogldevice.h"

#include <cctype>
#include <cstring>

namespace {

// Case-insensitive substring test.
bool ContainsNoCase(const char* text, const char* word) {
    size_t n = strlen(word);
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && tolower(static_cast<unsigned char>(p[i])) == word[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

} // namespace

bool IsErrorLine(const char* line) {
    if (!strncmp(line, "Performance Warning", 19) || !strncmp(line, "Performace Warning", 18)) return false;
    if (!strncmp(line, "SCRIPT:", 7) || !strncmp(line, "FATAL", 5)) return true;
    static const char* const kWords[] = {"error", "couldn't", "can't", "cannot", "unable", "failed", "missing",
                                         "not found", "no such", "bailing", "damage", "warning", "unexpected"};
    for (const char* word : kWords) {
        if (ContainsNoCase(line, word)) return true;
    }
    return false;
}

CErrorLineSink::CErrorLineSink() {
    NVorn::AddLogSink(this);
}

CErrorLineSink::~CErrorLineSink() {
    Stop();
}

// Log messages may carry part of a line or several lines.
void CErrorLineSink::Write(const char* text) {
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (*p != '\n') continue;
        m_pending.Append(start, static_cast<int>(p - start));
        if (!m_pending.IsEmpty() && IsErrorLine(m_pending)) m_lines.Add(m_pending);
        m_pending.Clear();
        start = p + 1;
    }
    if (*start) m_pending.Append(start);
}

void CErrorLineSink::Stop() {
    if (!m_registered) return;
    NVorn::RemoveLogSink(this);
    m_registered = false;
    if (!m_pending.IsEmpty() && IsErrorLine(m_pending)) m_lines.Add(m_pending);
    m_pending.Clear();
}

// Parse warnings reach the report as the "SCRIPT:" lines they logged.
int ReportShowCheck(const CDemoSystem& demo, const CErrorLineSink& errors, int earlier) {
    int problems = earlier;
    for (int i = 0; i < errors.GetCount(); ++i, ++problems) NVorn::LogF("[CHECK] logged: %s\n", errors.GetLine(i));
    const NVorn::CDynamicArray<CScriptFinding>& unread = demo.GetUnreadLines();
    for (int i = 0; i < unread.Count(); ++i, ++problems) {
        NVorn::LogF("[CHECK] %s:%d: no effect reads '%s'\n", unread[i].file.CStr(), unread[i].line,
                    unread[i].text.CStr());
    }
    const NVorn::CDynamicArray<CScriptFinding>& unknown = demo.GetUnknownEffects();
    for (int i = 0; i < unknown.Count(); ++i, ++problems) {
        NVorn::LogF("[CHECK] %s:%d: no effect class has the keyword '%s'\n", unknown[i].file.CStr(), unknown[i].line,
                    unknown[i].text.CStr());
    }
    for (int i = 0; i < g_device->GetShaderProblemCount(); ++i, ++problems) {
        NVorn::LogF("[CHECK] shader '%s' left an info log\n", g_device->GetShaderProblem(i));
    }
    if (problems) NVorn::LogF("[CHECK] %d problem%s\n", problems, problems == 1 ? "" : "s");
    else NVorn::Log("[CHECK] clean\n");
    return problems;
}
