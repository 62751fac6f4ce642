// log.h - the engine's log: finished text lines handed to registered sinks.
//
// Messages carry their own line ends; nothing is added. With no sink
// registered, text is formatted and dropped. Thread-safe: one mutex guards the
// sink list and every Write. The log never allocates through the tracked
// allocator, so the memory manager may log while it holds its own lock.
#pragma once

namespace NVorn {

class CLogSink {
public:
    virtual ~CLogSink() {}
    // Called under the log lock with one finished message (zero-terminated).
    virtual void Write(const char* text) = 0;

private:
    friend void AddLogSink(CLogSink*);
    friend void RemoveLogSink(CLogSink*);
    friend void Log(const char*);
    CLogSink* m_next = nullptr;
};

// Appends a sink at the end of the list. The sink must stay alive until it is
// removed (or until exit, when the leak report still writes through it).
void AddLogSink(CLogSink* sink);
void RemoveLogSink(CLogSink* sink);

// Hands text to every sink in list order.
void Log(const char* text);
// printf-style front end; output longer than 4095 characters is truncated.
void LogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// When condition is false: logs "ASSERT: file:line", then stops in an
// attached debugger, or aborts the process when none is attached.
void Assert(const char* file, int line, bool condition);

} // namespace NVorn

#define VORN_ASSERT(cond) ::NVorn::Assert(__FILE__, __LINE__, static_cast<bool>(cond))
