// problem.cpp - the problem channel: sink list, located formatting.
// Depends on: log, sys (mutex, formatting).
#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/sys.h>

#include <cstdarg>
#include <cstring>

namespace NVorn {

namespace {
// Created on first use and never destroyed, like the log lock: problems may
// be reported from exit handlers.
CMutex& ProblemLock() {
    static CMutex* lock = [] {
        static CMutex m;
        m.Create(true);
        return &m;
    }();
    return *lock;
}

CProblemSink* g_problemSinks = nullptr;
} // namespace

const char* SeverityName(ESeverity severity) {
    switch (severity) {
    case ESeverity::Info: return "info";
    case ESeverity::Warning: return "warning";
    case ESeverity::Error: return "error";
    }
    return "error";
}

void AddProblemSink(CProblemSink* sink) {
    if (!sink) return;
    CMutex& lock = ProblemLock();
    lock.Lock(__FILE__, __LINE__);
    // Already registered: relinking it would cut off the sinks after it.
    CProblemSink** at = &g_problemSinks;
    while (*at && *at != sink) at = &(*at)->m_next;
    if (!*at) {
        sink->m_next = nullptr;
        *at = sink;
    }
    lock.Unlock();
}

void RemoveProblemSink(CProblemSink* sink) {
    CMutex& lock = ProblemLock();
    lock.Lock(__FILE__, __LINE__);
    for (CProblemSink** at = &g_problemSinks; *at; at = &(*at)->m_next) {
        if (*at == sink) {
            *at = sink->m_next;
            sink->m_next = nullptr;
            break;
        }
    }
    lock.Unlock();
}

void RecordProblem(ESeverity severity, const char* file, int line, int column, const char* message) {
    SProblem problem{severity, file ? file : "", line > 0 ? line : 0, column > 0 ? column : 0,
                     message ? message : ""};
    CMutex& lock = ProblemLock();
    lock.Lock(__FILE__, __LINE__);
    for (CProblemSink* s = g_problemSinks; s; s = s->m_next) s->OnProblem(problem);
    lock.Unlock();
}

char* FormatProblem(const SProblem& problem, char* out, int outSize) {
    if (!out || outSize <= 0) return out;
    char where[600] = "";
    if (problem.file && problem.file[0]) {
        if (problem.line > 0 && problem.column > 0)
            StrFormat(where, sizeof where, "%s:%d:%d: ", problem.file, problem.line, problem.column);
        else if (problem.line > 0)
            StrFormat(where, sizeof where, "%s:%d: ", problem.file, problem.line);
        else
            StrFormat(where, sizeof where, "%s: ", problem.file);
    }
    StrFormat(out, outSize, "%s%s: %s", where, SeverityName(problem.severity), problem.message);
    return out;
}

namespace {
ELogLevel LevelOf(ESeverity severity) {
    return severity == ESeverity::Error     ? ELogLevel::Error
           : severity == ESeverity::Warning ? ELogLevel::Warning
                                            : ELogLevel::Verbose;
}
} // namespace

void LogProblem(ESeverity severity, const char* file, int line, int column, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    StrFormatV(text, sizeof text, format, args);
    va_end(args);
    LogAt(LevelOf(severity), text);
    char message[2048];
    const char* from = text;
    // A subsystem tag says where the log line came from; the located form
    // says so by its file already.
    if (*from == '[') {
        const char* close = strchr(from, ']');
        if (close && close[1] == ' ') from = close + 2;
    } else if (!strncmp(from, "SCRIPT: ", 8)) {
        from += 8;
    }
    // So does a text that starts with the file's own name.
    size_t fileLength = file ? strlen(file) : 0;
    if (fileLength && !strncmp(from, file, fileLength) && from[fileLength] == ':') {
        const char* p = from + fileLength + 1;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == ':' && p[1] == ' ') from = p + 2;
    } else if (fileLength && *from == '\'' && !strncmp(from + 1, file, fileLength) && !strncmp(from + 1 + fileLength, "': ", 3)) {
        from += fileLength + 4;
    }
    while (*from == ' ') ++from;
    size_t n = 0;
    for (const char* p = from; *p && n + 1 < sizeof message; ++p) message[n++] = (*p == '\n' || *p == '\r') ? ' ' : *p;
    while (n > 0 && message[n - 1] == ' ') --n;
    message[n] = '\0';
    RecordProblem(severity, file, line, column, message);
}

void ReportProblem(ESeverity severity, const char* file, int line, int column, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    StrFormatV(message, sizeof message, format, args);
    va_end(args);
    // One line: a message never carries its own line end into the located form.
    for (char* p = message; *p; ++p) {
        if (*p == '\n' || *p == '\r') *p = ' ';
    }
    size_t n = strlen(message);
    while (n > 0 && message[n - 1] == ' ') message[--n] = '\0';
    SProblem problem{severity, file ? file : "", line > 0 ? line : 0, column > 0 ? column : 0, message};
    char text[1700];
    FormatProblem(problem, text, sizeof text - 1);
    size_t len = strlen(text);
    text[len] = '\n';
    text[len + 1] = '\0';
    // Notes stay in the log file; warnings and errors reach the console.
    LogAt(LevelOf(severity), text);
    RecordProblem(severity, file, line, column, message);
}

} // namespace NVorn
