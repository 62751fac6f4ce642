// The problem channel: located formatting and delivery to sinks.
#include <vorn/base/log.h>
#include <vorn/base/problem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Collector : NVorn::CProblemSink {
    std::vector<std::string> located;
    std::vector<NVorn::ESeverity> severities;
    void OnProblem(const NVorn::SProblem& p) override {
        char text[2048];
        located.push_back(NVorn::FormatProblem(p, text, sizeof text));
        severities.push_back(p.severity);
    }
};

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
    NVorn::AddProblemSink(&a); // a second registration changes nothing
    NVorn::AddLogSink(&log);
    NVorn::ReportProblem(NVorn::ESeverity::Warning, "x.txt", 2, 1, "texture '%s' is\nmissing\n", "glw");
    NVorn::RemoveLogSink(&log);
    NVorn::RemoveProblemSink(&a);
    NVorn::RemoveProblemSink(&b);
    NVorn::RecordProblem(NVorn::ESeverity::Error, "y", 1, 1, "after removal");
    EXPECT_EQ(log.text, "x.txt:2:1: warning: texture 'glw' is missing\n");
    ASSERT_EQ(a.located.size(), 1u);
    ASSERT_EQ(b.located.size(), 1u);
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
