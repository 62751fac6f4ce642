// The problem channel: located formatting and delivery to sinks.
#include <vorn/base/log.h>
#include <vorn/base/problem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each delivery adds one entry to located and one to severities, so their sizes count how many
// problems reached the sink.
struct Collector : NVorn::CProblemSink {
    std::vector<std::string> located;
    std::vector<NVorn::ESeverity> severities;
    void OnProblem(const NVorn::SProblem& p) override {
        char text[2048];
        located.push_back(NVorn::FormatProblem(p, text, sizeof text));
        severities.push_back(p.severity);
    }
};

// Appends every text it is given. The level it accepts is set through the base class's
// SetMinLevel.
struct LogCollector : NVorn::CLogSink {
    std::string text;
    void Write(const char* t) override { text += t; }
};

TEST(Problem, LocatedFormLeavesOutWhatIsUnknown) {
    struct Case {
        NVorn::ESeverity severity;
        const char* file;
        int line, column;
        const char* expected;
    } cases[] = {
        {NVorn::ESeverity::Error, "data/script.txt", 12, 5, "data/script.txt:12:5: error: bad"},
        {NVorn::ESeverity::Warning, "data/script.txt", 12, 0, "data/script.txt:12: warning: bad"},
        {NVorn::ESeverity::Info, "data/a.lws", 0, 0, "data/a.lws: info: bad"},
        {NVorn::ESeverity::Error, nullptr, 3, 4, "error: bad"},
    };
    for (const Case& c : cases) {
        Collector sink;
        // The sink is added and removed around each record, so no registration outlasts the case.
        NVorn::AddProblemSink(&sink);
        NVorn::RecordProblem(c.severity, c.file, c.line, c.column, "bad");
        NVorn::RemoveProblemSink(&sink);
        ASSERT_EQ(sink.located.size(), 1u);
        EXPECT_EQ(sink.located[0], c.expected);
    }
}

TEST(Problem, ReportLogsOneLineAndReachesEverySinkOnce) {
    Collector a, b;
    LogCollector log;
    NVorn::AddProblemSink(&a);
    NVorn::AddProblemSink(&b);
    // The duplicate registration is checked below by a receiving exactly one problem.
    NVorn::AddProblemSink(&a); // a second registration changes nothing
    NVorn::AddLogSink(&log);
    NVorn::ReportProblem(NVorn::ESeverity::Warning, "x.txt", 2, 1, "texture '%s' is\nmissing\n", "glw");
    NVorn::RemoveLogSink(&log);
    NVorn::RemoveProblemSink(&a);
    NVorn::RemoveProblemSink(&b);
    NVorn::RecordProblem(NVorn::ESeverity::Error, "y", 1, 1, "after removal");
    // The log gets one line: the embedded newline becomes a space and only a single line end
    // remains. The located form has no line end at all.
    EXPECT_EQ(log.text, "x.txt:2:1: warning: texture 'glw' is missing\n");
    ASSERT_EQ(a.located.size(), 1u);
    ASSERT_EQ(b.located.size(), 1u);
    // The later RecordProblem made after removal reached neither sink, so the count stays 1.
    EXPECT_EQ(a.located[0], "x.txt:2:1: warning: texture 'glw' is missing");
    EXPECT_EQ(a.severities[0], NVorn::ESeverity::Warning);
}

} // namespace

namespace {
// Registering a log sink a second time must not cut off the sinks after it.
TEST(Problem, LogSinkRegisteredTwiceKeepsTheOthers) {
    LogCollector a, b;
    NVorn::AddLogSink(&a);
    NVorn::AddLogSink(&b);
    NVorn::AddLogSink(&a);
    NVorn::Log("x\n");
    NVorn::RemoveLogSink(&a);
    NVorn::RemoveLogSink(&b);
    EXPECT_EQ(a.text, "x\n");
    EXPECT_EQ(b.text, "x\n");
}
} // namespace

namespace {

// A sink takes what reaches its level: the console (Info) shows warnings,
// errors and the lines a user needs; a log file (Verbose) takes everything;
// Silent takes nothing.
TEST(Problem, LogLevelsDecideWhichSinkWritesWhat) {
    LogCollector all, console, silent;
    console.SetMinLevel(NVorn::ELogLevel::Info);
    silent.SetMinLevel(NVorn::ELogLevel::Silent);
    NVorn::AddLogSink(&all);
    NVorn::AddLogSink(&console);
    NVorn::AddLogSink(&silent);
    NVorn::Log("chatter\n");
    // Log and LogF without a level reach only the sink with no minimum set, so they sit below
    // Info.
    NVorn::LogF("[DEMOSYS] %d ms\n", 3);
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[CAPTURE] %d frames\n", 2);
    NVorn::LogAt(NVorn::ELogLevel::Error, "FATAL: x\n");
    NVorn::ReportProblem(NVorn::ESeverity::Warning, "a.txt", 1, 2, "odd");
    // A warning problem reaches the console, but an info problem does not.
    NVorn::ReportProblem(NVorn::ESeverity::Info, "a.txt", 1, 2, "note");
    NVorn::RemoveLogSink(&all);
    NVorn::RemoveLogSink(&console);
    NVorn::RemoveLogSink(&silent);
    EXPECT_EQ(all.text, "chatter\n[DEMOSYS] 3 ms\n[CAPTURE] 2 frames\nFATAL: x\na.txt:1:2: warning: odd\na.txt:1:2: info: note\n");
    EXPECT_EQ(console.text, "[CAPTURE] 2 frames\nFATAL: x\na.txt:1:2: warning: odd\n");
    EXPECT_EQ(silent.text, "");
}

// A fixed log text is logged exactly and recorded located, without its tag,
// its line end, or a repetition of the file it is about.
TEST(Problem, LogProblemKeepsTheLogTextAndRecordsItsMessage) {
    struct Case {
        const char* file;
        int line;
        const char* text;
        const char* located;
    } cases[] = {
        {"data/m.mid", 0, "[MIDI] 'data/m.mid': not a standard MIDI file at byte 0; 0 notes read\n",
         "data/m.mid: error: not a standard MIDI file at byte 0; 0 notes read"},
        {"data/script.txt", 7, "[OBJECT] data/script.txt:7: can't use model 'x' as a model: no such effect\n",
         "data/script.txt:7: error: can't use model 'x' as a model: no such effect"},
        {"data/script.txt", 3, "No filename given\n", "data/script.txt:3: error: No filename given"},
    };
    for (const Case& c : cases) {
        Collector problems;
        LogCollector log;
        NVorn::AddProblemSink(&problems);
        NVorn::AddLogSink(&log);
        // The located form drops the bracketed tag, the line end, and a repeated file reference,
        // whether it is quoted or followed by :line:. Text with no tag keeps its own wording.
        NVorn::LogProblem(NVorn::ESeverity::Error, c.file, c.line, 0, "%s", c.text);
        NVorn::RemoveLogSink(&log);
        NVorn::RemoveProblemSink(&problems);
        EXPECT_EQ(log.text, c.text);
        ASSERT_EQ(problems.located.size(), 1u);
        EXPECT_EQ(problems.located[0], c.located);
    }
}

} // namespace
