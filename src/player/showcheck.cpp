// showcheck.cpp - the check report of a loaded show, from the problem channel.
#include "player/showcheck.h"

#include <vorn/base/log.h>
#include <vorn/func/growarray.h>

// Registers with the problem channel as soon as the collector exists, which is why m_registered
// starts out true.
CCheckCollector::CCheckCollector() {
    NVorn::AddProblemSink(this);
}

// Goes through Stop, which does nothing once it has run, so the sink is removed only once.
CCheckCollector::~CCheckCollector() {
    Stop();
}

// Drops notes, anything that arrives after Stop, and a problem equal to a kept finding in
// severity, file, line, column and message.
void CCheckCollector::OnProblem(const NVorn::SProblem& problem) {
    if (!m_registered || problem.severity == NVorn::ESeverity::Info) return;
    for (int i = 0; i < m_findings.Count(); ++i) {
        const CCheckFinding& f = m_findings[i];
        if (f.severity == problem.severity && f.line == problem.line && f.column == problem.column &&
            f.file == problem.file && f.message == problem.message)
            return;
    }
    // Kept in reading order: files as they were first named, lines in order
    // within a file (a later check may find an earlier line).
    int at = m_findings.Count();
    // The loop keeps overwriting fileAt, so it ends as the index of the last finding from the same
    // file, or -1 when the file is new.
    int fileAt = -1;
    for (int i = 0; i < m_findings.Count(); ++i) {
        if (m_findings[i].file == problem.file) fileAt = i;
    }
    // The new finding goes after that file's last finding, then steps back past same-file findings
    // that lie later. Example: a.txt:3, a.txt:9, b.txt:1 plus a.txt:5 gives fileAt 1 and at 2,
    // then 1 because 9 > 5, so the order becomes a.txt:3, a.txt:5, a.txt:9, b.txt:1. A new file's
    // finding stays at the end.
    if (fileAt >= 0) {
        at = fileAt + 1;
        while (at > 0 && m_findings[at - 1].file == problem.file &&
               (m_findings[at - 1].line > problem.line ||
                (m_findings[at - 1].line == problem.line && m_findings[at - 1].column > problem.column)))
            --at;
    }
    CCheckFinding f;
    f.severity = problem.severity;
    f.file = problem.file;
    f.line = problem.line;
    f.column = problem.column;
    f.message = problem.message;
    // The finding is appended, then moved down to index at by adjacent swaps, shifting the later
    // findings up by one.
    AddGrown(m_findings, f);
    for (int i = m_findings.Count() - 1; i > at; --i) {
        CCheckFinding t = m_findings[i];
        m_findings[i] = m_findings[i - 1];
        m_findings[i - 1] = t;
    }
}

void CCheckCollector::Stop() {
    if (!m_registered) return;
    NVorn::RemoveProblemSink(this);
    m_registered = false;
}

// Each comparison adds 0 or 1, so only findings of exactly this severity count.
int CCheckCollector::CountOf(NVorn::ESeverity severity) const {
    int n = 0;
    for (int i = 0; i < m_findings.Count(); ++i) n += m_findings[i].severity == severity;
    return n;
}

// Example: 2 errors and 1 warning give "[CHECK] 2 errors, 1 warning". A count of one drops the s,
// and the comma appears only when both counts are nonzero.
NVorn::String CheckSummary(const CCheckCollector& findings) {
    int errors = findings.CountOf(NVorn::ESeverity::Error);
    int warnings = findings.CountOf(NVorn::ESeverity::Warning);
    if (!errors && !warnings) return NVorn::String("[CHECK] clean");
    NVorn::String text("[CHECK] ");
    if (errors) text.Append(NVorn::String::Formatted("%d error%s", errors, errors == 1 ? "" : "s"));
    if (errors && warnings) text.Append(", ");
    if (warnings) text.Append(NVorn::String::Formatted("%d warning%s", warnings, warnings == 1 ? "" : "s"));
    return text;
}

// Each finding is rebuilt as an SProblem pointing into its own strings, formatted into a 1700-byte
// stack buffer, and the text FormatProblem returns is printed.
int PrintShowCheck(const CCheckCollector& findings, FILE* out) {
    for (int i = 0; i < findings.GetCount(); ++i) {
        const CCheckFinding& f = findings.Get(i);
        NVorn::SProblem p{f.severity, f.file.CStr(), f.line, f.column, f.message.CStr()};
        char text[1700];
        fprintf(out, "%s\n", NVorn::FormatProblem(p, text, sizeof text));
    }
    NVorn::String summary = CheckSummary(findings);
    fprintf(out, "%s\n", summary.CStr());
    fflush(out);
    NVorn::LogF("%s\n", summary.CStr());
    return findings.GetCount();
}

namespace {

void PutJsonString(FILE* out, const char* s) {
    fputc('"', out);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p == '"' || *p == '\\') fprintf(out, "\\%c", *p);
        else if (*p == '\n') fputs("\\n", out);
        else if (*p == '\t') fputs("\\t", out);
        else if (*p < 32) fprintf(out, "\\u%04x", *p);
        else fputc(*p, out);
    }
    fputc('"', out);
}

} // namespace

// No findings print "[]". Otherwise each object sits on its own line indented by one space, commas
// between objects, and the closing bracket on its own line.
void PrintShowCheckJson(const CCheckCollector& findings, FILE* out) {
    fputc('[', out);
    for (int i = 0; i < findings.GetCount(); ++i) {
        const CCheckFinding& f = findings.Get(i);
        fputs(i ? ",\n " : "\n ", out);
        fputs("{\"file\": ", out);
        PutJsonString(out, f.file.CStr());
        fprintf(out, ", \"line\": %d, \"column\": %d, \"severity\": \"%s\", \"message\": ", f.line, f.column,
                NVorn::SeverityName(f.severity));
        PutJsonString(out, f.message.CStr());
        fputc('}', out);
    }
    fputs(findings.GetCount() ? "\n]\n" : "]\n", out);
    fflush(out);
    // The summary goes only to the log here, so out holds nothing but the JSON.
    NVorn::LogF("%s\n", CheckSummary(findings).CStr());
}
