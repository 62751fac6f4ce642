// log.h - the engine's log: finished text lines handed to registered sinks.
//
// Messages carry their own line ends; nothing is added. With no sink
// registered, text is formatted and dropped. Thread-safe: one mutex guards the
// sink list and every Write. The log never allocates through the tracked
// allocator, so the memory manager may log while it holds its own lock.
//
// Every message has a level. Log and LogF write at the verbose level: the
// record of what the program did, for the log file. What a user must see on
// the console (what is playing, progress, statistics, warnings, errors) is
// written with LogAt/LogFAt at a higher level. A sink takes the messages at
// or above its own minimum level (verbose by default: everything).
#pragma once

namespace NVorn {

enum class ELogLevel { Verbose = 0, Info = 1, Warning = 2, Error = 3, Silent = 4 };

class CLogSink {
public:
    virtual ~CLogSink() {}
    // Called under the log lock with one finished message (zero-terminated).
    virtual void Write(const char* text) = 0;
    // Messages below this level are not written to this sink; Silent drops all.
    void SetMinLevel(ELogLevel level) { m_minLevel = level; }
    ELogLevel GetMinLevel() const { return m_minLevel; }

private:
    friend void AddLogSink(CLogSink*);
    friend void RemoveLogSink(CLogSink*);
    friend void LogAt(ELogLevel, const char*);
    CLogSink* m_next = nullptr;
    ELogLevel m_minLevel = ELogLevel::Verbose;
};

// Appends a sink at the end of the list. The sink must stay alive until it is
// removed (or until exit, when the leak report still writes through it).
void AddLogSink(CLogSink* sink);
void RemoveLogSink(CLogSink* sink);

// Hands text to every sink in list order whose minimum level it reaches.
void LogAt(ELogLevel level, const char* text);
// printf-style front end; output longer than 4095 characters is truncated.
void LogFAt(ELogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same at the verbose level.
void Log(const char* text);
void LogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// When condition is false: logs "ASSERT: file:line", then stops in an
// attached debugger, or aborts the process when none is attached.
void Assert(const char* file, int line, bool condition);

} // namespace NVorn

#define VORN_ASSERT(cond) ::NVorn::Assert(__FILE__, __LINE__, static_cast<bool>(cond))
