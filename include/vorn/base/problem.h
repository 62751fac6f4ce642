// problem.h - problems with a severity, raised where they are found.
//
// A reader, an effect or the script loader that finds something wrong with
// what an author gave it (a damaged file, a name that resolves to nothing, a
// reference of the wrong kind) reports it here once, with the file, line and
// column that hold the mistake (0 where none applies). The report is logged
// as "file:line:col: error: message" and handed to every registered problem
// sink: `-check`, the player's error bar and tests collect problems through
// this channel instead of matching words in log text.
//
// Established log texts keep their exact wording: a module that must log a fixed
// line logs it as before and records the problem with RecordProblem, which
// logs nothing.
//
// Thread-safe (one mutex guards the sink list; sinks are called under it).
// Never allocates through the tracked allocator. Depends on: log, sys.
#pragma once

namespace NVorn {

enum class ESeverity { Info = 0, Warning = 1, Error = 2 };

// "info", "warning" or "error".
const char* SeverityName(ESeverity severity);

struct SProblem {
    ESeverity severity;
    const char* file; // never null; "" when no file applies
    int line;         // 1-based; 0 when unknown
    int column;       // 1-based; 0 when unknown
    const char* message; // one line, no line end
};

class CProblemSink {
public:
    virtual ~CProblemSink() {}
    // Called under the problem lock, once per problem, in report order.
    virtual void OnProblem(const SProblem& problem) = 0;

private:
    friend void AddProblemSink(CProblemSink*);
    friend void RemoveProblemSink(CProblemSink*);
    friend void RecordProblem(ESeverity, const char*, int, int, const char*);
    CProblemSink* m_next = nullptr;
};

// The sink must stay alive until it is removed.
void AddProblemSink(CProblemSink* sink);
void RemoveProblemSink(CProblemSink* sink);

// Hands the problem to every sink without logging it. file may be null.
void RecordProblem(ESeverity severity, const char* file, int line, int column, const char* message);

// Formats the message (printf-style, truncated at 1023 characters), logs
// "file:line:col: severity: message\n" (parts that are 0 or empty left out;
// errors and warnings at their own log level, notes at the verbose level)
// and records it.
void ReportProblem(ESeverity severity, const char* file, int line, int column, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// For a fixed log text: logs the formatted text exactly as given (its line
// end included) at the severity's log level, and records it, located, as
// the problem's message (line ends and a leading "[TAG] " left out).
void LogProblem(ESeverity severity, const char* file, int line, int column, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Writes the located form of a problem ("file:line:col: severity: message",
// no line end) into out; returns out.
char* FormatProblem(const SProblem& problem, char* out, int outSize);

} // namespace NVorn
