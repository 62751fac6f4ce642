// log.cpp - sink list, printf front end, assertions, and the raise helper.
// Depends on: sys (mutex, formatting, debugger break).
#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/sys.h>

#include <cstdarg>
#include <cstdlib>

namespace NVorn {

namespace {
// The log lock is created on first use and never destroyed, so the leak
// report, which runs after every other exit handler, can still log.
CMutex& LogLock() {
    static CMutex* lock = [] {
        static CMutex m;
        m.Create(true);
        return &m;
    }();
    return *lock;
}

CLogSink* g_sinks = nullptr;
} // namespace

void AddLogSink(CLogSink* sink) {
    if (!sink) return;
    CMutex& lock = LogLock();
    lock.Lock(__FILE__, __LINE__);
    CLogSink** at = &g_sinks;
    while (*at) {
        if (*at == sink) { // already registered: relinking would cut off the sinks after it
            lock.Unlock();
            return;
        }
        at = &(*at)->m_next;
    }
    sink->m_next = nullptr;
    *at = sink;
    lock.Unlock();
}

void RemoveLogSink(CLogSink* sink) {
    CMutex& lock = LogLock();
    lock.Lock(__FILE__, __LINE__);
    for (CLogSink** at = &g_sinks; *at; at = &(*at)->m_next) {
        if (*at == sink) {
            *at = sink->m_next;
            sink->m_next = nullptr;
            break;
        }
    }
    lock.Unlock();
}

void LogAt(ELogLevel level, const char* text) {
    if (!text) return;
    CMutex& lock = LogLock();
    lock.Lock(__FILE__, __LINE__);
    for (CLogSink* s = g_sinks; s; s = s->m_next) {
        if (level >= s->m_minLevel && s->m_minLevel != ELogLevel::Silent) s->Write(text);
    }
    lock.Unlock();
}

void LogFAt(ELogLevel level, const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    StrFormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    LogAt(level, buffer);
}

void Log(const char* text) { LogAt(ELogLevel::Verbose, text); }

void LogF(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    StrFormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    LogAt(ELogLevel::Verbose, buffer);
}

void Assert(const char* file, int line, bool condition) {
    if (condition) return;
    LogFAt(ELogLevel::Error, "ASSERT: %s:%d\n", file, line);
    if (DebuggerAttached()) {
        DebugBreak();
        return;
    }
    // Never run on past a broken invariant (memory damage, say).
    abort();
}

void Raise(const char* text) { throw CError(text); }

} // namespace NVorn
